// The KO's sounds over Allegro's own sound calls on a machine without a sound
// card: the library installs with no drivers and the KO and its echoes go
// through it without a voice, a fault or a change to the KO itself.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

#include "game/game-state.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "lib/snd-lib.h"
#include "support/duel-driver.h"
#include "support/sctrl-fixture.h"

namespace {

TEST(KoSoundAllegro, AKoAndItsEchoesWithoutASoundCard) {
  ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
  ASSERT_EQ(SndInstall(0, 0, 0), 1);
  SndSetEnabled(1);
  {
    SCtrlFixture fx;
    ASSERT_NE(fx.mainChar(), nullptr);
    EXPECT_NE(fx.mainChar()->sounds, nullptr) << "the character's sounds load into real samples";
    DuelStageSet();
    PlayerRec* p = fx.p1;
    p->life = 0;
    p->consts.v[kCnstKoEcho].i = 1;
    for (int tick = 0; tick < 60; ++tick) {
      PlayerUpdate(p);
      ++gGame->gameTick;
    }
    EXPECT_EQ(p->alive, 0);
    EXPECT_EQ(p->koTime, 60);
    EXPECT_EQ(p->stateNo, 5030);
    EXPECT_EQ(SndKeyFindChannel(SndPlayerKey(p->slot, 0, gGame->playerSlotCount)), -1);
  }
  SndRemove();
}

}  // namespace
