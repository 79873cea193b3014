#include "lib/file-save.h"

#include <cstdio>
#include <new>
#include <string>

#include "platform/path-resolve.h"
#include "platform/sys.h"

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
  // A name of its own beside the target, so the rename stays in one folder
  // and the saved file keeps the old one's permissions.
  save->stream = SysFileCreateTemp(save->target.c_str(), SysFilePermissions(save->target.c_str()), &save->temp);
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
  ok = SysStreamSync(save->stream) && ok;
  ok = std::fclose(save->stream) == 0 && ok;
  save->stream = nullptr;
  if (ok) ok = std::rename(save->temp.c_str(), save->target.c_str()) == 0;
  // The new contents are in place once renamed; the folder's sync only
  // makes the rename outlast a crash, so its failure fails nothing.
  if (ok) SysFolderSync(save->target.c_str());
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
