// Atomic file save: the new contents go to a new temporary file of a unique
// name in the same folder, with the old file's permissions, which replaces
// the old file only after every write, the flush, the sync and the close
// succeeded. A failed save leaves the old file as it was.
#pragma once
#include <cstddef>
#include <cstdio>

struct FileAtomic;

// Starts a save of path (resolved for writing); null when the temporary file
// cannot be created.
FileAtomic* FileAtomicBegin(const char* path);
// The temporary file's stream, for callers that write with stdio.
FILE* FileAtomicStream(FileAtomic* save);
int FileAtomicWrite(FileAtomic* save, const void* data, size_t n);
// Checks every step and renames over the old file: 1 saved, 0 failed (the
// temporary file is removed). Always frees save.
int FileAtomicCommit(FileAtomic* save);
// Drops the save and removes the temporary file.
void FileAtomicAbort(FileAtomic* save);

// Whole-buffer save; 1 or 0.
int FileSaveAtomic(const char* path, const void* data, size_t n);
