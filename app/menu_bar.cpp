// The menu bar from the menu description file, the toolbar's bitmap items, the toolbar
// bitmaps (single BMP files or bitmap libraries, with the night tint), the telescope items,
// and the labels of menu items from the engine.
#include "app/menu_bar.h"
#include "platform/ascii_case.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QTimer>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <list>
#include <strings.h>
#include <utility>
#include <vector>

#include "app/command_tables.h"
#include "app/main_frame.h"
#include "app/porla8_view.h"
#include "app/window_state.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/texts_markup.h"
#include "engine/draw/draw_surface.h"
#include "engine/core/text_lines.h"
#include "engine/chart/param_numbers.h"

static int read_bmp(FILE* stream, QImage* out, long length);

static long find_in_library(FILE* stream, const char* name, long* out_length);

bool menu_letters[26];

namespace {
constexpr int kMaxMenuDepth = 16;

// Fixed command-to-menu-text pairs, in their order (a later pair for the same command wins).
constexpr int kMenuTextPairs[][2] = {
    {1, 809},      {2, 813},      {3, 814},      {8, 819},      {9, 820},      {10, 821},
    {12, 818},     {2701, 803},   {144, 67},     {145, 68},     {181, 221},    {188, 209},
    {189, 210},    {190, 211},    {191, 212},    {2027, 1066},  {2036, 1062},  {2049, 1063},
    {2055, 1064},  {2071, 744},   {2095, 1150},  {2139, 1264},  {2140, 1265},  {2141, 1266},
    {2142, 1270},  {2143, 1269},  {2144, 1279},  {2145, 1278},  {2155, 1286},  {2312, 1339},
    {2413, 1458},  {2414, 1459},  {2411, 1460},  {2415, 1461},  {32769, 7},    {32770, 6},
    {32771, 956},  {57607, 15},   {57609, 962},  {57606, 128},  {57665, 16},   {2118, 1189},
    {2546, 1189},  {2087, 1246},  {2083, 1492},  {2088, 1493},  {2089, 1494},  {2179, 1325},
    {2182, 1338},  {2310, 1342},  {2311, 1340},  {2316, 1345},  {2317, 1344},  {2363, 1406},
    {2416, 1467},  {2439, 1559},
    // Runs of items whose commands and texts count up together (the catalogue switches, the
    // projection types 8..12 and 13..17 among them).
    {2067, 740},   {2068, 741},   {2069, 742},   {2070, 743},   {2072, 745},   {2073, 746},
    {2074, 747},   {2075, 748},   {2076, 749},   {2077, 750},   {2078, 751},   {2079, 752},
    {2080, 753},   {2081, 754},   {2082, 755},   {2084, 1092},  {2085, 1093},  {2086, 1094},
    {2430, 1495},  {2431, 1496},  {2432, 1497},  {2433, 1498},  {2434, 1499},  {2435, 1503},
    {2436, 1504},  {2437, 1505},  {2438, 1506},
};

QString latin1(const std::string& s) {
    return QString::fromLatin1(s.c_str());
}

// The label of a menu line: only a line whose printable part is longer than 6 characters has
// one; its number follows the first word.
std::string line_text(const std::string& line) {
    size_t end = 0;
    while (end < line.size() && static_cast<unsigned char>(line[end]) >= ' ') ++end;
    if (end <= 6) return {};
    const size_t blank = line.find(' ');
    if (blank == std::string::npos || blank >= end) return {};
    const int number = std::atoi(line.c_str() + blank);
    char text[400] = {0};
    if (const char* t = api_text(number)) std::snprintf(text, sizeof text, "%s", t);
    if (char* cut = std::strstr(text, "[]")) *cut = 0;
    pick_text_alternative(text, window_state.text_alternative);
    return text;
}

// Cuts a top-level title after `length` visible characters ('&' and its letter count as one)
// and marks its Alt letters.
std::string cut_title(const std::string& title, int length) {
    std::string out;
    int visible = 0;
    for (size_t i = 0; i < title.size() && visible < length; ++i) {
        out.push_back(title[i]);
        if (title[i] == '&' && i + 1 < title.size()) out.push_back(title[++i]);
        ++visible;
    }
    for (size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i] == '&' && std::isalpha(static_cast<unsigned char>(out[i + 1])))
            menu_letters[ascii_toupper(static_cast<unsigned char>(out[i + 1])) - 'A'] = true;
    return out;
}

QAction* find_action(QMenuBar* bar, int command) {
    for (QAction* a : bar->findChildren<QAction*>())
        if (!a->isSeparator() && !a->menu() && a->data().toInt() == command) return a;
    return nullptr;
}

