#pragma once

namespace usbprep
{

// Runs the utility as a window: the setup's steps at start, then (run by hand) the window
// until OK. Answers the exit code (1 when a required replacement failed or was cancelled).
int RunDialog(int argc, char** argv);

} // namespace usbprep
