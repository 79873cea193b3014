#include "support/temp-dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

constexpr char kRootVariable[] = "TAROX_TEST_ROOT";

// Tests may leave read-only folders behind.
void RemoveAll(const std::string& path) {
  std::error_code ignored;
  for (auto& entry : std::filesystem::recursive_directory_iterator(path, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path, ignored);
}

// A death test's child ends with _exit, so no destructor removes a folder it
// made, and a threadsafe-style child builds the test's fixture again. Every
// folder therefore lives under one root per test run: the process that makes
// the root names it in the environment, which forked and re-executed
// children inherit, and removes it whole when it exits.
class TempRoot {
 public:
  TempRoot() {
    const char* inherited = std::getenv(kRootVariable);
    if (inherited && *inherited) {
      path_ = inherited;
      return;
    }
    char pattern[] = "/tmp/tarox-test-XXXXXX";
    if (!mkdtemp(pattern)) return;
    path_ = pattern;
    owner_ = getpid();
    setenv(kRootVariable, pattern, 1);
  }
  ~TempRoot() {
    if (owner_ != 0 && owner_ == getpid()) RemoveAll(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  pid_t owner_ = 0;  // 0: inherited from the parent, which removes it
};

// Made before main, so a death test's child always finds it in place.
const TempRoot gTempRoot;

std::string FolderMake(std::string pattern) { return mkdtemp(pattern.data()) ? pattern : std::string(); }

}  // namespace

TempDir::TempDir() {
  if (!gTempRoot.path().empty()) path_ = FolderMake(gTempRoot.path() + "/XXXXXX");
  // An inherited root whose run has ended: a folder of its own instead.
  if (path_.empty()) path_ = FolderMake("/tmp/tarox-test-XXXXXX");
  if (path_.empty()) path_ = "/tmp";
}

TempDir::~TempDir() {
  if (path_ != "/tmp") RemoveAll(path_);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::string full = path_ + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(full).parent_path());
  std::ofstream out(full, std::ios::binary);
  out << bytes;
  return full;
}

std::string TempDir::Read(const std::string& name) const { return FileReadAll(path_ + "/" + name); }

bool FileWriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string FileReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}
