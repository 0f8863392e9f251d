#pragma once
// A window is never deleted while a modal dialog of its own is running: the dialog's exec()
// would return into a deleted parent (which has already deleted the dialog with it).
class QWidget;

// Whether a modal dialog of `widget` (or of one of its children) is open.
bool HasOpenDialog(const QWidget* widget);

// Hides `widget` and deletes it once its open dialogs have returned; they are cancelled, so the
// code that opened them unwinds first. Without open dialogs it is deleted at the next turn of the
// event loop.
void DeleteWhenDialogsReturn(QWidget* widget);
