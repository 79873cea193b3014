// The player setters the controllers go through: life with its KO record
// and the round-win icons, damage, power in the round's phases, and the
// auto-turn.
#include <gtest/gtest.h>

#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-update.h"
#include "support/player-fixture.h"

namespace {

// Two fighters, a on side 1 and b on side 2, start at full life with no defence scaling. Every
// icon slot starts at -1, so a slot that was written can be told from one left alone. Phase 2 is
// the running fight, and tests that need another phase set it themselves.
class SettersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a = players.Add(1, 1, 100.0f);
    b = players.Add(2, 2, 200.0f);
    for (PlayerRec* p : {a, b}) {
      p->life = p->lifeMax = 1000;
      p->alive = 1;
      p->defenceMul = 1.0f;
    }
    for (auto& row : gGame->winIcons) {
      for (int32_t& icon : row) icon = -1;
    }
    gGame->roundPhase = 2;
  }
  // Sides count from 1, but winIcons has two groups of rows: the icons of sides 1 and 2 lie in
  // rows 0 and 1, and their perfect markers in rows 2 and 3.
  int32_t Icon(int side, int index = 0) const { return gGame->winIcons[side - 1][index]; }
  int32_t Marker(int side, int index = 0) const { return gGame->winIcons[side + 1][index]; }

  BarePlayers players;
  PlayerRec* a = nullptr;
  PlayerRec* b = nullptr;
};

// The icon goes to the side opposite the victim, even when the attacker is on the victim's own
// side, and then the kind is teammate whatever the attribute. Attribute 0x050 holds both 0x040 and
// 0x010 and gives special, so special is tested before throw.
TEST_F(SettersTest, AKoIconTakesItsKindFromTheAttribute) {
  struct Case {
    int victim, attacker, attr;
    int side, kind;
  } cases[] = {
      {2, 1, 0x008, 1, kIconNormal},   {2, 1, 0x040, 1, kIconThrow},    {2, 1, 0x010, 1, kIconSpecial},
      {2, 1, 0x020, 1, kIconHyper},    {2, 1, 0x050, 1, kIconSpecial},  {2, 1, 0x100, 1, kIconHyper},
      {1, 2, 0x820, 2, kIconHyper},    {1, 2, 0x400, 2, kIconSpecial},  {1, 1, 0x020, 2, kIconTeammate},
      {2, 2, 0x008, 1, kIconTeammate}, {0, 2, 0x020, 1, kIconNormal},
  };
  for (const Case& k : cases) {
    // The -1 must be restored for each case, or the check that the other side got nothing would
    // read the icon of an earlier row.
    gGame->winIcons[0][0] = gGame->winIcons[1][0] = -1;
    RoundWinIconFromKo(k.victim, k.attacker, k.attr);
    EXPECT_EQ(Icon(k.side), k.kind) << k.victim << " " << k.attacker << " " << k.attr;
    EXPECT_EQ(Icon(3 - k.side), -1) << k.victim << " " << k.attacker << " " << k.attr;
    EXPECT_EQ(Marker(k.side), kIconPerfect);
  }
}

TEST_F(SettersTest, IconsGoAtTheWinCountWhileTheRoundIsOn) {
  // roundsWon is indexed by the side itself and winIcons by side - 1, so a count of 3 for side 1
  // puts its next icon in winIcons[0][3].
  gGame->roundsWon[1] = 3;
  a->life = 999;
  RoundWinIconSet(1, 0, kIconTimeOver);
  EXPECT_EQ(Icon(1, 3), kIconTimeOver);
  EXPECT_EQ(Marker(1, 3), kIconNotPerfect) << "side 1 has lost life";
  // A kind of -1 leaves the choice to the attribute, here 0x010 for special.
  RoundWinIconSet(2, 0x010, -1);
  EXPECT_EQ(Icon(2, 0), kIconSpecial);
  EXPECT_EQ(Marker(2, 0), kIconPerfect);
  gGame->roundsWon[2] = 10;
  RoundWinIconSet(2, 0, kIconTimeOver);
  // The count of 1 aims the late call at slot 1, which is still -1 and so shows whether anything
  // was written.
  gGame->roundsWon[2] = 1;
  gGame->roundPhase = 3;
  RoundWinIconSet(2, 0, kIconTimeOver);
  EXPECT_EQ(Icon(2, 1), -1) << "nothing once the round is over";
  EXPECT_EQ(RoundTeamIsPerfect(1), 0);
  EXPECT_EQ(RoundTeamIsPerfect(2), 1);
}

