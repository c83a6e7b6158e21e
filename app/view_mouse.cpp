// The chart view's mouse: a left click recentres, a left drag zooms into its box, a middle
// click or drag zooms out, the legend items run their commands, a right click identifies the
// object under the cursor and offers its actions, a right drag measures or draws. The rubber
// band is drawn in exclusive-or on the window's image, so drawing it twice erases it.
#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/choice_dialog.h"
#include "app/dialog_toolkit.h"
#include "app/porla8_view.h"
#include "app/view_command_numbers.h"
#include "app/window_state.h"
#include "commands/action_numbers.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/debug_log.h"
#include "engine/core/engine_tables.h"
#include "platform/gdi.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"
#include "platform/ui.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"
#include "engine/chart/object_kind.h"

namespace {
constexpr int kDragThreshold = 10;
constexpr int kShift = 4;
constexpr int kCtrl = 8;

bool config_set(const char* key) {
    return *get_config(key) != 0;
}

bool is_drag(int x0, int y0, int x1, int y1) {
    return std::abs(x1 - x0) > kDragThreshold || std::abs(y1 - y0) > kDragThreshold;
}

int key_flags(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? kShift : 0) | (m & Qt::ControlModifier ? kCtrl : 0);
}

} // namespace

// Brings a latitude (radians) into -pi/2..pi/2 over the pole, keeping the C remainder's sign.
static void wrap_latitude(double* angle) {
    *angle = std::fmod(*angle, 2 * kPi);
    for (int guard = 0; guard < 8; ++guard) {
        if (*angle > kPi / 2)
            *angle = kPi - *angle;
        else if (*angle < -kPi / 2)
            *angle = -kPi - *angle;
        else
            break;
    }
}

// The sky position (engine pair) of a client pixel (y from the top).
static void sky_position(int slot, double x, double y, double out[2]) {
    const double pixel[2] = {x, y};
    api_screen_to_sky(slot, out, pixel);
    wrap_latitude(&out[1]);
}

// ---- Qt events as the old button messages -------------------------------------------------

void CPorla8View::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int flags = key_flags(event->modifiers());
    switch (event->button()) {
    case Qt::LeftButton: OnLButtonDown(flags, p.x(), p.y()); break;
    case Qt::MiddleButton: OnMButtonDown(flags, p.x(), p.y()); break;
    case Qt::RightButton: OnRButtonDown(flags, p.x(), p.y()); break;
    default: break;
    }
}

void CPorla8View::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    const int flags = key_flags(event->modifiers());
    // A release over the frame or outside the window ends the drag without an action.
    if (!rect().contains(p)) {
        OnNcButtonUp(event->button() == Qt::LeftButton);
        return;
    }
    switch (event->button()) {
    case Qt::LeftButton: OnLButtonUp(flags, p.x(), p.y()); break;
    case Qt::MiddleButton: OnMButtonUp(flags, p.x(), p.y()); break;
    case Qt::RightButton: OnRButtonUp(flags, p.x(), p.y()); break;
    default: break;
    }
}

void CPorla8View::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    OnMouseMove(key_flags(event->modifiers()), p.x(), p.y());
}

// ---- presses and the rubber band ----------------------------------------------------------

static void press(CPorla8View* v, int bit, int x, int y) {
    v->button_bits |= bit;
    v->press_point[0] = v->band_end[0] = x;
    v->press_point[1] = v->band_end[1] = y;
}

void CPorla8View::OnLButtonDown(int, int x, int y) {
    press(this, 1, x, y);
}

void CPorla8View::OnMButtonDown(int, int x, int y) {
    press(this, 4, x, y);
    wheel_accumulator = 0;
}

void CPorla8View::OnRButtonDown(int, int x, int y) {
    press(this, 2, x, y);
}

