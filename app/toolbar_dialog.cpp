// The toolbar and hotkey editor. The toolbar list "toolbar.dat" is rewritten only by OK; the
// hotkey file "hotkey.dat" at once by the key button. Both are written through a scratch
// file renamed over the old one, so a failed write leaves the old file.
#include "app/toolbar_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/dialog_toolkit.h"
#include "engine/core/hotkey_list.h"
#include "engine/core/data_files.h"
#include "engine/core/heap.h"
#include "engine/core/hotkeys.h"
#include "engine/core/name_lists.h"
#include "engine/core/texts.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "engine/core/text_lines.h"

namespace {

std::string without_line_end(std::string s) {
    const size_t cut = s.find_first_of("\r\n");
    if (cut != std::string::npos) s.resize(cut);
    return s;
}

// The working toolbar list, fetched from the data kit on first use.
FILE* open_toolbar_list() {
    if (FILE* f = open_path("toolbar.dat", "rb")) return f;
    return open_local_copy("text\\toolbar.dat", "rb");
}

} // namespace

CToolbarDlg::CToolbarDlg(QWidget* parent) : OptionDialog(parent, "@ToolbarDlg") {
    list_ = new QListWidget(this);
    list_->setObjectName("109");
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setMinimumSize(420, 260);
    grid->addWidget(list_, 0, 0, 1, 3);
    add_button(3, 1, 0);
    add_button(4, 1, 1);
    add_button(5, 1, 2);
    add_check(316, 2, 0);
    add_check(317, 2, 1);
    add_check(319, 3, 0, 3);
    add_label(351, 4, 0);
    add_edit(318, 4, 1);
    add_ok_cancel(3);
    static const DialogText texts[] = {{-1, 1332}, {3, 1333},  {4, 1334},  {316, 1335},
                                       {317, 1363}, {351, 1366}, {5, 1469}, {319, 1520},
                                       {0, 0}};
    set_dialog_texts(this, texts);
    connect(control<QPushButton>(3), &QPushButton::clicked, this, &CToolbarDlg::OnShow);
    connect(control<QPushButton>(4), &QPushButton::clicked, this, &CToolbarDlg::OnHide);
    connect(control<QPushButton>(5), &QPushButton::clicked, this, &CToolbarDlg::OnHotkey);
    connect(list_, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OnDblclkList(list_->row(item)); });
    connect(list_, &QListWidget::itemSelectionChanged, this, &CToolbarDlg::OnSelchangeList);
    load_list();
    enable(5, false);
}

void CToolbarDlg::OnInitDialog() {
    set_checked(316, show_toolbar);
    set_checked(317, large_buttons);
    set_checked(319, hover_tips);
    set_text(318, QString::number(title_length == 0 ? 99 : title_length));
}

void CToolbarDlg::load_list() {
    // The language's copy brings its descriptions; the working list keeps the choices.
    char copy[40];
    std::snprintf(copy, sizeof copy, "text\\%ctoolbar.dat", language_letter());
    const char* source = "toolbar.dat";
    if (FILE* probe = open_toolbar_list()) std::fclose(probe);
    if (FILE* c = open_local_copy(copy, "rb")) {
        std::fclose(c);
        char bare[40];
        std::snprintf(bare, sizeof bare, "%ctoolbar.dat", language_letter());
        if (merge_toolbar_lists("toolbar.dat", bare) == 0) source = "z.nam";
    }
    FILE* f = open_path(source, "rb");
    if (!f) return;
    std::string line;
    entry_count = read_line_with_end(line, f) ? std::atoi(line.c_str()) : 0;
    int read = 0;
    for (; read < entry_count && read_line_with_end(line, f); ++read) {
        line = without_line_end(line);
        if (line.size() < 27) line.resize(27, ' ');
        line[25] = line[0] == ' ' ? '*' : ' ';
        line[26] = ' ';
        list_->addItem(shown_text(line.c_str() + 25));
    }
    entry_count = read;
    std::fclose(f);
}

bool CToolbarDlg::marked(int index) const {
    const QListWidgetItem* item = list_->item(index);
    return item && item->text().startsWith('*');
}

void CToolbarDlg::SetMark(int index, int mode) {
    QListWidgetItem* item = list_->item(index);
    if (!item) return;
    QString t = item->text();
    if (t.isEmpty()) t = " ";
    const bool on = mode < 0 ? !t.startsWith('*') : mode == 1;
    t[0] = on ? '*' : ' ';
    delete list_->takeItem(index);
    list_->insertItem(index, t);
    list_->update();
}