TEST_F(SettersTest, LifeAtZeroRecordsTheKo) {
  PlayerLifeSet(b, -5);
  EXPECT_EQ(b->life, 0);
  EXPECT_EQ(Icon(1), kIconSuicide) << "no attacker: a suicide for the other side";
  gGame->winIcons[0][0] = -1;
  b->life = 100;
  b->getHit.lastAttacker = a;
  b->getHit.lastAttr = 0x020;
  PlayerDamageApply(b, 500, 1, 0);
  EXPECT_EQ(Icon(1), kIconHyper);
  // Only a fighter during the fight.
  gGame->winIcons[0][0] = -1;
  b->life = 100;
  gGame->roundPhase = 1;
  PlayerLifeSet(b, 0);
  EXPECT_EQ(Icon(1), -1);
  PlayerRec* h = players.AddHelper(5, b);
  h->lifeMax = 100;
  gGame->roundPhase = 2;
  PlayerLifeSet(h, 0);
  EXPECT_EQ(h->life, 1) << "a normal helper keeps 1";
  h->helperType = 1;
  PlayerLifeSet(h, 0);
  EXPECT_EQ(h->life, 0) << "a player-type helper may drop to 0";
  EXPECT_EQ(Icon(1), -1) << "a helper's KO is no round's";
  PlayerLifeSetPlain(a, 0);
  EXPECT_EQ(a->life, 0);
  EXPECT_EQ(Icon(2), -1) << "the plain setter records nothing";
}

TEST_F(SettersTest, LifeAndPowerStayLateInTheRound) {
  gGame->roundPhase = 3;
  // The timer stands exactly at overHitTime, the first tick at which a living player's life no
  // longer moves.
  gGame->phaseTimer = gGame->fight.overHitTime;
  PlayerLifeSet(a, 10);
  PlayerLifeSetPlain(a, 10);
  EXPECT_EQ(a->life, 1000);
  a->alive = 0;
  PlayerLifeSet(a, 10);
  EXPECT_EQ(a->life, 10) << "a dead player's life still moves";
  // With a maximum set, the 0 read in phases 3 and 4 comes from the phase; the same call in phase
  // 2 gives 500.
  a->powerMax = 3000;
  for (int phase : {3, 4}) {
    gGame->roundPhase = phase;
    PlayerPowerSet(a, 500);
    EXPECT_EQ(PlayerPowerGet(a), 0) << phase;
  }
  gGame->roundPhase = 2;
  PlayerPowerSet(a, 500);
  EXPECT_EQ(PlayerPowerGet(a), 500);
}

// Damage is multiplied by the defence unless it is absolute: 100 at 1.5 takes 150. A positive hit
// takes at least 1, as 1 at 0.1 does. Without kill the life stops at 1, and healing stops at the
// maximum. Amounts past the int32 range must end at 0 or 1000 and not wrap.
TEST_F(SettersTest, DamageIsScaledAndKeptInRange) {
  struct Case {
    int64_t damage;
    int kill, absolute;
    float defence;
    int life;
  } cases[] = {
      {100, 1, 0, 1.0f, 900},  {100, 1, 0, 1.5f, 850},         {100, 1, 1, 1.5f, 900},
      {1, 1, 0, 0.1f, 999},    {-50, 1, 0, 2.0f, 1000},        {2000, 0, 0, 1.0f, 1},
      {2000, 1, 0, 1.0f, 0},   {int64_t{1} << 31, 1, 0, 1.0f, 0}, {-(int64_t{1} << 31), 1, 0, 1.0f, 1000},
      {100, 1, 0, 1e30f, 0},
  };
  for (const Case& k : cases) {
    a->life = 1000;
    a->defenceMul = k.defence;
    PlayerDamageApply(a, k.damage, k.kill, k.absolute);
    EXPECT_EQ(a->life, k.life) << k.damage << " " << k.defence;
  }
}

// A player turns only toward an enemy strictly behind it, so equal x keeps the facing. In phase 2
// it needs control; in phase 3 it turns without.
TEST_F(SettersTest, AutoTurnFacesAnEnemyBehind) {
  struct Case {
    float enemyX;
    int ctrl, phase, noAutoTurn;
    int facing;
  } cases[] = {
      {200.0f, 1, 2, 0, 1}, {50.0f, 1, 2, 0, -1}, {50.0f, 0, 2, 0, 1}, {50.0f, 0, 3, 0, -1},
      {50.0f, 1, 2, 1, 1},  {100.0f, 1, 2, 0, 1},
  };
  for (const Case& k : cases) {
    // A case that ended facing left would spoil the next one, so the facing is put back first.
    if (a->facing != 1) PlayerTurn(a);
    b->pos[0] = k.enemyX;
    a->ctrl = k.ctrl;
    gGame->roundPhase = k.phase;
    a->assertFlags[3] = static_cast<uint8_t>(k.noAutoTurn);
    PlayerAutoTurn(a, b);
    EXPECT_EQ(a->facing, k.facing) << k.enemyX << " " << k.ctrl << " " << k.phase << " " << k.noAutoTurn;
  }
}

}  // namespace
