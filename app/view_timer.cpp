// The view's 500 ms timer: clock mode, the periodic telescope read, and the hover help of the
// toolbar buttons and legend items, shown in the caption or in the tip window.
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <cstdlib>
#include <cstring>

#include "app/hover_help.h"
#include "app/main_frame.h"
#include "app/porla8_view.h"
#include "app/window_state.h"
#include "drive/chart_api.h"
#include "engine/chart/chart_slots.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/engine_tables.h"
#include "engine/core/texts.h"
#include "platform/qt/gdi_qt.h"
#include "engine/chart/chart_bits.h"
#include "engine/core/text_lines.h"
#include "engine/chart/param_numbers.h"

namespace {
constexpr size_t kHoverTextSize = 400;

// The process's clock for the telescope poll: wall time since the first tick (the C library's
// clock() counts processor time on Linux, which an idle program hardly uses).
QElapsedTimer& poll_clock() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock;
}
qint64 next_poll_ms = 0;

// Hover state of the current and the previous tick.
struct HoverState {
    QPoint cursor{-1, -1};
    int menu_index = -1;
    int legend_item = 0;
};
HoverState hover_now, hover_before;

// The code page 437 letters of the toolbar list's descriptions as Latin-1 (the common ones).
void oem_to_latin1(std::string& s) {
    static const unsigned char accents[32] = {0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7,
                                              0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
                                              0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9,
                                              0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x50, 0x66};
    for (char& c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 128 && u < 160) c = char(accents[u - 128]);
        else if (u == 0xE1) c = char(0xDF);
        else if (u == 0xF8) c = char(0xB0);
    }
}

} // namespace

// The description of a command in an open toolbar list (read from its second line, or from
// its first with `from_first`): the text from column 27 of its line; false when none.
static bool toolbar_description(FILE* f, int command, bool from_first, std::string* out) {
    std::fseek(f, 0, SEEK_SET);
    std::string line;
    if (!from_first && !read_cut_line(line, 149, f, LineTail::Returns)) return false;
    const size_t limit = from_first ? 99 : 149;
    while (read_cut_line(line, limit, f, LineTail::Returns)) {
        if (line.size() < 3 || std::atoi(line.c_str() + 2) != command) continue;
        // A line too short for a description describes nothing.
        *out = line.size() > 27 ? line.substr(27) : std::string();
        return true;
    }
    return false;
}

std::string hover_text(int left, int right, int middle) {
    if (left == 0) return {};
    char path[32];
    std::snprintf(path, sizeof path, "text\\%ctoolbar.dat", language_letter());
    FILE* f = open_local_copy(path, "rb");
    if (!f) f = open_local_copy("text\\toolbar.dat", "rb");
    if (!f) return {};
    std::string left_text;
    if (!toolbar_description(f, left, false, &left_text)) {
        std::fclose(f);
        return {};
    }
    std::string text = left_text;
    if (!(left == right && right == middle)) {
        char words[3][64] = {{0}};
        const char* t = api_text(1105);
        if (!t || std::sscanf(t, "%63s %63s %63s", words[0], words[1], words[2]) != 3) {
            std::strcpy(words[0], "Left");
            std::strcpy(words[1], "Middle");
            std::strcpy(words[2], "Right");
        }
        text = std::string(words[0]) + "=" + left_text;
        std::string other;
        if (right != left && toolbar_description(f, right, true, &other))
            text += std::string("; ") + words[2] + "=" + other;
        if (middle != left && toolbar_description(f, middle, true, &other))
            text += std::string("; ") + words[1] + "=" + other;
    }
    std::fclose(f);
    if (text.size() > kHoverTextSize - 1) text.resize(kHoverTextSize - 1);
    oem_to_latin1(text);
    return text;
}

// ---- the tip window ----------------------------------------------------------------------

