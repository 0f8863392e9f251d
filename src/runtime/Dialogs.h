#pragma once
// Dialogs: the one way the Qt-free layers show a message or ask the user anything. The Qt
// layers implement it with real dialogs; tests use ScriptedDialogs.
//
// The button, icon and answer values are those of the Windows message box the behaviour was
// described with, so texts, captions and icons can be checked one for one.
#include <cstdint>
#include <string_view>

// Which buttons a message box offers.
enum MessageButtons : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
};

// Which icon a message box shows.
enum MessageIcon : unsigned {
    MB_ICONNONE = 0x0,
    MB_ICONSTOP = 0x10, // the error icon
    MB_ICONERROR = MB_ICONSTOP,
    MB_ICONHAND = MB_ICONSTOP,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONEXCLAMATION = MB_ICONWARNING,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = MB_ICONINFORMATION,
};

// The button the user pressed.
enum DialogAnswer : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// Handle of the window that owns a dialog; 0 = no owner window.
using DialogOwner = uint64_t;

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A modal message box; answers the button pressed.
    virtual DialogAnswer MessageBox(std::u16string_view text, std::u16string_view caption,
                                    MessageIcon icon, MessageButtons buttons,
                                    DialogOwner owner = 0) = 0;
};
