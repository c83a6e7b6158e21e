// The choice dialog and the pick dialog's buttons.
#include "app/choice_dialog.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cstring>

#include "app/dialog_toolkit.h"
#include "drive/chart_api.h"
#include "engine/chart/params.h"
#include "engine/core/texts_markup.h"
#include "app/window_state.h"
#include "engine/chart/param_numbers.h"
#include "engine/chart/object_kind.h"

namespace {

constexpr int kMaxButtons = 6;

std::string text_of(int number) {
    const char* t = api_text(number);
    return t ? t : "";
}

bool kind_in(int kind, std::initializer_list<int> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

} // namespace

std::vector<std::string> choice_labels(const std::string& text) {
    std::vector<std::string> labels;
    int carets = 0;
    std::string open;
    bool in_label = false;
    for (char c : text) {
        if (c != '^') {
            if (in_label) open.push_back(c);
            continue;
        }
        if (carets++ % 2 == 0) {
            in_label = true;
            open.clear();
        } else {
            if (!open.empty()) open.pop_back();
            labels.push_back(open);
            in_label = false;
        }
    }
    return labels;
}

PickButtons pick_buttons(const PickFacts& f) {
    std::string text;
    std::vector<int> codes;
    if (f.object_class > -1 ||
        kind_in(f.kind, {1, 10000, 10001, 10008, 10009, 10012, 10015, 10016, 10019, 10020})) {
        text = text_of(1362);
        codes = {0, 1, 3, 4};
    } else if (f.kind == kKindUovItem) {
        text = text_of(826);
        codes = {0, 2, 5, 3};
    } else {
        text = text_of(798);
        codes = {0, 1, 3};
    }
    if (!kind_in(f.kind, {10006, 10001, 10009, 10019, 10014, 10016})) {
        text += text_of(1543);
        codes.push_back(6);
    }
    if (f.kind == kKindUovItem && f.sub_kind == 1 && f.time_value != 0.0) {
        text += text_of(1551);
        codes.push_back(7);
    }
    if (f.kind == kKindMarking && f.number == 11 && f.object_class == -2) {
        text += text_of(1555);
        codes.push_back(8);
    }
    PickButtons b;
    b.labels = choice_labels(text);
    if (f.kind == kKindImage && !f.image_index) {
        // The image entry's own action takes the label of the third button of the overlay set.
        const std::vector<std::string> overlay = choice_labels(text_of(826));
        b.labels.push_back(overlay.size() > 2 ? overlay[2] : std::string("Image"));
        codes.push_back(9);
    }
    // As many buttons as there are both labels and codes, and never more than six.
    const size_t n = std::min({b.labels.size(), codes.size(), size_t(kMaxButtons)});
    b.labels.resize(n);
    codes.resize(n);
    b.codes = codes;
    return b;
}

CChoiceDlg::CChoiceDlg(QWidget* parent, const std::string& message,
                       const std::vector<std::string>& labels)
    : QDialog(parent) {
    setObjectName("CChoiceDlg");
    setWindowTitle("PORLA");
    std::string line;
    for (size_t i = 0; i <= message.size(); ++i) {
        const unsigned char c = i < message.size() ? static_cast<unsigned char>(message[i]) : 0;
        if (c >= 32) {
            line.push_back(char(c));
            continue;
        }
        if (!line.empty()) {
            char buffer[600];
            std::snprintf(buffer, sizeof buffer, "%s", line.c_str());
            pick_text_alternative(buffer, window_state.text_alternative);
            lines_.emplace_back(buffer);
        }
        line.clear();
    }
    const QFontMetrics m(font());
    const int w = std::max(1, m.averageCharWidth()), h = m.height();
    char_width_ = w;
    line_height_ = h;
    const int n = std::min(int(labels.size()), kMaxButtons);
    // A label text without a pair of carets gives no buttons: one column, not none.
    const int cols = std::max(1, std::min(n, 2));
    int bw = 0;
    for (int i = 0; i < n; ++i) bw = std::max(bw, m.horizontalAdvance(QString::fromLatin1(labels[size_t(i)].c_str())));
    int c = (bw + 2 * w) * cols;
    for (const std::string& l : lines_) c = std::max(c, m.horizontalAdvance(QString::fromLatin1(l.c_str())));
    const int L = int(lines_.size());
    const int rows = n > 0 ? (n - 1) / cols : 0;
    setFixedSize(c + 4 * w, (L + rows * 2 + 5) * h + h / 2);
    const int f = (c + w) / 2 - w;
    for (int i = 0; i < n; ++i) {
        auto* button = new QPushButton(QString::fromLatin1(labels[size_t(i)].c_str()), this);
        button->setObjectName(QString::number(100 + i));
        int left = (c + w) * (i % cols) / cols + w;
        if (i == n - 1 && i % 2 == 0) left = (c + w - f) / 2 + w;
        button->setGeometry(left, (L + 2 + (i / cols) * 2) * h, cols == 1 ? c : f, 3 * h / 2);
        connect(button, &QPushButton::clicked, this, [this, i] {
            keep_dialog_position(this, 1, 0);
            done(100 + i);
        });
    }
    keep_dialog_position(this, 1, 1);
}

void CChoiceDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const bool night = (api_get_param_int(0, kParamDisplayMode) & 2) != 0;
    p.fillRect(rect(), night ? QColor(Qt::black) : QColor(0xC0, 0xC0, 0xC0));
    p.setPen(night ? Qt::white : Qt::black);
    const QFontMetrics m(font());
    for (size_t i = 0; i < lines_.size(); ++i)
        p.drawText(char_width_, int(i + 1) * line_height_ + m.ascent() - line_height_ + line_height_ / 2,
                   QString::fromLatin1(lines_[i].c_str()));
}

int pick_object_dialog(int slot, const char* text, const QPoint* at) {
    PickFacts f;
    f.kind = api_get_param_int(slot, kParamFoundKind);
    f.object_class = api_get_param_int(slot, kParamFoundDetail);
    f.sub_kind = api_get_param_int(slot, kParamFoundSubKind);
    f.number = api_get_param_int(slot, kParamFoundNumber);
    f.time_value = api_get_param_double(slot, kParamFoundId2);
    if (f.kind == kKindImage) {
        // The image file follows the object's name after its terminating null.
        if (const char* name = static_cast<const char*>(api_param_address(slot, kParamFoundText))) {
            const size_t max = size_t(param_info(kParamFoundText).count);
            const size_t len = strnlen(name, max);
            if (len + 1 < max) {
                const std::string rest(name + len + 1, strnlen(name + len + 1, max - len - 1));
                f.image_index = rest.find(".idx") != std::string::npos;
            }
        }
    }
    const PickButtons b = pick_buttons(f);
    current_help_key = f.kind == kKindUovItem ? "@OvlPickDlg" : "@ObjPickDlg";
    CChoiceDlg dialog(nullptr, text ? text : "", b.labels);
    if (at) {
        // Just below and right of the click, pulled back inside the screen it is on.
        const QScreen* screen = QGuiApplication::screenAt(*at);
        if (!screen) screen = QGuiApplication::primaryScreen();
        QPoint corner = *at + QPoint(8, 8);
        if (screen) {
            const QRect free = screen->availableGeometry();
            corner.setX(std::clamp(corner.x(), free.left(), std::max(free.left(), free.right() - dialog.width())));
            corner.setY(std::clamp(corner.y(), free.top(), std::max(free.top(), free.bottom() - dialog.height())));
        }
        dialog.move(corner);
    }
    const int index = dialog.exec() - 100;
    if (index < 0 || index >= int(b.codes.size())) return 0;
    return b.codes[size_t(index)];
}
