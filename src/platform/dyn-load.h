// Shared objects loaded at run time: the music plug-ins the configuration
// names. Each library is loaded with every symbol resolved at once and its
// symbols kept to itself.
#pragma once
#include <string>

struct DynLibraryRec;
using DynLibrary = DynLibraryRec*;

// The library at path (a name without '/' is taken from the working folder,
// never searched for along the system's library paths), or null with the
// loader's reason in *error.
DynLibrary DynLoad(const char* path, std::string* error);
// The address of an exported symbol, or null with the reason in *error.
void* DynSymbol(DynLibrary library, const char* name, std::string* error);
// Null is ignored.
void DynUnload(DynLibrary library);
