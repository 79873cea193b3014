/*
 * Stores the moves an AI has learned as running averages, keyed by state number in a ground and an
 * air array, and converts them to and from a little-endian file. AiMoveMerge averages one record
 * into another, and AiLearnDataMerge applies it across both arrays. AiFileRead empties the data
 * first, then takes header, ground records, air records and basicHurt in the order AiFileWrite
 * emits them. One set of field visitors serves both directions, so reader and writer cannot
 * disagree on layout. The AiState functions hold this data inside a player's state and carry it
 * across resets.
 */
#include "game/p-ai.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "game/cmd-buf.h"
#include "game/p-make.h"
#include "game/proj-list.h"
#include "lib/array.h"
#include "lib/log.h"
#include "lib/util.h"
#include "platform/path-resolve.h"

namespace {

// The mean of a block's first stat alone marks the whole block as unknown; the other numbers are
// zeroed so they have a defined value in the file.
void BasicHurtUnknown(AiLearnData* data) {
  std::memset(data->basicHurt, 0, sizeof data->basicHurt);
  for (auto& block : data->basicHurt) block[0].mean = kAiUnknown;
}

SlotArray* RecordsCreate(int32_t capacity) { return ArrayOf<AiMoveRecord>::Create(capacity); }

// old takes a share of fresh: means and spreads move by 5 %.
void StatMerge(AiStat* old, const AiStat* fresh) {
  // The old mean is saved because the spread needs the distance from it. With mean 100, spread 10
  // and a fresh mean of 120, the mean becomes 95 + 6 = 101 and the spread 9.5 + 0.05 * 20 = 10.5.
  const float oldMean = old->mean;
  old->mean = 0.95f * oldMean + 0.05f * fresh->mean;
  old->min = UtilMin(old->min, fresh->min);
  old->max = UtilMax(old->max, fresh->max);
  old->spread = 0.95f * old->spread + 0.05f * static_cast<float>(std::abs(UtilFloatToInt(fresh->mean - oldMean)));
}

void MomentMerge(AiMoment* old, const AiMoment* fresh) {
  StatMerge(&old->time, &fresh->time);
  StatMerge(&old->dx, &fresh->dx);
  StatMerge(&old->dy, &fresh->dy);
}

// A moment whose mean time converts to 0 counts as not recorded, so an empty slot is told apart by
// its time and not by dx or dy.
bool TimeSet(const AiMoment& m) { return UtilFloatToInt(m.time.mean) != 0; }

// Copies fresh when old has no time yet, merges otherwise.
void MomentTake(AiMoment* old, const AiMoment* fresh) {
  if (!TimeSet(*old)) {
    *old = *fresh;
  } else {
    MomentMerge(old, fresh);
  }
}

// The unknown mark must never enter an average: merging it into a mean of 20 would give 19 - 1638
// = -1619. So an unknown fresh box changes nothing, and an unknown old box is replaced whole.
void BoxTake(AiStat* old, const AiStat* fresh) {
  if (fresh[0].mean == kAiUnknown) return;
  if (old[0].mean == kAiUnknown) {
    std::memcpy(old, fresh, 4 * sizeof(AiStat));
    return;
  }
  for (int i = 0; i < 4; ++i) StatMerge(&old[i], &fresh[i]);
}

// Situations are told apart by stateNo alone, and the first one stored for a state wins. The
// search also covers entries added during this call, so a state repeated in fresh goes in once.
// Once 32 are stored, new ones are dropped.
void SituationsMerge(AiMoveRecord* old, const AiMoveRecord* fresh) {
  for (int32_t i = 0; i < fresh->situationCount && i < kAiSituationMax; ++i) {
    bool known = false;
    for (int32_t j = 0; j < old->situationCount && !known; ++j) {
      known = old->situations[j].stateNo == fresh->situations[i].stateNo;
    }
    if (!known && old->situationCount < kAiSituationMax) old->situations[old->situationCount++] = fresh->situations[i];
  }
}

// Merges every record of source into dest; records that find no room are
// dropped.
int ArrayMerge(SlotArray** dest, const SlotArray* source, int32_t capacity) {
  if (!source) return 1;
  // The destination array is made on demand, and failing to make it is the sole way to return 0. A
  // missing source counts as success, because there is nothing to merge.
  if (!*dest) {
    *dest = RecordsCreate(capacity);
    if (!*dest) return 0;
  }
  for (int32_t slot = 0; slot < source->capacity; ++slot) {
    if (!source->slots[slot].used) continue;
    const AiMoveRecord* fresh = ArrayOf<AiMoveRecord>::At(source, slot);
    // The slot number belongs to source; the same move may sit in another slot of dest, so it is
    // looked up by its key (0, stateNo).
    AiMoveRecord* stored = ArrayOf<AiMoveRecord>::Get(*dest, 0, fresh->stateNo);
    if (stored) {
      AiMoveMerge(stored, fresh, -1);
    } else if (ArrayNotFull(*dest)) {
      ArrayAdd(*dest, fresh, 0, fresh->stateNo);
    }
  }
  return 1;
}

}  // namespace

