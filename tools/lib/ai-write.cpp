/*
 * Encodes learning files by appending one field at a time to a byte buffer, so the layout follows
 * from the order of the calls and not from struct padding. AiFileEncode writes the header, passes
 * the ground and air records to PutRecords, which encodes each through AiRecordEncode, and ends
 * with the basic hurt block. The Put helpers share the growing buffer, so moving a call moves
 * every field behind it. AiRecordSample makes filled records to put into a spec.
 */
#include "ai-write.h"

#include <cstring>

namespace {

void PutFloat(ToolBytes& out, float v) {
  // memcpy carries the bit pattern over unchanged; reading the float through a cast pointer would
  // be undefined behaviour.
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  ToolPutU32(out, bits);
}

void PutStat(ToolBytes& out, const AiStat& s) {
  PutFloat(out, s.mean);
  ToolPutU32(out, static_cast<uint32_t>(s.min));
  ToolPutU32(out, static_cast<uint32_t>(s.max));
  PutFloat(out, s.spread);
}

void PutMoment(ToolBytes& out, const AiMoment& m) {
  PutStat(out, m.time);
  PutStat(out, m.dx);
  PutStat(out, m.dy);
}

void PutInt(ToolBytes& out, int32_t v) { ToolPutU32(out, static_cast<uint32_t>(v)); }

void PutRecords(ToolBytes& out, const std::vector<AiMoveRecord>& records, std::optional<int32_t> count) {
  // A count that was set is written as it is, even when it differs from the number of records that
  // follow.
  PutInt(out, count.value_or(static_cast<int32_t>(records.size())));
  for (const AiMoveRecord& r : records) {
    const ToolBytes bytes = AiRecordEncode(r);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
}

AiStat Stat(float mean, int32_t min, int32_t max, float spread) { return AiStat{mean, min, max, spread}; }

// With base 3, time has mean 3.25 in 3 to 5, dx mean 12.25 in 11 to 15, and dy mean -3.5 in -6 to
// -3.
AiMoment Moment(int32_t base) {
  return AiMoment{Stat(static_cast<float>(base) + 0.25f, base, base + 2, 0.5f),
                  Stat(static_cast<float>(base + 10) - 0.75f, base + 8, base + 12, 1.25f),
                  Stat(static_cast<float>(-base) - 0.5f, -base - 3, -base, 0.125f)};
}

}  // namespace

AiFileSpec::AiFileSpec() : basicHurt{} {
  // Only the first mean of a block carries the unknown mark; the other values stay zero from the
  // initialiser.
  for (auto& block : basicHurt) block[0].mean = kAiUnknown;
}

ToolBytes AiRecordEncode(const AiMoveRecord& r) {
  ToolBytes out;
  // All elements are written, whatever situationCount says; the count itself comes after them.
  for (const AiSituation& s : r.situations) {
    PutInt(out, s.stateNo);
    PutInt(out, s.stateType);
    PutInt(out, s.moveType);
    PutInt(out, s.ctrl);
  }
  PutInt(out, r.situationCount);
  PutInt(out, r.stateNo);
  PutInt(out, r.stateType);
  for (int32_t label : r.commands.labels) PutInt(out, label);
  PutMoment(out, r.firstActive);
  for (const AiMoment& m : r.activeEnd) PutMoment(out, m);
  for (const AiStat& s : r.attackBox) PutStat(out, s);
  for (const AiStat& s : r.hurtBox) PutStat(out, s);
  PutInt(out, r.hitFlags);
  PutInt(out, r.guardFlags);
  PutInt(out, r.attr);
  PutInt(out, r.reversalAttr);
  PutStat(out, r.damage);
  for (const AiMoment& m : r.ctrlBack) PutMoment(out, m);
  for (const AiMoment& m : r.moveEnd) PutMoment(out, m);
  return out;
}

ToolBytes AiFileEncode(const AiFileSpec& spec) {
  ToolBytes out;
  ToolPutText(out, spec.magic, 12);
  PutInt(out, spec.formatVersion);
  ToolPutU16(out, static_cast<uint32_t>(spec.year));
  ToolPutU8(out, static_cast<uint32_t>(spec.month));
  ToolPutU8(out, static_cast<uint32_t>(spec.day));
  // The fields so far take 12 + 4 + 2 + 1 + 1 = 20 bytes. Zeros fill the rest, so the ground count
  // lands at offset 64.
  out.resize(64, 0);
  PutRecords(out, spec.ground, spec.groundCount);
  PutRecords(out, spec.air, spec.airCount);
  for (const auto& block : spec.basicHurt) {
    for (const AiStat& s : block) PutStat(out, s);
  }
  return out;
}

AiMoveRecord AiRecordSample(int32_t stateNo, int32_t seed) {
  AiMoveRecord r{};
  // Seeds from 0 up give 2 to 4 situations. Seed 1 gives three, with state numbers 1, 11 and 21.
  r.situationCount = 2 + seed % 3;
  for (int32_t i = 0; i < r.situationCount; ++i) r.situations[i] = AiSituation{i * 10 + seed, 1 + i % 2, i % 2, 1};
  r.stateNo = stateNo;
  r.stateType = 1 + seed % 2;
  r.commands.labels[0] = seed % 100;
  r.commands.labels[1] = 100 + seed % 28;
  r.commands.labels[2] = -1;
  r.firstActive = Moment(3 + seed);
  for (int32_t n = 0; n < kAiOutcomes; ++n) {
    r.activeEnd[n] = Moment(6 + seed + n);
    r.ctrlBack[n] = Moment(12 + seed + n);
    r.moveEnd[n] = Moment(20 + seed + n);
  }
  for (int32_t i = 0; i < 4; ++i) {
    r.attackBox[i] = Stat(static_cast<float>(i * 7 - 20 + seed), -30 + i, 40 + i, 0.75f);
    r.hurtBox[i] = Stat(static_cast<float>(i * 9 - 60 - seed), -70 + i, 30 + i, 2.5f);
  }
  r.hitFlags = 0x3 + seed;
  r.guardFlags = 0x1 + seed;
  r.attr = 0x009 + 0x10 * seed;
  r.reversalAttr = seed % 2 ? 0 : 0x200;
  r.damage = Stat(40.0f + static_cast<float>(seed), 35, 45 + seed, 3.0f);
  return r;
}
