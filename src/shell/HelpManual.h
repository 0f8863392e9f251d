#pragma once
// F1 and "Help Topics": the short task-based manual, opened in the desktop's browser.
#include <QString>

// Where the manual is: beside an installed program (share/doc/corvane), else in the source tree
// the program was built from; empty when neither exists.
QString ManualPath();
// Opens it; false (with nothing opened) when it is missing or no browser takes it.
bool OpenManual();