double CPorla8View::TrackRubberBand(int x, int y) {
    if (!drawn_once) return 0.0;
    const int slot = chart_slot();
    ensure_window_image();
    QtDeviceContext dc(&window_image_);
    dc.set_antialias(false);
    GdiPen* pen = config_set("LINE_TROUBLE") ? gdi_create_pen(GDI_PEN_SOLID, 1, 0x0000FFFF)
                                             : gdi_create_pen(GDI_PEN_SOLID, 1, 0x00FFFFFF);
    GdiPen* old_pen = dc.select_pen(pen);
    GdiBrush* old_brush = dc.select_brush(gdi_hollow_brush());
    const int old_rop = dc.set_rop(GDI_ROP_XOR);
    double level = 0.0;
    const int target[2][2] = {{band_end[0], band_end[1]}, {x, y}};
    for (const auto& end : target) {
        band_end[0] = end[0];
        band_end[1] = end[1];
        const int px = press_point[0], py = press_point[1];
        const int dx = band_end[0] - px, dy = band_end[1] - py;
        if (!is_drag(px, py, band_end[0], band_end[1])) {
            band_end[0] = x;
            band_end[1] = y;
            continue;
        }
        if (button_bits & 2) {
            if (api_get_param_int(slot, kParamDrawingTool) == 9) {
                const int r = int(std::sqrt(double(dx) * dx + double(dy) * dy));
                const int steps = std::max(24, r);
                int ring[4096][2];
                const int n = std::min(steps, 4095);
                for (int i = 0; i <= n; ++i) {
                    const double a = 2 * kPi * i / n;
                    ring[i][0] = px + int(std::lround(r * std::cos(a)));
                    ring[i][1] = py + int(std::lround(r * std::sin(a)));
                }
                dc.polyline(ring, n + 1);
            } else {
                dc.move_to(px, py);
                dc.line_to(band_end[0], band_end[1]);
            }
        } else {
            int box[4] = {px, py, band_end[0], band_end[1]};
            if (config_set("NORMAL_DRAG")) {
                box[0] = (px + band_end[0]) / 2;
                box[1] = (py + band_end[1]) / 2;
            }
            int view[4] = {0, 0, 0, 0};
            double z = api_zoom_box(slot, box, view);
            const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
            const bool zoom_out = (shift && z != 0) || (button_bits & 4);
            if (zoom_out) {
                z = 2 * api_get_param_double(slot, kParamZoomLevel) - z;
                z = std::clamp(z, 1.0, 20.0);
                dc.move_to(view[0], view[1]);
                dc.line_to(view[2], view[3]);
                dc.move_to(view[2], view[1]);
                dc.line_to(view[0], view[3]);
            }
            const int outline[5][2] = {{view[0], view[1]}, {view[2], view[1]}, {view[2], view[3]},
                                       {view[0], view[3]}, {view[0], view[1]}};
            dc.polyline(outline, 5);
            level = z;
        }
        band_end[0] = x;
        band_end[1] = y;
    }
    dc.set_rop(old_rop);
    dc.select_brush(old_brush);
    dc.select_pen(old_pen);
    gdi_delete_pen(pen);
    dc.flush();
    update();
    return level;
}

void CPorla8View::DrawDragFeedback(const int rect[4]) {
    ensure_window_image();
    QtDeviceContext dc(&window_image_);
    dc.set_antialias(false);
    GdiPen* pen = gdi_create_pen(GDI_PEN_SOLID, 1, 0x00FFFFFF);
    GdiPen* old_pen = dc.select_pen(pen);
    const int old_rop = dc.set_rop(GDI_ROP_XOR);
    const int sides[5][2] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]},
                             {rect[0], rect[3]}, {rect[0], rect[1]}};
    dc.polyline(sides, 5);
    dc.set_rop(old_rop);
    dc.select_pen(old_pen);
    gdi_delete_pen(pen);
    dc.flush();
    update();
}

// ---- releases -------------------------------------------------------------------------

void CPorla8View::OnNcButtonUp(bool left) {
    debug_log(left ? "OnNcLButtonUp: %d %d\n" : "OnNcRButtonUp: %d %d\n", button_bits, drawn_once);
    if (button_bits && drawn_once) {
        rendering = 1;
        TrackRubberBand(press_point[0], press_point[1]);
        button_bits = 0;
        rendering = 0;
    }
}