// Overwrites the array pointers without freeing them, so data must not own arrays when this is
// called; AiFileRead frees first for that reason. If either array cannot be made, both are given
// up and data ends zeroed.
int AiLearnDataInit(AiLearnData* data) {
  *data = AiLearnData{};
  BasicHurtUnknown(data);
  data->ground = RecordsCreate(kAiGroundRecords);
  data->air = RecordsCreate(kAiAirRecords);
  if (!data->ground || !data->air) {
    AiLearnDataFree(data);
    return 0;
  }
  return 1;
}

void AiLearnDataFree(AiLearnData* data) {
  if (!data) return;
  ArrayFree(data->ground);
  ArrayFree(data->air);
  *data = AiLearnData{};
}

// Empties the arrays but keeps them allocated, and leaves basicHurt as it was.
void AiLearnDataClear(AiLearnData* data) {
  if (data->ground) ArrayClear(data->ground);
  if (data->air) ArrayClear(data->air);
}

int32_t AiLearnDataCount(const AiLearnData* data) {
  return (data->ground ? data->ground->used : 0) + (data->air ? data->air->used : 0);
}

int AiLearnDataMerge(AiLearnData* destination, const AiLearnData* source) {
  return ArrayMerge(&destination->ground, source->ground, kAiGroundRecords) &&
         ArrayMerge(&destination->air, source->air, kAiAirRecords);
}

int AiLearnDataCopy(AiLearnData* destination, const AiLearnData* source) {
  // The destination is emptied before source is read, so the two must not be the same data or
  // share arrays. Move records are what gets copied; basicHurt takes no part in the merge.
  AiLearnDataClear(destination);
  return AiLearnDataMerge(destination, source);
}

