#include "lib/file-save.h"

#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>

#include "platform/path-resolve.h"

struct FileAtomic {
  std::string target;
  std::string temp;
  FILE* stream = nullptr;
  bool failed = false;
};

FileAtomic* FileAtomicBegin(const char* path) {
  if (!path || !path[0]) return nullptr;
  auto* save = new (std::nothrow) FileAtomic;
  if (!save) return nullptr;
  save->target = PathResolveForWrite(path);
  save->temp = save->target + ".tmp";
  save->stream = std::fopen(save->temp.c_str(), "wb");
  if (!save->stream) {
    delete save;
    return nullptr;
  }
  return save;
}

FILE* FileAtomicStream(FileAtomic* save) { return save ? save->stream : nullptr; }

int FileAtomicWrite(FileAtomic* save, const void* data, size_t n) {
  if (!save || !save->stream) return 0;
  if (n && std::fwrite(data, 1, n, save->stream) != n) save->failed = true;
  return save->failed ? 0 : 1;
}

int FileAtomicCommit(FileAtomic* save) {
  if (!save) return 0;
  bool ok = !save->failed && !std::ferror(save->stream);
  ok = std::fflush(save->stream) == 0 && ok;
  ok = fsync(fileno(save->stream)) == 0 && ok;
  ok = std::fclose(save->stream) == 0 && ok;
  save->stream = nullptr;
  if (ok) ok = std::rename(save->temp.c_str(), save->target.c_str()) == 0;
  if (!ok) std::remove(save->temp.c_str());
  delete save;
  return ok ? 1 : 0;
}

void FileAtomicAbort(FileAtomic* save) {
  if (!save) return;
  if (save->stream) std::fclose(save->stream);
  std::remove(save->temp.c_str());
  delete save;
}

int FileSaveAtomic(const char* path, const void* data, size_t n) {
  FileAtomic* save = FileAtomicBegin(path);
  if (!save) return 0;
  if (!FileAtomicWrite(save, data, n)) {
    FileAtomicAbort(save);
    return 0;
  }
  return FileAtomicCommit(save);
}
