#include "lib/bgm-patches.h"

#include <charconv>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "lib/file-save.h"
#include "lib/vfile.h"
#include "platform/sys.h"

namespace {

// The synthesiser reads its index a line at a time into a buffer of this
// size; a longer line would be cut, so such a patch is left out.
constexpr size_t kLineMax = 255;
constexpr int kDrumBlock = 129;
// Configurations larger than this are not GUS patch indexes.
constexpr int64_t kConfigMax = 1 << 20;

struct PatchIndex {
  std::map<int, std::string> programs, drums;  // program or note -> path
};

enum class Section { None, Programs, Drums };

// A program or note number 0..127; -1 for anything else.
int NumberOf(const std::string& word) {
  int n = -1;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n);
  if (error != std::errc() || end != word.data() + word.size() || n < 0 || n > 127) return -1;
  return n;
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string Joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The patch file a line names: the name with ".pat" added when it has no
// such ending, tried in the folders of the "dir" lines, the latest first,
// then beside the configuration. Empty when none exists.
std::string PatchPath(std::string name, const std::vector<std::string>& dirs, const std::string& configFolder,
                      bool (*exists)(const char*)) {
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".pat") != 0) name += ".pat";
  if (IsAbsolute(name)) return exists(name.c_str()) ? name : std::string();
  for (auto dir = dirs.rbegin(); dir != dirs.rend(); ++dir) {
    const std::string path = Joined(*dir, name);
    if (exists(path.c_str())) return path;
  }
  const std::string path = Joined(configFolder, name);
  return exists(path.c_str()) ? path : std::string();
}

// One line of the configuration; '#' begins a comment.
void ReadLine(const std::string& line, const std::string& configFolder, bool (*exists)(const char*),
              std::vector<std::string>* dirs, Section* section, PatchIndex* index) {
  std::istringstream words(line.substr(0, line.find('#')));
  std::string first, second;
  if (!(words >> first)) return;
  words >> second;  // further words are options (amp=, pan=...): dropped
  if (first == "dir") {
    if (!second.empty()) dirs->push_back(IsAbsolute(second) ? second : Joined(configFolder, second));
  } else if (first == "bank") {
    *section = second == "0" ? Section::Programs : Section::None;
  } else if (first == "drumset") {
    *section = second == "0" ? Section::Drums : Section::None;
  } else if (*section != Section::None && !second.empty()) {
    const int number = NumberOf(first);
    if (number < 0) return;
    std::string path = PatchPath(second, *dirs, configFolder, exists);
    if (path.empty() || path.size() + 4 > kLineMax) return;
    (*section == Section::Programs ? index->programs : index->drums)[number] = std::move(path);
  }
}

std::string IndexText(const PatchIndex& index) {
  std::string out;
  for (const auto& [program, path] : index.programs) out += std::to_string(program + 1) + " " + path + "\n";
  if (!index.drums.empty()) {
    out += std::to_string(kDrumBlock) + " begin_multipatch\n";
    for (const auto& [note, path] : index.drums) out += std::to_string(note) + " " + path + "\n";
    out += "end_multipatch\n";
  }
  return out;
}

bool RegularFile(const char* path) { return SysFileIsRegular(path) == 1; }

bool ReadWhole(const char* path, std::string* out) {
  VFile* file = VFileOpen(path, "rb");
  if (!file) return false;
  const int64_t size = VFileRemaining(file);
  bool ok = size >= 0 && size <= kConfigMax;
  if (ok) {
    out->resize(static_cast<size_t>(size));
    ok = size == 0 || VFileRead(out->data(), 1, static_cast<size_t>(size), file) == size;
  }
  VFileClose(file);
  return ok;
}

}  // namespace

std::string BgmPatchSetConvert(const std::string& config, const std::string& configFolder,
                               bool (*exists)(const char* path), int* patches) {
  PatchIndex index;
  std::vector<std::string> dirs;
  Section section = Section::None;
  std::istringstream lines(config);
  std::string line;
  while (std::getline(lines, line)) ReadLine(line, configFolder, exists, &dirs, &section, &index);
  if (patches) *patches = static_cast<int>(index.programs.size() + index.drums.size());
  return IndexText(index);
}

std::string BgmPatchSetWrite(const char* configPath, const char* folder) {
  if (!configPath || !folder || !*folder) return {};
  std::string config;
  if (!ReadWhole(configPath, &config)) return {};
  const std::string configFolder = std::filesystem::path(configPath).parent_path().string();
  int patches = 0;
  const std::string text = BgmPatchSetConvert(config, configFolder, RegularFile, &patches);
  if (patches == 0) return {};
  const std::string path = Joined(folder, kBgmPatchSetFile);
  return FileSaveAtomic(path.c_str(), text.data(), text.size()) ? path : std::string();
}

std::string BgmPatchSetMake() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return {};
  return BgmPatchSetWrite(kBgmFreepatsConfig, folder.string().c_str());
}
