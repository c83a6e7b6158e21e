// The comet list with its entry dialog, the comet display value and the asteroid display
// dialog. "comets.dat" is a count line and one fixed-column line per object; it is always
// rewritten through a scratch file renamed over it, so a failed write keeps the old list.
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "app/chart_option_dialogs.h"
#include "app/choice_dialog.h"
#include "app/dialog_toolkit.h"
#include "app/porla8_view.h"
#include "app/view_command_numbers.h"
#include "commands/action_numbers.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/data_files.h"
#include "engine/core/texts.h"
#include "platform/ascii_case.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "solar/asteroid_files.h"
#include "engine/core/text_lines.h"
#include "engine/chart/param_numbers.h"

namespace {

// The count line with its number replaced and the rest of the line kept.
std::string recount(const std::string& line, int n) {
    size_t digits = 0;
    while (digits < line.size() && line[digits] == ' ') ++digits;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    std::string rest = line.substr(digits);
    if (rest.empty()) rest.assign(1, '\n');
    return std::to_string(n) + rest;
}

std::string paren_part(int text) {
    const std::string t = dialog_text(unsigned(text));
    const size_t open = t.find('('), close = t.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return {};
    return t.substr(open + 1, close - open - 1);
}

void post_to_view(QWidget* dialog, int command) {
    for (QWidget* w = dialog; w; w = w->parentWidget())
        if (auto* view = qobject_cast<CPorla8View*>(w)) {
            view->PostCommand(command);
            return;
        }
}

// The help file of the entry fields, the language's copy first.
FILE* open_field_help() {
    char name[] = "addcomet\\addcomet.dat";
    const char letter = language_letter();
    if (letter != 'e') {
        name[18] = letter == 'a' ? 'e' : letter;
        if (FILE* f = open_data_file(name, "rb")) return f;
    }
    return open_data_file("addcomet\\addcomet.dat", "rb");
}

// The month 1..12 whose name agrees with the word in its first three letters; -1 none.
int month_of(const char* word) {
    int found = -1;
    for (int i = 1; i <= 12; ++i) {
        const char* name = api_text(143 + i);
        if (name && std::strlen(word) >= 3 && ascii_strncasecmp(name, word, 3) == 0) found = i;
    }
    return found;
}

} // namespace

// ---- the entry dialog ----

CAddCometDlg::CAddCometDlg(QWidget* parent) : OptionDialog(parent, "") {
    for (int i = 0; i < 10; ++i) {
        add_label(351 + i, i, 0);
        auto* e = add_edit(471 + i, i, 1);
        e->installEventFilter(this);
    }
    add_label(361, 0, 2, 1);
    grid->addWidget(control<QLabel>(361), 0, 2, 10, 1);
    control<QLabel>(361)->setMinimumWidth(260);
    control<QLabel>(361)->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    control<QLabel>(361)->setFrameShape(QFrame::Box);
    control<QLineEdit>(471)->setMaxLength(41);
    control<QLineEdit>(472)->setMaxLength(30);
    add_button(3, 10, 0);
    add_ok_cancel(3);
    connect(control<QPushButton>(3), &QPushButton::clicked, this, &CAddCometDlg::OnDelete);
}

bool CAddCometDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        const int id = watched->objectName().toInt();
        int section = 0;
        if (id == 471) section = 1;
        else if (id == 472) section = minor_planet ? 2 : 3;
        else if (id == 473) section = 4;
        else if (id == 474) section = minor_planet ? 6 : 5;
        else if (id >= 475 && id <= 480) section = id - 468;
        if (section) ShowFieldHelp(section);
    }
    return OptionDialog::eventFilter(watched, event);
}