void AiMoveMerge(AiMoveRecord* old, const AiMoveRecord* fresh, int32_t outcome) {
  SituationsMerge(old, fresh);
  UTIL_ASSERT(old->stateNo == fresh->stateNo);
  // The command list is replaced, not merged: the record ends up with the first label of the
  // newest one, or with an empty list if fresh has none.
  AiCmdListClear(&old->commands);
  if (fresh->commands.labels[0] != -1) AiCmdListAdd(&old->commands, fresh->commands.labels[0]);
  MomentMerge(&old->firstActive, &fresh->firstActive);
  for (int32_t n = 0; n < kAiOutcomes; ++n) {
    // An outcome of 2 updates entry 2 alone, while -1 lets all three through. Entries without a
    // time are skipped, since averaging in their zeros would pull real values down.
    if ((outcome == -1 || outcome == n) && TimeSet(fresh->activeEnd[n])) MomentTake(&old->activeEnd[n], &fresh->activeEnd[n]);
  }
  BoxTake(old->attackBox, fresh->attackBox);
  BoxTake(old->hurtBox, fresh->hurtBox);
  // Flags cannot be averaged, so a disagreement is stored as -1. That sticks: a later ordinary
  // value differs from -1 and sets it again.
  if (old->hitFlags != fresh->hitFlags) old->hitFlags = -1;
  if (old->guardFlags != fresh->guardFlags) old->guardFlags = -1;
  // A value of 0 on either side is not treated as a disagreement and leaves the stored attr
  // unchanged.
  if (old->attr != fresh->attr && old->attr != 0 && fresh->attr != 0) old->attr = -1;
  if (old->reversalAttr != fresh->reversalAttr && old->reversalAttr != 0 && fresh->reversalAttr != 0) {
    old->reversalAttr = -1;
  }
  StatMerge(&old->damage, &fresh->damage);
  for (int32_t n = 0; n < kAiOutcomes; ++n) {
    if ((outcome == -1 || outcome == n) && TimeSet(fresh->ctrlBack[n])) MomentTake(&old->ctrlBack[n], &fresh->ctrlBack[n]);
    if (fresh->moveEnd[n].time.mean != 0.0f) {
      if (old->moveEnd[n].time.mean == 0.0f) {
        old->moveEnd[n] = fresh->moveEnd[n];
      } else {
        MomentMerge(&old->moveEnd[n], &fresh->moveEnd[n]);
      }
    }
  }
}

// With learn 0 the learnData pointers are not touched, so the state must arrive zeroed, or
// AiStateFree would later free stray pointers. A failed allocation returns 0 before the level and
// lists are set.
int AiStateInit(AiPlayerState* ai, int32_t learn) {
  if (learn) {
    if (!AiLearnDataInit(&ai->learnData)) return 0;
    ai->learning = 1;
  }
  ai->projId = -1;
  ai->level = 4;
  AiCmdListClear(&ai->startCommands);
  AiCmdListClear(&ai->triggerCommands);
  AiCmdListClear(&ai->pressCommands);
  return 1;
}

void AiStateFree(AiPlayerState* ai) {
  if (!ai) return;
  AiLearnDataFree(&ai->learnData);
  *ai = AiPlayerState{};
}

void AiProjIdSet(PlayerRec* player, const ProjRec* projectile) {
  if (player && projectile) player->ai.projId = projectile->id;
}

void AiStateReset(AiPlayerState* ai) {
  // The fields copied back below survive the reset. The learnData pointers move over and back
  // without a free or a new allocation, so the learned arrays keep their single owner. A new field
  // that must outlive a reset has to be added here.
  AiPlayerState kept = *ai;
  *ai = AiPlayerState{};
  ai->learning = kept.learning;
  ai->learnData = kept.learnData;
  ai->observation = kept.observation;
  ai->startCommands = kept.startCommands;
  ai->startTick = kept.startTick;
  ai->triggerCommands = kept.triggerCommands;
  ai->projId = kept.projId;
  ai->situation = kept.situation;
  ai->level = kept.level;
  // A zeroed list is not an empty one: without a -1 in front it would count as nine entries of
  // label 0.
  AiCmdListClear(&ai->pressCommands);
}

void AiLevelSet(AiPlayerState* ai, int32_t level) { ai->level = level; }

void AiCmdListClear(AiCmdList* list) { list->labels[0] = -1; }

int AiCmdListAdd(AiCmdList* list, int32_t label) {
  const int32_t n = AiCmdListCount(list);
  // Below the limit n is at most 8, so the closing -1 lands at index 9 at the latest, the last of
  // the ten slots.
  if (n >= kAiCmdListMax) return 0;
  list->labels[n] = label;
  list->labels[n + 1] = -1;
  return 1;
}

void AiCmdListCopy(AiCmdList* destination, const AiCmdList* source) { *destination = *source; }

