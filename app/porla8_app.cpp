// The application object's start-up, the Qt message boxes and the system colours.
#include "app/porla8_app.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "app/context_help.h"
#include "app/focus_return.h"
#include "app/font_choice.h"
#include "app/main_frame.h"
#include "app/porla8_doc.h"
#include "app/porla8_view.h"
#include "app/scope_setup_dialog.h"
#include "app/window_state.h"
#include "engine/core/name_lists.h"
#include "platform/gdi.h"
#include "platform/paths.h"
#include "platform/qt/gdi_qt.h"
#include "platform/ui.h"

namespace {

QColor colour_of(int word) {
    return QColor::fromRgb(gdi_qrgb(word));
}

// The 31 system colours by their old indices, as far as the palette has roles for them.
struct SystemColourRole {
    int index;
    QPalette::ColorRole role;
};
constexpr SystemColourRole kSystemRoles[] = {
    {5, QPalette::Base},
    {8, QPalette::Text},
    {15, QPalette::Window},
    {15, QPalette::Button},
    {18, QPalette::ButtonText},
    {18, QPalette::WindowText},
    {13, QPalette::Highlight},
    {14, QPalette::HighlightedText},
    {20, QPalette::Light},
    {16, QPalette::Mid},
    {21, QPalette::Shadow},
    {22, QPalette::Midlight},
    {24, QPalette::ToolTipBase},
    {23, QPalette::ToolTipText},
    {17, QPalette::PlaceholderText},
};

constexpr int kGreyTextIndex = 17; // the text of disabled controls

int system_colours[GDI_SYSTEM_COLOUR_COUNT];
bool system_colours_read = false;

void get_system_colours(int out[GDI_SYSTEM_COLOUR_COUNT]) {
    if (!system_colours_read) {
        const QPalette p = QApplication::palette();
        for (int& c : system_colours)
            c = gdi_colour_word(p.color(QPalette::Window).rgb());
        for (const auto& r : kSystemRoles)
            system_colours[r.index] = gdi_colour_word(p.color(r.role).rgb());
        // The placeholder colour is the text colour made translucent, and the style's own
        // disabled text is nearly the grey of the dialogs: the grey text is a mid grey.
        system_colours[kGreyTextIndex] = 0x808080;
        system_colours_read = true;
    }
    std::copy(system_colours, system_colours + GDI_SYSTEM_COLOUR_COUNT, out);
}

void set_system_colours(const int colours[GDI_SYSTEM_COLOUR_COUNT]) {
    std::copy(colours, colours + GDI_SYSTEM_COLOUR_COUNT, system_colours);
    system_colours_read = true;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QPalette p = QApplication::palette();
    for (const auto& r : kSystemRoles)
        p.setColor(r.role, colour_of(colours[r.index]));
    // Disabled controls write their text in the grey-text colour, so that a control that
    // cannot be used also looks it.
    const QColor grey_text = colour_of(colours[kGreyTextIndex]);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, grey_text);
    QApplication::setPalette(p);
}

int qt_message_box(const std::string& text, const std::string& caption, int flags) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return ANSWER_OK;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (flags & 0xF0) {
    case MB_ICON_ERROR:
        icon = QMessageBox::Critical;
        break;
    case MB_ICON_QUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICON_WARNING:
        icon = QMessageBox::Warning;
        break;
    case MB_ICON_INFO:
        icon = QMessageBox::Information;
        break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if ((flags & 0x0F) == MB_OK_CANCEL) buttons = QMessageBox::Ok | QMessageBox::Cancel;
    if ((flags & 0x0F) == MB_YES_NO) buttons = QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(icon, QString::fromLatin1(caption.c_str()), QString::fromLatin1(text.c_str()),
                    buttons);
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return ANSWER_CANCEL;
    case QMessageBox::Yes:
        return ANSWER_YES;
    case QMessageBox::No:
        return ANSWER_NO;
    default:
        return ANSWER_OK;
    }
}

} // namespace

void install_qt_message_boxes() {
    set_message_box_handler(qt_message_box);
}

// The engine's wait cursor is Qt's override cursor (nested waits stack).
static void install_wait_cursor() {
    set_busy_cursor_handler([](bool busy) {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    });
}