// ---- bitmap cache ----

std::list<std::pair<std::string, QImage>> bitmap_cache; // newest first

FILE* open_in_library(const char* library, const char* name, long* length) {
    FILE* f = open_local_copy(library, "rb");
    if (!f) return nullptr;
    const long offset = find_in_library(f, name, length);
    if (*length > 0 && std::fseek(f, offset, SEEK_SET) == 0) return f;
    std::fclose(f);
    return nullptr;
}

// "open.bmp" -> "ope2.bmp", "tool2.bmp" -> "toolz.bmp": the character before the '.'.
std::string large_name(const std::string& name) {
    std::string s = name;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i] == '.') s[i - 1] = s[i - 1] == '2' ? 'z' : '2';
    return s;
}

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A menu item or toolbar button sends its command to the frame, whichever way it is triggered.
void connect_command(CMainFrame* frame, QAction* action) {
    if (action->menu() || action->isSeparator()) return;
    QObject::connect(action, &QAction::triggered, frame,
                     [frame, action] { frame->OnCommand(uint32_t(action->data().toInt())); });
}

} // namespace

int menu_text_number(int id) {
    int k = -1;
    for (const ToggleRow& row : kToggleTable)
        if (row.command == id && row.menu_text >= 0) k = row.menu_text;
    for (const auto& pair : kMenuTextPairs)
        if (pair[0] == id) k = pair[1];
    return k;
}

int build_menu(QMenuBar* bar) {
    char* name = window_state.menu_file_name;
    if (name[7] == 'g' || name[7] == 'u')
        name[7] = api_get_param_int(0, kParamEarthMap) != 0 ? 'g' : 'u';
    std::memset(menu_letters, 0, sizeof menu_letters);
    const std::string path = std::string("text\\") + name;
    FILE* f = open_local_copy(path.c_str(), "rb");
    if (!f) return -3;
    // Depth 0 is the bar itself; deeper entries are the popups being filled.
    std::vector<QMenu*> stack(1, nullptr);
    auto add_to = [bar](QMenu* menu, QAction* action) {
        if (menu) menu->addAction(action);
        else bar->addAction(action);
    };
    std::string raw;
    while (read_cut_line(raw, 79, f, LineTail::Returns)) {
        if (!raw.empty() && raw[0] == '#') continue;
        std::string line = raw;
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        line.erase(0, first);
        const std::string text = line_text(line);
        const QString label = latin1(text);
        QMenu* current = stack.back();
        switch (line[0]) {
        case '*':
            if (!bar->actions().isEmpty()) bar->actions().first()->setText(label);
            break;
        case '/':
            if (current) current->addSeparator();
            else bar->addSeparator();
            break;
        case '{':
            if (stack.size() < kMaxMenuDepth) stack.push_back(new QMenu(bar));
            break;
        case '}': {
            if (stack.size() < 2) break; // a '}' with no open popup
            QMenu* popup = stack.back();
            stack.pop_back();
            std::string title = text;
            if (stack.size() == 1 && window_state.menu_title_length != 0)
                title = cut_title(title, window_state.menu_title_length);
            popup->setTitle(latin1(title));
            add_to(stack.back(), popup->menuAction());
            break;
        }
        default: {
            const long n = std::strtol(line.c_str(), nullptr, 10);
            int id = int(std::labs(n));
            if (id == 57608) id = 57609;
            const char mark = raw.size() > 9 ? raw[9] : ' ';
            if (id == 0 || mark == '\'' || mark == '!' || mark == '$') break;
            // A negative number began a new column; Qt menus have one column, so the break
            // becomes a separator.
            if (n < 0 && current) current->addSeparator();
            auto* action = new QAction(label, bar);
            action->setData(id);
            action->setEnabled(true);
            add_to(current, action);
        }
        }
    }
    std::fclose(f);
    // Popups left open by a file without their '}' belong to no menu.
    for (size_t i = 1; i < stack.size(); ++i) delete stack[i];
    return 0;
}

int add_toolbar_items(QMenuBar* bar) {
    FILE* f = open_local_copy("text\\toolbar.dat", "rb");
    if (!f) return 0;
    toolbar_bitmap(nullptr);
    std::string line;
    read_cut_line(line, 99, f, LineTail::Returns);
    const int count = std::atoi(line.c_str());
    const bool earth_map = api_get_param_int(0, kParamEarthMap) != 0;
    for (int i = 0; i < count && read_cut_line(line, 99, f, LineTail::Returns); ++i) {
        if (line.size() < 11 || line[0] == '#') continue;
        const char variant = line[8];
        const bool shown = variant == 'g' || (variant == 'G' && earth_map) ||
                           (variant == ' ' && !earth_map);
        if (!shown) continue;
        size_t end = line.find(' ', 10);
        if (end == std::string::npos) end = line.size();
        const std::string key = line.substr(9, end - 9);
        const QImage bitmap = toolbar_bitmap(key.c_str());
        if (bitmap.isNull()) continue;
        auto* action = new QAction(QIcon(QPixmap::fromImage(bitmap)), QString(), bar);
        action->setData(std::atoi(line.c_str() + 2));
        action->setEnabled(true);
        bar->addAction(action);
    }
    std::fclose(f);
    return 0;
}

