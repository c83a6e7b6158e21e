// The modeless panels of the chart view: the animation panel, the CCD frame panel and the
// overlay tool window. Each talks to the view only by posted commands, with the program-wide
// command parameter set first where a code goes with the command.
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/chart_option_commands.h"
#include "app/chart_option_dialogs.h"
#include "app/dialog_toolkit.h"
#include "app/porla8_view.h"
#include "drive/chart_api.h"
#include "engine/chart/object_kind.h"
#include "engine/chart/params.h"
#include "engine/core/config.h"
#include "engine/core/language_files.h"
#include "engine/core/texts.h"
#include "platform/ui.h"
#include "ephemkit/constants.h"
#include "engine/chart/chart_bits.h"
#include "engine/chart/param_numbers.h"

namespace {

// Runs three tool windows that float over a chart view and turns their clicks and edits into
// commands for it. The view is found by climbing the parent chain, and without one nothing is
// posted. The animation and overlay panels send a code in the shared command parameter and hand
// the focus back to the view; the CCD panel keeps its state in its own members, which are brought
// up to date before a command goes out. OK, Escape and the close box end in a posted command too:
// accept() and reject() do not hide the window themselves.
CPorla8View* view_of(QWidget* w) {
    for (; w; w = w->parentWidget())
        if (auto* v = qobject_cast<CPorla8View*>(w)) return v;
    return nullptr;
}

void post_with_code(QWidget* panel, int command, int code) {
    if (CPorla8View* v = view_of(panel)) {
        // Set before the posting, so that the code is in place whenever the view takes up the
        // command.
        command_parameter = code;
        v->PostCommand(command);
        // Gives the keyboard back to the chart after a click on the panel.
        v->setFocus();
    }
}

} // namespace

// ---- animation panel ----