void CToolbarDlg::set_marks_of_selection(int mode) {
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected()) SetMark(i, mode);
}

void CToolbarDlg::OnShow() {
    set_marks_of_selection(1);
}

void CToolbarDlg::OnHide() {
    set_marks_of_selection(0);
}

void CToolbarDlg::OnDblclkList(int index) {
    SetMark(index, -1);
}

void CToolbarDlg::OnSelchangeList() {
    ShowHotkey();
}

void CToolbarDlg::ShowHotkey() {
    auto* button = control<QPushButton>(5);
    int selected = -1, count = 0;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected()) {
            selected = i;
            ++count;
        }
    const QString no_key = QString::fromLatin1(dialog_text(1469).c_str());
    key_line_offset = -1;
    if (count != 1) {
        button->setText(no_key);
        button->setEnabled(false);
        return;
    }
    selected_command = 0;
    if (FILE* f = open_toolbar_list()) {
        std::string line;
        read_line_with_end(line, f);
        for (int i = 0; i <= selected && read_line_with_end(line, f); ++i)
            if (i == selected) selected_command = line.size() > 2 ? std::atoi(line.c_str() + 2) : 0;
        std::fclose(f);
    }
    QString shown = no_key;
    if (FILE* keys = open_local_copy("text\\hotkey.dat", "rb")) {
        std::string line;
        long start = 0;
        while (read_line_with_end(line, keys)) {
            const std::string bare = without_line_end(line);
            if (hotkey_line_is_bound(bare.c_str(), int(bare.size())) &&
                std::atoi(bare.c_str() + 29) == selected_command) {
                key_line_offset = start + 30;
                const size_t end = bare.find_first_of(" \t");
                shown = QString::fromLatin1(bare.substr(0, end).c_str());
                break;
            }
            start += long(line.size());
        }
        std::fclose(keys);
    }
    button->setText(shown);
    button->setEnabled(true);
}

void CToolbarDlg::OnHotkey() {
    if (write_hotkey_list("z.nam", 1, language_letter()) != 0) return;
    char chosen[512] = {0};
    const int pick = pick_from_list(1470, "z.nam", chosen, 8, 60);
    if (pick < 0) return;
    long length = 0;
    char* old = load_whole_file("hotkey.dat", &length);
    if (!old) {
        show_message_box("Didn't open hotkey.dat", "PORLA", MB_OK_ONLY);
        return;
    }
    char digits[9] = {0};
    std::memcpy(digits, chosen, 8);
    const long o = std::atol(digits);
    // The choice names a key line of the file as it is now; anything else writes nothing.
    const char* line_end = o >= 0 && o < length ? std::strchr(old + o, '\n') : nullptr;
    if (!line_end || line_end - (old + o) < 29) {
        TRACKED_FREE(old);
        return;
    }
    if (key_line_offset > 0 && key_line_offset + 5 <= length)
        std::memset(old + key_line_offset, ' ', 5);
    std::string text(old, size_t(o + 29));
    char field[16];
    std::snprintf(field, sizeof field, "%6d\r\n", selected_command);
    text += field;
    text.append(line_end + 1, size_t(old + length - (line_end + 1)));
    TRACKED_FREE(old);
    FileRewrite rewrite;
    if (FILE* out = begin_rewrite(rewrite, "hotkey.dat")) {
        std::fwrite(text.data(), 1, text.size(), out);
        finish_rewrite(rewrite);
    }
    ShowHotkey();
    load_hotkeys(); // frees the old table

}

void CToolbarDlg::accept() {
    unsigned length = 0;
    if (!read_unsigned(318, 0, 255, &length)) return;
    show_toolbar = checked(316);
    large_buttons = checked(317);
    hover_tips = checked(319);
    title_length = length;
    if (FILE* in = open_toolbar_list()) {
        FileRewrite rewrite;
        if (FILE* out = begin_rewrite(rewrite, "toolbar.dat")) {
            std::string line;
            bool first = true;
            int i = 0;
            while (read_line_with_end(line, in)) {
                if (!first && i < entry_count) {
                    if (line.empty() || line[0] == '\n' || line[0] == '\r') line.insert(0, 1, ' ');
                    line[0] = marked(i) ? ' ' : '#';
                    ++i;
                }
                first = false;
                std::fwrite(line.data(), 1, line.size(), out);
            }
            std::fclose(in);
            in = nullptr;
            finish_rewrite(rewrite);
        }
        if (in) std::fclose(in);
    }
    QDialog::accept();
}
