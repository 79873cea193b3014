#include "platform/dyn-load.h"

#include <dlfcn.h>

#include <cstring>

namespace {

// dlerror's text belongs to the last failed call on this thread; it is
// cleared before each call so an old text is never reported.
std::string LastError(const char* fallback) {
  const char* text = dlerror();
  return text ? text : fallback;
}

}  // namespace

DynLibrary DynLoad(const char* path, std::string* error) {
  std::string unused;
  std::string& why = error ? *error : unused;
  if (!path || !*path) {
    why = "no library named";
    return nullptr;
  }
  const std::string name = std::strchr(path, '/') ? std::string(path) : "./" + std::string(path);
  dlerror();
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) why = LastError("the library does not load");
  return static_cast<DynLibrary>(handle);
}

void* DynSymbol(DynLibrary library, const char* name, std::string* error) {
  std::string unused;
  std::string& why = error ? *error : unused;
  if (!library || !name) {
    why = "no library";
    return nullptr;
  }
  dlerror();
  void* address = dlsym(library, name);
  if (!address) why = LastError("the symbol has no address");
  return address;
}

void DynUnload(DynLibrary library) {
  if (library) dlclose(library);
}
