/*
 * Wraps POSIX calls for file status, temporary files, syncing and process end, turning failures
 * into return values. To replace a file durably, a caller writes to the stream from
 * SysFileCreateTemp, syncs and closes it, renames it, then syncs the folder.
 */
#include "platform/sys.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kTempAttempts = 16;
constexpr size_t kNameMax = 255;           // one component of a path
constexpr size_t kTempSuffixLength = 13;  // "." + 8 hex digits + ".tmp"

// stem with its last component cut so that the temporary name still fits.
std::string TempStem(const char* stem) {
  std::string s = stem;
  const size_t slash = s.find_last_of('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  // Only the last component is cut: one of 250 characters shrinks to 242, and the 13 of the suffix
  // bring it to 255.
  if (s.size() - base > kNameMax - kTempSuffixLength) s.resize(base + kNameMax - kTempSuffixLength);
  return s;
}

// Eight hex digits from the kernel's random source; 0 when it gives none.
int RandomPart(char (&out)[9]) {
  uint32_t bits = 0;
  ssize_t got;
  // A signal can interrupt the call before any bytes arrive, so EINTR alone is retried.
  do got = ::getrandom(&bits, sizeof bits, 0);
  while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof bits)) return 0;
  std::snprintf(out, sizeof out, "%08x", static_cast<unsigned>(bits));
  return 1;
}

}  // namespace

int SysFileIsRegular(const char* path) {
  struct stat st;
  return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

int SysFilePermissions(const char* path) {
  struct stat st;
  if (!path || ::stat(path, &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

int64_t SysStreamFileSize(FILE* stream) {
  struct stat st;
  if (!stream || ::fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

FILE* SysFileCreateTemp(const char* stem, int permissions, std::string* made) {
  if (!stem || !stem[0]) return nullptr;
  const std::string base = TempStem(stem);
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    char part[9];
    if (!RandomPart(part)) return nullptr;
    std::string name = base + "." + part + ".tmp";
    // O_EXCL makes a new file or fails, even on a dangling link; O_NOFOLLOW
    // says the same of a link at the name.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      // A taken name is worth another random part, up to 16 tries; other errors end the search.
      if (errno == EEXIST) continue;
      return nullptr;
    }
    FILE* stream = nullptr;
    // The umask filters the mode given to open, so exact bits need fchmod. Until fdopen succeeds
    // the descriptor is still ours, hence the close and unlink below; afterwards the stream owns
    // it.
    if (permissions < 0 || ::fchmod(fd, static_cast<mode_t>(permissions & 0777)) == 0) stream = ::fdopen(fd, "wb");
    if (!stream) {
      ::close(fd);
      ::unlink(name.c_str());
      return nullptr;
    }
    if (made) *made = std::move(name);
    return stream;
  }
  return nullptr;
}

int SysStreamSync(FILE* stream) {
  // fsync sees only what the kernel holds, so stdio's buffer must go first.
  if (!stream || std::fflush(stream) != 0) return 0;
  return ::fsync(fileno(stream)) == 0 ? 1 : 0;
}

int SysFolderSync(const char* path) {
  std::string folder = path ? path : "";
  const size_t slash = folder.find_last_of('/');
  // "a/b" gives "a/", "b" gives "." and "/b" gives "/".
  folder = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int ok = ::fsync(fd) == 0 ? 1 : 0;
  ::close(fd);
  return ok;
}

int SysWorkingFolder(std::string* out) {
  // With a null buffer getcwd allocates the result, which is freed below.
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return errno == ERANGE || errno == ENAMETOOLONG ? -1 : 0;
  if (out) *out = cwd;
  std::free(cwd);
  return 1;
}

void SysExit(int code) { ::_exit(code); }

void SysWaitForever() {
  // pause returns after a signal handler has run, so it is called again.
  for (;;) ::pause();
}