// The left and middle releases: legend items, Ctrl's CCD frame, else recentre and zoom.
void CPorla8View::ButtonUp(bool middle, int flags, int x, int y) {
    if (!button_bits || !drawn_once) return;
    const int slot = chart_slot();
    rendering = 1;
    if (window_state.hover_text_mode) ShowTip(nullptr, 0, 0);
    double z = TrackRubberBand(press_point[0], press_point[1]);
    button_bits = 0;
    const int item = api_legend_item_at(slot, x, y, nullptr);
    if (middle || config_set("NO_CTRL")) flags &= ~kCtrl;
    if (middle) flags &= ~kShift;
    int left_cmd = 0, right_cmd = 0, middle_cmd = 0;
    if (item > 0) {
        if (legend_table_lookup(item, &left_cmd, &right_cmd, &middle_cmd) == 0)
            PostCommand(middle || (flags & kShift) ? middle_cmd : left_cmd);
    } else if (flags & kCtrl) {
        DispatchCommand(2898);
    } else {
        double centre[2];
        if (config_set("NORMAL_DRAG"))
            sky_position(slot, (press_point[0] + x) / 2.0, (press_point[1] + y) / 2.0, centre);
        else
            sky_position(slot, press_point[0], press_point[1], centre);
        api_set_centre(slot, centre, 1);
        if (middle || (flags & kShift)) {
            const double current = api_get_param_double(slot, kParamZoomLevel);
            if (z == current || z == 0) z = current - 1;
        }
        if (z != 0) api_set_zoom_level(slot, z, 0);
        Invalidate();
    }
    rendering = 0;
}

void CPorla8View::OnLButtonUp(int flags, int x, int y) {
    ButtonUp(false, flags, x, y);
}

void CPorla8View::OnMButtonUp(int flags, int x, int y) {
    ButtonUp(true, flags, x, y);
}

void CPorla8View::OnRButtonUp(int flags, int x, int y) {
    if (!button_bits || !drawn_once) return;
    TrackRubberBand(press_point[0], press_point[1]);
    button_bits = 0;
    OnRightClick(flags, x, y);
}

// ---- moves and the legend panel -----------------------------------------------------------

void CPorla8View::ShowHoverInfo(const int* point, double level) {
    static bool previous_without_point = false;
    if (!point && previous_without_point) return;
    previous_without_point = point == nullptr;
    const int slot = chart_slot();
    if (!(api_get_param_int(slot, kParamFeatureBits) & 0x4000) || api_get_param_int(slot, kParamCursorReadout) == 0)
        return;
    double position[2] = {0, 0};
    if (point) {
        sky_position(slot, point[0], point[1], position);
    } else {
        api_get_centre(slot, position, 0);
    }
    if (!point || level < 1.0) level = api_get_param_double(slot, kParamZoomLevel);
    ensure_window_image();
    QtDeviceContext dc(&window_image_);
    api_draw_legend(slot, &dc, position, level);
    dc.flush();
    update();
}

void CPorla8View::OnMouseMove(int, int x, int y) {
    if (rendering || !drawn_once) return;
    const double z = button_bits ? TrackRubberBand(x, y) : 0.0;
    int rect[4] = {0, 0, 0, 0};
    legend_item = api_legend_item_at(chart_slot(), x, y, rect);
    if (legend_item < 0) legend_item = 0;
    if (!tip_window) {
        if (legend_highlight[2] != 0) DrawDragFeedback(legend_highlight);
        const int point[2] = {x, y};
        ShowHoverInfo(point, z);
        std::memcpy(legend_highlight, rect, sizeof rect);
        if (legend_highlight[2] != 0) DrawDragFeedback(legend_highlight);
    }
    last_mouse[0] = x;
    last_mouse[1] = y;
}

// ---- the right click ----------------------------------------------------------------------

