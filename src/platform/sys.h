// The operating-system calls the library and the game make outside the
// Allegro modules: file status, new files, syncing, the working folder and
// the process's end. Results are 1 ok / 0 failed unless noted.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// 1 when path (taken as written) is an existing regular file.
int SysFileIsRegular(const char* path);
// Permission bits of an existing file (following links), or -1.
int SysFilePermissions(const char* path);
// Size in bytes of the regular file under an open stream, or -1 (not a
// regular file, or its status cannot be read).
int64_t SysStreamFileSize(FILE* stream);

// Creates a new file for binary writing beside stem, named stem + "." + a
// random part + ".tmp" (stem's last part cut when the name would pass 255
// characters): never an existing file, never through a link, so
// two running copies and a planted link cannot meet it. permissions >= 0
// gives the file exactly those bits; -1 the usual ones for the umask. Null
// when no file could be made; *made receives the name.
FILE* SysFileCreateTemp(const char* stem, int permissions, std::string* made);
// Flushes stdio's buffer and the file's data to the disk.
int SysStreamSync(FILE* stream);
// Writes the folder holding path to the disk, so that a rename in it lasts.
int SysFolderSync(const char* path);

// The working folder: 1 with *out set, 0 when it cannot be read, -1 when
// its path is too long to read.
int SysWorkingFolder(std::string* out);

// Ends the process at once with code: no handlers, no flushing.
[[noreturn]] void SysExit(int code);
// Blocks the calling thread for good (it waits for another thread's exit).
[[noreturn]] void SysWaitForever();