void CAddCometDlg::OnInitDialog() {
    // The labels: three lines skipped, then one per field, 472 and 474 with two forms.
    if (FILE* f = open_field_help()) {
        std::string line;
        for (int i = 0; i < 3; ++i) read_line_with_end(line, f);
        for (int field = 0; field < 10; ++field) {
            std::vector<std::string> forms;
            const int lines = (field == 1 || field == 3) ? 2 : 1;
            for (int j = 0; j < lines && read_line_with_end(line, f); ++j) {
                std::string l = line.substr(0, line.find('%'));
                while (!l.empty() && (l.back() == ' ' || l.back() == '\r' || l.back() == '\n')) l.pop_back();
                forms.push_back(l);
            }
            std::string label = forms.empty() ? std::string() : forms[0];
            if (field == 1 && forms.size() == 2) label = minor_planet ? forms[0] : forms[1];
            if (field == 3 && forms.size() == 2) label = minor_planet ? forms[1] : forms[0];
            set_text(351 + field, shown_text(label.c_str()));
        }
        std::fclose(f);
    }
    enable(473, minor_planet);
    enable(3, index >= 0);
    // The sixth label of the pick buttons' text is the delete caption.
    const std::vector<std::string> labels = choice_labels(api_text(826) ? api_text(826) : "");
    std::string caption = labels.size() > 5 ? labels[5] : std::string("&Delete");
    while (!caption.empty() && caption.front() == ' ') caption.erase(0, 1);
    set_text(3, QString::fromLatin1(caption.c_str()));
    static const DialogText texts[] = {{-1, 971}, {0, 0}};
    set_dialog_texts(this, texts);
    set_text(471, name);
    set_text(472, date_text);
    show_double(473, mean_anomaly);
    // An 'A' line shows the semi-major axis (none for a parabola).
    show_double(474, minor_planet && e != 1 ? q / (1 - e) : q);
    show_double(475, e);
    show_double(476, inclination);
    show_double(477, perihelion);
    show_double(478, node);
    show_double(479, m1);
    show_double(480, k);
    ShowFieldHelp(1);
    place_by_template(124);
}

void CAddCometDlg::ShowFieldHelp(int section) {
    help_section = section;
    QString shown;
    if (FILE* f = open_field_help()) {
        std::string line;
        int at = 0;
        while (read_line_with_end(line, f)) {
            if (!line.empty() && line[0] == '~') {
                ++at;
                continue;
            }
            if (at != section) continue;
            size_t end = 0;
            while (end < line.size() && static_cast<unsigned char>(line[end]) >= 32) ++end;
            shown += shown_text(line.substr(0, end).c_str()) + "\n";
        }
        std::fclose(f);
    }
    set_text(361, shown);
}

bool CAddCometDlg::read_fields() {
    double v[8];
    const double lo[8] = {0, -1e12, 0, 0, 0, 0, -1e6, 0};
    const double hi[8] = {360, 1e12, 10, 180, 360, 360, 1e6, 15};
    for (int i = 0; i < 8; ++i)
        if (!read_double(473 + i, lo[i], hi[i], &v[i])) return false;
    name = text(471);
    date_text = text(472);
    mean_anomaly = v[0];
    e = v[2];
    // Field 474 of an 'A' line is the semi-major axis: the list keeps the perihelion.
    q = minor_planet && e != 1 ? v[1] * (1 - e) : v[1];
    inclination = v[3];
    perihelion = v[4];
    node = v[5];
    m1 = v[6];
    k = v[7];
    return true;
}

void CAddCometDlg::accept() {
    if (!read_fields()) return;
    char month[64] = {0};
    double day = 0;
    long year = 0;
    if (std::sscanf(date_text.toLatin1().constData(), "%lf%63s%ld", &day, month, &year) != 3 ||
        month_of(month) < 0) {
        const char* t = api_text(143);
        (void)t;
        show_message_box("The date is day, month name and year, as 11.5 July 2001.", "PORLA",
                         MB_OK_ONLY);
        control<QLineEdit>(472)->setFocus();
        return;
    }
    QDialog::accept();
}

