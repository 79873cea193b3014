// One resolver for every file the engine opens. Content names files with '\'
// and in any letter case; the resolver turns such a name into the path that
// exists on this file system.
#pragma once
#include <cstdio>
#include <string>

// Path for reading: '\' becomes '/'; when the path does not exist as written,
// each component is matched without regard to case. Returns the path as
// converted when nothing matches, so the caller's open fails normally.
std::string PathResolve(const char* path);

// Path for writing: the folder is resolved as for reading, and an existing
// file whose name differs only in case is reused.
std::string PathResolveForWrite(const char* path);

// fopen through the resolver (one rule serves reads and writes).
FILE* PathOpen(const char* path, const char* mode);

// Drops the cached folder listings (for tests that rename files under it).
void PathResolveCacheClear();
