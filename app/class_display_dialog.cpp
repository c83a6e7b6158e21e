// The class display dialog, shared by the object classes, the deep-sky classes, the user
// catalogues, the overlays and the measurement overlays, and the line-style dialog its More
// button opens for overlays drawn with a pen.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/dialog_toolkit.h"
#include "app/display_dialogs.h"

namespace {
constexpr int kWidthStep = 0x10000000;
}

CClassDispDlg::CClassDispDlg(QWidget* parent) : OptionDialog(parent, "") {
    for (int i = 0; i < 4; ++i) add_radio(551 + i, 0, i);
    group_radios(551, 4);
    add_label(351, 1, 0);
    add_edit(471, 1, 1);
    add_check(501, 1, 2, 2);
    add_label(353, 2, 0);
    add_edit(472, 2, 1);
    add_label(354, 2, 2);
    add_edit(473, 2, 3);
    add_button(187, 3, 0, 2);
    add_swatch(188, &colour, true, 3, 2, 2);
    add_ok_cancel(3);
    for (int i = 0; i < 4; ++i)
        connect(control<QAbstractButton>(551 + i), &QAbstractButton::clicked, this,
                [this, i] { magnitude_rule(i); });
    connect(control<QPushButton>(187), &QPushButton::clicked, this, &CClassDispDlg::OnMoreOptions);
    connect(control<QPushButton>(188), &QPushButton::clicked, this, [this] {
        keep_dialog_position(this, 4, 0);
        const char* kept = current_help_key;
        current_help_key = "@ColorDlg";
        if (choose_color(this, &colour)) update();
        current_help_key = kept;
    });
}

void CClassDispDlg::OnInitDialog() {
    const int f = kind_flags;
    enable(501, f & 0x1);
    for (int id : {472, 473, 353, 354}) enable(id, f & 0x2);
    enable(554, f & 0x4);
    enable(553, (f & 0x4) || (f & 0x40));
    enable(187, (f & 0x8) || (f & 0x80));
    enable(188, f & 0x10);
    control<SwatchButton>(188)->word = (f & 0x10) ? &colour : nullptr;
    control<SwatchButton>(188)->plain = !(f & 0x80);
    const DialogText texts[] = {{351, unsigned((f & 0x20) ? 80 : 1280)},
                                {551, 76},
                                {552, unsigned((f & 0x40) ? 1464 : 78)},
                                {553, unsigned((f & 0x40) ? 1465 : 1351)},
                                {554, 77},
                                {501, 979},
                                {353, 1364},
                                {187, unsigned((f & 0x80) ? 1471 : 1365)},
                                {0, 0}};
    set_dialog_texts(this, texts);
    setWindowTitle(title);
    set_radio_index(551, 4, mode);
    set_checked(501, labels);
    show_double(472, widths[0]);
    show_double(473, widths[1]);
    set_text(471, magnitude);
    magnitude_rule(mode);
    keep_dialog_position(this, 4, 1);
}

void CClassDispDlg::magnitude_rule(int shown_mode) {
    const int f = kind_flags;
    const bool on = !(f & 0x40) && ((f & 0x20) || (shown_mode > 1 && (f & 0x4)));
    enable(471, on);
    enable(351, on);
}

void CClassDispDlg::accept() {
    double w[2] = {widths[0], widths[1]};
    if (!read_double(472, -1e9, 1e9, &w[0]) || !read_double(473, -1e9, 1e9, &w[1])) return;
    widths[0] = w[0];
    widths[1] = w[1];
    const int m = radio_index(551, 4);
    if (m >= 0) mode = m;
    labels = checked(501);
    magnitude = text(471);
    keep_dialog_position(this, 4, 0);
    QDialog::accept();
}

void CClassDispDlg::OnMoreOptions() {
    keep_dialog_position(this, 4, 0);
    if (kind_flags & 0x80) {
        CLineStyleDlg d((colour >> 24) & 0xF, colour & ~0x0F000000, this);
        if (d.exec() == 0) {
            colour = (d.colour & ~0x0F000000) | (d.style << 24);
            update();
        }
    }
    if (more_kind >= 1 && more_kind <= 5 && run_more) run_more(this, slot, more_kind);
}

CLineStyleDlg::CLineStyleDlg(int pen_style, int colour_word, QWidget* parent)
    : OptionDialog(parent, ""), style(pen_style), colour(colour_word & ~0x0F000000) {
    for (int i = 0; i < 5; ++i) {
        samples[i] = 0;
        auto* b = add_swatch(187 + i, &samples[i], false, i, 0, 2);
        b->setMinimumWidth(160);
        connect(b, &QPushButton::clicked, this, [this, i] { OnStyle(i); });
    }
    add_button(346, 5, 0);
    add_button(347, 5, 1);
    connect(control<QPushButton>(346), &QPushButton::clicked, this, [this] { OnWidth(1); });
    connect(control<QPushButton>(347), &QPushButton::clicked, this, [this] { OnWidth(-1); });
    add_ok_cancel(2);
}

void CLineStyleDlg::reject() {
    done(2);
}

void CLineStyleDlg::OnInitDialog() {
    static const DialogText texts[] = {{-1, 1471}, {346, 1533}, {347, 1532}, {0, 0}};
    set_dialog_texts(this, texts);
    refresh();
}

void CLineStyleDlg::refresh() {
    for (int i = 0; i < 5; ++i) samples[i] = colour | (i << 24);
    const unsigned width = unsigned(colour) >> 28;
    enable(346, width < 7);
    enable(347, width > 0);
    update();
}

void CLineStyleDlg::OnStyle(int s) {
    style = s;
    done(0);
}

void CLineStyleDlg::OnWidth(int delta) {
    const unsigned width = unsigned(colour) >> 28;
    if ((delta > 0 && width >= 7) || (delta < 0 && width == 0)) return;
    colour = int(unsigned(colour) + unsigned(delta * kWidthStep));
    refresh();
}
