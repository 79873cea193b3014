// Learning-file writer for fixtures: the 64-byte header, the counted ground
// and air records and the basic hurt block, little-endian and field by
// field. Every header field and both counts can be set, so tests build the
// files the reader refuses as easily as the ones it takes.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "game/p-ai.h"
#include "tool-io.h"

struct AiFileSpec {
  std::string magic = "QuintraxAIB";  // 12 bytes, zero padded
  int32_t formatVersion = 256;
  int32_t year = 2003, month = 6, day = 14;
  std::vector<AiMoveRecord> ground, air;
  // The counts written; by default the number of records.
  std::optional<int32_t> groundCount, airCount;
  AiStat basicHurt[kAiBasicStates][4];  // unknown blocks by default

  AiFileSpec();
};

ToolBytes AiFileEncode(const AiFileSpec& spec);
ToolBytes AiRecordEncode(const AiMoveRecord& record);

// A record of a learned move with every field set to a value of its own
// (seed makes records differ), within the ranges the reader keeps as they are.
AiMoveRecord AiRecordSample(int32_t stateNo, int32_t seed);