int CAddCometDlg::SaveComet(int k_index) {
    FILE* in = open_path("comets.dat", "rb");
    if (!in) return -1;
    char month[64] = {0};
    double day = 0;
    long year = 0;
    std::sscanf(date_text.toLatin1().constData(), "%lf%63s%ld", &day, month, &year);
    const int month_number = month_of(month);
    if (month_number < 0) {
        std::fclose(in);
        return -2;
    }
    std::string line;
    read_line_with_end(line, in);
    const int n = std::atoi(line.c_str());
    int k_line = k_index;
    int count = n;
    if (k_line >= n || k_line < 0) {
        k_line = n;
        count = n + 1;
    }
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, "comets.dat");
    if (!out) {
        std::fclose(in);
        return -1;
    }
    const std::string count_line = count == n ? line : recount(line, count);
    std::fwrite(count_line.data(), 1, count_line.size(), out);
    for (int i = 0; i < k_line && read_line_with_end(line, in); ++i) std::fwrite(line.data(), 1, line.size(), out);
    std::fprintf(out,
                 "%-41s %9.5lf %2d %4ld %11.7lf %11.7lf %11.7lf %11.7lf %11.7lf %11.7lf %6.1lf%7.1lf%6.2lf %c\n",
                 name.left(41).toLatin1().constData(), day, month_number, year, mean_anomaly, q, e,
                 inclination, perihelion, node, 2000.0, m1, k, minor_planet ? 'A' : ' ');
    if (k_line < n) read_line_with_end(line, in); // the old line k
    while (read_line_with_end(line, in)) std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(in);
    if (finish_rewrite(rewrite) != 0) return -1;
    remove_path("now_comt.dat");
    return 0;
}

void CAddCometDlg::OnDelete() {
    char question[300];
    const std::string t = dialog_text(763 | 0x4000);
    const QByteArray n = name.toLatin1();
    if (t.find("%s") != std::string::npos && t.find('%') == t.find("%s") &&
        t.find('%', t.find("%s") + 2) == std::string::npos)
        std::snprintf(question, sizeof question, t.c_str(), n.constData());
    else
        std::snprintf(question, sizeof question, "%s %s", t.c_str(), n.constData());
    if (show_message_box(question, "PORLA", MB_YES_NO) != ANSWER_YES) return;
    FILE* in = open_path("comets.dat", "rb");
    if (!in) return;
    std::string line;
    read_line_with_end(line, in);
    const int count = std::atoi(line.c_str());
    FileRewrite rewrite;
    FILE* out = begin_rewrite(rewrite, "comets.dat");
    if (!out) {
        std::fclose(in);
        return;
    }
    const std::string count_line = recount(line, count > 0 ? count - 1 : 0);
    std::fwrite(count_line.data(), 1, count_line.size(), out);
    for (int i = 0; read_line_with_end(line, in); ++i)
        if (i != index) std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(in);
    if (finish_rewrite(rewrite) != 0) return;
    remove_path("now_comt.dat");
    done(3);
}