void CPorla8View::OnRightClick(int flags, int x, int y) {
    const int slot = chart_slot();
    const int tool = api_get_param_int(slot, kParamDrawingTool);
    rendering = 1;
    if (window_state.hover_text_mode) ShowTip(nullptr, 0, 0);
    if (config_set("NO_CTRL")) flags &= ~kCtrl;
    bool legend = false;
    if (legend_item > 0) {
        int l = 0, r = 0, m = 0;
        if (legend_table_lookup(legend_item, &l, &r, &m) == 0) PostCommand(r);
        legend = true;
    }
    short points[4] = {short(press_point[0]), short(press_point[1]), short(x), short(y)};
    auto add_drawing = [&](const char* text) {
        ensure_window_image();
        QtDeviceContext dc(&window_image_);
        api_add_drawing(slot, points, text, &dc);
        dc.flush();
        update();
    };
    if (!legend) {
        double release[2];
        sky_position(slot, x, y, release);
        if (is_drag(press_point[0], press_point[1], x, y)) {
            double pressed[2];
            sky_position(slot, press_point[0], press_point[1], pressed);
            if (tool == 7 || tool == 9) {
                add_drawing("");
            } else {
                char text[500] = {0};
                if (api_distance_text(slot, pressed, release, text) == 0) {
                    current_help_key = "@dist/PADlg";
                    show_message_box(text, "PORLA", MB_OK_ONLY);
                    const char* capture = get_config("CAPTURE_LINES");
                    // A capture file that cannot be opened is skipped: the measurement was
                    // shown.
                    if (*capture)
                        if (FILE* f = open_path(capture, "ab")) {
                            const double deg = kRadToDeg;
                            std::fprintf(f, "%10.5lf%10.5lf%10.5lf%10.5lf\n",
                                         std::fmod(3600 + release[0] * deg, 360.0), release[1] * deg,
                                         std::fmod(3600 + pressed[0] * deg, 360.0), pressed[1] * deg);
                            std::fclose(f);
                        }
                }
            }
        } else if (flags & kCtrl) {
            DispatchCommand(2040);
        } else if (flags & kShift) {
            DispatchCommand(2897);
        } else if (tool == 8) {
            char text[256] = {0};
            if (prompt_text(text, sizeof text, 702, 0) == 0) add_drawing(text);
        } else if (tool == 7) {
            points[0] = -9999;
            add_drawing("");
        } else {
            PickLoop(release, QPoint(x, y));
        }
        current_help_key = nullptr;
    }
    rendering = 0;
}

void CPorla8View::PickLoop(const double release[2], QPoint at) {
    const int slot = chart_slot();
    for (int round = 0;; ++round) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        restore_start_dir();
        char text[500] = {0};
        api_identify_object(slot, release, 1, text, round > 0 ? 1 : 0);
        QApplication::restoreOverrideCursor();
        int code = 0;
        {
            ensure_window_image();
            {
                QtDeviceContext dc(&window_image_);
                api_toggle_crosshair(slot, &dc, 1);
            }
            update();
            const QPoint click = mapToGlobal(at);
            code = pick_object_dialog(slot, text, &click);
            QtDeviceContext dc(&window_image_);
            api_toggle_crosshair(slot, &dc, 1);
            update();
        }
        int redraw = 0;
        switch (code) {
        case 1: DispatchCommand(kViewHelpOnPicked); break;
        case 2: {
            int colour = 0;
            if (choose_color(this, &colour)) redraw = api_edit_overlay_item(slot, colour);
            break;
        }
        case 4: redraw = OpenClassOptions(); break;
        case 5: redraw = api_edit_overlay_item(slot, -1); break;
        case 6:
            if (const double* p = static_cast<const double*>(api_param_address(slot, kParamFoundPosition))) {
                api_set_centre(slot, p, 1);
                redraw = 1;
            }
            break;
        case 7:
            api_set_param_double(slot, kParamChartJd, api_get_param_double(slot, kParamFoundId2));
            redraw = 1;
            break;
        case 8: DispatchCommand(2897); break;
        case 9: DispatchCommand(kActionDeletePickedImage); break;
        default: break;
        }
        const int followed = api_get_param_int(slot, kParamFollowedObject);
        const int follow = follow_code_of(api_get_param_int(slot, kParamFoundKind),
                                          api_get_param_int(slot, kParamFoundNumber));
        if ((followed == -1 || followed > 0) && follow != 0) api_set_param_int(slot, kParamFollowedObject, follow);
        if (code == 3) continue;
        if (redraw > 0) DispatchCommand(9999);
        return;
    }
}

int CPorla8View::OpenClassOptions() {
    const int slot = chart_slot();
    const int kind = api_get_param_int(slot, kParamFoundKind);
    switch (kind) {
    case kKindUserObject: DispatchCommand(2405); return 0;
    case kKindGscStar:
    case kKindTycho:
    case kKindUcac3: DispatchCommand(140); return 0;
    case kKindMarking:
        // The CCD frames have their panel; the other markings their own settings.
        DispatchCommand(api_get_param_int(slot, kParamFoundNumber) == 11 ? 145 : 2899);
        return 0;
    default:
        if (api_get_param_int(slot, kParamFoundDetail) >= 0 || kind == kKindOveItem || kind == kKindImage || kind == kKindOutline)
            DispatchCommand(2899);
        return 0;
    }
}
