// The view-direction chooser and the level and body button grids. The body grid keeps the
// places of the old dialog: the Sun on top, the planets with their satellites in columns.
#include "app/navigation_dialogs.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QShowEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/dialog_toolkit.h"
#include "drive/chart_api.h"
#include "engine/core/engine_tables.h"
#include "info/pick_texts.h"
#include "ephemkit/constants.h"

namespace {

// The text is copied to a local buffer because the markup is stripped in place; a missing text
// gives an empty string and a long one is cut at 511 bytes.
QString plain_text(int n) {
    char b[512];
    const char* t = api_text(n);
    std::snprintf(b, sizeof b, "%s", t ? t : "");
    strip_dialog_markup(b);
    return QString::fromLatin1(b);
}

// The grid places (column, row) of bodies 0..43 and, last, of Cancel.
constexpr int kBodyPlaces[45][2] = {
    {15, 0},  {8, 3},   {8, 5},   {8, 7},   {22, 3},  {22, 5},  {22, 7},  {36, 3},  {36, 5},
    {36, 7},  {30, 0},  {7, 10},  {7, 12},  {7, 14},  {7, 16},  {7, 19},  {7, 21},  {7, 23},
    {23, 19}, {23, 21}, {23, 23}, {37, 19}, {37, 21}, {23, 26}, {23, 28}, {23, 30}, {23, 32},
    {23, 34}, {7, 26},  {7, 28},  {7, 31},  {37, 31}, {23, 10}, {23, 12}, {23, 14}, {23, 16},
    {37, 10}, {37, 12}, {37, 14}, {37, 16}, {37, 23}, {37, 26}, {37, 28}, {7, 33},  {37, 34}};

} // namespace

// Values of k from 0 to 7 are azimuth steps of 45 degrees, so k = 2 gives 90 degrees plus one
// arcsecond; 8 looks up and 9 looks down.
void view_direction(int k, double altitude, double out[2]) {
    if (k == 8 || k == 9) {
        // The altitude stops about one arcsecond short of the vertical, where azimuth would lose
        // its meaning.
        out[0] = kArcsecToRad;
        out[1] = (k == 8 ? 1 : -1) * 89.99972 * kDegToRad;
        return;
    }
    out[0] = k * 45.0 * kDegToRad + kArcsecToRad;
    // Only the upper end is limited; a low or negative altitude passes through unchanged.
    out[1] = std::min(altitude, 88.0 * kDegToRad);
}

CHorizDlg::CHorizDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(plain_text(691));
    // The labels are the even pieces of texts 885..890 joined and split at '^', in the order
    // of the buttons below and then Cancel.
    std::string joined;
    // The texts are joined before the split because the piece index below counts across all six of
    // them.
    for (int n = 885; n <= 890; ++n) {
        const char* t = api_text(n);
        joined += t ? t : "";
    }
    QStringList pieces = QString::fromLatin1(joined.c_str()).split('^');
    // The numbers are button ids, not choices: 113..122 become choice 0..9 and 2 is Cancel. The
    // second button has id 120, so choice 7, which view_direction turns into azimuth 315 degrees.
    // This table and the places below must stay in step with the labels.
    static const int order[11] = {113, 120, 114, 119, 121, 115, 118, 116, 117, 122, 2};
    // Places on a 3-column rose, in the same order.
    static const int place[11][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 0}, {2, 1}, {2, 2},
                                     {3, 0}, {3, 2}, {4, 1}, {5, 0}, {5, 2}};
    const int w = fontMetrics().averageCharWidth() * 12;
    const int h = fontMetrics().height() * 2;
    for (int i = 0; i < 11; ++i) {
        // Counted from zero, the labels are pieces 1, 3, 5 up to 21. value() gives an empty string
        // for a missing piece, so a short text leaves blank buttons instead of reading out of
        // range.
        auto* b = new QPushButton(pieces.value(2 * i + 1), this);
        b->setObjectName(QString::number(order[i]));
        b->setGeometry(8 + place[i][1] * (w + 6), 8 + place[i][0] * (h + 4), w, h);
        // Dialog buttons are auto-default in Qt unless told otherwise, and Enter could then press
        // one.
        b->setAutoDefault(false);
        const int id = order[i];
        connect(b, &QPushButton::clicked, this, [this, id] {
            if (id == 2) {
                choice = -1;
                reject();
                return;
            }
            // The dialog ends with result 0 even for a direction, so callers must read `choice`
            // and not the result of exec(). Closing with Escape leaves the initial -1, the same as
            // Cancel.
            choice = id - 113;
            done(0);
        });
    }
    setFixedSize(16 + 3 * w + 12, 16 + 6 * h + 20);
    static int x = -1, y = -1;
    place_dialog(this, &x, &y);
}

