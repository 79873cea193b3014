#include "game/cmd-buf.h"

#include <cstring>

#include "game/cmd-file.h"
#include "game/config.h"
#include "lib/input-lb.h"
#include "lib/util.h"

namespace {

constexpr int32_t kLow16 = 0xFFFF;
constexpr int32_t kLow17 = 0x1FFFF;
constexpr int32_t kButtonBits = 0x0FFF;  // every low bit that is not a direction

constexpr int32_t kButtonBitTable[kCmdHeldSlots] = {
    0, kCmdUp, kCmdForward, kCmdDown, kCmdBack, kCmdButtonA, kCmdButtonB,
    kCmdButtonC, kCmdButtonX, kCmdButtonY, kCmdButtonZ, kCmdButtonS, 0,
};

int32_t Wrap(int32_t i) { return i & (kInputHistorySize - 1); }
static_assert((kInputHistorySize & (kInputHistorySize - 1)) == 0, "the history wraps by masking");

int32_t SwapHorizontal(int32_t button) {
  if (button == kCmdBtnForward) return kCmdBtnBack;
  if (button == kCmdBtnBack) return kCmdBtnForward;
  return button;
}

// The input code a key-config slot stands for. Slots hold keyboard codes
// 1-255; anything else is no key.
int32_t SlotCode(const KeyConfig* keys, int32_t slot) {
  const int32_t key = keys->key[slot];
  return key > 0 && key < 256 ? InputKeyToCode(key) : kInputNone;
}

int32_t HeldDirections(const CommandBuffer* b) {
  return (b->held[kCmdBtnUp] ? kCmdUp : 0) | (b->held[kCmdBtnForward] ? kCmdForward : 0) |
         (b->held[kCmdBtnDown] ? kCmdDown : 0) | (b->held[kCmdBtnBack] ? kCmdBack : 0);
}

int32_t LowestBit(int32_t bits) { return __builtin_ctz(static_cast<uint32_t>(bits)); }

// Whether index lies among the recorded entries or at write.
bool InWindow(const InputHistory* h, int32_t index) {
  return Wrap(index - h->oldest) <= Wrap(h->write - h->oldest);
}

void Record(InputHistory* h, int32_t word, int32_t hold, int32_t tick) {
  h->entries[h->write] = word;
  h->ticks[h->write] = tick;
  h->holds[h->write] = hold;
  h->write = Wrap(h->write + 1);
  if (h->write == h->oldest) h->oldest = Wrap(h->oldest + 1);
}

// A held element compares the held bits, not an entry: "N" no direction
// held, "$" the held directions include the element's, other directions the
// exact set, buttons any of them.
CmdHeldSingle HeldTest(int32_t element) {
  CmdHeldSingle t{};
  if (element & (kCmdDirections | kCmdNeutral)) {
    t.mask = kCmdDirections;
    if (!(element & kCmdNeutral)) {
      t.value = element & kCmdDirections;
      if (element & kCmdContains) t.mask = t.value;
    }
  } else {
    t.mask = element & kButtonBits;
    t.any = 1;
  }
  return t;
}

inline bool HeldPasses(const CmdHeldSingle& t, int32_t held) {
  return t.any ? (held & t.mask) != 0 : (held & t.mask) == t.value;
}

inline bool ElemMatch(const InputHistory* h, int32_t entry, int32_t element) {
  if (element & kCmdHeld) return HeldPasses(HeldTest(element), h->heldBits);
  const int32_t word = h->entries[entry];
  const int32_t want = element & kLow17;
  // Every form needs the element's bits in the entry: most commands fail
  // here.
  if ((word & want) != want) return false;
  const int32_t minHold = static_cast<int32_t>(static_cast<uint32_t>(element) >> kCmdHoldShift) * 4;
  if (h->holds[entry] < minHold) return false;
  if (!(word & kCmdRelease) && (word & kCmdEntryResync)) return false;
  if (element & (kCmdDirections | kCmdNeutral)) {
    // "$": the entry holds the element's bits and agrees on the release;
    // otherwise it is exactly the element.
    if (element & kCmdContains) return ((word ^ element) & kCmdRelease) == 0;
    return (word & kLow17) == want;
  }
  // Buttons, all of them in the entry: at least one, and the same release.
  return (element & kButtonBits) != 0 && ((word ^ element) & kCmdRelease) == 0;
}

// The walk of a command whose last element already matched the newest
// entry, from the entry before it.
bool MatchWalk(const InputHistory* h, const CmdRecord* c, int32_t newest, int32_t* firstTick) {
  const CmdElement* elements = c->elements;
  const int32_t newestTick = h->ticks[newest];
  int32_t current = c->elementCount - 1;
  int32_t strict = elements[current].flags & kCmdFlagStrict;
  if (current == 0) {
    *firstTick = newestTick;
    return true;
  }
  --current;
  if (newest == h->oldest) return false;
  for (int32_t i = Wrap(newest - 1);; i = Wrap(i - 1)) {
    const bool tooOld = newestTick - h->ticks[i] > c->time;
    if (tooOld && !(elements[current].input & kCmdHeld)) return false;
    if (ElemMatch(h, i, elements[current].input)) {
      strict = elements[current].flags & kCmdFlagStrict;
      if (current == 0) {
        *firstTick = h->ticks[i];
        return true;
      }
      --current;
    } else {
      if (strict) return false;
    }
    if (tooOld && (elements[current].input & kCmdHeld)) return false;
    if (i == h->oldest) return false;
  }
}

bool Usable(const CmdRecord* c) {
  return c->elements && c->elementCount > 0 && c->number >= 0 && c->number < kCmdActiveSize;
}

// The entry before the cursor, or -1 when the cursor has none before it.
int32_t Newest(const InputHistory* h) {
  if (h->oldest == h->write || h->cursor == h->oldest || !InWindow(h, h->cursor)) return -1;
  return Wrap(h->cursor - 1);
}

inline bool Match(const InputHistory* h, const CmdRecord* c, int32_t newest, int32_t* firstTick) {
  // Most commands fail here, on their last element against the newest entry.
  if (!ElemMatch(h, newest, c->elements[c->elementCount - 1].input)) return false;
  return MatchWalk(h, c, newest, firstTick);
}

bool HeldSingle(const CmdRecord* c) { return c->elementCount == 1 && (c->elements[0].input & kCmdHeld); }

}  // namespace

