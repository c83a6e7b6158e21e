// The telescope set-up and mount-type dialogs.
#include "app/scope_setup_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cstdio>
#include <string>

#include "app/dialog_toolkit.h"
#include "app/help_viewer.h"
#include "engine/chart/chart_slots.h"
#include "engine/core/debug_log.h"
#include "telescope/alignment.h"
#include "telescope/encoder_box.h"
#include "telescope/scope_types.h"

namespace {

constexpr int kFirstPortRadio = 551;
constexpr int kOtherPortEdit = 372;
constexpr int kResolutionEdit[2] = {471, 472};
constexpr int kFirstTypeRadio = 567;
constexpr int kTypeRadios = 11;
// Texts of the type radios 568..577: scope types 0 to 8, then the Astro-Physics LX200.
constexpr int kTypeTexts[kTypeRadios - 1] = {952, 953, 1203, 954, 1201, 1558, 1204, 1348, 1409, 1500};
constexpr int kTitleText = 678;
constexpr int kNoneText = 487;  // shown from its third character on
constexpr int kPortGroupText = 1885, kOtherPortText = 1886, kResolutionText = 1887,
              kTypeGroupText = 1888;
constexpr int kMountTitleText = 1884;
constexpr int kMountTypeTexts[4] = {1880, 1881, 1882, 1883};
constexpr int kTypedCountsPrompt = 21;

QString text_of(int number) {
    return QString::fromLatin1(dialog_text(unsigned(number)).c_str());
}

// Used by both dialogs here. The signals lead to the virtual accept and reject, so the set-up's
// own accept can refuse to close.
QDialogButtonBox* ok_cancel(QDialog* dialog) {
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName("1");
    ok->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("2");
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// ---- the set-up ----------------------------------------------------------------------------

CScopeSetupDlg::CScopeSetupDlg(const ScopeSetupForm& initial, QWidget* parent)
    : QDialog(parent), form(initial) {
    // The controls are built first, then loaded from the form, and only then enabled or disabled,
    // because that last step asks the type group which radio is checked.
    setObjectName("CScopeSetupDlg");
    setWindowTitle(text_of(kTitleText));
    auto* outer = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;

    auto* left = new QVBoxLayout;
    port_box_ = new QGroupBox(text_of(kPortGroupText), this);
    auto* port_grid = new QGridLayout(port_box_);
    ports_ = new QButtonGroup(this);
    for (int i = 0; i < 9; ++i) {
        // The devices behind COM1..COM8 are set by the COM<n> settings.
        auto* radio = new QRadioButton(i < 8 ? QString("COM%1").arg(i + 1) : text_of(kOtherPortText),
                                       port_box_);
        radio->setObjectName(QString::number(kFirstPortRadio + i));
        ports_->addButton(radio, i);
        // COM1 to COM4 fill the first column and COM5 to COM8 the second: i = 5 puts COM6 at row
        // 1, column 1. The other port goes below them, beside its edit.
        port_grid->addWidget(radio, i < 8 ? i % 4 : 4, i < 8 ? i / 4 : 0);
    }
    other_ = new QLineEdit(port_box_);
    other_->setObjectName(QString::number(kOtherPortEdit));
    // 0 is allowed here because it stands for no port; UpdateData rejects it only where the other
    // port is used.
    other_->setValidator(new QIntValidator(0, 99999, other_));
    other_->setMaximumWidth(90);
    port_grid->addWidget(other_, 4, 1);
    left->addWidget(port_box_);

    auto* resolution_box = new QGroupBox(text_of(kResolutionText), this);
    auto* resolution_row = new QHBoxLayout(resolution_box);
    // One validator serves both edits. It lets an empty text and values up to 9999999999 pass, so
    // UpdateData has to check the number itself.
    const auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,10}"), this);
    for (int i = 0; i < 2; ++i) {
        resolution_[i] = new QLineEdit(resolution_box);
        resolution_[i]->setObjectName(QString::number(kResolutionEdit[i]));
        resolution_[i]->setValidator(digits);
        resolution_row->addWidget(resolution_[i]);
    }
    left->addWidget(resolution_box);
    left->addStretch();
    columns->addLayout(left);

    auto* type_box = new QGroupBox(text_of(kTypeGroupText), this);
    auto* type_column = new QVBoxLayout(type_box);
    types_ = new QButtonGroup(this);
    // Index 0 is the "none" radio, so index i takes its caption from kTypeTexts[i - 1] and scope
    // type 0 sits at index 1.
    for (int i = 0; i < kTypeRadios; ++i) {
        QString caption;
        if (i == 0) {
            // A text of two characters or fewer gives an empty caption instead of a read past its
            // end.
            const std::string none = dialog_text(kNoneText);
            caption = QString::fromLatin1(none.size() > 2 ? none.c_str() + 2 : "");
        } else {
            caption = text_of(kTypeTexts[i - 1]);
        }
        auto* radio = new QRadioButton(caption, type_box);
        radio->setObjectName(QString::number(kFirstTypeRadio + i));
        types_->addButton(radio, i);
        type_column->addWidget(radio);
    }
    columns->addWidget(type_box);
    outer->addLayout(columns);
    outer->addWidget(ok_cancel(this));
    set_ok_cancel_texts(this, 3);

    // idClicked comes from clicks and not from setChecked, so the state at opening needs its own
    // calls below. The result of UpdateData is ignored here: a half-typed number must not hinder a
    // change of type.
    connect(types_, &QButtonGroup::idClicked, this, [this] {
        UpdateData(true);
        EnablePortControls();
    });
    UpdateData(false);
    EnablePortControls();
}

// With save false the form fills the controls; with save true the controls fill the form, and the
// result says whether the numbers can be used. After a false result the form may be partly
// updated.
bool CScopeSetupDlg::UpdateData(bool save) {
    if (!save) {
        if (QAbstractButton* b = ports_->button(form.port_radio)) b->setChecked(true);
        other_->setText(QString::number(form.other_port));
        for (int i = 0; i < 2; ++i) resolution_[i]->setText(QString::number(form.resolution[i]));
        if (QAbstractButton* b = types_->button(form.type_radio)) b->setChecked(true);
        return true;
    }
    form.port_radio = ports_->checkedId() < 0 ? 0 : ports_->checkedId();
    form.type_radio = types_->checkedId() < 0 ? 0 : types_->checkedId();
    bool ok = true;
    const int other = other_->text().toInt(&ok);
    form.other_port = ok ? other : 0;
    bool all = true;
    for (int i = 0; i < 2; ++i) {
        // Read as 64 bits, since ten digits can exceed 32: 3000000000 converts, fails the limit of
        // 2147483647 and leaves form.resolution as it was. Each conversion overwrites ok, so all
        // keeps a failure of the first edit.
        const qulonglong r = resolution_[i]->text().toULongLong(&ok);
        ok = ok && r <= 0x7FFFFFFFull;
        if (ok) form.resolution[i] = unsigned(r);
        all = all && ok;
    }
    // An "Other" port must name a device; with another radio the edit is not used, so a port
    // of 0 (none) left in it does not block the dialog.
    const bool other_used = form.port_radio == kSetupOtherPort && setup_uses_port(form.type_radio);
    return all && (!other_used || (form.other_port >= 1 && form.other_port <= 99999));
}

void CScopeSetupDlg::EnablePortControls() {
    // Disabling the group box disables the radios and the edit inside it as well, while their
    // contents stay.
    port_box_->setEnabled(setup_uses_port(types_->checkedId() < 0 ? 0 : types_->checkedId()));
}

void CScopeSetupDlg::accept() {
    // QDialog::accept is reached only with a form that passed, which is why telescope_setup
    // applies dialog.form without checking the numbers again.
    if (!UpdateData(true)) {
        QLineEdit* wrong = other_;
        for (QLineEdit* r : {resolution_[1], resolution_[0]}) {
            bool number = false;
            r->text().toUInt(&number);
            if (!number) wrong = r;
        }
        wrong->setFocus();
        wrong->selectAll();
        return;
    }
    QDialog::accept();
}

// ---- the mount type ------------------------------------------------------------------------

CMountTypeDlg::CMountTypeDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("CMountTypeDlg");
    setWindowTitle(text_of(kMountTitleText));
    auto* outer = new QVBoxLayout(this);
    group_ = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(text_of(kMountTypeTexts[i]), this);
        // The group is control 551; its choices follow it.
        radio->setObjectName(QString::number(551 + i));
        // The button id doubles as the mount type that mount_type returns, 0 to 3.
        group_->addButton(radio, i);
        outer->addWidget(radio);
    }
    // One type is checked from the start, so OK has an answer even without a click.
    group_->button(0)->setChecked(true);
    outer->addWidget(ok_cancel(this));
    set_ok_cancel_texts(this, 3);
}

