#include "platform/path-resolve.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

struct FolderCache {
  std::mutex lock;  // the pre-loading worker resolves paths too
  std::unordered_map<std::string, std::vector<std::string>> listings;
};

FolderCache& Cache() {
  static FolderCache cache;
  return cache;
}

bool PathExistsRaw(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

std::vector<std::string> FolderRead(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(dir);
  return names;
}

// Finds the entry of folder equal to name without regard to case. The cached
// listing is read again once on a miss, since files appear while we run.
bool FolderMatch(const std::string& folder, const std::string& name, std::string* found) {
  FolderCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  for (int pass = 0; pass < 2; ++pass) {
    auto it = cache.listings.find(folder);
    if (it == cache.listings.end() || pass == 1) {
      it = cache.listings.insert_or_assign(folder, FolderRead(folder)).first;
    }
    for (const std::string& entry : it->second) {
      if (entry.size() == name.size() && ::strcasecmp(entry.c_str(), name.c_str()) == 0) {
        *found = entry;
        return true;
      }
    }
  }
  return false;
}

std::string Slashes(const char* path) {
  std::string p = path ? path : "";
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Walks the components of p, replacing each one that does not exist by a
// case-insensitive match in its folder. Once a component cannot be matched
// the rest stays as written, so the caller's open fails normally.
std::string ComponentsMatch(const std::string& p) {
  std::string out = (!p.empty() && p[0] == '/') ? "/" : "";
  bool matching = true;
  size_t pos = 0;
  while (pos <= p.size()) {
    size_t next = p.find('/', pos);
    if (next == std::string::npos) next = p.size();
    std::string comp = p.substr(pos, next - pos);
    if (!comp.empty()) {
      std::string candidate = Join(out, comp);
      if (matching && comp != "." && comp != ".." && !PathExistsRaw(candidate)) {
        std::string found;
        if (FolderMatch(out.empty() ? "." : out, comp, &found)) {
          candidate = Join(out, found);
        } else {
          matching = false;
        }
      }
      out = candidate;
    }
    if (next >= p.size()) break;
    pos = next + 1;
  }
  if (!p.empty() && p.back() == '/' && !out.empty() && out.back() != '/') out += '/';
  return out;
}

}  // namespace

std::string PathResolve(const char* path) {
  std::string p = Slashes(path);
  if (p.empty() || PathExistsRaw(p)) return p;
  return ComponentsMatch(p);
}

std::string PathResolveForWrite(const char* path) {
  // Matching the last component too means an existing file named in another
  // case is reused instead of a second one being created beside it, which is
  // exactly the read rule.
  return PathResolve(path);
}

FILE* PathOpen(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  return std::fopen(PathResolve(path).c_str(), mode);
}

void PathResolveCacheClear() {
  FolderCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.listings.clear();
}