CAnimDlg::CAnimDlg(QWidget* parent) : OptionDialog(parent, "@AnimDlg") {
    setModal(false);
    // This replaces the flags set by the base constructor, so the help button has to be asked for
    // again.
    setWindowFlags(Qt::Tool | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    static const char* const captions[5] = {"RR", "REV", "STOP", "FWD", "FF"};
    for (int i = 0; i < 5; ++i) {
        add_button(296 + i, 0, i)->setText(captions[i]);
        connect(control<QPushButton>(296 + i), &QPushButton::clicked, this, [this, i] { OnCommand(296 + i); });
    }
    add_button(294, 1, 0);
    add_button(187, 1, 1, 3);
    add_button(295, 1, 4);
    for (int id : {294, 187, 295})
        connect(control<QPushButton>(id), &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    add_label(351, 2, 0, 5);
    for (int i = 0; i < 3; ++i) {
        add_radio(551 + i, 3 + i, 0, 5);
        connect(control<QAbstractButton>(551 + i), &QAbstractButton::clicked, this, [this, i] { OnRadio(551 + i); });
    }
    // The radios switch off Qt's automatic exclusion when they are added, so they need this group,
    // made once they exist.
    group_radios(551, 3);
    add_check(501, 6, 0, 5);
    connect(control<QAbstractButton>(501), &QAbstractButton::clicked, this, [this] { OnCommand(501); });
    add_ok_cancel(3);
}

void CAnimDlg::OnInitDialog() {
    static const DialogText texts[] = {{501, 207 | 0x4000}, {294, 1158 | 0x4000},
                                       {295, 1159 | 0x4000}, {351, 1182},
                                       {551, 1184 | 0x4000}, {552, 1185 | 0x4000},
                                       {553, 1186 | 0x4000}, {0, 0}};
    set_dialog_texts(this, texts);
    const int followed = api_get_param_int(slot, kParamFollowedObject);
    // Turns the parameter into a radio position: -2 is the second, -3 the third, 0 clears them,
    // and other values mean a followed object, the first. OnRadio() does the reverse.
    set_radio_index(551, 3, followed == -2 ? 1 : followed == -3 ? 2 : followed == 0 ? -1 : 0);
    set_checked(501, api_get_param_int(slot, kParamClockBits) & kClockHoldNow);
    keep_dialog_position(this, 2, 1);
    Refresh();
}

// Captions button 187 from the label of menu item 221, with leading '@' and '$' marks removed.
// While kClockHoldNow is clear, the first word goes as well: "@One two three" becomes "two three",
// but stays "One two three" while the bit is set.
void CAnimDlg::Refresh() {
    char label[512] = {0};
    api_menu_item_text(slot, label, 221);
    std::string t = label;
    while (!t.empty() && (t[0] == '@' || t[0] == '$')) t.erase(0, 1);
    if (!(api_get_param_int(slot, kParamClockBits) & kClockHoldNow)) {
        const size_t blank = t.find(' ');
        // A label of a single word has no blank and is kept whole.
        if (blank != std::string::npos) t = t.substr(blank + 1);
    }
    set_text(187, QString::fromLatin1(t.c_str()));
}

// Writes the followed object straight into the chart's parameters and posts no command. For radio
// 551 the code comes from the object found last; a code of 0 means there is none to follow, and
// the parameter keeps its value.
void CAnimDlg::OnRadio(int id) {
    if (id == 552) api_set_param_int(slot, kParamFollowedObject, -2);
    else if (id == 553) api_set_param_int(slot, kParamFollowedObject, -3);
    else {
        const int code = follow_code_of(api_get_param_int(slot, kParamFoundKind), api_get_param_int(slot, kParamFoundNumber));
        if (code != 0) api_set_param_int(slot, kParamFollowedObject, code);
        else {
            const int followed = api_get_param_int(slot, kParamFollowedObject);
            if (followed == -2 || followed == -3) {
                // The click has already moved the mark, so it goes back to the mode still in force
                // before the message opens.
                set_radio_index(551, 3, followed == -2 ? 1 : 2);
                const char* t = api_text(25);
                show_message_box(t && *t ? t : "Select an object first.", "PORLA", MB_OK_ONLY);
            }
        }
    }
    if (CPorla8View* v = view_of(this)) v->setFocus();
}

void CAnimDlg::OnCommand(int id) {
    // The check box and button 187 have commands of their own. The rest share 2504 and are told
    // apart by the code: FWD is control 299 and posts 2504 with 299.
    const int command = id == 501 ? 186 : id == 187 ? 181 : 2504;
    post_with_code(this, command, id);
}

void CAnimDlg::accept() {
    keep_dialog_position(this, 2, 0);
    // 65535 lies outside the panel's control numbers, so the view can tell closing from a button.
    post_with_code(this, 2504, 65535);
}

void CAnimDlg::reject() {
    // Escape and the close box arrive here and are to do the same as OK.
    accept();
}

// ---- CCD frame panel ----

CCCDFrameDlg::CCCDFrameDlg(QWidget* parent) : OptionDialog(parent, "@CCDFrameDlg") {
    setModal(false);
    setWindowFlags(Qt::Tool | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    // Built by hand, as the frame has no helper for lists; the name "321" lets control<T>() find
    // it like the others.
    cameras_ = new QListWidget(this);
    cameras_->setObjectName("321");
    cameras_->setMinimumHeight(120);
    add_label(351, 0, 0, 4);
    grid->addWidget(cameras_, 1, 0, 1, 4);
    add_check(233, 2, 0, 2);
    add_swatch(3, &colour, true, 2, 2);
    add_label(234, 3, 0);
    add_edit(230, 3, 1);
    add_button(231, 3, 2);
    add_button(232, 3, 3);
    add_label(237, 4, 0);
    add_edit(235, 4, 1);
    add_check(308, 4, 2, 2);
    add_label(236, 5, 0);
    add_edit(471, 5, 1);
    add_edit(472, 5, 2);
    add_check(238, 6, 0, 2);
    add_check(239, 6, 2, 2);
    add_label(323, 7, 0, 4);
    add_ok_cancel(1);
    // These fields take effect when the focus leaves them, through eventFilter(), and not at each
    // key.
    for (int id : {230, 235, 471, 472}) control<QLineEdit>(id)->installEventFilter(this);
    connect(control<QAbstractButton>(233), &QAbstractButton::clicked, this, [this] {
        shown = !shown;
        post(2013);
    });
    for (int id : {308, 238, 239})
        connect(control<QAbstractButton>(id), &QAbstractButton::clicked, this, [this] {
            ReadControls();
            post(2013);
        });
    connect(control<QPushButton>(231), &QPushButton::clicked, this, [this] { Step(1); });
    connect(control<QPushButton>(232), &QPushButton::clicked, this, [this] { Step(-1); });
    connect(cameras_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Filling and clearing the list also change the current row; without this test, opening
        // the panel would act as if the user had chosen a camera.
        if (row < 0 || filling_) return;
        // Takes in the fields first, so that ShowCamera() computes with the focal length and
        // binning now on show.
        ReadControls();
        ShowCamera(row);
    });
    connect(control<QPushButton>(3), &QPushButton::clicked, this, [this] {
        choose_color(this, &colour);
        update();
        ReadControls();
        ShowCamera(cameras_->currentRow());
    });
}

bool CCCDFrameDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        const int id = watched->objectName().toInt();
        ReadControls();
        // The angle has no part in the field size, so a command is enough. Focal length and
        // binning do, so ShowCamera() computes again and posts the command itself.
        if (id == 230) post(2013);
        else ShowCamera(cameras_->currentRow());
    }
    // Passed on, so that the line edit still handles its own loss of focus.
    return OptionDialog::eventFilter(watched, event);
}