int32_t CmdButtonBit(int32_t button) {
  return button > 0 && button < kCmdHeldSlots ? kButtonBitTable[button] : 0;
}

// ---- Command buffer ----

void CmdBufPush(CommandBuffer* b, int32_t event) {
  const int32_t button = event & kCmdEvButtonMask;
  if (button == 0 || button > kCmdBtnMax || b->disabled) return;
  b->events[b->write] = event;
  b->write = (b->write + 1) % kCmdBufEvents;
  if (b->write == b->read) b->read = (b->read + 1) % kCmdBufEvents;
  b->held[button] = (event & kCmdEvRelease) ? 0 : 1;
}

void CmdBufPushFacing(CommandBuffer* b, int32_t event) {
  if (b->flipped) event = (event & ~kCmdEvButtonMask) | SwapHorizontal(event & kCmdEvButtonMask);
  CmdBufPush(b, event);
}

void CmdBufPushInput(const KeyConfig* keys, CommandBuffer* b, int32_t inputCode) {
  if (!keys || inputCode == 0) return;
  const int32_t code = inputCode & ~kInputRelease;
  if (code == kInputNone) return;
  for (int32_t slot = 1; slot <= kCmdBtnMax; ++slot) {
    if (SlotCode(keys, slot) != code) continue;
    CmdBufPushFacing(b, slot | ((inputCode & kInputRelease) ? kCmdEvRelease : 0));
    return;
  }
}

int32_t CmdBufPop(CommandBuffer* b) {
  if (b->read == b->write) return 0;
  const int32_t event = b->events[b->read];
  b->read = (b->read + 1) % kCmdBufEvents;
  return event;
}

void CmdBufClearHeld(CommandBuffer* b) {
  for (int32_t i = 1; i <= kCmdBtnMax; ++i) b->held[i] = 0;
}

void CmdBufUpdateFromKeys(CommandBuffer* b, const KeyConfig* keys) {
  if (!keys) return;
  for (int32_t slot = 1; slot <= kCmdBtnMax; ++slot) {
    const int32_t code = SlotCode(keys, slot);
    const bool down = code != kInputNone && InputHeldGet(code) != 0;
    const int32_t button = b->flipped ? SwapHorizontal(slot) : slot;
    if (down == (b->held[button] != 0)) continue;
    CmdBufPush(b, button | kCmdEvResync | (down ? 0 : kCmdEvRelease));
  }
}

void CmdBufSetFlip(CommandBuffer* b, int32_t flipped) {
  flipped = flipped ? 1 : 0;
  if (b->flipped == flipped) return;
  const bool forward = b->held[kCmdBtnForward] != 0, back = b->held[kCmdBtnBack] != 0;
  // The held physical direction stays held under its new facing-relative name.
  if (!b->disabled && !(forward && back)) {
    if (back) {
      CmdBufPush(b, kCmdBtnBack | kCmdEvRelease | kCmdEvResync);
      CmdBufPush(b, kCmdBtnForward | kCmdEvResync);
    } else if (forward) {
      CmdBufPush(b, kCmdBtnForward | kCmdEvRelease | kCmdEvResync);
      CmdBufPush(b, kCmdBtnBack | kCmdEvResync);
    }
  }
  b->flipped = flipped;
}

