// The animation parser over arbitrary text, then every action played:
// set, ticked through its loop, positioned on elements, drawn and its
// boxes overlapped.
#include <cstddef>
#include <cstdint>

#include "lib/anim-lib.h"
#include "lib/spr-lib.h"
#include "lib/txt-parse.h"
#include "txt-input.h"

namespace {

// Parses the input as animation text and plays each action of the resulting set through one
// AnimPlayer. Draw calls end in CountDraw, which has to be installed before Play runs. Results go
// to the volatile gSink so that the compiler cannot drop the work. The sprite archive is built
// once and shared by all inputs; the text and the set are freed after each.
volatile int32_t gSink;
void CountDraw(DrawQueue*, const AnimDrawItem& item) {
  // Added as unsigned because extreme positions may overflow, which is undefined for signed
  // integers but wraps here.
  gSink = static_cast<int32_t>(static_cast<uint32_t>(item.x) + static_cast<uint32_t>(item.y) +
                               static_cast<uint32_t>(item.sprite));
}

void Play(AnimSet* set, SprArchive* archive) {
  AnimPlayer* player = AnimPlayerCreate(set, archive);
  if (!player) return;
  for (int32_t slot = 0; slot < set->actions->capacity; ++slot) {
    if (!set->actions->slots[slot].used) continue;
    AnimAction* action = ArrayOf<AnimAction>::At(set->actions, slot);
    const int32_t number = ArrayKey2(set->actions, slot);
    // The number comes from the set's own table, so a refusal is a failure.
    if (!AnimPlayerActionSet(player, 0, number)) __builtin_trap();
    for (int t = 0; t < 64; ++t) {
      AnimPlayerTick(player);
      AnimPlayerDrawScaledFlip(player, 160, 200, 1.5f, -2.0f, t & 3);
      AnimPlayerDrawRotated(player, 160, 200, 45.0f, 1.0f, 1.0f, t & 3);
      // Asks for times -32 to 31, so negative ones are covered too.
      AnimPlayerElemNoAt(player, t - 32);
    }
    for (int32_t e = 0; e < action->elementCount && e < 8; ++e) AnimPlayerActionElemSet(player, 0, number, e);
    // Needs a following element, so an action with a single element is skipped. For e = 3 the
    // offsets are 3 and -3 and the flags 1 and 0.
    for (int32_t e = 0; e + 1 < action->elementCount && e < 8; ++e) {
      const AnimElement* a = ArrayOf<AnimElement>::At(action->elements, e);
      const AnimElement* b = ArrayOf<AnimElement>::At(action->elements, e + 1);
      gSink = ClsnListOverlap(a->clsn1, b->clsn2, e, -e, e & 1, 1 - (e & 1));
    }
  }
  AnimPlayerFree(player);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TxtFile* txt = FuzzTxtRead(data, size);
  if (!txt) return 0;
  static SprArchive* archive = [] {
    SprArchive* a = SprArchiveNew(4, 0);
    static uint8_t px[4];
    for (int image = 0; image < 4; ++image) {
      Sprite spr;
      SpriteInit(&spr, kSpriteRaw, px, 4, 0, 2, 2, 8, 0, 0);
      SprArchiveAddSprite(a, &spr, 0, image);
    }
    return a;
  }();
  AnimDrawSinkSet(CountDraw);
  // The first byte of the text also picks the scale, from -2 to 2: '[' is 91, and 91 % 5 - 2 = -1.
  // Zero is replaced by 1 below.
  const float scale = size > 0 ? static_cast<float>(data[0] % 5) - 2.0f : 1.0f;
  AnimSet* set = AnimParse(txt, scale == 0.0f ? 1.0f : scale, 1.0f);
  if (set) {
    Play(set, archive);
    AnimFree(set);
  }
  TxtParseClose(txt);
  return 0;
}