int select_or_add_comet(QWidget* parent) {
    const char* kept = current_help_key;
    current_help_key = "@SelectAddCometDlg";
    char line[512] = {0};
    const int chosen = pick_from_list(901, "comets.dat", line, 0, 42);
    current_help_key = kept;
    if (chosen < 0) return 0;
    CAddCometDlg d(parent);
    std::string name(line, strnlen(line, 41));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    d.name = QString::fromLatin1(name.c_str());
    d.index = name.rfind("(new ", 0) == 0 ? -1 : chosen;
    const size_t length = std::strlen(line);
    d.minor_planet = length > 152 && line[152] == 'A';
    if (length > 42) {
        double day = 0;
        int month = 0, year = 0;
        std::sscanf(line + 42, "%lf%d%d", &day, &month, &year);
        const char* month_name = month >= 1 && month <= 12 ? api_text(143 + month) : "";
        char date[80];
        std::snprintf(date, sizeof date, "%.5lf %s %d", day, month_name ? month_name : "", year);
        d.date_text = QString::fromLatin1(date);
    }
    if (length > 71 && std::memchr(line + 60, '.', 12)) d.mean_anomaly = std::atof(line + 60);
    if (length > 72) {
        double v[8] = {0};
        std::sscanf(line + 72, "%lf%lf%lf%lf%lf%lf%lf%lf", &v[0], &v[1], &v[2], &v[3], &v[4],
                    &v[5], &v[6], &v[7]);
        d.q = v[0];
        d.e = v[1];
        d.inclination = v[2];
        d.perihelion = v[3];
        d.node = v[4];
        d.m1 = v[6];
        d.k = v[7];
    }
    current_help_key = nullptr;
    const int result = d.exec();
    current_help_key = kept;
    if (result == QDialog::Accepted) {
        // A new comet goes after the counted lines.
        if (d.SaveComet(d.index < 0 ? 1 << 30 : chosen) != 0) return 0;
        remove_path("now_comt.dat");
        return 1;
    }
    return result == 3 ? 1 : 0;
}

// ---- comet display ----

CCometDispDlg::CCometDispDlg(QWidget* parent) : OptionDialog(parent, "") {
    add_check(502, 0, 0);
    add_label(353, 0, 1);
    add_label(351, 1, 0);
    add_edit(471, 1, 1);
    add_button(321, 2, 0);
    add_button(320, 2, 1);
    add_ok_cancel(3);
    connect(control<QAbstractButton>(502), &QAbstractButton::clicked, this,
            [this](bool on) { enable(471, on); enable(353, on); });
    connect(control<QPushButton>(320), &QPushButton::clicked, this, [this] {
        keep_dialog_position(this, 5, 0);
        post_to_view(this, kViewTableAddedMinorBodies);
    });
    connect(control<QPushButton>(321), &QPushButton::clicked, this, [this] {
        keep_dialog_position(this, 5, 0);
        select_or_add_comet(this);
    });
}

void CCometDispDlg::OnInitDialog() {
    static const DialogText texts[] = {{351, 976}, {321, 1022}, {502, 1067}, {320, 1061}, {0, 0}};
    set_dialog_texts(this, texts);
    set_text(353, QString::fromLatin1(paren_part(1034).c_str()));
    set_checked(502, on);
    show_double(471, value);
    enable(471, on);
    enable(353, on);
}

void CCometDispDlg::accept() {
    double v = value;
    if (checked(502) && !read_double(471, -1e9, 1e9, &v)) return;
    on = checked(502);
    value = v;
    keep_dialog_position(this, 5, 0);
    QDialog::accept();
}

// ---- asteroid display ----

CAstDispDlg::CAstDispDlg(QWidget* parent) : OptionDialog(parent, "@AstDisp") {
    for (int i = 0; i < 3; ++i) add_radio(551 + i, i, 0, 2);
    group_radios(551, 3);
    add_check(502, 3, 0);
    add_label(353, 3, 1);
    add_edit(471, 3, 2);
    add_label(355, 4, 0);
    add_label(354, 4, 1);
    add_edit(472, 4, 2);
    add_check(319, 5, 0, 3);
    add_check(370, 6, 0);
    add_label(371, 6, 1);
    add_edit(369, 6, 2);
    add_label(351, 7, 0);
    add_button(321, 8, 0);
    add_button(320, 8, 1);
    add_ok_cancel(3);
    connect(control<QAbstractButton>(502), &QAbstractButton::clicked, this, [this] { rules(); });
    connect(control<QAbstractButton>(370), &QAbstractButton::clicked, this, [this] { rules(); });
    connect(control<QAbstractButton>(319), &QAbstractButton::clicked, this, [this] {
        keep_dialog_position(this, 5, 0);
        char empty[4] = {0};
        api_do_action(slot, kActionElementSource, empty);
    });
    connect(control<QPushButton>(320), &QPushButton::clicked, this, [this] {
        keep_dialog_position(this, 5, 0);
        post_to_view(this, kViewTableAddedMinorBodies);
    });
    connect(control<QPushButton>(321), &QPushButton::clicked, this, [this] {
        keep_dialog_position(this, 5, 0);
        select_or_add_comet(this);
    });
}

