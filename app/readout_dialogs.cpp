// The live read-out and satellite-pass dialogs.
#include "app/readout_dialogs.h"

#include <QPushButton>

#include "app/dialog_toolkit.h"
#include "app/porla8_view.h"
#include "app/view_command_numbers.h"
#include "drive/chart_api.h"

CReadoutDlg::CReadoutDlg(int slot_number, QWidget* parent) : OptionDialog(parent, ""), slot(slot_number) {
    add_label(351, 0, 0);
    for (int i = 0; i < 3; ++i) add_radio(551 + i, 1 + i, 0);
    group_radios(551, 3);
    add_button(365, 4, 0)->setMinimumWidth(320);
    add_ok_cancel(3);
    // The timer is only set up here; it starts in OnInitDialog, once the captions and the choice
    // are in place.
    timer_.setInterval(500);
    connect(&timer_, &QTimer::timeout, this, &CReadoutDlg::Refresh);
    connect(control<QPushButton>(365), &QPushButton::clicked, this, &CReadoutDlg::OnTable);
}

void CReadoutDlg::OnInitDialog() {
    static const DialogText texts[] = {{-1, 1561}, {351, 1562}, {551, 1563}, {552, 1564},
                                       {553, 1565}, {0, 0}};
    set_dialog_texts(this, texts);
    set_radio_index(551, 3, choice);
    // Fills the button at once, as the first tick comes half a second later.
    Refresh();
    timer_.start();
}

void CReadoutDlg::Refresh() {
    char label[512] = {0};
    api_menu_item_text(slot, label, 1189);
    // Leading '@' and '$' marks of the engine's text are not shown: "@$12" becomes "12".
    const char* t = label;
    while (*t == '@' || *t == '$') ++t;
    set_text(365, QString::fromLatin1(t));
}

void CReadoutDlg::OnTable() {
    // The view may be several parents up, so the chain is followed to the nearest CPorla8View;
    // without one no table is opened.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* view = qobject_cast<CPorla8View*>(w)) {
            view->DispatchCommand(kViewTableSatelliteElements);
            break;
        }
    // With this as the context object, the delayed call is dropped if the dialog is destroyed
    // within the second.
    QTimer::singleShot(1000, this, &CReadoutDlg::Refresh);
}

void CReadoutDlg::accept() {
    timer_.stop();
    if (radio_index(551, 3) >= 0) choice = radio_index(551, 3);
    QDialog::accept();
}

CSatPassDlg::CSatPassDlg(QWidget* parent) : OptionDialog(parent, "@SatPassDlg") {
    add_label(351, 0, 0);
    add_edit(329, 0, 1);
    add_label(352, 1, 0);
    add_edit(328, 1, 1);
    add_label(354, 2, 0);
    add_edit(330, 2, 1);
    add_check(501, 3, 0, 2);
    add_label(355, 4, 0);
    add_edit(331, 4, 1);
    add_label(356, 5, 0);
    add_edit(332, 5, 1);
    // The ephemeris dialog's label 353 ("Items in the ephemeris:") has no field here.
    add_ok_cancel(3);
    connect(control<QAbstractButton>(501), &QAbstractButton::clicked, this, [this] {
        keep_dialog_position(this, 7, 0);
        rules();
    });
}

void CSatPassDlg::OnInitDialog() {
    static const DialogText texts[] = {{-1, 1400}, {351, 1191}, {352, 1081}, {501, 1238},
                                       {354, 1401}, {355, 1236}, {356, 1280},
                                       {0, 0}};
    set_dialog_texts(this, texts);
    set_checked(501, sunlit);
    set_text(329, names);
    show_double(328, days);
    show_double(330, least_altitude);
    show_double(331, sun_altitude);
    show_double(332, magnitude);
    // Needs the tick set above, since it reads the control and not the member.
    rules();
    keep_dialog_position(this, 7, 1);
}

// The Sun's altitude and the magnitude, with their labels, can be used only while the sunlit tick
// is on.
void CSatPassDlg::rules() {
    const bool on = checked(501);
    for (int id : {331, 332, 355, 356}) enable(id, on);
}

void CSatPassDlg::accept() {
    double v[4];
    const int ids[4] = {328, 330, 331, 332};
    // The four numbers go into v first, so a refused one leaves the dialog open and the members as
    // they were. The places in v follow ids: v[1] is field 330, the least altitude.
    for (int i = 0; i < 4; ++i)
        if (!read_double(ids[i], -1e6, 1e6, &v[i])) return;
    days = v[0];
    least_altitude = v[1];
    sun_altitude = v[2];
    magnitude = v[3];
    sunlit = checked(501);
    names = text(329);
    keep_dialog_position(this, 7, 0);
    QDialog::accept();
}
