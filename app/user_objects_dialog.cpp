// The user-object list dialog and the file it keeps. Entry lines: "%3d " (the position modulo
// 1000), the name in columns 4-33, the right ascension at column 34 (hours, minutes and
// seconds at 34, 37, 40) and the declination at column 48 (sign, then degrees, minutes and
// seconds at 49, 52, 55); 61 characters and a line feed.
#include "app/user_objects_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dialog_toolkit.h"
#include "app/option_dialog.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/format.h"
#include "info/pick_texts.h"
#include "engine/core/data_files.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "telescope/scope_location.h"
#include "ephemkit/constants.h"
#include "engine/chart/param_numbers.h"

int current_user_object = -1;

namespace {

constexpr const char* kListFile = "user_obj.nam";
constexpr int kEntryFormat = 142;

QString plain_text(int n) {
    char b[512];
    const char* t = api_text(n);
    std::snprintf(b, sizeof b, "%s", t ? t : "");
    strip_dialog_markup(b);
    return QString::fromLatin1(b);
}

void message(int text) {
    const char* t = api_text(text);
    show_message_box(t && *t ? t : "?", "PORLA", MB_OK_ONLY);
}

int number_at(const std::string& line, size_t column) {
    return column < line.size() ? std::atoi(line.c_str() + column) : 0;
}

// The name of an entry: columns 4 to 33 without trailing blanks and control characters.
std::string entry_name(const std::string& line) {
    std::string name = line.size() > 4 ? line.substr(4, 30) : std::string();
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.pop_back();
    return name;
}

} // namespace

void parse_user_obj_position(const char* line, double* ra, double* dec) {
    const std::string s = line;
    const double hours = number_at(s, 34) + number_at(s, 37) / 60.0 + number_at(s, 40) / 3600.0;
    double degrees = number_at(s, 49) + number_at(s, 52) / 60.0 + number_at(s, 55) / 3600.0;
    if (s.size() > 48 && (s[48] == 'S' || s[48] == '-')) degrees = -degrees;
    *ra = hours * -kHourToRad;
    *dec = degrees * kDegToRad;
}

std::vector<std::string> read_user_objects() {
    std::vector<std::string> out;
    FILE* f = open_path(kListFile, "rb");
    if (!f) return out;
    char line[512];
    if (!std::fgets(line, sizeof line, f)) {
        std::fclose(f);
        return out;
    }
    const long n = std::strtol(line, nullptr, 10);
    for (long i = 0; i < n && std::fgets(line, sizeof line, f); ++i) {
        size_t len = std::strlen(line);
        while (len > 0 && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
        out.emplace_back(line);
    }
    std::fclose(f);
    return out;
}

std::string make_user_object_entry(const std::string& name, const double position[2]) {
    char ra[kFormatTextSize], dec[kFormatTextSize];
    format_ra(ra, position[0] * kRadToDeg, kEntryFormat, kArcsecToRad);
    format_angle(dec, position[1] * kRadToDeg, kEntryFormat, kArcsecToRad);
    // Entry columns (after the number): the name at 0, the right ascension at 30 and the
    // declination at 44; 57 characters.
    std::string e(57, ' ');
    e.replace(0, std::min<size_t>(name.size(), 30), name.substr(0, 30));
    const std::string r = ra, d = dec;
    e.replace(30, std::min<size_t>(r.size(), 14), r.substr(0, 14));
    e.replace(44, std::min<size_t>(d.size(), 13), d.substr(0, 13));
    for (char& c : e)
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    return "  0 " + e;
}

// Writes the entries, renumbered from 0, over "user_obj.nam" through the scratch rewrite: the
// old list stays whole when the write fails. True when written.
static bool write_user_objects(const std::vector<std::string>& entries) {
    FileRewrite rewrite;
    FILE* f = begin_rewrite(rewrite, kListFile, true);
    if (!f) return false;
    bool ok = std::fprintf(f, "%d\n", int(entries.size())) > 0;
    for (size_t i = 0; i < entries.size() && ok; ++i) {
        const std::string& e = entries[i];
        ok = std::fprintf(f, "%3d %s\n", int(i % 1000), e.size() > 4 ? e.c_str() + 4 : "") > 0;
    }
    if (!ok) {
        abandon_rewrite(rewrite);
        return false;
    }
    return finish_rewrite(rewrite) == 0;
}

// Where a new entry goes in a sorted list: before the first entry whose text from column 4
// is greater in byte order, else at the end.
static size_t sorted_place(const std::vector<std::string>& entries, const std::string& entry) {
    const char* key = entry.size() > 4 ? entry.c_str() + 4 : "";
    for (size_t i = 0; i < entries.size(); ++i) {
        const char* other = entries[i].size() > 4 ? entries[i].c_str() + 4 : "";
        if (std::strcmp(other, key) > 0) return i;
    }
    return entries.size();
}

CUserObjDlg::CUserObjDlg(int slot_number, QWidget* parent) : QDialog(parent), slot(slot_number) {
    auto* outer = new QVBoxLayout(this);
    auto* label = new QLabel(this);
    label->setObjectName("351");
    outer->addWidget(label);
    auto* list = new QListWidget(this);
    list->setObjectName("109");
    list->setFont(QFont("Monospace"));
    outer->addWidget(list);
    connect(list, &QListWidget::currentRowChanged, this, [this](int row) {
        selection = row;
        update_buttons();
    });
    auto* buttons = new QHBoxLayout;
    const int ids[5] = {222, 223, 226, 224, 225};
    const int modes[5] = {1, 2, 3, 4, 5};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::number(ids[i]));
        b->setAutoDefault(false);
        const int mode = modes[i];
        connect(b, &QPushButton::clicked, this, [this, mode] { RunMode(mode); });
        buttons->addWidget(b);
    }
    buttons->addStretch();
    add_ok_cancel(this, buttons, 2, CancelTakesEnter::kWhenFocused);
    outer->addLayout(buttons);
    static const DialogText texts[] = {{222, 718}, {223, 719}, {224, 720}, {225, 722},
                                       {351, 915}, {226, 757}, {0, 0}};
    set_dialog_texts(this, texts);
    setWindowTitle(plain_text(723));
    port = api_get_param_int(slot, kParamComPort);
    skycomm = api_get_param_int(slot, kParamScopeType) == 1;
    api_get_centre(slot, position, 1);
    fill_list();
    static int x = -1, y = -1;
    place_dialog(this, &x, &y);
}