int CmdBufKeyIsButton(int32_t inputCode, const KeyConfig* keys) {
  if (!keys || inputCode == kInputNone) return 0;
  for (int32_t slot = kCmdBtnA; slot <= kCmdBtnStart; ++slot) {
    if (SlotCode(keys, slot) == inputCode) return 1;
  }
  return 0;
}

uint64_t CmdBufFindKey(int32_t inputCode, const KeyConfig* configs, int32_t count) {
  if (!configs || inputCode == kInputNone) return 0;
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t slot = 1; slot <= kCmdBtnMax; ++slot) {
      if (SlotCode(&configs[i], slot) != inputCode) continue;
      return (static_cast<uint64_t>(i) << 32) | (uint64_t{1} << (slot - 1));
    }
  }
  return 0;
}

// ---- History ----

void InputHistorySetHeld(InputHistory* h, const CommandBuffer* b) {
  int32_t bits = 0;
  for (int32_t button = 1; button <= kCmdBtnStart; ++button) bits |= b->held[button] ? kButtonBitTable[button] : 0;
  h->heldBits = bits;
}

int InputHistoryPush(const CommandBuffer* b, InputHistory* h, int32_t event, int32_t tick) {
  const int32_t button = event & kCmdEvButtonMask;
  const bool release = (event & kCmdEvRelease) != 0;
  int32_t word = 0;
  if (event != 0) {
    word = CmdButtonBit(button) | (release ? kCmdRelease : 0) | ((event & kCmdEvResync) ? kCmdEntryResync : 0);
    if (word == 0) return 0;
  }

  int32_t hold = 0;
  if (word & kLow16) {
    const int32_t bit = LowestBit(word & kLow16);
    if (release) {
      hold = tick - h->pressTick[bit];
    } else {
      h->pressTick[bit] = tick;
    }
  }

  if (word & kCmdDirections) {
    const int32_t held = HeldDirections(b);
    if (held != h->dirState) {
      if (h->dirState != 0) {
        // A press that ends a set whose bits were let go in the same poll
        // (a pad rocked from back to forward) ends a charge: that release's
        // hold, not the press's 0, belongs to the set.
        const int32_t gone = h->dirState & ~held;
        int32_t endHold = hold;
        if (!release && gone) endHold = tick - h->pressTick[LowestBit(gone)];
        Record(h, h->dirState | kCmdRelease, endHold, tick);
      }
      // A resynchronised event stays marked, so it completes no command
      // element unless it is a release. Released to neutral there is no
      // entry to mark, and the waiting presses are not the resync's.
      word = held ? held | (word & kCmdEntryResync) : 0;
      h->dirState = held;
      hold = 0;
    }
  }

  if (!(word & (kCmdDirections | kCmdRelease | kCmdNeutral))) {
    if (word != 0) {
      // Presses wait to be recorded together at the next flush.
      h->pendingButtons |= word;
      return 0;
    }
    word = h->pendingButtons;
    h->pendingButtons = 0;
  }

  if (!(word & kLow16)) return 0;
  Record(h, word, (word & kCmdRelease) ? hold : 0, tick);
  return 1;
}

// ---- Active table ----

void CmdActiveClearFlags(CmdActiveTable* t) { std::memset(t->active, 0, sizeof t->active); }

void CmdActiveClearTicks(CmdActiveTable* t) { std::memset(t->ticks, 0, sizeof t->ticks); }

void CmdActiveAge(CmdActiveTable* t, int32_t step, int32_t floor) {
  // Every player ages its table every tick. The usual step of 1 without a
  // floor runs eight bytes at a time and skips the unused part of the table.
  if (step == 1 && floor <= 0) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
    for (size_t at = 0; at < sizeof t->active; at += 2 * sizeof(uint64_t)) {
      uint64_t x[2];
      std::memcpy(x, t->active + at, sizeof x);
      if ((x[0] | x[1]) == 0) continue;
      for (uint64_t& w : x) w -= ((((w & kLow7) + kLow7) | w) & kHigh) >> 7;  // 1 off every byte not 0
      std::memcpy(t->active + at, x, sizeof x);
    }
    return;
  }
  using Bytes = uint8_t __attribute__((vector_size(16)));
  const uint8_t f = static_cast<uint8_t>(floor < 0 ? 0 : floor > 255 ? 255 : floor);
  const bool lower = step >= 0;
  const uint8_t s = static_cast<uint8_t>(lower ? (step > 255 ? 255 : step) : (step < -255 ? 255 : -step));
  const Bytes fv = Bytes{} + f, sv = Bytes{} + s, zero = Bytes{};
  static_assert(sizeof t->active % sizeof(Bytes) == 0);
  for (size_t at = 0; at < sizeof t->active; at += sizeof(Bytes)) {
    Bytes a;
    std::memcpy(&a, t->active + at, sizeof a);
    Bytes v;
    if (lower) {
      v = (a - sv) & Bytes(a > sv);  // down to 0 at the least
    } else {
      const Bytes room = Bytes(a < Bytes{} + static_cast<uint8_t>(255 - s));
      v = ((a + sv) & room) | ((Bytes{} + 255) & ~room);  // up to 255 at the most
    }
    const Bytes below = Bytes(v < fv);
    v = (v & ~below) | (fv & below);
    v &= Bytes(a != zero);
    std::memcpy(t->active + at, &v, sizeof v);
  }
}

