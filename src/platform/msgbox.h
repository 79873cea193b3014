// Message boxes of the help text, the fatal-error exit and the assertion exit.
#pragma once

// Writes "title: text" to stderr. A window is shown only when a display is up,
// the run is interactive and TAROX_NO_MSGBOX is not set; it never blocks a
// test or CI run.
void PlatformMessageBox(const char* title, const char* text);

// 1 when a message box would show a window.
int PlatformMessageBoxInteractive();

// The help box of the command line, shown before the library is up: the
// caption line and then the text go to standard output.
void PlatformHelpBox(const char* caption, const char* text);
