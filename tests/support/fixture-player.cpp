/*
 * Resets a player record and then sets the few fields whose zero value would not do for a lone
 * living player.
 */
#include "support/fixture-player.h"

#include "game/p-make.h"
#include "lib/util.h"

void FixturePlayerInit(PlayerRec* p, const char* name, int32_t id, int32_t stateNo) {
  *p = PlayerRec{};
  StrCopy(p->name, sizeof p->name, name);
  p->id = id;
  p->stateNo = stateNo;
  p->facing = 1;
  p->alive = 1;
  p->life = p->lifeMax = 1000;
  // The gauge is read through pointers into this same record, so a plain copy of it would still
  // use the original's power.
  p->powerRef = &p->power;
  p->powerMaxRef = &p->powerMax;
  p->powerMax = 3000;
  p->depthScale = 1.0f;
  p->drawScaleX = p->drawScaleY = 1.0f;
  p->customStateOwner = -1;
  p->sideIndex = -1;
}
