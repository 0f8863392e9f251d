#pragma once
// One QApplication for every widget test of this program. It lives until the process ends:
// tearing it down among static destructors crashes inside Qt's pointing devices once a test
// has sent mouse events.
#include <QApplication>

inline QApplication& App()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    return *new QApplication(argc, argv);
}
