// The action numbers of the engine's dispatcher (do_action), each beside its name: the
// numbers that menus, hot keys, macros of "actions.txt", help links and chart-settings files
// store, so they never change. A run of like actions is named by its first and last number.
#pragma once

enum Action : int {
    // ---- runs tested before the single actions ----
    kActionMacroFirst = 9700, // a macro of "actions.txt" by its number
    kActionMacroLast = 9799,
    kActionLanguageRunFirst = 2162, // languages 'j'..'z'
    kActionLanguageRunLast = 2178,
    kActionDateStepFirst = 2552, // steps and roundings of the chart time (step_date_time)
    kActionDateStepLast = 2593,
    kActionCatalogueBitFirst = 2067, // flips bit n - first of the catalogue word
    kActionCatalogueBitLast = 2082,
    kActionProjectionFirst = 2083, // projection types 1..7
    kActionProjectionLast = 2089,
    kActionThreeStateFirst = 2097, // three-state switch of bit n - first of the markings
    kActionThreeStateLast = 2112,
    kActionMiscBitFirst = 2459,
    kActionMiscBitLast = 2474,
    kActionFieldCircles = 2475,
    kActionLegendBitFirst = 2510,
    kActionLegendBitLast = 2541,
    kActionPanFirst = 2183, // the nine cells of a 3 x 3 grid, row by row
    kActionPanLast = 2191,
    kActionMoreProjectionsFirst = 2430, // projection types 8..17
    kActionMoreProjectionsLast = 2439,
    kActionLookFirst = 2442, // azimuth steps of 45 degrees along the horizon
    kActionLookUp = 2450,
    kActionLookDown = 2451,
    kActionCentreOnBodyFirst = 2200, // bodies 0..49
    kActionCentreOnBodyLast = 2249,
    kActionCentreOnMoreBodiesFirst = 2600, // bodies 50..149
    kActionCentreOnMoreBodiesLast = 2699,
    kActionZoomStepFirst = 2250, // relative zoom of n - 2275 levels
    kActionZoomStepLast = 2299,
    kActionZoomLevelFirst = 2380, // zoom level n - 2379
    kActionZoomLevelLast = 2399,
    kActionDownloadFirst = 2796, // the download list, handled as its first number
    kActionDownloadLast = 2895,

    // ---- view, orientation and chart files ----
    kActionZoomWidth = 107, // the current level's field width, arc seconds; 'm': error report
    kActionCentreAntiSun = 2017,
    kActionSwapHorizonFrame = 2018,
    kActionCentreOnName = 2019,
    kActionLevelUp = 2025,
    kActionLevelDown = 2026,
    kActionSetRotation = 2038,
    kActionFindVariable = 2046,
    kActionFindMinorBody = 2048,
    kActionFindBody = 2788,
    kActionZenith = 2134,
    kActionFlipsFirst = 2147, // the flip bits become n - first
    kActionFlipsLast = 2150,
    kActionFrameEquatorial = 2151,
    kActionFrameHorizon = 2152,
    kActionFrameEcliptic = 2153,
    kActionFrameGalactic = 2154,
    kActionSiteFromMapCentre = 2155,
    kActionSpinForward = 2367,
    kActionSpinBack = 2368,
    kActionHistoryBack = 2542,
    kActionHistoryReload = 2545,
    kActionFlipToggleFirst = 2547, // flips the flip bits n - 2546
    kActionFlipToggleLast = 2549,
    kActionLoadSettings = 2595,
    kActionCcdTurnForward = 2704,
    kActionCcdTurnBack = 2705,
    kActionCentreOnSatellite = 2792,

    // ---- time ----
    // The members of the date-step run: up to kActionDateStepTenthSecond an even number steps
    // forward and the odd number after it back by the same amount.
    kActionDateStepThousandYears = 2552,
    kActionDateStepHundredYears = 2554,
    kActionDateStepTenYears = 2556,
    kActionDateStepYear = 2558,
    kActionDateStepMonth = 2560,
    kActionDateStepTenDays = 2562,
    kActionDateStepDay = 2564,
    kActionDateStepTenHours = 2566,
    kActionDateStepHour = 2568,
    kActionDateStepTenMinutes = 2570,
    kActionDateStepMinute = 2572,
    kActionDateStepTenSeconds = 2574,
    kActionDateStepSecond = 2576,
    kActionDateStepTenthSecond = 2578,
    kActionDateToYearStart = 2588,
    kActionDateToMonthStart = 2589,
    kActionDateRoundToDay = 2590,
    kActionDateRoundToHour = 2591,
    kActionDateRoundToMinute = 2592,
    kActionDateRoundToSecond = 2593,
    kActionAnimationStep = 181,
    kActionReverseStep = 183,
    kActionFasterStep = 184,
    kActionSlowerStep = 185,
    kActionNow = 2006,
    kActionStartOfDay = 2016,
    kActionSetDateTime = 2037,
    kActionSetSecondZoneTime = 2596,
    kActionEclipseMarks = 2363,

