// Space and Esc pressed in any window reach the engine's abort test.
#include "app/abort_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "platform/keys.h"

TEST(AbortKeys, KeyEventsOfAnyWindowReachTheKeyLayer) {
    int argc = 1;
    char name[] = "abort_keys_test";
    char* argv[] = {name, nullptr};
    QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    std::unique_ptr<QApplication> own;
    if (!app) {
        own = std::make_unique<QApplication>(argc, argv);
        app = own.get();
    }
    reset_key_events();
    app->installEventFilter(new AbortKeyFilter(app));
    QWidget window;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &press);
    EXPECT_TRUE(event_key_state(kVirtualKeyEscape) & 0x8000);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&window, &release);
    EXPECT_FALSE(event_key_state(kVirtualKeyEscape) & 0x8000);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&window, &other);
    EXPECT_EQ(event_key_state(kVirtualKeySpace) & 0x8000, 0);
}
