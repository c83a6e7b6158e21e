// The bits of ChartState's switch words, one name each, with what a set bit means. The words
// are stored in the chart-settings files and toggled by numbered actions, so the values never
// change; code and tests test and set them through these names only.
#pragma once

// feature_bits (engine parameter 22). With automark_bits (23) the bits of the markings
// 0x1..0x8000 are three-state switches (actions 2097..2112): set in automark_bits as well,
// the marking follows the zoom instead of standing always.
constexpr unsigned kFeatureCrossHair = 0x1;
constexpr unsigned kFeatureStarNumbers = 0x2; // UCAC3 star numbers (following the zoom: from level 10)
constexpr unsigned kFeatureBorder = 0x4;
constexpr unsigned kFeatureLegend = 0x4000;

// misc_bits (24); bits 0..15 are toggled by actions 2459..2474.
constexpr unsigned kMiscNonStellarGsc = 0x1; // GSC entries of non-stellar objects drawn too
constexpr unsigned kMiscCcdFrames = 0x10;
constexpr unsigned kMiscCentreMark = 0x20; // the rings round the chart centre
constexpr unsigned kMiscCcdPixelGrid = 0x40;
constexpr unsigned kMiscChipAnnulus = 0x80;
constexpr unsigned kMiscShadowCone = 0x100; // the Earth's shadow cone

// place_format (106): the second word of the position format.
constexpr int kStrfmtImperial = 0x10; // heights in feet, temperatures in Fahrenheit

// clock_bits (53).
constexpr unsigned kClockMode = 0x1;      // the chart time runs with the clock
constexpr unsigned kClockHoldNow = 0x2;   // the chart time is held near the present time
constexpr unsigned kClockTelescope = 0x4; // the telescope's position is polled and shown

// flip_bits (54).
constexpr unsigned kFlipTurned = 0x1;    // the chart turned by half a turn (negative scale)
constexpr unsigned kFlipMirrored = 0x2; // the chart mirrored left to right

// deep_sky_bits (151).
constexpr unsigned kDeepSkyShading = 0x1; // the Milky Way and bright nebulae shaded; the deep-sky
                                          // records they flag are left out
constexpr unsigned kDeepSkyOutlines = 0x2; // the bright-nebula outlines drawn as lines

// catalogue_bits (38); every bit is toggled by actions 2067..2082.
constexpr unsigned kCatalogueNoClosestApproach = 0x1; // small-body remarks without the closest approach
constexpr unsigned kCatalogueNoFixedPointEphemeris = 0x2; // no ephemeris of a fixed point
constexpr unsigned kCatalogueNoHorizonMark = 0x8;   // the legend marks no position below the horizon
constexpr unsigned kCatalogueImageTiles = 0x10;
constexpr unsigned kCatalogueGsc = 0x20;             // GSC and USNO-A stars
constexpr unsigned kCatalogueLayersAfterShading = 0x40; // grids, catalogues and overlays
constexpr unsigned kCatalogueTychoFitColour = 0x100; // Tycho V from the fit's B - V, not the table
constexpr unsigned kCatalogueProperMotion = 0x800;   // stars moved by their proper motions
constexpr unsigned kCatalogueUcac3 = 0x1000;
constexpr unsigned kCatalogueNoBesselianElements = 0x8000; // sky summary without them

// legend_bits (39): the items of the legend strip; bits 0..31 are toggled by 2510..2541.
constexpr unsigned kLegendDateTime = 0x1;
constexpr unsigned kLegendPlace = 0x2;
constexpr unsigned kLegendPositionBlock = 0x8;
constexpr unsigned kLegendZoom = 0x10;
constexpr unsigned kLegendNoObjectKey = 0x20;
constexpr unsigned kLegendNoMagnitudeKey = 0x40;
constexpr unsigned kLegendNoCompass = 0x80;
constexpr unsigned kLegendAtlasSection = 0x100;
constexpr unsigned kLegendAtlasChart = 0x200;
constexpr unsigned kLegendHorizonPosition = 0x800;
constexpr unsigned kLegendHourAngle = 0x4000;
constexpr unsigned kLegendAtlas516 = 0x8000;
constexpr unsigned kLegendAtlas220 = 0x40000;
constexpr unsigned kLegendZoneName = 0x10000; // the zone's name after the date and time
constexpr unsigned kLegendMoonPhase = 0x200000;
// On an Earth map the strip keeps these bits, adds kLegendEarthMapAdded and keeps the high ones.
constexpr unsigned kLegendEarthMapKept = 0x1D;
constexpr unsigned kLegendEarthMapAdded = kLegendNoObjectKey | kLegendNoMagnitudeKey | kLegendNoCompass;
constexpr unsigned kLegendEarthMapKeptHigh = 0xFFC30000u;

// key_bits: what the layers drew, for the legend's keys (cleared by each redraw). Bits 0..9
// are the object kinds of the object key.
constexpr unsigned kKeyObjectKinds = 0x3FF;
constexpr unsigned kKeyGalaxyEllipse = 0x10;
constexpr unsigned kKeyAsteroid = 0x100;
constexpr unsigned kKeySatellite = 0x200;
constexpr unsigned kKeyUserOverlay = 0x1000;
constexpr unsigned kKeyOverlayKind1 = 0x2000; // constellation-overlay items of kinds 1, 2, 3
constexpr unsigned kKeyOverlayKind2 = 0x4000;
constexpr unsigned kKeyOverlayKind3 = 0x8000;

// azimuth_convention (108).
constexpr int kAzimuthTurned = 0x1;         // azimuths turned by half a turn
constexpr int kAzimuthSigned = 0x2;         // azimuths -180..180 (else 0..360)
constexpr int kHourAngleAsTime = 0x4;       // the legend's hour angle as h:m:s
constexpr int kHourAngleNegated = 0x8;      // the legend's hour angle counted the other way
