// The learning-file reader over any bytes, as a file on disk. Whatever it
// keeps must be safe to use (each record's counts, labels and means within
// range, keys unique), and data it read whole must survive a write and a
// second read unchanged.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/p-ai.h"
#include "lib/array.h"

namespace {
// Stores each input as a file in a temporary folder, loads it with AiFileRead and checks every
// record in the ground and air arrays. After a successful read the data goes through write, read
// and write again, and the two written files must match. A broken rule ends in abort(), which the
// fuzzer reports as a crash. The folder is made once, before the first input; while gFolder is
// empty, inputs are skipped.
std::string gFolder;

void FolderRemove() {
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

void Check(bool condition) {
  if (!condition) std::abort();
}

// The range is that of int32_t, so a value that passes can be cast to it. The upper bound is
// exclusive because 2147483647 has no exact float and would round up to 2147483648.
bool Usable(float v) { return std::isfinite(v) && v >= -2147483648.0f && v < 2147483648.0f; }

void CheckStat(const AiStat& s) {
  Check(Usable(s.mean));
  Check(Usable(s.spread));
}

void CheckMoment(const AiMoment& m) {
  CheckStat(m.time);
  CheckStat(m.dx);
  CheckStat(m.dy);
}

// The label list must hold a -1 inside its array, or a loop that looks for the end would run past
// it. Entries after the first -1 are not checked: 3, 7, -1, 999 passes.
void CheckRecord(const AiMoveRecord& r) {
  Check(r.situationCount >= 1 && r.situationCount <= kAiSituationMax);
  bool ended = false;
  for (int32_t label : r.commands.labels) {
    if (label == -1) {
      ended = true;
      break;
    }
    Check(label >= 0 && label < 128);
  }
  Check(ended);
  CheckMoment(r.firstActive);
  for (const AiMoment& m : r.activeEnd) CheckMoment(m);
  for (const AiStat& s : r.attackBox) CheckStat(s);
  for (const AiStat& s : r.hurtBox) CheckStat(s);
  CheckStat(r.damage);
  for (const AiMoment& m : r.ctrlBack) CheckMoment(m);
  for (const AiMoment& m : r.moveEnd) CheckMoment(m);
}

void CheckArray(SlotArray* array) {
  Check(array != nullptr);
  for (int32_t slot = 0; slot < array->capacity; ++slot) {
    if (!array->slots[slot].used) continue;
    const AiMoveRecord* r = ArrayOf<AiMoveRecord>::At(array, slot);
    CheckRecord(*r);
    // Looking up a record's own key must lead back to its slot. If two slots held the same
    // stateNo, the lookup could return only one of them and the other would fail here.
    Check(ArrayFind(array, 0, r->stateNo) == slot);
  }
}

bool WriteTo(const std::string& path, const AiLearnData& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const int ok = AiFileWrite(&data, f);
  // fclose comes first so that the file is closed even after a failed write; it also reports
  // errors from flushing the last buffered bytes.
  return std::fclose(f) == 0 && ok;
}

std::string Contents(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/tarox-aifile-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return 0;
  gFolder = folder;
  std::atexit(FolderRemove);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  if (gFolder.empty()) return 0;
  const std::string input = gFolder + "/in.aib", once = gFolder + "/once.aib", twice = gFolder + "/twice.aib";
  FILE* f = std::fopen(input.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(bytes, 1, size, f);
  std::fclose(f);
  AiLearnData data{};
  char error[256];
  const int ok = AiFileRead(input.c_str(), &data, error, sizeof error);
  // Checked whether or not the read succeeded: even after a failure both arrays must exist and
  // hold only valid records.
  CheckArray(data.ground);
  CheckArray(data.air);
  if (ok && WriteTo(once, data)) {
    AiLearnData back{};
    Check(AiFileRead(once.c_str(), &back, error, sizeof error) == 1);
    Check(back.ground->used == data.ground->used && back.air->used == data.air->used);
    Check(WriteTo(twice, back));
    Check(Contents(once) == Contents(twice));
    AiLearnDataFree(&back);
  }
  AiLearnDataFree(&data);
  return 0;
}
