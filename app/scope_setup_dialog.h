// The telescope set-up dialog (the port, the encoder resolutions and the kind of mount) with
// the command that runs it, and the mount-type question the encoder alignment asks before it
// writes its first header.
#pragma once

#include <QDialog>

#include "telescope/scope_setup.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;

class CScopeSetupDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CScopeSetupDlg(const ScopeSetupForm& form, QWidget* parent = nullptr);
    // The form as the controls give it; valid after OK.
    ScopeSetupForm form;

    // Controls to form (save) or form to controls. Saving fails (false) when the chosen port
    // is "Other" and its edit holds no port number 1..99999, or a resolution is not a number.
    bool UpdateData(bool save);
    // The port controls apply unless the chosen type needs no port.
    void EnablePortControls();
    void accept() override;

  private:
    QButtonGroup* ports_;
    QButtonGroup* types_;
    QGroupBox* port_box_;
    QLineEdit* other_;
    QLineEdit* resolution_[2];
};

// The mount type of the encoder alignment: 0 equatorial reading hour angle, 1 alt-azimuth,
// 2 alt-azimuth on a platform, 3 equatorial reading right ascension.
class CMountTypeDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CMountTypeDlg(QWidget* parent = nullptr);
    int mount_type() const;

  private:
    QButtonGroup* group_;
};

// Command 108: the set-up on the chart's telescope settings; on OK the chosen device is
// prepared and, when that worked, the settings are stored (a failed bridge chooser opens the
// help topic "scopebridge.dll"). 1 on OK (the chart is redrawn and the telescope menu items
// brought up to date by the caller), 0 when cancelled.
int telescope_setup(QWidget* parent, int slot);

// Installs the window's questions for the telescope code: the mount type (CMountTypeDlg)
// and the typed encoder counts (the one-line prompt on text 21, remembered under it).
void install_telescope_prompts();
void remove_telescope_prompts();