double CCCDFrameDlg::shown_focal_length() const {
    // The length is held in inches and shown in millimetres when metric: 80 shows as 2032.
    // Rounding to three decimals makes a typed 1000, held as 39.37007874..., show as 1000 again.
    const double shown = metric ? focal_length * 25.4 : focal_length;
    return std::floor(shown * 1000 + 0.5) / 1000;
}

void CCCDFrameDlg::OnInitDialog() {
    std::string label = dialog_text(280);
    // Drops the first character and whatever follows from the first '%', since the text serves
    // here as a plain label.
    label = label.size() > 1 ? label.substr(1) : std::string();
    label = label.substr(0, label.find('%'));
    set_text(236, QString::fromLatin1(label.c_str()));
    // Not static, unlike the tables of the other panels: the label of the focal length depends on
    // the units at opening.
    const DialogText texts[] = {{237, unsigned(metric ? 1389 : 1388)}, {-1, 980}, {232, 281},
                                {231, 282}, {233, 796}, {308, 1161}, {234, 1368}, {238, 1451},
                                {351, 1472}, {239, 1554}, {0, 0}};
    set_dialog_texts(this, texts);
    if (focal_length == 0) focal_length = 80;
    // Remembered so that ReadControls() can tell an edit from the rounded text put here.
    focal_text_ = QString::number(shown_focal_length(), 'g', 15);
    set_text(235, focal_text_);
    set_checked(233, shown);
    set_checked(308, check_308);
    set_checked(238, check_238);
    set_checked(239, secondary);
    set_text(230, QString::number(angle));
    show_unsigned(471, binning[0]);
    show_unsigned(472, binning[1]);
    // Comes after the members and fields are set, because it computes from them. The argument -1
    // fills the list and posts nothing.
    ShowCamera(-1);
    keep_dialog_position(this, 6, 1);
}

