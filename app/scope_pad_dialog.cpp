// The slew pad window.
#include "app/scope_pad_dialog.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <string>

#include "app/dialog_toolkit.h"
#include "app/porla8_view.h"

namespace {

constexpr int kFirstRate = 551;       // radios 551..554, texts 1209..1212
constexpr int kCompassLetters = 877;  // "NEWS": the captions of 187, 188, 189, 190
constexpr int kReadText = 88, kSlewText = 87, kAlignText = 1207, kStopText = 1889,
              kTitleText = 1208;
constexpr int kCloseCommand = 2133;
constexpr int kRedrawCommand = 2999;

QString text_of(int number) {
    return QString::fromLatin1(dialog_text(unsigned(number)).c_str());
}

} // namespace

CScopePadDlg::CScopePadDlg(int slot, QWidget* parent) : QDialog(parent), pad(slot) {
    setObjectName("CScopePadDlg");
    setWindowTitle(text_of(kTitleText));
    setModal(false);
    auto* outer = new QHBoxLayout(this);

    // The compass letters of the language, one a button: north, east, west, south; east on
    // the left, as the sky is seen looking up.
    const std::string letters = dialog_text(kCompassLetters) + "    ";
    auto* compass = new QGridLayout;
    // The four arrows form a cross around the stop button, which takes row 1, column 1.
    const struct {
        int id, row, column;
        PadDirection direction;
    } arrows[] = {{187, 0, 1, kPadNorth}, {188, 1, 0, kPadEast}, {189, 1, 2, kPadWest},
                  {190, 2, 1, kPadSouth}};
    for (const auto& a : arrows) {
        // The id picks the letter: 189 takes letters[2], the W of "NEWS". The four blanks appended
        // above keep the index in range when the text is shorter.
        auto* b = new QPushButton(QString(QChar::fromLatin1(letters[size_t(a.id - 187)])), this);
        b->setObjectName(QString::number(a.id));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // move the mount.
        b->setAutoDefault(false);
        b->setFixedSize(40, 32);
        // The lambda outlives this local table, so it captures a copy of the direction.
        const PadDirection d = a.direction;
        connect(b, &QPushButton::clicked, this, [this, d] { OnMove(d); });
        compass->addWidget(b, a.row, a.column);
    }
    auto* stop = new QPushButton(text_of(kStopText), this);
    stop->setObjectName("194");
    stop->setAutoDefault(false);
    stop->setFixedSize(56, 32);
    connect(stop, &QPushButton::clicked, this, &CScopePadDlg::OnStop);
    compass->addWidget(stop, 1, 1);
    outer->addLayout(compass);

    auto* rate_box = new QGroupBox(this);
    auto* rate_column = new QVBoxLayout(rate_box);
    rates_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(text_of(1209 + i), rate_box);
        r->setObjectName(QString::number(kFirstRate + i));
        // The group's ids 0 to 3 are the values that pad.rate_radio holds.
        rates_->addButton(r, i);
        rate_column->addWidget(r);
    }
    // button() gives null for a rate outside 0 to 3, and then no radio is checked.
    if (QAbstractButton* r = rates_->button(pad.rate_radio)) r->setChecked(true);
    outer->addWidget(rate_box);

    auto* actions = new QVBoxLayout;
    const struct {
        int id, text;
        void (CScopePadDlg::*handler)();
    } buttons[] = {{191, kReadText, &CScopePadDlg::OnSlewPorla},
                   {192, kSlewText, &CScopePadDlg::OnSlew},
                   {193, kAlignText, &CScopePadDlg::OnAlign}};
    for (const auto& row : buttons) {
        auto* b = new QPushButton(text_of(row.text), this);
        b->setObjectName(QString::number(row.id));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, row.handler);
        actions->addWidget(b);
    }
    actions->addStretch();
    auto* ok = new QPushButton(this);
    ok->setObjectName("1");
    ok->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &CScopePadDlg::accept);
    actions->addWidget(ok);
    outer->addLayout(actions);
    // The OK button was made without a caption and gets it here, before adjustSize measures the
    // window.
    set_ok_cancel_texts(this, 1);
    adjustSize();
    keep_dialog_position(this, 0, 1);
}

// The move, stop, slew and align handlers call this first, so the pad works with the rate checked
// at the moment of the press. With none checked the id is -1 and the pad keeps its rate.
void CScopePadDlg::UpdateData() {
    if (rates_->checkedId() >= 0) pad.rate_radio = rates_->checkedId();
}

void CScopePadDlg::OnMove(PadDirection direction) {
    UpdateData();
    pad.move(direction);
}

void CScopePadDlg::OnStop() {
    UpdateData();
    pad.stop();
}

void CScopePadDlg::OnSlewPorla() {
    UpdateData();
    auto* view = qobject_cast<CPorla8View*>(parentWidget());
    // The pad's call stands first in the condition, so it runs even when the parent is no view;
    // the redraw is posted only after a result of 0.
    if (pad.centre_on_mount() == 0 && view) view->PostCommand(kRedrawCommand);
    if (view) {
        view->activateWindow();
        view->setFocus();
    }
}

void CScopePadDlg::OnSlew() {
    UpdateData();
    pad.slew_to_centre();
}

void CScopePadDlg::OnAlign() {
    UpdateData();
    pad.align_on_centre();
}

void CScopePadDlg::ask_to_close() {
    keep_dialog_position(this, 0, 0);
    // With a view as parent the pad stays alive until the view acts on the command. Otherwise it
    // removes itself, through deleteLater because this runs inside the pad's own event handling.
    if (auto* view = qobject_cast<CPorla8View*>(parentWidget())) {
        view->PostCommand(kCloseCommand);
    } else {
        hide();
        deleteLater();
    }
}

// QDialog::accept is not called, so OK neither hides the pad nor sets a result.
void CScopePadDlg::accept() {
    ask_to_close();
}

// Escape arrives here too, and takes the same path as OK.
void CScopePadDlg::reject() {
    ask_to_close();
}

void CScopePadDlg::closeEvent(QCloseEvent* event) {
    // The view destroys the pad; until then it stays as it is.
    event->ignore();
    ask_to_close();
}
