#pragma once
// The wizard's and settings dialogs' Dialogs: message boxes as every window shows them, and
// the number and text questions as real dialogs.
#include "view/QtDialogs.h"

class SetupDialogs : public QtDialogs
{
public:
    explicit SetupDialogs(QWidget* window) : QtDialogs(window), parent_(window) {}

    double AskNumber(NumberQuestion& question, DialogOwner owner = 0) override;
    int AskText(TextQuestion& question, DialogOwner owner = 0) override;

private:
    QWidget* parent_;
};
