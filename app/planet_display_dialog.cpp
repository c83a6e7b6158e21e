// The planet display dialog: the surface map variant of one body, its three display flags,
// the planet settings, the brightness and contrast bars of the map palette and three colours.
#include <QColorDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <cstdio>
#include <cstring>

#include "app/dialog_toolkit.h"
#include "app/display_dialogs.h"
#include "engine/core/data_files.h"
#include "engine/core/debug_log.h"
#include "engine/core/engine_tables.h"
#include "engine/core/texts.h"

namespace {

// Edits the display settings of one body through members that the caller fills in and reads back.
// The constructor only builds controls under numeric ids, OnInitDialog() copies the members into
// them, and accept() checks the typed numbers before it copies the controls back. Radio button 552
// + k stands for variant[k], and its label can come from a text file matched by fingerprint. The
// colours take another path: their buttons write to the members as soon as a colour is picked.
constexpr int kMoon = 10;

QScrollBar* make_bar(QWidget* parent, int id) {
    auto* bar = new QScrollBar(Qt::Horizontal, parent);
    bar->setObjectName(QString::number(id));
    bar->setRange(0, 256);
    bar->setSingleStep(1);
    bar->setPageStep(32);
    return bar;
}

// The labels of known maps, by fingerprint, from "text\plan_map.txt" (the language's copy
// first).
void label_known_maps(QWidget* dialog, const int variant[5], const unsigned fingerprint[5]) {
    char name[] = "text\\plan_map.txt";
    FILE* f = nullptr;
    if (language_letter() != 'e') {
        // Index 12 is the last letter of "plan_map", so language letter 'g' gives
        // "text\plan_mag.txt".
        name[12] = language_letter();
        f = open_local_copy(name, "rb");
    }
    // Serves both the letter 'e', for which nothing was tried yet, and a language whose own copy
    // did not open.
    if (!f) f = open_local_copy("text\\plan_map.txt", "rb");
    if (!f) return;
    char line[84];
    while (std::fgets(line, sizeof line, f)) {
        unsigned long print = 0;
        if (std::sscanf(line, "%lx", &print) != 1) continue;
        line[strcspn(line, "\r\n")] = 0;
        // The label starts at column 9, after eight hex digits and a separator: "0012ab34 Name"
        // gives "Name". A shorter line has no label and leaves the button's text alone.
        if (std::strlen(line) <= 9) continue;
        for (int k = 0; k < 5; ++k)
            if (variant[k] >= 0 && fingerprint[k] == unsigned(print)) {
                if (auto* r = dialog->findChild<QRadioButton*>(QString::number(552 + k)))
                    r->setText(QString::fromLatin1(line + 9));
                // One line labels one button: if two variants share a fingerprint, the later one
                // keeps its numbered text.
                break;
            }
    }
    std::fclose(f);
}

} // namespace

CPlanetDispDlg::CPlanetDispDlg(QWidget* parent) : OptionDialog(parent, nullptr) {
    add_label(354, 0, 0, 3);
    for (int i = 0; i < 6; ++i) add_radio(551 + i, 1 + i, 0);
    group_radios(551, 6);
    for (int i = 0; i < 3; ++i) add_check(501 + i, 1 + i, 1, 2);
    add_label(351, 4, 1);
    add_edit(471, 4, 2);
    add_label(352, 5, 1);
    add_edit(472, 5, 2);
    add_check(504, 6, 1, 2);
    add_check(505, 7, 1, 2);
    add_label(355, 8, 0);
    add_edit(473, 8, 1);
    add_label(335, 9, 0);
    add_edit(334, 9, 1);
    add_label(353, 10, 0);
    bar_318_ = make_bar(this, 318);
    bar_317_ = make_bar(this, 317);
    grid->addWidget(bar_318_, 10, 1, 1, 2);
    grid->addWidget(bar_317_, 11, 1, 1, 2);
    for (int i = 0; i < 3; ++i) {
        auto* b = add_swatch(187 + i, &colours[i], true, 12, i);
        connect(b, &QPushButton::clicked, this, [this, i] {
            // The system colour dialog on the colour, without custom colours.
            const int w = colours[i];
            const QColor c = QColorDialog::getColor(
                QColor(w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF), this, "PORLA");
            if (!c.isValid()) return;
            // Red sits in the low byte, so 0x00C08040 has red 0x40, green 0x80 and blue 0xC0. The
            // top byte is carried over from the old value.
            colours[i] = int((unsigned(w) & 0xFF000000u) | unsigned(c.red()) |
                             unsigned(c.green()) << 8 | unsigned(c.blue()) << 16);
            update();
        });
    }
    add_ok_cancel(3);
}