int32_t AiCmdListCount(const AiCmdList* list) {
  int32_t n = 0;
  while (n < kAiCmdListMax && list->labels[n] != -1) ++n;
  return n;
}

// ---- The learning file ----

namespace {

// Header: the magic with its zero byte, the format version, the engine's
// version as year, month, day, and zeros up to 64 bytes.
constexpr char kAiMagic[12] = "QuintraxAIB";
constexpr int32_t kAiFormatVersion = 256;
constexpr size_t kAiHeaderBytes = 64;
// RecordFields visits 301 fields of 4 bytes each, which gives 1204. A field added to the record
// must be visited there too, or reading and writing fall out of step with this size.
constexpr size_t kAiRecordBytes = 1204;
constexpr size_t kAiBasicBytes = sizeof(AiLearnData::basicHurt);
static_assert(kAiBasicBytes == 256, "four blocks of four stats");

using AiBytes = std::vector<uint8_t>;

// The lowest byte goes first whatever the machine's own order: 256 is written as 0, 1, 0, 0.
void PutU32(AiBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
  // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 128 or more
  // would shift into the sign bit.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Every field of a stat in file order; Stat is AiStat or const AiStat.
template <typename Stat, typename Visit>
void StatFields(Stat& s, Visit&& visit) {
  visit(s.mean);
  visit(s.min);
  visit(s.max);
  visit(s.spread);
}

template <typename Moment, typename Visit>
void MomentFields(Moment& m, Visit&& visit) {
  // The visitor is handed on as an lvalue, so one object sees all fields. FieldGet relies on this:
  // a copy per stat would keep rereading the same bytes.
  StatFields(m.time, visit);
  StatFields(m.dx, visit);
  StatFields(m.dy, visit);
}

// Every field of a record in file order.
template <typename Record, typename Visit>
void RecordFields(Record& r, Visit&& visit) {
  for (auto& s : r.situations) {
    visit(s.stateNo);
    visit(s.stateType);
    visit(s.moveType);
    visit(s.ctrl);
  }
  visit(r.situationCount);
  visit(r.stateNo);
  visit(r.stateType);
  for (auto& label : r.commands.labels) visit(label);
  MomentFields(r.firstActive, visit);
  for (auto& m : r.activeEnd) MomentFields(m, visit);
  for (auto& s : r.attackBox) StatFields(s, visit);
  for (auto& s : r.hurtBox) StatFields(s, visit);
  visit(r.hitFlags);
  visit(r.guardFlags);
  visit(r.attr);
  visit(r.reversalAttr);
  StatFields(r.damage, visit);
  for (auto& m : r.ctrlBack) MomentFields(m, visit);
  for (auto& m : r.moveEnd) MomentFields(m, visit);
}

template <typename Blocks, typename Visit>
void BasicFields(Blocks& blocks, Visit&& visit) {
  for (auto& block : blocks) {
    for (auto& s : block) StatFields(s, visit);
  }
}

// Appends each visited field little-endian.
struct FieldPut {
  AiBytes& out;
  void operator()(int32_t v) const { PutU32(out, static_cast<uint32_t>(v)); }
  void operator()(float v) const {
    uint32_t bits;
    // Copying the bit pattern keeps the float exact; a cast would convert the value instead.
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(out, bits);
  }
};

// Fills each visited field from the bytes at p, in order.
struct FieldGet {
  const uint8_t* p;
  void operator()(int32_t& v) {
    v = static_cast<int32_t>(GetU32(p));
    p += 4;
  }
  void operator()(float& v) {
    const uint32_t bits = GetU32(p);
    std::memcpy(&v, &bits, sizeof v);
    p += 4;
  }
};

// A mean or spread the AI can use: finite and within int range, so every
// later truncation is defined.
bool StatValueUsable(float v) { return std::isfinite(v) && v >= -2147483648.0f && v < 2147483648.0f; }

void StatCheck(AiStat* s, float unknown) {
  if (!StatValueUsable(s->mean)) s->mean = unknown;
  if (!StatValueUsable(s->spread)) s->spread = 0.0f;
}

void MomentCheck(AiMoment* m) {
  StatCheck(&m->time, 0.0f);
  StatCheck(&m->dx, 0.0f);
  StatCheck(&m->dy, 0.0f);
}

void BoxCheck(AiStat* box) {
  // Only the first mean falls back to the unknown mark, since that is the one BoxTake tests for
  // the whole box.
  for (int i = 0; i < 4; ++i) StatCheck(&box[i], i == 0 ? kAiUnknown : 0.0f);
}

// Keeps the labels that can name a command, up to the first -1; a list
// without one ends after its ninth label.
void CommandsCheck(AiCmdList* list) {
  int32_t kept = 0;
  // The list is compacted in place; kept never passes i, so no label is overwritten before it is
  // read. If 3 and 7 are below kCmdActiveSize, the list 3, -5, 7, -1 becomes 3, 7, -1.
  for (int32_t i = 0; i <= kAiCmdListMax && list->labels[i] != -1; ++i) {
    const int32_t label = list->labels[i];
    if (label >= 0 && label < kCmdActiveSize && kept < kAiCmdListMax) list->labels[kept++] = label;
  }
  list->labels[kept] = -1;
}

// Makes a record read from a file safe to use; values of a record this
// engine wrote pass unchanged.
void RecordCheck(AiMoveRecord* r) {
  // The upper limit keeps loops over the count, such as the one in SituationsMerge, inside the 32
  // entries.
  r->situationCount = std::clamp(r->situationCount, 1, kAiSituationMax);
  CommandsCheck(&r->commands);
  MomentCheck(&r->firstActive);
  for (auto& m : r->activeEnd) MomentCheck(&m);
  BoxCheck(r->attackBox);
  BoxCheck(r->hurtBox);
  StatCheck(&r->damage, 0.0f);
  for (auto& m : r->ctrlBack) MomentCheck(&m);
  for (auto& m : r->moveEnd) MomentCheck(&m);
}

void ErrorSet(char* error, size_t errorSize, const char* text) {
  if (error && errorSize) StrCopy(error, errorSize, text);
}

bool ReadExact(FILE* f, uint8_t* buffer, size_t n) { return std::fread(buffer, 1, n, f) == n; }

// 1 when the header is this engine's, else 0 with the reason.
int HeaderCheck(FILE* f, char* error, size_t errorSize) {
  uint8_t h[kAiHeaderBytes];
  if (!ReadExact(f, h, sizeof h)) {
    ErrorSet(error, errorSize, "Error reading file header");
    return 0;
  }
  // The comparison covers all 12 bytes, the closing zero included. It comes first so that a
  // foreign file is reported as such and not as a wrong version.
  if (std::memcmp(h, kAiMagic, sizeof kAiMagic) != 0) {
    ErrorSet(error, errorSize, "Not an AI file");
    return 0;
  }
  if (static_cast<int32_t>(GetU32(h + 12)) != kAiFormatVersion) {
    ErrorSet(error, errorSize, "Incorrect AI version");
    return 0;
  }
  // The year is stored low byte first: 209 and 7 give 209 + 7 * 256 = 2001.
  const int year = h[16] | h[17] << 8, month = h[18], day = h[19];
  if (year != kVersionYear || month != kVersionMonth || day != kVersionDay) {
    char text[64];
    std::snprintf(text, sizeof text, "Incorrect TAROX version for AI: %i.%02i.%02i", year, month, day);
    ErrorSet(error, errorSize, text);
    return 0;
  }
  return 1;
}

// The counted records of one array. A record whose move the array already
// holds is skipped: its key must stay unique.
int RecordsRead(FILE* f, SlotArray* array, char* error, size_t errorSize) {
  uint8_t bytes[kAiRecordBytes];
  if (!ReadExact(f, bytes, 4)) return 0;
  // The count sets no allocation size, so a count larger than the file simply ends in a short read
  // and returns 0, with the records read so far kept.
  const int32_t count = static_cast<int32_t>(GetU32(bytes));
  if (count < 0) return 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!ReadExact(f, bytes, sizeof bytes)) return 0;
    AiMoveRecord record;
    RecordFields(record, FieldGet{bytes});
    RecordCheck(&record);
    // The duplicate test comes before the room test, so a repeated move is skipped even when the
    // array is full instead of failing the read.
    if (ArrayFind(array, 0, record.stateNo) >= 0) continue;
    if (!ArrayNotFull(array)) {
      ErrorSet(error, errorSize, "Out of AI learning space");
      return 0;
    }
    ArrayAdd(array, &record, 0, record.stateNo);
  }
  return 1;
}

