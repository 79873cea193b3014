#include "game/pal.h"

#include "game/common.h"
#include "game/game-state.h"
#include "lib/bg.h"
#include "lib/font.h"

void palgrpmakeflag(PalGroupFlag* flag, uint32_t bits, int32_t word) {
  *flag = {};
  if (word < 0 || word > 4) {
    ErrGameTextSet("Bleh, palgrpmakeflag");
    ErrFatal();
  }
  flag->words[word] |= bits;
}

namespace {

PalGroupFlag SystemGroup(uint32_t bits) {
  PalGroupFlag flag{};
  flag.words[0] = bits;
  return flag;
}

void ArchiveRegister(PalGroupList* list, SprArchive* archive, uint32_t bits) {
  if (archive) PalGroupRegisterArchive(list, archive, SystemGroup(bits));
}

}  // namespace

void PalGroupRebuild() {
  if (!gGame || !gGame->palGroupList) return;
  GameState& g = *gGame;
  PalGroupList* list = g.palGroupList;
  PalGroupClearAndReserve(list);
  for (PlayerRec* p : g.slots) {
    if (p && p->sprites && PalGroupFlagAny(p->palGroupFlag)) PalGroupRegisterArchive(list, p->sprites, p->palGroupFlag);
  }
  if (g.stageBg) ArchiveRegister(list, g.stageBg->sprites, 0x100);
  ArchiveRegister(list, g.fight.sprites, 0x200);
  ArchiveRegister(list, g.fight.fightFxSprites, 0x400);
  for (auto& side : g.portraits) {
    for (SprArchive* portrait : side) ArchiveRegister(list, portrait, 0x200);
  }
  for (Font* font : g.fight.fonts) {
    if (font) ArchiveRegister(list, font->image, 0x800);
  }
}
