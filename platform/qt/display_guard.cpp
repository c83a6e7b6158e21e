// The no-display guard: a Qt message handler in force while the QApplication is made.
#include "platform/qt/display_guard.h"

#include <QtGlobal>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* guarded_program = nullptr;
QtMessageHandler previous_handler = nullptr;

void guard_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s: a display is needed, and none could be opened (DISPLAY or "
                             "WAYLAND_DISPLAY)\n",
                     guarded_program ? guarded_program : "porla8");
        std::fflush(stderr);
        std::_Exit(kNoDisplayExitStatus);
    }
    // The platform plugin's own complaints about the display precede its fatal message.
    if (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0) return;
    if (previous_handler) {
        previous_handler(type, context, text);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

DisplayGuard::DisplayGuard(const char* program) {
    guarded_program = program;
    previous_handler = qInstallMessageHandler(guard_handler);
}

DisplayGuard::~DisplayGuard() {
    qInstallMessageHandler(previous_handler);
    previous_handler = nullptr;
}