// Copies the controls into the members. A field that cannot be used leaves its member at the last
// good value, and no message appears.
void CCCDFrameDlg::ReadControls() {
    shown = checked(233);
    check_308 = checked(308);
    check_238 = checked(238);
    secondary = checked(239);
    bool ok = false;
    const int a = text(230).trimmed().toInt(&ok);
    if (ok) angle = a;
    // The focal length is kept in inches; the text is rounded, so only an edit is read back.
    if (text(235) != focal_text_) {
        const double f = text(235).trimmed().toDouble(&ok);
        if (ok && f >= 0 && std::isfinite(f)) {
            focal_length = metric ? f / 25.4 : f;
            // Remembers the accepted text, so that the next call does not convert it again.
            focal_text_ = text(235);
        }
    }
    for (int i = 0; i < 2; ++i) {
        const unsigned b = text(471 + i).trimmed().toUInt(&ok);
        if (ok && b >= 1 && b <= 100) binning[i] = b;
    }
}

// With a negative choice, fills the list and looks for the entry whose id equals `camera`;
// otherwise takes the entry at that row. Both read the file afresh, which works because each line
// read adds one row in file order. If the file cannot be opened, nothing changes and no command
// goes out.
void CCCDFrameDlg::ShowCamera(int choice) {
    FILE* f = open_language_text("ccds.nam", false);
    if (!f) return;
    char line[208];
    int n = 0;
    // The first line holds the number of entries; reading stops there or at the end of the file,
    // whichever comes first.
    if (std::fgets(line, sizeof line, f)) n = std::atoi(line);
    if (choice < 0) {
        filling_ = true;
        cameras_->clear();
    }
    int chosen_row = -1;
    for (int i = 0; i < n && std::fgets(line, 201, f); ++i) {
        // The name fills the first 32 columns, padded with blanks that are trimmed below.
        std::string name(line, strnlen(line, 32));
        name = name.substr(0, name.find_first_of("\r\n"));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        double pw = 0, ph = 0;
        int across = 0, down = 0, id = -1;
        // The numbers start at column 44, counted from 0. A shorter line keeps zeros and the id
        // -1.
        if (std::strlen(line) > 44) std::sscanf(line + 44, "%lf %lf %d %d %d", &pw, &ph, &across, &down, &id);
        std::string chip;
        // The second text starts at column 76, after a blank, and ends at the first character
        // outside plain ASCII, which includes the line end.
        if (std::strlen(line) > 76 && line[75] == ' ')
            for (const char* p = line + 76; *p >= 32 && static_cast<unsigned char>(*p) <= 127; ++p) chip += *p;
        if (choice < 0) {
            cameras_->addItem(shown_text(name.c_str()));
            if (id == camera) chosen_row = i;
        }
        const bool take = choice < 0 ? id == camera : i == choice;
        if (take) {
            camera = id;
            pixels[0] = across;
            pixels[1] = down;
            pixel_size[0] = pw;
            pixel_size[1] = ph;
            secondary_text = QString::fromLatin1(chip.c_str());
        }
    }
    std::fclose(f);
    if (choice < 0) {
        // Done while filling_ is still set, so that marking the row does not count as a choice.
        if (chosen_row >= 0) cameras_->setCurrentRow(chosen_row);
        filling_ = false;
    }
    enable(239, !secondary_text.isEmpty());
    // The focal length in micrometres, from millimetres or inches. Example: 1000 pixels of 9
    // across at 2032 mm give 9000 / 2032000 radians, about 0.2538 degrees. The text below shows
    // this as 15.23 minutes, and as 0.91 seconds per pixel with binning 1.
    const double focal = shown_focal_length() * (metric ? 1000 : 25400);
    for (int i = 0; i < 2; ++i)
        field[i] = focal > 0 ? pixels[i] * pixel_size[i] * kRadToDeg / focal : 0;
    // Posted after the members are complete; the filling at opening sends nothing.
    if (choice >= 0) post(2013);
    // The pixel counts are divisors below, so zeros must not get through.
    if (field[0] != 0 && field[1] != 0 && pixels[0] != 0 && pixels[1] != 0) {
        char format[256] = {0};
        copy_text_string(1369, format, sizeof format);
        std::string fmt = format;
        // For a frame of a single pixel the size per pixel says nothing new, so the part from the
        // semicolon on is dropped.
        if (pixels[0] == 1 && pixels[1] == 1) fmt = fmt.substr(0, fmt.find(';'));
        // The text is a format of four numbers; anything else is shown as it stands.
        int conversions = 0;
        bool doubles_only = true;
        for (size_t i = 0; i < fmt.size(); ++i)
            if (fmt[i] == '%') {
                if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
                    ++i;
                    continue;
                }
                ++conversions;
                // Skips flags, width and precision to reach the letter: "%5.1f" is judged by its
                // 'f'.
                const size_t end = fmt.find_first_of("diouxXeEfgGcspn", i + 1);
                if (end == std::string::npos || (fmt[end] != 'f' && fmt[end] != 'g' && fmt[end] != 'e')) doubles_only = false;
            }
        char out[300];
        // Fewer than four conversions are fine, as spare arguments are ignored; a fifth would read
        // past them.
        if (doubles_only && conversions <= 4)
            std::snprintf(out, sizeof out, fmt.c_str(), field[0] * 60, field[1] * 60,
                          field[0] * binning[0] * 3600 / pixels[0], field[1] * binning[1] * 3600 / pixels[1]);
        else
            std::snprintf(out, sizeof out, "%s", fmt.c_str());
        set_text(323, QString::fromLatin1(out));
    }
}