void RecordsPut(AiBytes& out, const SlotArray* array) {
  UTIL_ASSERT(array->elemSize == static_cast<int32_t>(kAiRecordBytes));
  // The reader trusts this count to find where the next section starts, so it must equal the
  // number of used slots written below.
  PutU32(out, static_cast<uint32_t>(array->used));
  for (int32_t slot = 0; slot < array->capacity; ++slot) {
    if (array->slots[slot].used) RecordFields(*ArrayOf<AiMoveRecord>::At(array, slot), FieldPut{out});
  }
}

AiBytes FileBytes(const AiLearnData* data) {
  AiBytes out;
  // The 8 bytes are the two record counts. Three records in all need 64 + 8 + 3 * 1204 + 256 =
  // 3940 bytes.
  out.reserve(kAiHeaderBytes + 8 + (data->ground->used + data->air->used) * kAiRecordBytes + kAiBasicBytes);
  out.insert(out.end(), kAiMagic, kAiMagic + sizeof kAiMagic);
  PutU32(out, kAiFormatVersion);
  out.push_back(static_cast<uint8_t>(kVersionYear));
  out.push_back(static_cast<uint8_t>(kVersionYear >> 8));
  out.push_back(static_cast<uint8_t>(kVersionMonth));
  out.push_back(static_cast<uint8_t>(kVersionDay));
  // The fields above take 20 bytes; this pads the header with zeros to its full 64.
  out.resize(kAiHeaderBytes, 0);
  RecordsPut(out, data->ground);
  RecordsPut(out, data->air);
  BasicFields(data->basicHurt, FieldPut{out});
  return out;
}

}  // namespace

int AiFileRead(const char* path, AiLearnData* data, char* error, size_t errorSize) {
  ErrorSet(error, errorSize, "");
  // The old arrays are freed here, so data must be initialised or zeroed on entry. From here on
  // even a failed open leaves it valid and empty, provided the arrays could be made.
  AiLearnDataFree(data);
  if (!AiLearnDataInit(data)) return 0;
  FILE* f = PathOpen(path, "rb");
  if (!f) return 0;
  int ok = HeaderCheck(f, error, errorSize) && RecordsRead(f, data->ground, error, errorSize) &&
           RecordsRead(f, data->air, error, errorSize);
  if (ok) {
    // The blocks are read whole before any field is set, so a file cut short here leaves basicHurt
    // marked unknown.
    uint8_t bytes[kAiBasicBytes];
    ok = ReadExact(f, bytes, sizeof bytes);
    if (ok) BasicFields(data->basicHurt, FieldGet{bytes});
  }
  std::fclose(f);
  return ok;
}

int AiFileWrite(const AiLearnData* data, FILE* stream) {
  if (!data->ground || !data->air || !stream) return 0;
  // The whole file is built in memory and handed over in one write. The stream stays open; closing
  // it is up to the caller.
  const AiBytes bytes = FileBytes(data);
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}