QImage toolbar_bitmap(const char* key) {
    if (!key) {
        bitmap_cache.clear();
        return {};
    }
    for (const auto& entry : bitmap_cache)
        if (entry.first == key) return entry.second;
    bitmap_cache.emplace_front(key, QImage());
    QImage& image = bitmap_cache.front().second;
    if (!*key) return image;
    const std::string name = key + 1;
    FILE* f = nullptr;
    long length = 0;
    if (window_state.toolbar_mode == 2) {
        const std::string large = large_name(name);
        f = open_local_copy(("text\\" + large).c_str(), "rb");
        if (!f) f = open_in_library("text\\bitmap2.lmp", name.c_str(), &length);
        if (!f) f = open_in_library("text\\bitmap2.lmp", large.c_str(), &length);
    }
    if (!f) {
        length = 0;
        f = open_local_copy(("text\\" + name).c_str(), "rb");
        if (!f) f = open_in_library("text\\bitmaps.lmp", name.c_str(), &length);
    }
    if (!f) return image;
    read_bmp(f, &image, length);
    std::fclose(f);
    return image;
}

// The offset of a named entry in a bitmap library (name compared without regard to case), and
// its length; 0 and length 0 when it is not there or the library is malformed.
static long find_in_library(FILE* f, const char* name, long* out_length) {
    *out_length = 0;
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    unsigned char head[2];
    if (std::fread(head, 1, 2, f) != 2) return 0;
    const int count = int16_t(head[0] | head[1] << 8);
    for (int i = 0; i < count; ++i) {
        unsigned char entry[22];
        if (std::fread(entry, 1, 22, f) != 22) return 0;
        char entry_name[15] = {0};
        std::memcpy(entry_name, entry, 14);
        if (ascii_strcasecmp(entry_name, name) != 0) continue;
        const uint32_t offset = le32(entry + 14), length = le32(entry + 18);
        // An entry that points outside the library is no entry.
        if (offset < 2 || length < 14 || offset > uint32_t(size) || length > uint32_t(size) - offset)
            return 0;
        *out_length = long(length);
        return long(offset);
    }
    return 0;
}

void night_pixel(unsigned char* p, int tint) {
    const int word = p[0] * 65536 + p[1] * 256 + p[2];
    const int w = tint_colour(tint, word);
    p[2] = uint8_t(w & 0xFF);
    p[1] = uint8_t((w >> 8) & 0xFF);
    p[0] = uint8_t((w >> 16) & 0xFF);
}

// Reads a BMP file of `length` bytes (0: the rest of the stream) into an image, tinted for
// night vision when the chart is in night mode. 1 done, 0 not a readable BMP.
static int read_bmp(FILE* f, QImage* out, long length) {
    const int tint = api_get_param_int(0, kParamNightTint);
    const bool night = (api_get_param_int(0, kParamDisplayMode) & 2) != 0;
    const long start = std::ftell(f);
    if (length == 0) {
        std::fseek(f, 0, SEEK_END);
        length = std::ftell(f) - start;
        std::fseek(f, start, SEEK_SET);
    }
    if (length < 14 + 12 || length > (64L << 20)) return 0;
    QByteArray bytes(int(length), 0);
    if (std::fread(bytes.data(), 1, size_t(length), f) != size_t(length)) return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (b[0] != 'B' || b[1] != 'M') return 0;
    // The header's sizes and offsets must lie inside the file.
    const uint32_t pixels_at = le32(b + 10), header_size = le32(b + 14);
    if (header_size < 12 || header_size > uint32_t(length) - 14) return 0;
    if (pixels_at < 14 + header_size || pixels_at >= uint32_t(length)) return 0;
    if (header_size >= 40) {
        const int bits = b[28] | b[29] << 8;
        const uint32_t used = le32(b + 46);
        if (bits <= 8) {
            const uint32_t colours = used ? used : 1u << bits;
            if (colours > 256 || 14 + header_size + 4 * colours > pixels_at) return 0;
        }
    }
    QImage image;
    if (!image.loadFromData(bytes, "BMP")) return 0;
    if (night) {
        if (image.colorCount() > 0 && image.colorCount() <= 256) {
            QList<QRgb> table = image.colorTable();
            for (QRgb& c : table) {
                unsigned char p[3] = {uint8_t(qBlue(c)), uint8_t(qGreen(c)), uint8_t(qRed(c))};
                night_pixel(p, tint);
                c = qRgb(p[2], p[1], p[0]);
            }
            image.setColorTable(table);
        } else {
            image = image.convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < image.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    unsigned char p[3] = {uint8_t(qBlue(row[x])), uint8_t(qGreen(row[x])),
                                          uint8_t(qRed(row[x]))};
                    night_pixel(p, tint);
                    row[x] = qRgb(p[2], p[1], p[0]);
                }
            }
        }
    }
    *out = image;
    return 1;
}