    // ---- display switches and values ----
    kActionFainter = 141, // on an Earth map: less detail
    kActionBrighter = 142, // on an Earth map: more detail
    kActionNightTint = 147,
    kActionWholeZoomLevels = 2027,
    kActionInverse = 2036,
    kActionSetReplyWait = 2039,
    kActionCursorReadout = 2041,
    kActionBorder = 2047,
    kActionCometLineDays = 2051,
    kActionHideFlaggedDeepSky = 2095,
    kActionPaletteFile = 2096,
    kActionNonStellarGsc = 2113,
    kActionCrossHair = 2114,
    kActionViewOffset = 2126,
    kActionViewOffsetToCentre = 2127,
    kActionFixedGridFirst = 2128, // grids 5..7 on or off
    kActionFixedGridLast = 2130,
    kActionMagnitudeText = 2131,
    kActionDaylightAlone = 2136,
    kActionEclipsesSeenAtCentre = 2144,
    kActionUmbralCone = 2145,
    kActionFixedMagnitudes = 2180,
    kActionNextPlanetMap = 2309,
    kActionPlanetMapSwitch = 2315,
    kActionSetScopeType = 2314,
    kActionZoomFreeze = 2351,
    kActionSecondLanguage = 2358,
    kActionMoreContrast = 2364,
    kActionLessContrast = 2365,
    kActionRefraction = 2597,
    kActionChipAnnulus = 2702,
    kActionLegendKeptSwitch = 2786,
    kActionSatelliteNames = 2793,
    kActionSatelliteNumbers = 2794,
    kActionSatelliteDesignators = 2795,

    // ---- languages ----
    kActionLanguageD = 2021,
    kActionLanguageF = 2028,
    kActionLanguageI = 2033,
    kActionLanguageS = 2034,
    kActionLanguageE = 2091,
    kActionLanguageA = 2092,
    kActionLanguageB = 2093,
    kActionLanguageC = 2094,

    // ---- the observer ----
    kActionSiteLongitude = 101, // degrees with a compass letter
    kActionSiteLatitude = 102,
    kActionSiteHeight = 103, // a number and a unit word
    kActionHumidity = 2157,
    kActionTemperature = 2158, // a number and 'C' or 'F'
    kActionPressure = 2159,    // a number and '"' (inches) or 'm' (millimetres of mercury)
    kActionGeocentricSwitch = 2160,
    kActionPlaceByName = 2357,
    kActionHomeBody = 2375,            // the text's number is the body
    kActionObserveFromPicked = 2377,   // from the selected body, small body, satellite or feature
    kActionHomeBodyWithSiteText = 2544, // body number, then the site text from column 2

    // ---- searches, events and picked ranges ----
    kActionClosestApproach = 2139,
    kActionApproachForward = 2440,
    kActionApproachBack = 2441,
    kActionEarthMap = 2140,
    kActionSkyChart = 2141,
    kActionPreviousEclipse = 2142,
    kActionNextEclipse = 2143,
    kActionNextSolarEclipseMap = 2400,
    kActionPickedImage = 2053,
    kActionRangeDown = 2401,
    kActionRangeUp = 2402,
    kActionRangeNarrower = 2403,
    kActionRangeWider = 2404,
    kActionDeletePickedImage = 2900,

    // ---- actions that write or delete outside the chart ----
    kActionOverlaySmallestWidth = 2, // the current overlay's field widths in "overlays.nam"
    kActionOverlayLargestWidth = 3,
    kActionNewOverlay = 5,
    kActionDrawingToolFirst = 8, // the overlay drawing tools line, text and circle (n - 1)
    kActionDrawingToolLast = 10,
    kActionEraseTrails = 188,
    kActionWritePostScript = 2023,
    kActionDeleteSurveyImages = 2049,
    kActionWriteCatalogueList = 2050,
    kActionMergeComets = 2052,
    kActionSaveMark = 2117,
    kActionAddImage = 2119,
    kActionCycleStackedImages = 2307,
    kActionElementSource = 2182,
    kActionDeleteAsteroidFiles = 2594,

    // ---- lists, files and outside programs the view hands on ----
    kActionListObjects = 2008,  // objects brighter than the text's magnitude
    kActionListMapObjects = 2312,
    kActionListMapObjectsCounted = 2311,
    kActionListSurfaceFeatures = 2316,
    kActionListSurfaceFeaturesCounted = 2317,
    kActionFindSatellites = 2120,
    kActionTleFile = 2118,
    kActionExtractImage = 2161,
    kActionExtractChartField = 2410, // the chart's field, each side at most MAX_DSS_DOWNLOAD
    kActionCompanionProgram = 2355,
};