void CAstDispDlg::OnInitDialog() {
    if (FILE* f = open_mpcorb_file(get_config("MPCORB_PATH"))) std::fclose(f);
    else enable(319, false);
    static const DialogText texts[] = {{551, 920}, {552, 921}, {553, 922}, {351, 976},
                                       {321, 1022}, {320, 1061}, {502, 1067}, {319, 1338},
                                       {355, 1468}, {370, 1658}, {371, 1659}, {-1, 239},
                                       {0, 0}};
    set_dialog_texts(this, texts);
    const QString unit = QString::fromLatin1(paren_part(1034).c_str());
    set_text(353, unit);
    set_text(354, unit);
    set_radio_index(551, 3, mode);
    set_checked(502, flag_502);
    show_double(471, value_471);
    show_double(472, value_472);
    set_checked(319, mpcorb);
    show_unsigned(369, count);
    set_checked(370, no_limit);
    rules();
    keep_dialog_position(this, 5, 1);
}

void CAstDispDlg::rules() {
    enable(471, checked(502));
    enable(353, checked(502));
    enable(369, !checked(370));
    enable(371, !checked(370));
}

void CAstDispDlg::accept() {
    double a = value_471, b = value_472;
    unsigned c = count;
    if (checked(502) && !read_double(471, -1e9, 1e9, &a)) return;
    if (!read_double(472, -1e9, 1e9, &b)) return;
    if (!checked(370) && !read_unsigned(369, 0, 999999999, &c)) return;
    if (radio_index(551, 3) >= 0) mode = radio_index(551, 3);
    flag_502 = checked(502);
    value_471 = a;
    value_472 = b;
    count = c;
    no_limit = checked(370);
    keep_dialog_position(this, 5, 0);
    QDialog::accept();
}

int asteroid_display_dialog(QWidget* parent, int slot) {
    CAstDispDlg d(parent);
    d.slot = slot;
    d.mode = api_get_param_int(slot, kParamAsteroidLabelMode);
    const double v127 = api_get_param_double(slot, kParamMotionLineDays);
    d.flag_502 = v127 != 0;
    d.value_471 = v127;
    d.mpcorb = api_get_param_int(slot, kParamMpcorbEpoch) != 0;
    d.value_472 = api_get_param_double(slot, kParamTrackDays);
    const long limit = asteroid_number_limit();
    d.no_limit = limit > 1000000000L;
    const long shown = limit % 1000000000L;
    d.count = unsigned(shown > 0 ? shown : 10000);
    const unsigned count_shown = d.count;
    const bool no_limit_shown = d.no_limit;
    if (d.exec() != QDialog::Accepted) return 0;
    api_set_param_int(slot, kParamAsteroidLabelMode, d.mode);
    api_set_param_double(slot, kParamMotionLineDays, d.flag_502 ? d.value_471 : 0.0);
    api_set_param_double(slot, kParamTrackDays, d.value_472);
    // A limit of exactly 1e9 is no limit but shows as 10000: left as shown, it stays.
    const bool touched = d.count != count_shown || d.no_limit != no_limit_shown;
    const long new_limit = long(d.count > 0 ? d.count : 10000) + (d.no_limit ? 1000000000L : 0);
    if (touched && new_limit != limit) {
        char number[24];
        std::snprintf(number, sizeof number, "%ld", new_limit);
        api_do_action(slot, kActionDeleteAsteroidFiles, number);
        api_rebuild_asteroids(slot);
    }
    return 1;
}
