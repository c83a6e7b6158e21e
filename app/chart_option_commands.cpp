// The handlers of the option dialogs and panels.
#include "app/chart_option_commands.h"

#include <QDialog>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/dialog_toolkit.h"
#include "app/menu_bar.h"
#include "app/porla8_view.h"
#include "app/toolbar_dialog.h"
#include "app/window_state.h"
#include "engine/chart/chart_api.h"
#include "engine/chart/params.h"

namespace {

int edit_toolbar(CPorla8View* view) {
    CToolbarDlg dialog(view);
    const int mode = window_state.toolbar_mode;
    dialog.show_toolbar = mode != 0;
    dialog.large_buttons = mode == 2;
    dialog.hover_tips = window_state.hover_text_mode != 0;
    dialog.title_length = window_state.menu_title_length;
    if (dialog.exec() != QDialog::Accepted) return 0;
    if (dialog.large_buttons != (mode == 2)) toolbar_bitmap(nullptr);
    window_state.toolbar_mode = uint8_t(!dialog.show_toolbar ? 0 : dialog.large_buttons ? 2 : 1);
    // The title length shows 0 (titles not cut) as 99; left so, it stays 0.
    if (!(window_state.menu_title_length == 0 && dialog.title_length == 99))
        window_state.menu_title_length = uint8_t(dialog.title_length);
    // The mode is a switch: a set value other than 1 stays as it was.
    if (dialog.hover_tips != (window_state.hover_text_mode != 0))
        window_state.hover_text_mode = dialog.hover_tips ? 1 : 0;
    view->RebuildMenu();
    return 1;
}

} // namespace

int run_option_command(CPorla8View* view, int slot, int command, const char* text,
                       bool* handled) {
    (void)slot;
    (void)text;
    *handled = true;
    switch (command) {
    case 2308:
        return edit_toolbar(view);
    default:
        *handled = false;
        return 0;
    }
}