// The wanted telescope items (1 item 2010, 2 item 2011, 4 item 2132) for a scope type, port
// and the configuration keys LX200 and SKY_TRACKER; 0 on Earth maps.
static int wanted_scope_items(int type, int port, bool earth_map, bool lx200, bool sky_tracker) {
    if (earth_map) return 0;
    switch (type) {
    case 0:
    case 7:
    case 9:
        return port ? (lx200 ? 3 : 4) : 0;
    case 1:
        return port ? (sky_tracker ? 4 : 1) : 0;
    case 2:
    case 3:
    case 5:
        return 4;
    case 4:
    case 6:
    case 8:
        return port ? 4 : 0;
    default:
        return 0;
    }
}

bool lx200_item_offered(int command, int scope_type, int port) {
    static const int kLx200Commands[] = {2422, 2706, 2708}; // send the time, the site; status
    for (int c : kLx200Commands)
        if (c == command) return scope_type == 0 && port != 0;
    return true;
}

// ---- the view's menu operations ----------------------------------------------------------

int CPorla8View::MenuItemText(int command, char* out) {
    out[0] = 0;
    const int k = menu_text_number(command);
    if (k == -1) return -1;
    api_menu_item_text(chart_slot(), out, k);
    return 0;
}

void CPorla8View::RebuildMenu() {
    CMainFrame* frame = qobject_cast<CMainFrame*>(window());
    if (!frame) return;
    // A paint must not change the window's layout under it: the first paint's build runs
    // right after it.
    if (busy) {
        QTimer::singleShot(0, this, [this] { RebuildMenu(); });
        return;
    }
    auto* bar = new QMenuBar(frame);
    build_menu(bar);
    if (window_state.toolbar_mode != 0) add_toolbar_items(bar);
    for (QAction* action : bar->findChildren<QAction*>()) connect_command(frame, action);
    int index = 0;
    for (QMenu* popup : bar->findChildren<QMenu*>()) {
        const int at = index++;
        connect(popup, &QMenu::aboutToShow, frame,
                [frame, popup, at] { frame->OnInitMenuPopup(popup, at, false); });
        connect(popup, &QMenu::aboutToHide, frame, [frame] { frame->OnExitMenuLoop(); });
    }
    frame->setMenuBar(bar); // the old bar goes
    scope_items = 0;
    UpdateScopeMenu();
    Invalidate();
}

int CPorla8View::UpdateScopeMenu() {
    CMainFrame* frame = qobject_cast<CMainFrame*>(window());
    if (!frame) return 0;
    QMenuBar* bar = frame->menuBar();
    const int slot = chart_slot();
    const bool earth_map = api_get_param_int(slot, kParamEarthMap) != 0;
    const int wanted = wanted_scope_items(api_get_param_int(slot, kParamScopeType),
                                          api_get_param_int(slot, kParamComPort), earth_map,
                                          *get_config("LX200") != 0, *get_config("SKY_TRACKER") != 0);
    static const int kItems[3][3] = {{1, 2010, 88}, {2, 2011, 87}, {4, 2132, 1208}};
    for (const auto& item : kItems) {
        QAction* present = find_action(bar, item[1]);
        if ((wanted & item[0]) && !present) {
            const char* t = api_text(item[2]);
            auto* action = new QAction(QString::fromLatin1(t ? t : ""), bar);
            action->setData(item[1]);
            connect_command(frame, action);
            bar->addAction(action);
        } else if (!(wanted & item[0]) && present) {
            bar->removeAction(present);
            delete present;
        }
    }
    if (earth_map) {
        char text[400] = {0};
        api_menu_item_text(slot, text, 1269);
        for (int id : {2142, 2143})
            if (QAction* a = find_action(bar, id)) a->setEnabled(text[0] != '@');
    } else {
        scope_items = wanted;
    }
    return 0;
}
