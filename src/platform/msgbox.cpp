/*
 * Writes each message to a standard stream first and opens a window only as an extra, so the text
 * still gets out where no window can appear.
 */
#include "platform/msgbox.h"

#include <allegro.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int PlatformMessageBoxInteractive() {
  const char* off = std::getenv("TAROX_NO_MSGBOX");
  // Only the first character counts: "1" suppresses the window, "0" or an empty value does not.
  if (off && *off && *off != '0') return 0;
  const char* ci = std::getenv("CI");
  if (ci && *ci) return 0;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return 0;
  if (!isatty(STDIN_FILENO) || !isatty(STDERR_FILENO)) return 0;
  // allegro_message needs the library's system driver to be up.
  return system_driver != nullptr && system_driver->id != SYSTEM_NONE;
}

void PlatformMessageBox(const char* title, const char* text) {
  if (!title) title = "";
  if (!text) text = "";
  std::fprintf(stderr, "%s: %s\n", title, text);
  std::fflush(stderr);
  if (PlatformMessageBoxInteractive()) {
    set_window_title(title);
    // Passing the text through "%s" keeps its percent signs from being read as formats.
    allegro_message("%s", text);
  }
}

void PlatformHelpBox(const char* caption, const char* text) {
  std::printf("%s\n%s", caption ? caption : "", text ? text : "");
  std::fflush(stdout);
}