int CmdIsActive(const CmdActiveTable* t, int32_t number) {
  return number >= 0 && number < kCmdActiveSize && t->active[number] != 0 ? 1 : 0;
}

// ---- Recognition ----

int CmdElemMatch(const InputHistory* h, int32_t entry, int32_t element) {
  if (entry < 0 || entry >= kInputHistorySize) return 0;
  return ElemMatch(h, entry, element) ? 1 : 0;
}

int CmdMatch(const InputHistory* h, const CmdRecord* c, int32_t* firstTick) {
  const int32_t newest = Newest(h);
  if (newest < 0 || !Usable(c)) return 0;
  int32_t tick = 0;
  if (!Match(h, c, newest, &tick)) return 0;
  if (firstTick) *firstTick = tick;
  return 1;
}

void CmdRecognize(CmdActiveTable* t, const CommandList* list, InputHistory* h, int32_t tick, int32_t mask) {
  if (!InWindow(h, h->cursor)) h->cursor = h->oldest;
  // Locals: the table's stores could otherwise alias the list.
  const CmdRecord* records = list ? list->commands : nullptr;
  const int32_t count = records ? list->count : 0;
  const bool commands = count > 0;
  while (h->cursor != h->write) {
    h->cursor = Wrap(h->cursor + 1);
    if (!commands) continue;
    const int32_t newest = Wrap(h->cursor - 1);
    for (int32_t i = 0; i < count; ++i) {
      const CmdRecord* c = &records[i];
      if (!(c->kind & mask) || !Usable(c)) continue;
      int32_t first = 0;
      if (!Match(h, c, newest, &first)) continue;
      // A command is activated once per first input.
      if (t->ticks[c->number] < first) {
        t->active[c->number] = static_cast<uint8_t>(c->bufferTime < 0 ? 0 : c->bufferTime > 255 ? 255 : c->bufferTime);
        t->ticks[c->number] = tick;
      }
    }
  }
  if (!commands) return;
  const int32_t newest = Newest(h);
  if (newest < 0) return;
  // Held commands are active on every tick they hold.
  const int32_t bits = h->heldBits;
  auto held = [&](const CmdHeldSingle& c) {
    if (!(c.kind & mask) || !HeldPasses(c, bits)) return;
    t->active[c.number] = 1;
    t->ticks[c.number] = tick;
  };
  if (const CmdHeldSingle* index = list->heldSingles) {
    const int32_t n = list->heldSingleCount;
    for (int32_t k = 0; k < n; ++k) held(index[k]);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    const CmdRecord* c = &records[i];
    if (!Usable(c) || !HeldSingle(c)) continue;
    CmdHeldSingle test = HeldTest(c->elements[0].input);
    test.number = c->number;
    test.kind = c->kind;
    held(test);
  }
}

int CmdListIndexHeld(CommandList* list) {
  UtilFree(list->heldSingles);
  list->heldSingles = nullptr;
  list->heldSingleCount = 0;
  const int32_t n = list->commands && list->count > 0 ? list->count : 0;
  auto* index = static_cast<CmdHeldSingle*>(UtilCalloc(n > 0 ? n : 1, sizeof(CmdHeldSingle)));
  if (!index) return 0;
  for (int32_t i = 0; i < n; ++i) {
    const CmdRecord* c = &list->commands[i];
    if (!Usable(c) || !HeldSingle(c)) continue;
    CmdHeldSingle& test = index[list->heldSingleCount++];
    test = HeldTest(c->elements[0].input);
    test.number = c->number;
    test.kind = c->kind;
  }
  list->heldSingles = index;
  return 1;
}

void CmdRecognizeAll(CmdActiveTable* t, const CommandList* list, InputHistory* h, int32_t tick) {
  CmdRecognize(t, list, h, tick, 15);
}