int CMountTypeDlg::mount_type() const {
    return group_->checkedId() < 0 ? 0 : group_->checkedId();
}

// ---- the command ---------------------------------------------------------------------------

int telescope_setup(QWidget* parent, int slot) {
    if (!chart_at(slot)) return 0;
    CScopeSetupDlg dialog(scope_setup_form(slot), parent);
    // The help key is global: it is swapped while the dialog runs and put back before either of
    // the later returns, or the key of this dialog would stay in force after it closed.
    const char* kept_help = current_help_key;
    current_help_key = "@ScopeXtrolDlg";
    dialog.adjustSize();
    // Static, so the place outlasts this dialog object and is there for the next call.
    static int x = -1, y = -1;
    place_dialog(&dialog, &x, &y);
    const bool ok = dialog.exec() == QDialog::Accepted;
    current_help_key = kept_help;
    if (!ok) return 0;
    const int status = apply_scope_setup(slot, dialog.form);
    if (status != 0) debug_log("Telescope set-up: status %d\n", status);
    if (status != 0 && dialog.form.type_radio - 1 == kScopeBridge)
        show_help("scopebridge.dll", slot, nullptr);
    // 1 means that the dialog was accepted, even when applying the form gave a nonzero status.
    return 1;
}

// Hands the telescope code two callbacks that open a dialog when it needs an answer from the user.
void install_telescope_prompts() {
    set_mount_type_prompt([] {
        CMountTypeDlg dialog(QApplication::activeWindow());
        dialog.adjustSize();
        static int x = -1, y = -1;
        place_dialog(&dialog, &x, &y);
        // -1 marks a cancelled dialog, distinct from the mount types 0 to 3.
        return dialog.exec() == QDialog::Accepted ? dialog.mount_type() : -1;
    });
    set_encoder_prompt([](const char*, std::string& answer) {
        char typed[256] = {0};
        // A nonzero result makes the prompt return false with answer left untouched.
        if (prompt_text(typed, sizeof typed, kTypedCountsPrompt, kTypedCountsPrompt) != 0)
            return false;
        answer = typed;
        return true;
    });
}

// Empty handlers take the place of both lambdas, so their dialogs are no longer opened from there.
void remove_telescope_prompts() {
    set_mount_type_prompt({});
    set_encoder_prompt({});
}