// A name such as "Io (I)" becomes "Io"; a '(' without a blank before it is kept, and a missing
// name gives an empty label.
QString body_button_label(int body) {
    const char* name = body_name(body);
    std::string s = name ? name : "";
    if (const size_t at = s.find(" ("); at != std::string::npos) s.resize(at);
    return QString::fromLatin1(s.c_str());
}

CSelLevelDlg::CSelLevelDlg(int mode_, int choice_, QWidget* parent)
    : QDialog(parent), mode(mode_), choice(choice_) {
    static const int titles[3] = {961, 960, 1103};
    setWindowTitle(plain_text(titles[mode_ < 0 || mode_ > 2 ? 0 : mode_]));
    const QFontMetrics fm(font());
    const int w = fm.averageCharWidth();
    const int g = fm.height() * 4 / 3;
    // Takes the corners of the button, not its size. The id carries the answer: 2000 + n sets
    // choice n and 1999 sets -1, replacing the preselected index.
    auto make = [this](int id, const QString& label, int x0, int y0, int x1, int y1) {
        auto* b = new QPushButton(label, this);
        b->setObjectName(QString::number(id));
        b->setGeometry(x0, y0, x1 - x0, y1 - y0);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, id] {
            choice = id == 1999 ? -1 : id - 2000;
            done(0);
        });
        return b;
    };
    QString cancel = plain_text(801);
    // The caption may come in brackets ("[Cancel]"); a bare word is kept whole.
    if (cancel.size() >= 2 && !cancel.front().isLetterOrNumber() && !cancel.back().isLetterOrNumber())
        cancel = cancel.mid(1, cancel.size() - 2);
    if (mode == 0) {
        for (int k = 0; k < 20; ++k) {
            // Five levels to a row, with m the middle height of the row. For k = 7 the label is 8,
            // the button spans 13 to 18 character widths, and m is two row pitches down.
            const int m = (g + 2) * (k / 5 + 1);
            make(2000 + k, QString::number(k + 1), (k % 5 * 6 + 1) * w, m - g / 2,
                 (k % 5 * 6 + 6) * w, m + g / 2);
        }
        make(1999, cancel, 10 * w, 5 * g - g / 2 + 10, 22 * w, 6 * g - g / 2 + 12);
        setFixedSize(32 * w, 7 * (g + 2));
    } else {
        int largest_c = 0, largest_r = 0;
        for (int b = 0; b < 45; ++b) {
            const int c = kBodyPlaces[b][0], r = kBodyPlaces[b][1];
            largest_c = std::max(largest_c, c);
            largest_r = std::max(largest_r, r);
            // Grid rows are half a button pitch apart. With g = 20, row 3 starts at 44 and row 5
            // at 66, so buttons two rows apart are separated by 2 pixels.
            const int y0 = (r + 1) * (g + 2) / 2;
            if (b == 44) make(1999, cancel, (c - 4) * w, y0, (c + 8) * w, y0 + g);
            else make(2000 + b, body_button_label(b), (c - 4) * w, y0, (c + 8) * w, y0 + g);
        }
        // A button reaches 8 characters right of its column, which leaves a margin of 2 characters
        // after the last one.
        setFixedSize((largest_c + 10) * w, ((largest_r + 1) + 5) / 2 * (g + 2));
    }
}

void CSelLevelDlg::showEvent(QShowEvent* event) {
    // The bound follows the ids made for the mode, 2000..2019 or 2000..2043; with -1 no button is
    // given the focus.
    const int count = mode == 0 ? 20 : 44;
    if (choice >= 0 && choice < count)
        if (auto* b = findChild<QPushButton*>(QString::number(2000 + choice))) b->setFocus();
    static int x = -1, y = -1;
    place_dialog(this, &x, &y);
    QDialog::showEvent(event);
}