void CUserObjDlg::fill_list() {
    entries_ = read_user_objects();
    count = int(entries_.size());
    auto* list = findChild<QListWidget*>("109");
    list->clear();
    for (const std::string& e : entries_) list->addItem(QString::fromLatin1(entry_name(e).c_str()));
    selection = -1;
    update_buttons();
}

void CUserObjDlg::update_buttons() {
    const bool any = count > 0;
    for (int id : {223, 224, 226}) findChild<QPushButton*>(QString::number(id))->setEnabled(any);
    findChild<QPushButton*>("225")->setEnabled(any && skycomm && port >= 1);
}

void CUserObjDlg::RunMode(int mode) {
    switch (mode) {
    case 1: {
        char name[256];
        std::memset(name, ' ', 57);
        name[57] = 0;
        if (prompt_with_text(name, sizeof name, plain_text(721).toLatin1().constData()) != 0)
            return;
        std::string typed = name;
        while (!typed.empty() && typed.back() == ' ') typed.pop_back();
        const std::string entry = make_user_object_entry(typed, position);
        std::vector<std::string> list = entries_;
        const char* unsorted = get_config("USER_OBJ_UNSORTED");
        const size_t at = unsorted && *unsorted ? list.size() : sorted_place(list, entry);
        list.insert(list.begin() + long(at), entry);
        if (!write_user_objects(list)) {
            message(31);
            return;
        }
        done(0);
        return;
    }
    case 2: {
        if (selection < 0 || selection >= count) {
            done(0);
            return;
        }
        std::string question = plain_text(763).toLatin1().toStdString();
        if (question.empty()) question = "%s";
        if (const size_t at = question.find("%s"); at != std::string::npos)
            question.replace(at, 2, entry_name(entries_[size_t(selection)]));
        if (show_message_box(question, "PORLA", MB_YES_NO | MB_ICON_QUESTION) != ANSWER_YES)
            return;
        std::vector<std::string> list = entries_;
        list.erase(list.begin() + selection);
        if (!write_user_objects(list)) {
            message(31);
            return;
        }
        done(0);
        return;
    }
    case 3: {
        char file[256] = {0};
        if (prompt_text(file, sizeof file, 29, 0) != 0) return;
        FILE* f = open_path(file, "wb");
        if (!f) {
            message(31);
            return;
        }
        const int flags = api_get_param_int(slot, kParamPositionFormat);
        for (const std::string& e : entries_) {
            double p[2];
            parse_user_obj_position(e.c_str(), &p[0], &p[1]);
            char ra[kFormatTextSize], dec[kFormatTextSize];
            format_ra(ra, p[0] * kRadToDeg, flags, kArcsecToRad);
            format_angle(dec, p[1] * kRadToDeg, flags, kArcsecToRad);
            std::fprintf(f, "%.30s %14s%15s\n", e.c_str(), ra, dec);
        }
        if (std::fclose(f) != 0) message(31);
        return;
    }
    case 4:
        if (selection < 0 || selection >= count) return;
        parse_user_obj_position(entries_[size_t(selection)].c_str(), &position[0], &position[1]);
        current_user_object = selection;
        done(1);
        return;
    case 5: {
        if (port < 1) {
            message(677);
            return;
        }
        if (!skycomm) {
            message(64);
            return;
        }
        FILE* f = open_path(kListFile, "rb");
        if (!f) return;
        if (const int result = upload_skycomm_objects(port, f)) message(result);
        return;
    }
    default:
        return;
    }
}