CTipDlg::CTipDlg(QWidget* parent_view, int x, int y, const char* text)
    : QWidget(parent_view, Qt::ToolTip | Qt::FramelessWindowHint),
      text_(QString::fromLatin1(text ? text : "")) {
    setObjectName("CTipDlg");
    setAttribute(Qt::WA_ShowWithoutActivating);
    const QFontMetrics m(font());
    const int cx = m.horizontalAdvance(text_), cy = m.height();
    QScreen* screen = parent_view ? parent_view->screen() : QGuiApplication::primaryScreen();
    const int screen_width = screen ? screen->geometry().width() : 1024;
    if (x + cx + 1 > screen_width) x = screen_width - cx - 1;
    setGeometry(x, std::max(0, y - 2 * cy), cx + 1, cy + 1);
    show();
    raise();
}

void CTipDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = QApplication::palette();
    p.fillRect(rect(), pal.color(QPalette::ToolTipBase));
    p.setPen(pal.color(QPalette::ToolTipText));
    p.drawText(QRect(0, 0, width(), height()), Qt::AlignLeft | Qt::AlignTop, text_);
}

int CPorla8View::ShowTip(const char* text, int x, int y) {
    if (menu_open) return 0;
    delete tip_window;
    tip_window = nullptr;
    if (text) tip_window = new CTipDlg(this, x, y, text);
    return 0;
}

// ---- the timer ---------------------------------------------------------------------------

void CPorla8View::OnTimer(int timer_id) {
    const int slot = chart_slot();
    if (timer_id != 1 || !drawn_once || !chart_at(slot)) return;
    bool folder_set = false;
    if (!rendering && !tip_window) {
        const int clock_bits = api_get_param_int(slot, kParamClockBits);
        if (clock_bits & (kClockMode | kClockTelescope)) {
            restore_start_dir();
            folder_set = true;
        }
        if (clock_bits & kClockMode) OnClockTick();
        if ((clock_bits & kClockTelescope) && poll_clock().elapsed() >= next_poll_ms) {
            double rate = std::atof(get_config("SCOPE_UPDATE_RATE"));
            if (rate <= 0) rate = 2.0;
            api_set_param_int(slot, kParamRgbDirect, 1);
            int moved = 0;
            {
                ensure_window_image();
                QtDeviceContext dc(&window_image_);
                moved = api_draw_scope_marker(slot, &dc, 1);
            }
            api_set_param_int(slot, kParamRgbDirect, 0);
            update();
            if (moved != 0) Invalidate();
            next_poll_ms = poll_clock().elapsed() + qint64(rate * 1000);
        }
    }

    // Hover help, also while rendering or with a tip shown.
    hover_before = hover_now;
    hover_now.cursor = QCursor::pos();
    CMainFrame* frame = qobject_cast<CMainFrame*>(window());
    QMenuBar* bar = frame ? frame->menuBar() : nullptr;
    if (hover_now.cursor != hover_before.cursor) {
        hover_now.menu_index = -1;
        if (bar) {
            const QPoint at = bar->mapFromGlobal(hover_now.cursor);
            if (bar->rect().contains(at))
                if (QAction* a = bar->actionAt(at)) hover_now.menu_index = int(bar->actions().indexOf(a));
        }
        const QPoint inside = mapFromGlobal(hover_now.cursor);
        if (inside.x() < 0 || inside.y() < 0 || inside.x() > width() || inside.y() > height())
            ShowHoverInfo(nullptr, 0.0);
    }
    hover_now.legend_item = legend_item;
    if (hover_now.menu_index == hover_before.menu_index &&
        hover_now.legend_item == hover_before.legend_item)
        return;
    int left = 0, right = 0, middle = 0;
    if (hover_now.menu_index > 0 && bar) {
        left = right = middle = bar->actions().at(hover_now.menu_index)->data().toInt();
    } else if (hover_now.legend_item) {
        if (legend_table_lookup(hover_now.legend_item, &left, &right, &middle) != 0)
            left = right = middle = 0;
    }
    if (left != 0 && !folder_set) restore_start_dir();
    const std::string text = hover_text(left, right, middle);
    if (window_state.hover_text_mode) {
        ShowTip(text.empty() ? nullptr : text.c_str(), hover_now.cursor.x(), hover_now.cursor.y());
    } else {
        SetCaption(text.empty() ? nullptr : text.c_str());
    }
}
