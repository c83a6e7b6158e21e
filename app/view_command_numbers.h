// The commands the chart view runs itself, each beside its number (menus, hot keys and the
// dialogs that post to the view store these); the engine actions it runs a step of its own
// around, and those it hands on, are named in commands/action_numbers.h.
#pragma once

enum ViewCommand : int {
    // window and menus
    kViewFullScreen = 2997,
    kViewDrawToScreen = 2055,
    kViewOtherMenu = 2031,
    kViewScreenFont = 2505,
    kViewPrinterFont = 2506,
    kViewLargeButtons = 2181,
    // output
    kViewBmpImage = 2056,
    kViewNextBmpImage = 2374,
    kViewAviMovie = 2416,
    // help and information
    kViewHelpContents = 2000,
    kViewHelpFirstSteps = 2001,
    kViewHelpIndex = 2002,
    kViewHelpAbout = 2004,
    kViewRecentPages = 2138,
    kViewLastInfoPage = 2361,
    kViewHelpOnPicked = 2005,
    kViewSkySummary = 2003,
    kViewDistanceOfPicks = 2115,
    kViewEventTables = 2362,
    // the tables
    kViewTableMessier = 22,
    kViewTableConstellations = 25,
    kViewTableGlobularClusters = 27,
    kViewTableClassLimit = 28,
    kViewTablePlanetArrangement = 29,
    kViewTableStarNames = 47,
    kViewTableNearbyStars = 54,
    kViewTableDeepSkyNames = 69,
    kViewTableMoreDeepSkyNames = 85,
    kViewTablePlanetsAndSatellites = 106,
    kViewTableMoonDays = 2058,
    kViewTableMoonPhases = 2059,
    kViewTableLunarApsides = 2060,
    kViewTableLunarEclipses = 2061,
    kViewTableBrighterThan = 2062,
    kViewTableDatedObjects = 2063,
    kViewTableGalileanEvents = 2064,
    kViewTableRedSpotTransits = 2065,
    kViewTableSolarEclipses = 2301,
    kViewTableAddedMinorBodies = 2543,
    kViewTableSatelliteElements = 2546,
    // time zones, following
    kViewTimeZone = 2412,
    kViewSecondTimeZone = 2790,
    kViewFollowPicked = 2116,
    // marks and user objects
    kViewSaveMark = 32770,
    kViewNextMark = 2313,
    kViewNextUserObject = 2507,
    kViewTickUserObject = 2366,
    // the text command and the engine commands with a step of the view
    kViewTextCommand = 2032,
    kViewSurveyImage = 2035,
    kViewElementFile = 2146, // handed on with its file; no engine action takes it
    kViewInstallDataSets = 2376,
    // navigation
    kViewAzimuthAltitude = 2007,
    kViewEclipticPosition = 2029,
    kViewGalacticPosition = 2030,
    kViewSupergalacticPosition = 2551,
};
