/*
 * Fills the match's palette group list from scratch: the list is emptied, then the sprite archives
 * at hand are registered under flags saying which groups they belong to. System archives pass
 * through ArchiveRegister, which skips a null one and sets bits in word 0 alone, while players
 * bring a flag of their own. Without gGame or its list the rebuild does nothing.
 */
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

PalGroupFlag PalSystemGroups(uint32_t bits) {
  PalGroupFlag flag;
  palgrpmakeflag(&flag, bits, 0);
  return flag;
}

namespace {

void ArchiveRegister(PalGroupList* list, SprArchive* archive, uint32_t bits) {
  if (archive) PalGroupRegisterArchive(list, archive, PalSystemGroups(bits));
}

}  // namespace

void PalGroupRebuild() {
  if (!gGame || !gGame->palGroupList) return;
  GameState& g = *gGame;
  PalGroupList* list = g.palGroupList;
  PalGroupClearAndReserve(list);
  for (PlayerRec* p : g.slots) {
    // A player whose flag has no bit set is left out.
    if (p && p->sprites && PalGroupFlagAny(p->palGroupFlag)) PalGroupRegisterArchive(list, p->sprites, p->palGroupFlag);
  }
  if (g.stageBg) ArchiveRegister(list, g.stageBg->sprites, kPalGroupStage);
  ArchiveRegister(list, g.fight.sprites, kPalGroupFight);
  ArchiveRegister(list, g.fight.fightFxSprites, kPalGroupFightFx);
  for (auto& side : g.portraits) {
    for (SprArchive* portrait : side) ArchiveRegister(list, portrait, kPalGroupFight);
  }
  for (Font* font : g.fight.fonts) {
    if (font) ArchiveRegister(list, font->image, kPalGroupFightFont);
  }
}
