/*
 * Writes formatted messages to one log file that opens itself on first use. LogWrite formats the
 * text, takes the lock, opens the file if needed, then writes and flushes. After a close or a
 * failed opening, later messages return 0 until LogReset.
 */
#include "lib/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/path-resolve.h"

namespace {

struct StatusLog {
  std::mutex lock;  // the pre-loading worker writes loader lines too
  FILE* file = nullptr;
  bool firstUse = true;
  std::string folder;
};

StatusLog& Log() {
  static StatusLog log;
  return log;
}

void LogOpen(StatusLog& log) {
  // Cleared before the attempt, so a failed opening is not tried again for each message.
  log.firstUse = false;
  std::string path = log.folder.empty() ? "taroxw.log" : log.folder + "/taroxw.log";
  log.file = PathOpen(path.c_str(), "w");
  if (!log.file) return;
  std::fputs("\n\n-----------------------------------\n", log.file);
  std::fprintf(log.file, "T.A.R.O.X ver %i.%02i.%02i status log\n", kVersionYear, kVersionMonth, kVersionDay);
  std::fputs("-----------------------------------\n", log.file);
}

}  // namespace

int LogWrite(const char* format, ...) {
  // Longer messages are cut to 1023 characters. Formatting needs no lock, as the buffer is local.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);

  StatusLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  if (log.firstUse) LogOpen(log);
  if (!log.file) return 0;
  // Compares the format and not the finished text, so a "%s" argument with these words cannot
  // close the log.
  if (std::strcmp(format, "close log") == 0) {
    std::fputs("\nLog file successfully closed.\n", log.file);
    std::fflush(log.file);
    std::fclose(log.file);
    log.file = nullptr;
    return 1;
  }
  std::fputs(text, log.file);
  std::fflush(log.file);
  return 1;
}

// Takes effect at the next opening; a log already open stays where it is.
void LogFolderSet(const char* folder) {
  StatusLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  log.folder = folder ? folder : "";
}

void LogReset() {
  StatusLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  if (log.file) std::fclose(log.file);
  log.file = nullptr;
  log.firstUse = true;
}
