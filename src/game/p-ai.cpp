#include "game/p-ai.h"

#include <cmath>
#include <cstring>

#include "lib/array.h"
#include "lib/util.h"

namespace {

void BasicHurtUnknown(AiLearnData* data) {
  std::memset(data->basicHurt, 0, sizeof data->basicHurt);
  for (auto& block : data->basicHurt) block[0].mean = kAiUnknown;
}

SlotArray* RecordsCreate(int32_t capacity) { return ArrayOf<AiMoveRecord>::Create(capacity); }

// old takes a share of fresh: means and spreads move by 5 %.
void StatMerge(AiStat* old, const AiStat* fresh) {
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

bool TimeSet(const AiMoment& m) { return UtilFloatToInt(m.time.mean) != 0; }

// Copies fresh when old has no time yet, merges otherwise.
void MomentTake(AiMoment* old, const AiMoment* fresh) {
  if (!TimeSet(*old)) {
    *old = *fresh;
  } else {
    MomentMerge(old, fresh);
  }
}

void BoxTake(AiStat* old, const AiStat* fresh) {
  if (fresh[0].mean == kAiUnknown) return;
  if (old[0].mean == kAiUnknown) {
    std::memcpy(old, fresh, 4 * sizeof(AiStat));
    return;
  }
  for (int i = 0; i < 4; ++i) StatMerge(&old[i], &fresh[i]);
}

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
  if (!*dest) {
    *dest = RecordsCreate(capacity);
    if (!*dest) return 0;
  }
  for (int32_t slot = 0; slot < source->capacity; ++slot) {
    if (!source->slots[slot].used) continue;
    const AiMoveRecord* fresh = ArrayOf<AiMoveRecord>::At(source, slot);
    AiMoveRecord* stored = ArrayOf<AiMoveRecord>::Get(*dest, 0, fresh->stateNo);
    if (stored) {
      AiMoveMerge(stored, fresh, -1);
    } else if (ArrayNotFull(*dest)) {
      ArrayAdd(*dest, fresh, 0, fresh->stateNo);
    }
  }
  return 1;
}

int DefaultRead(const char*, AiLearnData*, char*, size_t) { return 0; }
int DefaultWrite(const AiLearnData*, FILE*) { return 0; }

AiFileIo gFileIo{DefaultRead, DefaultWrite};

}  // namespace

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
  AiLearnDataClear(destination);
  return AiLearnDataMerge(destination, source);
}

void AiMoveMerge(AiMoveRecord* old, const AiMoveRecord* fresh, int32_t outcome) {
  SituationsMerge(old, fresh);
  UTIL_ASSERT(old->stateNo == fresh->stateNo);
  AiCmdListClear(&old->commands);
  if (fresh->commands.labels[0] != -1) AiCmdListAdd(&old->commands, fresh->commands.labels[0]);
  MomentMerge(&old->firstActive, &fresh->firstActive);
  for (int32_t n = 0; n < kAiOutcomes; ++n) {
    if ((outcome == -1 || outcome == n) && TimeSet(fresh->activeEnd[n])) MomentTake(&old->activeEnd[n], &fresh->activeEnd[n]);
  }
  BoxTake(old->attackBox, fresh->attackBox);
  BoxTake(old->hurtBox, fresh->hurtBox);
  if (old->hitFlags != fresh->hitFlags) old->hitFlags = -1;
  if (old->guardFlags != fresh->guardFlags) old->guardFlags = -1;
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

// The AI controller marks its chosen commands here; until it decides any,
// there is nothing to mark.
void AiCmdsMark(PlayerRec*) {}

// Learning from observed moves and the events between computer players
// come with the AI controller; until then there is nothing to observe.
int AiObserveBegin(PlayerRec*) { return 0; }
int AiEventPostMoveStart(PlayerRec*) { return 0; }

void AiStateReset(AiPlayerState* ai) {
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
  AiCmdListClear(&ai->pressCommands);
}

void AiLevelSet(AiPlayerState* ai, int32_t level) { ai->level = level; }

void AiCmdListClear(AiCmdList* list) { list->labels[0] = -1; }

int AiCmdListAdd(AiCmdList* list, int32_t label) {
  const int32_t n = AiCmdListCount(list);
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

void AiFileIoSet(const AiFileIo* io) { gFileIo = io ? *io : AiFileIo{DefaultRead, DefaultWrite}; }

int AiFileRead(const char* path, AiLearnData* data, char* error, size_t errorSize) {
  return gFileIo.read(path, data, error, errorSize);
}

int AiFileWrite(const AiLearnData* data, FILE* stream) { return gFileIo.write(data, stream); }
