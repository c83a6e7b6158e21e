// The engine parameters by name: for each number its name, the type it is stored as, the
// record that holds its field, the field and the element count (0: the whole field). This
// list is the one home of the numbers: the parameter table (params.cpp) is built from it and
// checks each type against its field's at compile time, and every caller names a parameter
// as kParam... instead of writing its number.
//
// Records: CHART a ChartState field, SURFACE one of the chart's DrawSurface, PROJECTION one
// of its Projection, FOUND one of its pick block, PALETTE the engine-wide palette (the field
// column is not used), CHART_REF the block a pointer field of ChartState holds. Units and
// meanings are those of the fields (chart_state.h, draw_surface.h, projection.h).
#pragma once

// X(number, name, type, record, field, count)
#define PORLA_ENGINE_PARAMS(X)                                                                     \
    X(1, kParamColourCount, INT, SURFACE, colour_count, 0)                                         \
    X(2, kParamChartJd, DOUBLE, CHART, chart_jd, 0)                                                \
    X(3, kParamWidthPx, INT, CHART, width_px, 0)                                                   \
    X(4, kParamHeightPx, INT, CHART, height_px, 0)                                                 \
    X(5, kParamZoomLevel, DOUBLE, CHART, zoom_level, 0)                                            \
    X(6, kParamFaintLimitX10, INT, CHART, faint_limit_x10, 0)                                      \
    X(7, kParamCursorReadout, INT, CHART, cursor_readout, 0)                                       \
    X(8, kParamPositionFormat, INT, CHART, position_format, 0)                                     \
    X(9, kParamProjectionScale, DOUBLE, PROJECTION, scale, 0)                                      \
    X(10, kParamEpochLetter, INT, CHART, epoch_letter, 0)                                          \
    X(11, kParamEpoch, DOUBLE, CHART, epoch, 0)                                                    \
    X(12, kParamWholeZoomLevels, INT, CHART, whole_zoom_levels, 0)                                 \
    X(16, kParamColourScheme, INT, CHART, colour_scheme, 0)                                        \
    X(17, kParamStarOutline, INT, SURFACE, star_outline, 0)                                        \
    X(19, kParamAnimationStep, DOUBLE, CHART, animation_step, 0)                                   \
    X(20, kParamListKind, INT, CHART, list_kind, 0)                                                \
    X(22, kParamFeatureBits, UNSIGNED, CHART, feature_bits, 0)                                     \
    X(23, kParamAutomarkBits, UNSIGNED, CHART, automark_bits, 0)                                   \
    X(24, kParamMiscBits, UNSIGNED, CHART, misc_bits, 0)                                           \
    X(25, kParamMagText, INT, CHART, mag_text, 0)                                                  \
    X(26, kParamStarSizeA, INT, SURFACE, star_size_a, 0)                                           \
    X(27, kParamStarSizeB, INT, SURFACE, star_size_b, 0)                                           \
    X(28, kParamAsteroidLeastAphelion, UNSIGNED, CHART, asteroid_least_aphelion, 0)                \
    X(29, kParamAsteroidMostPerihelion, UNSIGNED, CHART, asteroid_most_perihelion, 0)              \
    X(30, kParamAsteroidLabelMode, INT, CHART, asteroid_label_mode, 0)                             \
    X(31, kParamSiteLatitude, DOUBLE, CHART, site_latitude, 0)                                     \
    X(32, kParamSiteLongitude, DOUBLE, CHART, site_longitude, 0)                                   \
    X(33, kParamSiteHeight, DOUBLE, CHART, site_height, 0)                                         \
    X(34, kParamScopeType, INT, CHART, scope_type, 0)                                              \
    X(35, kParamUserRotation, DOUBLE, CHART, user_rotation, 0)                                     \
    X(36, kParamFieldCircleDiameters, DOUBLE, CHART, field_circle_diameters, 0)                    \
    X(37, kParamReplyWait, INT, CHART, reply_wait_s, 0)                                            \
    X(38, kParamCatalogueBits, UNSIGNED, CHART, catalogue_bits, 0)                                 \
    X(39, kParamLegendBits, UNSIGNED, CHART, legend_bits, 0)                                       \
    X(40, kParamOverlayColour, INT, CHART, overlay_colour, 0)                                      \
    X(41, kParamDrawingTool, INT, CHART, drawing_tool, 0)                                          \
    X(42, kParamDrawnTextStyle, INT, CHART, drawn_text_style, 0)                                   \
    X(43, kParamCurrentOverlay, INT, CHART, current_overlay, 0)                                    \
    X(44, kParamCircleToolRadius, DOUBLE, CHART, circle_tool_radius, 0)                            \
    X(45, kParamCcdFrameFlags, INT, CHART, ccd_frame_flags, 0)                                     \
    X(46, kParamCcdRotation, DOUBLE, CHART, ccd_rotation, 0)                                       \
    X(47, kParamViewOffset, DOUBLE, CHART, view_offset, 0)                                         \
    X(48, kParamComPort, INT, CHART, com_port, 0)                                                  \
    X(49, kParamDrawnCentre, DOUBLE, CHART, drawn_centre, 0)                                       \
    X(50, kParamTrackTickRows, INT, CHART, track_tick_rows, 0)                                     \
    X(51, kParamClassBits, INT, CHART, class_bits, 0)                                              \
    X(52, kParamClassFaintLimits, INT, CHART, class_faint_limits, 0)                               \
    X(53, kParamClockBits, UNSIGNED, CHART, clock_bits, 0)                                         \
    X(54, kParamFlipBits, UNSIGNED, CHART, flip_bits, 0)                                           \
    X(55, kParamZoomFreeze, INT, CHART, zoom_freeze, 0)                                            \
    X(56, kParamObserverBody, INT, CHART, observer_body, 0)                                        \
    X(57, kParamTimeFormat, INT, CHART, time_format, 0)                                            \
    X(58, kParamZoneCode, DOUBLE, CHART, zone_code, 0)                                             \
    X(59, kParamFrame, INT, CHART, frame, 0)                                                       \
    X(60, kParamZoomWidths, INT, CHART, zoom_widths, 0)                                            \
    X(62, kParamStarSizeCount, INT, SURFACE, star_size_count, 0)                                   \
    X(63, kParamDisplayMode, INT, SURFACE, display_mode, 0)                                        \
    X(64, kParamFoundKind, INT, FOUND, kind, 0)                                                    \
    X(65, kParamPalette, INT, PALETTE, entries, 0)                                                 \
    X(66, kParamExtraRgbs, INT, CHART, extra_rgbs, 0)                                              \
    X(67, kParamFoundText, TEXT, FOUND, text, 0)                                                   \
    X(68, kParamFoundSubKind, INT, FOUND, sub_kind, 0)                                             \
    X(69, kParamCcdFieldSize, DOUBLE, CHART, ccd_field_size, 0)                                    \
    X(70, kParamCcdFramePosition, DOUBLE, CHART, ccd_frame_position, 0)                            \
    X(71, kParamLinearScale, DOUBLE, PROJECTION, linear_scale, 0)                                  \
    X(72, kParamOutputKind, INT, SURFACE, output_kind, 0)                                          \
    X(73, kParamMargins, INT, CHART, margins, 0)                                                   \
    X(74, kParamClassColours, INT, CHART, class_colours, 0)                                        \
    X(75, kParamClassColoursAlternate, INT, CHART, class_colours_alternate, 0)                     \
    X(76, kParamRgbDirect, INT, SURFACE, rgb_direct, 0)                                            \
    X(77, kParamDpiAcross, INT, CHART, dpi_across, 0)                                              \
    X(78, kParamDpiDown, INT, CHART, dpi_down, 0)                                                  \
    X(80, kParamFoundExtra, INT, FOUND, extra, 0)                                                  \
    X(82, kParamProjectionType, INT, PROJECTION, type, 0)                                          \
    X(83, kParamLegendLayout, INT, CHART, legend_layout, 0)                                        \
    X(84, kParamPlanetBits, INT, CHART, planet_bits, 0)                                            \
    X(85, kParamTextMode, INT, SURFACE, text_mode, 0)                                              \
    X(86, kParamCommandDelay, INT, CHART, command_delay_ms, 0)                                     \
    X(87, kParamFoundPosition, DOUBLE, FOUND, ra, 2)                                               \
    X(88, kParamLastSelectionPosition, DOUBLE, CHART, last_selection_position, 0)                  \
    X(89, kParamFollowedObject, INT, CHART, followed_object, 0)                                    \
    X(90, kParamFoundNumber, INT, FOUND, number, 0)                                                \
    X(91, kParamEncoderStepsAxis1, INT, CHART, encoder_steps_axis1, 0)                             \
    X(92, kParamEncoderStepsAxis2, INT, CHART, encoder_steps_axis2, 0)                             \
    X(93, kParamEphemerisBits, INT, CHART, ephemeris_bits, 0)                                      \
    X(94, kParamEphemerisSunLimit, INT, CHART, ephemeris_sun_limit, 0)                             \
    X(95, kParamSurfaceBackground, INT, SURFACE, background, 0)                                    \
    X(96, kParamHorizonBits, INT, CHART, horizon_bits, 0)                                          \
    X(97, kParamBesselian, RECORD_REF, CHART_REF, besselian, 0)                                    \
    X(98, kParamEarthMap, INT, CHART, earth_map, 0)                                                \
    X(99, kParamInverseBackground, INT, CHART, inverse_background, 0)                              \
    X(100, kParamBackgroundColour, INT, CHART, background_colour, 0)                               \
    X(101, kParamBaudRate, INT, CHART, baud_rate, 0)                                               \
    X(102, kParamGeocentric, INT, CHART, geocentric, 0)                                            \
    X(103, kParamTemperature, DOUBLE, CHART, temperature, 0)                                       \
    X(104, kParamHumidity, DOUBLE, CHART, humidity, 0)                                             \
    X(105, kParamPressure, DOUBLE, CHART, pressure, 0)                                             \
    X(106, kParamPlaceFormat, INT, CHART, place_format, 0)                                         \
    X(107, kParamHorizonColour, INT, CHART, horizon_colour, 0)                                     \
    X(108, kParamAzimuthConvention, INT, CHART, azimuth_convention, 0)                             \
    X(110, kParamTleFileName, TEXT_REF, CHART_REF, tle_file_name, 0)                               \
    X(111, kParamMpcorbEpoch, INT, CHART, mpcorb_epoch, 0)                                         \
    X(112, kParamStoredSetting, INT, SURFACE, stored_setting, 0)                                   \
    X(114, kParamOutlineShadeLow, INT, CHART, outline_shade_low, 0)                                \
    X(115, kParamOutlineShadeHigh, INT, CHART, outline_shade_high, 0)                              \
    X(116, kParamClockTolerance, DOUBLE, CHART, clock_tolerance, 0)                                \
    X(117, kParamViewVelocity, DOUBLE, CHART, view_velocity, 0)                                    \
    X(118, kParamViewAcceleration, DOUBLE, CHART, view_acceleration, 0)                            \
    X(119, kParamViewAccelerationExtra, DOUBLE, CHART, view_acceleration_extra, 0)                 \
    X(120, kParamEdgeLabelBits, INT, CHART, edge_label_bits, 0)                                    \
    X(121, kParamProperMotionYears, INT, CHART, proper_motion_years, 0)                            \
    X(122, kParamPlanetMeridianSpacing, DOUBLE, CHART, planet_meridian_spacing, 0)                 \
    X(123, kParamMapStretchLow, INT, CHART, map_stretch_low, 0)                                    \
    X(124, kParamMapStretchHigh, INT, CHART, map_stretch_high, 0)                                  \
    X(125, kParamFoundId1, INT, FOUND, ids[1], 0)                                                  \
    X(126, kParamFoundDetail, INT, FOUND, detail, 0)                                               \
    X(127, kParamMotionLineDays, DOUBLE, CHART, motion_line_days, 0)                               \
    X(128, kParamCcdColumns, INT, CHART, ccd_columns, 0)                                           \
    X(129, kParamCcdRows, INT, CHART, ccd_rows, 0)                                                 \
    X(130, kParamCcdCamera, INT, CHART, ccd_camera, 0)                                             \
    X(131, kParamFocalLength, DOUBLE, CHART, focal_length, 0)                                      \
    X(132, kParamLayerWidthWindows, DOUBLE, CHART, layer_width_windows, 0)                         \
    X(133, kParamZoneName, TEXT, CHART, zone_name, 0)                                              \
    X(136, kParamSiteText, TEXT, CHART, site_text, 0)                                              \
    X(137, kParamPlanetContrast, DOUBLE, CHART, planet_contrast, 0)                                \
    X(138, kParamClassHigh, INT16, CHART, class_high, 0)                                           \
    X(139, kParamClassLow, INT16, CHART, class_low, 0)                                             \
    X(140, kParamColourWords, INT, CHART, colour_words, 0)                                         \
    X(141, kParamEphemerisRows, INT, CHART, ephemeris_rows, 0)                                     \
    X(142, kParamTrackPoints, INT, CHART, track_points, 0)                                         \
    X(144, kParamStartupFlags, INT, CHART, startup_flags, 0)                                       \
    X(145, kParamTrackLabelRows, INT, CHART, track_label_rows, 0)                                  \
    X(146, kParamFieldCircleCount, INT, CHART, field_circle_count, 0)                              \
    X(147, kParamImageIndexLow, INT, CHART, image_index_low, 0)                                    \
    X(148, kParamImageIndexHigh, INT, CHART, image_index_high, 0)                                  \
    X(149, kParamImageNegative, INT, CHART, image_negative, 0)                                     \
    X(150, kParamNightPlanetPercent, INT, CHART, night_planet_percent, 0)                          \
    X(151, kParamDeepSkyBits, UNSIGNED, CHART, deep_sky_bits, 0)                                   \
    X(152, kParamTrackDays, DOUBLE, CHART, track_days, 0)                                          \
    X(153, kParamCcdGridColumns, INT, CHART, ccd_grid_columns, 0)                                  \
    X(154, kParamCcdGridRows, INT, CHART, ccd_grid_rows, 0)                                        \
    X(155, kParamHelpColours, INT, CHART, help_colours, 0)                                         \
    X(156, kParamSmallVarWidth, DOUBLE, CHART, small_var_width, 0)                                 \
    X(157, kParamUserCatalogueBand, INT, CHART, user_catalogue_band, 0)                            \
    X(158, kParamStarColourSaturation, INT, CHART, star_colour_saturation, 0)                      \
    X(159, kParamFieldCircleColours, INT, CHART, field_circle_colours, 0)                          \
    X(160, kParamNightTint, INT, SURFACE, tint, 0)                                                 \
    X(161, kParamSecondZoneCode, DOUBLE, CHART, second_zone_code, 0)                               \
    X(162, kParamSecondZoneName, TEXT, CHART, second_zone_name, 0)                                 \
    X(163, kParamSecondTimeFormat, INT, CHART, second_time_format, 0)                              \
    X(164, kParamCurrentOverlayFile, TEXT, CHART, current_overlay_file, 0)                         \
    X(165, kParamPrintScale, DOUBLE, CHART, print_scale, 0)                                        \
    X(166, kParamEphemerisWholeStep, INT, CHART, ephemeris_whole_step, 0)                          \
    X(167, kParamFoundId2, INT, FOUND, ids[2], 0)                                                  \
    X(168, kParamFoundId3, INT, FOUND, ids[3], 0)                                                  \
    X(169, kParamFoundId0, INT, FOUND, ids[0], 0)                                                  \
    X(170, kParamRefraction, INT, CHART, refraction_on, 0)                                         \
    X(171, kParamAsteroidLabelForm, INT, CHART, asteroid_label_form, 0)                            \
    X(172, kParamStarRings, INT, SURFACE, star_rings, 0)                                           \
    X(173, kParamEclipseMarksPerLabel, INT, CHART, eclipse_marks_per_label, 0)                     \
    X(174, kParamCaptionLines, TEXT_LIST, CHART, caption_lines, 0)                                 \
    X(175, kParamPrinterSetting, INT, CHART, printer_setting, 0)

// The parameter names as integer constants, generated from the list above so that a name and its
// number cannot drift apart. The enum is unscoped, so a name passes straight to the int argument n
// of accessors such as get_param_int. Numbers the list skips, such as 13 to 15, 18 and 21, get no
// name here and keep an empty entry in the table of params.cpp, where get_param_int answers -1 for
// them. A new number must not exceed kParamCount, the last index of that table. Two rows may not
// share a number: the enum would accept both, but the later row would replace the earlier one's
// table entry.
enum EngineParam : int {
#define PORLA_PARAM_NAME(number, name, type, record, field, count) name = number,
    // Expands to the whole body of the enum. The list puts nothing between its rows, so the comma
    // comes from the row macro, and the one left after the last row, kParamPrinterSetting = 175,
    // is allowed in an enum. Each value is written out, so moving or removing a row renumbers no
    // other parameter. The row macro has to stay defined up to this point, because the list is
    // expanded here and not where it is defined; it is dropped straight afterwards so that its
    // name does not reach the files that include this header.
    PORLA_ENGINE_PARAMS(PORLA_PARAM_NAME)
#undef PORLA_PARAM_NAME
};