void CCCDFrameDlg::Step(int sign) {
    // A typed angle counts as the starting point even if the field has not been left yet.
    ReadControls();
    int step = std::atoi(get_config("CCD_ANGLE_STEP"));
    // A setting that is missing, zero or no number gives 5 degrees.
    if (step == 0) step = 5;
    // Keeps the angle in 0..359, also when stepping down: 2 - 5 = -3 becomes 357, and 358 + 5
    // becomes 3.
    angle = ((angle + sign * step) % 360 + 360) % 360;
    set_text(230, QString::number(angle));
    post(2013);
}

void CCCDFrameDlg::post(int command) {
    // Sends no code and leaves the focus where it is, so the user can go on editing the fields.
    if (CPorla8View* v = view_of(this)) v->PostCommand(command);
}

void CCCDFrameDlg::accept() {
    keep_dialog_position(this, 6, 0);
    post(145);
}

void CCCDFrameDlg::reject() {
    accept();
}

// ---- overlay tool window ----

COverlayEditDlg::COverlayEditDlg(QWidget* parent) : OptionDialog(parent, "") {
    setModal(false);
    setWindowFlags(Qt::Tool | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
    for (int i = 0; i < 4; ++i) {
        add_radio(551 + i, i, 0, 2);
        connect(control<QAbstractButton>(551 + i), &QAbstractButton::clicked, this, [this, i] {
            // The mode is the radio's position, 0 to 3, and is stored before the view is told.
            mode = i;
            post(1);
        });
    }
    group_radios(551, 4);
    add_swatch(3, &colour, false, 4, 0);
    add_button(326, 4, 1);
    add_ok_cancel(1);
    connect(control<QPushButton>(3), &QPushButton::clicked, this, [this] {
        // A cancelled colour choice changes nothing, so nothing is posted.
        if (!choose_color(this, &colour)) return;
        update();
        // Takes the mode from the marked radio; with none marked, the mode stays as it was.
        if (radio_index(551, 4) >= 0) mode = radio_index(551, 4);
        post(1);
    });
    connect(control<QPushButton>(326), &QPushButton::clicked, this, [this] { post(2); });
}

void COverlayEditDlg::OnInitDialog() {
    static const DialogText texts[] = {{551, 1387}, {552, 819}, {553, 820}, {554, 821},
                                       {326, 817}, {0, 0}};
    set_dialog_texts(this, texts);
    set_radio_index(551, 4, mode);
}

// Code 0 closes, 1 reports a new mode or colour, and 2 is button 326; all go out as command 2356.
void COverlayEditDlg::post(int code) {
    post_with_code(this, 2356, code);
}

void COverlayEditDlg::accept() {
    post(0);
}

void COverlayEditDlg::reject() {
    post(0);
}