// The night tint's system colours on the application palette.
static void install_system_colour_hooks() {
    gdi_set_system_colour_hooks(get_system_colours, set_system_colours);
    gdi_set_dialog_colour_hook(&CPorla8App::SetDialogColors);
}

void keep_c_numeric_locale() {
    std::setlocale(LC_NUMERIC, "C");
}

void CPorla8App::SetDialogColors(int background, int text) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Window, colour_of(background));
    p.setColor(QPalette::Active, QPalette::WindowText, colour_of(text));
    p.setColor(QPalette::Inactive, QPalette::WindowText, colour_of(text));
    QApplication::setPalette(p, "QDialog");
}

CPorla8App::CPorla8App() = default;

CPorla8App::~CPorla8App() {
    remove_telescope_prompts();
    set_busy_cursor_handler({});
    if (main_window_) {
        if (!main_window_->destroyed_once()) main_window_->OnDestroy();
        delete main_window_;
    }
    delete document_;
}

int CPorla8App::InitInstance(const std::string& command_line) {
    keep_c_numeric_locale(); // Qt took the locale from the environment
    install_system_colour_hooks();
    install_wait_cursor();
    install_telescope_prompts();
    install_context_help();
    install_focus_return();

    // 1. The window state of the last run.
    FILE* state_file = open_path("maximum.dat", "rb");
    uint8_t state_bytes[kWindowStateFileSize];
    size_t state_size = 0;
    if (state_file) {
        state_size = std::fread(state_bytes, 1, sizeof state_bytes, state_file);
    }
    // 2. Dialog colours: light grey with black text. 3. The recent-file list has no use here.
    SetDialogColors(0xC0C0C0, 0x000000);
    // 4. The command line, for the document.
    m_lpCmdLine = command_line;
    // 5. The menu file.
    std::strcpy(window_state.menu_file_name, "win_menu.dat");
    // 6. The fields of the window state.
    MainWindowPlacement placement;
    if (state_file) {
        m_nCmdShow = SHOW_HIDDEN;
        placement = read_window_state(state_bytes, state_size, &window_state);
        if (placement.maximised) m_nCmdShow = SHOW_MAXIMISED;
        if (!placement.rect_present) m_nCmdShow = SHOW_NORMAL;
        std::fclose(state_file);
    }
    // The chart text fonts of the last run (unset: the device's own face).
    apply_chart_fonts();
    // 7. Toolbar items added since the last run.
    if (path_exists("new_tool.dat") && merge_toolbar_lists("new_tool.dat", "toolbar.dat") == 0) {
        // "z.nam" holds the merged list; it replaces the old one in one step.
        if (rename_path("z.nam", "toolbar.dat") == 0) remove_path("new_tool.dat");
    }
    // 8. The document with its chart, the frame and the view.
    document_ = new CPorla8Doc;
    main_window_ = new CMainFrame(document_);
    if (!document_->OnNewDocument(m_lpCmdLine.c_str())) {
        main_window_->OnDestroy();
        delete main_window_;
        main_window_ = nullptr;
        // 9. No main window: the program ends.
        return 1;
    }
    if (m_nCmdShow == SHOW_MAXIMISED)
        main_window_->showMaximized();
    else if (m_nCmdShow != SHOW_HIDDEN)
        main_window_->show();
    if (!placement.rect_present && m_nCmdShow != SHOW_MAXIMISED && m_nCmdShow != SHOW_HIDDEN)
        main_window_->FitFirstSizeToScreen();
    // 10. The kept place of the window.
    if (placement.rect_present && !placement.maximised) {
        const ScreenRect& r = placement.rect;
        main_window_->move(r.left, r.top);
        main_window_->resize(std::max(r.right - r.left, 100), std::max(r.bottom - r.top, 80));
        main_window_->showNormal();
        // The rectangle was the outer one: take the window's decorations off again.
        const QSize outer = main_window_->frameGeometry().size();
        const QSize inner = main_window_->size();
        if (outer != inner)
            main_window_->resize(main_window_->width() - (outer.width() - inner.width()),
                                 main_window_->height() - (outer.height() - inner.height()));
    }
    // 11. The caption.
    main_window_->setWindowTitle("PORLA 8.0");
    main_window_->StartNotify();
    return 1;
}