void CPlanetDispDlg::OnInitDialog() {
    static const DialogText texts[] = {{501, 1356}, {502, 1357}, {503, 1358}, {351, 1360},
                                       {352, 1361}, {353, 806},  {504, 1100}, {505, 1102},
                                       {551, 1383}, {335, 1408}, {0, 0}};
    set_dialog_texts(this, texts);
    for (int k = 0; k < 5; ++k) {
        auto* r = control<QRadioButton>(552 + k);
        if (variant[k] < 0) {
            r->hide();
            continue;
        }
        r->setText(QString::fromLatin1(format_with_number(1359, k + 1).c_str()));
        debug_log("Planet %d, bitmap %d: %lx\n", body, variant[k], (unsigned long)fingerprint[k]);
    }
    // Has to follow the loop, which would otherwise overwrite the names with numbered texts.
    label_known_maps(this, variant, fingerprint);
    const QString name = QString::fromLatin1(body_name(body));
    setWindowTitle(name);
    set_text(354, name);
    if (body == kMoon) {
        set_text(355, QString::fromLatin1(dialog_text(1456).c_str()));
    } else {
        control<QWidget>(473)->hide();
        control<QWidget>(355)->hide();
    }
    set_radio_index(551, 6, chosen);
    for (int i = 0; i < 3; ++i) set_checked(501 + i, flags[i]);
    show_double(471, angles[0]);
    show_double(472, angles[1]);
    set_checked(504, flags2[0]);
    set_checked(505, flags2[1]);
    show_double(473, moon_value);
    show_double(334, value_334);
    bar_318_->setValue(256 - (c1 + c2) / 2);
    bar_317_->setValue(c1 - c2 + 256);
    // Read back from the bars rather than computed, because setValue() clamps to 0..256 and a
    // clamped value must not look like a move in accept().
    shown_bars_[0] = bar_318_->value();
    shown_bars_[1] = bar_317_->value();
    keep_dialog_position(this, 8, 1);
}

void CPlanetDispDlg::accept() {
    // Everything is read into locals first, so a rejected number leaves the dialog open and the
    // members unchanged. For bodies other than kMoon, m keeps the old moon_value, as field 473 is
    // hidden and not read.
    double a[2], m = moon_value, v = value_334;
    if (!read_double(471, 0, 180, &a[0]) || !read_double(472, 0, 180, &a[1])) return;
    if (body == kMoon && !read_double(473, -1e9, 1e9, &m)) return;
    if (!read_double(334, -1e9, 1e9, &v)) return;
    angles[0] = a[0];
    angles[1] = a[1];
    moon_value = m;
    value_334 = v;
    if (radio_index(551, 6) >= 0) chosen = radio_index(551, 6);
    for (int i = 0; i < 3; ++i) flags[i] = checked(501 + i);
    flags2[0] = checked(504);
    flags2[1] = checked(505);
    // The bars halve the sum: left where they were shown, the values stay exact.
    if (bar_318_->value() != shown_bars_[0] || bar_317_->value() != shown_bars_[1]) {
        // Inverts the formulas of OnInitDialog(). With c1 = 40 and c2 = 100 the bars show 186 and
        // 196, so d = 30, c2 = 30 - 186 + 256 = 100 and c1 = 256 - 186 - 30 = 40. Odd sums lose a
        // unit: 10 and 15 would come back as 10 and 14.
        const int d = (256 - bar_317_->value()) / 2;
        c2 = d - bar_318_->value() + 256;
        c1 = 256 - bar_318_->value() - d;
    }
    keep_dialog_position(this, 8, 0);
    QDialog::accept();
}
