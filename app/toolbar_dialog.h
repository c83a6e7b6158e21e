// The toolbar and hotkey editor: which commands of the toolbar list are on the toolbar, the
// toolbar's size, the menu title length, the hover-text mode, and the key of the hotkey file
// bound to the selected command.
#pragma once

#include <string>
#include <vector>

#include "app/option_dialog.h"

class QListWidget;

class CToolbarDlg : public OptionDialog {
    Q_OBJECT
  public:
    explicit CToolbarDlg(QWidget* parent = nullptr);

    // The four settings, filled by the caller and read after OK.
    bool show_toolbar = true;
    bool large_buttons = false;
    unsigned title_length = 99; // 0 is shown as 99
    bool hover_tips = false;

    int entry_count = 0;
    int selected_command = 0;
    long key_line_offset = -1; // of column 30 of the selected command's key line

    QListWidget* list() const { return list_; }
    // Mark of an entry: 1 set, 0 clear, -1 toggle.
    void SetMark(int index, int mode);
    bool marked(int index) const;
    void OnShow();
    void OnHide();
    void OnDblclkList(int index);
    void OnSelchangeList();
    void OnHotkey();
    void ShowHotkey();
    void OnInitDialog() override;
    void accept() override;

  private:
    void load_list();
    void set_marks_of_selection(int mode);
    QListWidget* list_;
};
