// The status log "taroxw.log": opened on the first message, flushed after
// every one, closed by the message "close log".
#pragma once

// Engine version, (year, month, day).
constexpr int kVersionYear = 2003, kVersionMonth = 6, kVersionDay = 14;

// Program-written formats only; content text goes in as a "%s" argument.
// Returns 0 when no log is open.
int LogWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Folder the log is created in (default: the working folder). Tests point it
// at a temporary folder before the first message.
void LogFolderSet(const char* folder);
// Forgets the log so the next message starts a new one (tests only).
void LogReset();
