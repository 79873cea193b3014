// Match and round set-up over the demo characters on the demo stage: the
// team balance of each team shape, the round reset, the next round of turns
// and survival play, the portraits of turns teams and the debug reload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/char-consts.h"
#include "game/charsel.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/match.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "lib/spr-lib.h"
#include "lib/util.h"
#include "support/demo-match.h"

namespace {

const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";

using Entries = std::vector<std::vector<std::string>>;

#define DEMO_MATCH_OR_SKIP(name) \
  DemoMatch name(kRun);          \
  if (!name.ready()) GTEST_SKIP() << "no built content in " << kRun

// The demo characters: Brakka's life constant is 1100, Liora's 950.
struct Shape {
  const char* name;
  Entries one, two;
  int32_t survivalSide;
  int32_t quickVs;
  float lifeScale[2];
  int32_t roundsToWin[2];
  int32_t maxDrawGames[2];
  int32_t recoverBase[2];
  float recoverBonus[2];
  float recoverWeight[2];
  int32_t lifeReset[2];
  int32_t roundTimer;
  int32_t lifeMax100[4];  // players 1-4; 0 when the slot is empty
  int32_t lifeMax200[4];
};

// Players 1-4 on the terrace: p1startx -70 and p2startx 70 facing each
// other, the partners 25 pixels further out.
constexpr float kStartX[4] = {90.0f, 230.0f, 65.0f, 255.0f};
constexpr int32_t kStartFacing[4] = {1, -1, 1, -1};

void SetUpShape(const Shape& c, int32_t life) {
  gGame->options.Life = life;
  gGame->options.Time = 99;
  gGame->fight.matchWins = 2;
  gGame->fight.matchMaxDrawGames = 1;
  gGame->fight.framesPerCount = 60;
  gGame->survivalSide = c.survivalSide;
  gGame->gameType = c.survivalSide ? 1 : 0;
  gGame->quickVs = c.quickVs;
  MatchSetup();
}

TEST(MatchSetup, TeamShapes) {
  const float third = 1.0f / 1.5f;  // the turns team of 3 against one fighter
  const Shape shapes[] = {
      {"single against single", {{"brakka"}}, {{"liora"}}, 0, 0, {1, 1}, {2, 2}, {1, 1}, {0, 0}, {0, 0}, {0, 0},
       {1, 1}, 5999, {1100, 950, 0, 0}, {2200, 1900, 0, 0}},
      // r = 1/2 against 2/2: the pair fights at half life.
      {"single against a simul pair", {{"brakka"}}, {{"liora", "brakka"}}, 0, 0, {1, 0.5f}, {2, 2}, {1, 1}, {0, 0},
       {0, 0}, {0, 0}, {1, 1}, 5999, {1100, 475, 0, 550}, {2200, 950, 0, 1100}},
      // The single fighter needs 3 wins; the turns team keeps match.wins:
      // r = 1/2 against 1/3 gives the turns side 1/1.5 of its life.
      {"turns of 3 against single", {{"brakka"}, {"liora"}, {"brakka"}}, {{"liora"}}, 0, 0, {third, 1}, {2, 3},
       {0, 0}, {125, 125}, {275, 275}, {0.6f, 0.6f}, {0, 0}, 5999, {733, 950, 0, 0}, {1467, 1900, 0, 0}},
      {"turns against turns", {{"brakka"}, {"liora"}}, {{"liora"}, {"brakka"}, {"liora"}}, 0, 0, {1, 1.0f / 1.5f},
       {3, 2}, {0, 0}, {125, 125}, {275, 275}, {0.6f, 0.6f}, {0, 0}, 5999, {1100, 633, 0, 0}, {2200, 1267, 0, 0}},
      // Every opponent needs one win; the survival side never reaches its
      // rounds; no time limit.
      {"survival of 1 entry", {{"brakka"}}, {{"liora"}, {"brakka"}}, 1, 0, {1, 1}, {999999, 1}, {0, 0}, {125, 125},
       {275, 275}, {0.6f, 0.6f}, {0, 0}, -1, {1100, 950, 0, 0}, {2200, 1900, 0, 0}},
      // Three survival entries: life 1 - 2 x 0.1, recovery 125 / 3 and
      // 275 / 2.5.
      {"survival of 3 entries", {{"brakka"}, {"liora"}}, {{"liora"}, {"brakka"}, {"liora"}}, 2, 0, {1, 0.8f},
       {3, 999999}, {0, 0}, {125, 41}, {275, 110}, {0.6f, 0.6f}, {0, 0}, -1, {1100, 760, 0, 0}, {2200, 1520, 0, 0}},
      // Without the quick match the pair would fight at half life.
      {"a quick match", {{"brakka", "liora"}}, {{"liora"}}, 0, 1, {1, 1}, {2, 2}, {1, 1}, {0, 0}, {0, 0}, {0, 0},
       {1, 1}, 5999, {1100, 950, 950, 0}, {2200, 1900, 1900, 0}},
  };
  for (const Shape& c : shapes) {
    SCOPED_TRACE(c.name);
    DEMO_MATCH_OR_SKIP(demo);
    demo.Team(1, c.one);
    demo.Team(2, c.two);
    ASSERT_EQ(demo.StageLoad(), 1) << ErrGameText();
    for (int32_t life : {100, 200}) {
      SCOPED_TRACE("Life " + std::to_string(life));
      SetUpShape(c, life);
      for (int s = 0; s < 2; ++s) {
        const TeamRecord& t = gGame->team[s];
        SCOPED_TRACE("side " + std::to_string(s + 1));
        EXPECT_FLOAT_EQ(t.lifeScale, c.lifeScale[s]);
        EXPECT_EQ(t.roundsToWin, c.roundsToWin[s]);
        EXPECT_EQ(t.maxDrawGames, c.maxDrawGames[s]);
        EXPECT_EQ(t.recoverBase, c.recoverBase[s]);
        EXPECT_FLOAT_EQ(t.recoverBonus, c.recoverBonus[s]);
        EXPECT_FLOAT_EQ(t.recoverWeight, c.recoverWeight[s]);
        EXPECT_EQ(t.lifeResetEachRound, c.lifeReset[s]);
        EXPECT_FLOAT_EQ(t.lifeRatio, 1.0f) << "every member starts at full life";
      }
      EXPECT_EQ(gGame->roundTimer, c.roundTimer);
      EXPECT_EQ(gGame->roundNo, 1);
      for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("player " + std::to_string(i + 1));
        const PlayerRec* p = gGame->slots[i + 1];
        const int32_t want = life == 100 ? c.lifeMax100[i] : c.lifeMax200[i];
        if (want == 0) {
          EXPECT_EQ(p, nullptr);
          continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->lifeMax, want);
        EXPECT_EQ(p->life, want);
        EXPECT_EQ(p->lifeShown, want);
        EXPECT_EQ(p->lifeRed, want);
        EXPECT_FLOAT_EQ(p->pos[0], kStartX[i]);
        EXPECT_FLOAT_EQ(p->posPrev[0], kStartX[i]);
        EXPECT_FLOAT_EQ(p->pos[1], 0.0f);
        EXPECT_EQ(p->facing, kStartFacing[i]);
        EXPECT_EQ(p->stateNo, 5900);
        EXPECT_EQ(p->ctrl, 0);
      }
    }
  }
}

TEST(MatchSetup, RoundStateAndPowerStartFresh) {
  DEMO_MATCH_OR_SKIP(demo);
  demo.Team(1, {{"brakka"}});
  demo.Team(2, {{"liora"}});
  ASSERT_EQ(demo.StageLoad(), 1) << ErrGameText();
  MatchSetup();
  GameState& g = *gGame;
  g.slots[1]->power = 2500;
  g.roundNo = 4;
  g.roundsWon[1] = g.roundsWon[2] = 1;
  g.drawGames = 1;
  g.matchOver = 1;
  g.matchWinner = 2;
  g.winIcons[0][0] = 3;
  g.roundPhase = 4;
  g.phaseTimer = 90;
  g.roundResult = 1;
  g.roundWinner = 1;
  g.roundCounted = 1;
  g.slowStep = g.slowAcc = 500;
  g.slowTime = 12;
  g.pauseOwner = 1;
  g.pauseRecord[1].timeLeft = 30;
  g.globalAssert[3] = 1;
  g.pausedFlag = 1;
  g.cameraX = 77.0f;
  MatchSetup();  // again, as after a continue
  EXPECT_EQ(g.slots[1]->power, 0) << "the reload keeps the side's power; the set-up clears it";
  EXPECT_EQ(g.slots[1]->powerShown, 0);
  EXPECT_EQ(g.roundNo, 1);
  EXPECT_EQ(g.roundsWon[1] + g.roundsWon[2] + g.drawGames + g.matchOver + g.matchWinner, 0);
  for (const auto& row : g.winIcons) {
    for (int32_t icon : row) EXPECT_EQ(icon, -1);
  }
  EXPECT_EQ(g.roundPhase + g.phaseTimer + g.roundResult + g.roundWinner + g.roundCounted, 0);
  EXPECT_EQ(g.slowStep + g.slowAcc + g.slowTime, 0);
  EXPECT_EQ(g.roundEndTime, g.fight.overTime);
  EXPECT_EQ(g.pauseOwner, -1);
  EXPECT_EQ(g.pauseRecord[1].timeLeft, 0);
  EXPECT_EQ(g.globalAssert[3], 0);
  EXPECT_EQ(g.pausedFlag, 0);
  EXPECT_FLOAT_EQ(g.cameraX, 0.0f) << "the terrace's camera start";
  EXPECT_EQ(g.cameraIntX, 0);
}

// A round reset keeps the AI flag with the level (the player reset clears
// the flag), the power and, when the team carries it over, the life.
TEST(RoundReset, KeepsAiFlagLevelPowerAndCarriedLife) {
  DEMO_MATCH_OR_SKIP(demo);
  demo.Team(1, {{"brakka"}});
  demo.Team(2, {{"liora"}});
  ASSERT_EQ(demo.StageLoad(), 1) << ErrGameText();
  MatchSetup();
  GameState& g = *gGame;
  PlayerRec* p1 = g.slots[1];
  PlayerRec* p2 = g.slots[2];
  p2->ai.isAi = 1;
  p2->ai.level = 6;
  p1->ai.level = 3;
  p1->power = 1500;
  p1->life = 300;
  p2->life = 200;
  g.team[1].lifeResetEachRound = 0;  // side 2 carries its life over
  PlayerEnableSet(5, 1);              // a helper left from the round before
  RoundReset();
  EXPECT_EQ(g.slots[5]->enabled, 0);
  EXPECT_EQ(p1->ai.isAi, 0);
  EXPECT_EQ(p1->ai.level, 3);
  EXPECT_EQ(p2->ai.isAi, 1);
  EXPECT_EQ(p2->ai.level, 6);
  EXPECT_EQ(p1->power, 1500);
  EXPECT_EQ(p1->powerShown, 1500);
  EXPECT_EQ(p1->life, 1100) << "side 1 starts every round at full life";
  EXPECT_EQ(p2->life, 200);
  EXPECT_EQ(p2->lifeShown, 200);
  EXPECT_EQ(p2->lifeRed, 200);
  EXPECT_FLOAT_EQ(g.team[1].lifeRatio, 200.0f / 950.0f);
  EXPECT_EQ(p1->stateNo, 5900);

  // Demo matches start with full power.
  g.demoMode = 1;
  RoundReset();
  EXPECT_EQ(p1->power, 3000);
  EXPECT_EQ(g.roundTimer, -1) << "no time limit in demo mode";
  g.demoMode = 0;
}

TEST(RoundReset, CommandLineOverridesAndTheLeastMaximumLife) {
  DEMO_MATCH_OR_SKIP(demo);
  demo.Team(1, {{"brakka"}});
  demo.Team(2, {{"liora"}});
  ASSERT_EQ(demo.StageLoad(), 1) << ErrGameText();
  MatchSetup();
  GameState& g = *gGame;
  g.cmdAi[0] = 4;
  g.cmdLife[1] = 321;
  g.cmdPower[0] = 999999;
  g.cmdPower[1] = 1200;
  RoundReset();
  EXPECT_EQ(g.slots[1]->ai.isAi, 1) << "an AI level from the command line makes a computer player";
  EXPECT_EQ(g.slots[1]->ai.level, 4);
  EXPECT_EQ(g.slots[2]->lifeMax, 321);
  EXPECT_EQ(g.slots[2]->life, 321);
  EXPECT_EQ(g.slots[2]->lifeShown, 321);
  EXPECT_EQ(g.slots[1]->power, 3000) << "held to the gauge's maximum";
  EXPECT_EQ(g.slots[2]->power, 1200);
  EXPECT_EQ(g.slots[2]->powerShown, 1200);
  g.cmdAi[0] = g.cmdLife[1] = g.cmdPower[0] = g.cmdPower[1] = -1;

  // A life constant of 0 still gives a maximum of 1 (no division by 0), and
  // a team that resets its life starts the round with a full bar.
  g.slots[1]->consts.v[kCnstDataLife].i = 0;
  RoundReset();
  EXPECT_EQ(g.slots[1]->lifeMax, 1);
  EXPECT_EQ(g.slots[1]->life, 1);
  EXPECT_FLOAT_EQ(g.team[0].lifeRatio, 1.0f);
  // 150 x 1099 / 100 truncates to 1648; the rounded maximum is 1649.
  g.options.Life = 150;
  g.slots[1]->consts.v[kCnstDataLife].i = 1099;
  RoundReset();
  EXPECT_EQ(g.slots[1]->lifeMax, 1649);
  EXPECT_EQ(g.slots[1]->life, 1649);
  EXPECT_EQ(g.slots[1]->lifeRed, 1649);
  g.options.Life = 100;
  g.slots[1]->consts.v[kCnstDataLife].i = 0;
  g.roundWinner = 2;
  RoundNext();
  EXPECT_EQ(g.slots[1]->lifeMax, 1);
  EXPECT_EQ(g.slots[1]->life, 1);
}

// The next member of a turns team comes in at the maximum the round reset
// gives (the Life option included) with a full bar; the winner carries its
// life over.
TEST(RoundNext, TheNextTurnsMemberGetsAFullBarAtLife200) {
  DEMO_MATCH_OR_SKIP(demo);
  demo.Team(1, {{"brakka"}, {"liora"}, {"brakka"}});
  demo.Team(2, {{"liora"}});
  ASSERT_EQ(demo.StageLoad(), 1) << ErrGameText();
  GameState& g = *gGame;
  g.options.Life = 200;
  MatchSetup();
  g.slots[1]->life = 0;
  g.slots[2]->life = 500;
  g.slots[2]->power = 900;
  g.roundWinner = 2;
  g.roundPhase = 4;
  g.phaseTimer = 150;
  RoundNext();
  EXPECT_EQ(g.roundNo, 2);
  EXPECT_EQ(g.team[0].currentEntryIndex, 1);
  EXPECT_EQ(g.currentEntry[0].members[0].charIndex, demo.Char("liora"));
  const PlayerRec* p1 = g.slots[1];
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(std::string(p1->name), "Liora");
  // 200 x 950 x (1 / 1.5) x 0.01, rounded.
  EXPECT_EQ(p1->lifeMax, 1267);
  EXPECT_EQ(p1->life, 1267);
  EXPECT_EQ(p1->lifeShown, 1267);
  EXPECT_EQ(p1->lifeRed, 1267);
  EXPECT_EQ(p1->stateNo, 5900);
  EXPECT_EQ(g.slots[2]->life, 500) << "the winner's life carries over";
  EXPECT_EQ(g.slots[2]->lifeMax, 1900);
  EXPECT_EQ(g.slots[2]->power, 900);
  EXPECT_EQ(g.roundPhase, 0);
  EXPECT_EQ(g.phaseTimer, 0);
  EXPECT_FLOAT_EQ(g.team[1].lifeRatio, 500.0f / 1900.0f);

  // A draw: both sides lost; the single fighter has no next entry but its
  // bar is refilled.
  g.roundWinner = 0;
  RoundNext();
  EXPECT_EQ(g.team[0].currentEntryIndex, 2);
  EXPECT_EQ(std::string(g.slots[1]->name), "Brakka");
  EXPECT_EQ(g.slots[1]->life, 1467);
  EXPECT_EQ(g.slots[2]->life, 1900);
  EXPECT_EQ(g.team[1].currentEntryIndex, 0);
}

// In survival every beaten opponent is followed by a new one. The variables
// a character keeps stay with its own entry: the next opponent never starts
// with the one before's.
TEST(RoundNext, SurvivalOpponentsFollowWithoutTheirPredecessorsVariables) {
  DEMO_MATCH_OR_SKIP(demo);
  GameState& g = *gGame;
  // Every demo character keeps var(50) and up between rounds.
  for (int c = 0; c < g.charCount; ++c) {
    CharData* cd = CharCacheGet(c);
    ASSERT_NE(cd, nullptr) << ErrGameText();
    cd->consts.v[kCnstIntPersistIndex].i = 50;
    CharCacheReleasePlain(c);
  }
  demo.Team(1, {{"brakka"}});
  demo.Team(2, {{"liora"}});
  g.survivalSide = 1;
  g.humanSide = 1;
  g.gameType = 1;
  UtilRandSeed(7);
  SurvivalTeamNext(&g.team[1], 1, 1);
  g.currentEntry[1] = g.team[1].entries[0];
  ASSERT_EQ(demo.StageLoad(), 1) << ErrGameText();
  MatchSetup();
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    PlayerRec* opponent = g.slots[2];
    ASSERT_NE(opponent, nullptr);
    EXPECT_EQ(opponent->var[55], 0) << "a fresh opponent keeps nothing of the one before";
    EXPECT_EQ(opponent->charData->listIndex, g.team[1].entries[0].members[0].charIndex);
    EXPECT_EQ(g.team[1].currentEntryIndex, 0);
    EXPECT_EQ(g.team[1].entryCount, 2);
    opponent->var[55] = 100 + round;
    g.roundWinner = 1;
    RoundNext();
    EXPECT_EQ(g.roundTimer, -1);
  }
}

TEST(MatchPortraits, TurnsTeamsGetTheTeammateFaceSprite) {
  DEMO_MATCH_OR_SKIP(demo);
  GameState& g = *gGame;
  demo.Team(1, {{"brakka"}, {"liora.zip"}, {"liora"}});
  demo.Team(2, {{"liora"}});
  // An entry whose definition is gone keeps an empty portrait.
  StrCopy(g.charList[demo.Char("liora")].defFile, kCharTextSize, "gone.def");
  for (FightTeammateDef& teammate : g.fight.turnsTeammate) teammate.face = ScreenElemDef{.kind = 2, .number = 9000};
  EXPECT_EQ(MatchPortraitsLoad(), 1);
  for (int e = 0; e < 2; ++e) {
    SCOPED_TRACE(e);
    SprArchive* portrait = g.portraits[0][e];
    ASSERT_NE(portrait, nullptr) << "from a folder and from a zip";
    EXPECT_EQ(SprArchiveSpriteCount(portrait), 1) << "only the teammate face's sprite";
    EXPECT_GE(SprArchiveFind(portrait, 9000, 0), 0);
  }
  EXPECT_EQ(g.portraits[0][2], nullptr);
  EXPECT_EQ(g.portraits[1][0], nullptr) << "a single fighter has none";
  MatchPortraitsFree();

  // No portraits when the face is not a sprite, or for the opponents of a
  // survival side.
  g.fight.turnsTeammate[0].face.kind = 1;
  MatchPortraitsLoad();
  EXPECT_EQ(g.portraits[0][0], nullptr);
  MatchPortraitsFree();
  g.fight.turnsTeammate[0].face.kind = 2;
  g.survivalSide = 2;
  MatchPortraitsLoad();
  EXPECT_EQ(g.portraits[0][0], nullptr);
  g.survivalSide = 1;
  demo.Team(2, {{"liora"}, {"brakka"}});
  MatchPortraitsLoad();
  EXPECT_NE(g.portraits[0][0], nullptr);
  EXPECT_EQ(g.portraits[1][0], nullptr);
}

// The debug reload reads the characters and the stage from disk again.
TEST(MatchReload, ReadsCharactersAndStageAgain) {
  DEMO_MATCH_OR_SKIP(demo);
  GameState& g = *gGame;
  demo.Team(1, {{"brakka"}, {"liora"}});
  demo.Team(2, {{"liora"}});
  g.fight.turnsTeammate[0].face = ScreenElemDef{.kind = 2, .number = 9000};
  ASSERT_EQ(demo.StageLoad(), 1) << ErrGameText();
  ASSERT_EQ(MatchPortraitsLoad(), 1);
  MatchSetup();
  EXPECT_EQ(g.slots[1]->lifeMax, 1100);
  EXPECT_FLOAT_EQ(g.slots[1]->pos[0], 90.0f);
  g.roundNo = 3;
  ASSERT_TRUE(demo.Edit("chars/brakka/brakka.cns", "life = 1100", "life = 1300"));
  ASSERT_TRUE(demo.Edit("stages/terrace.def", "p1startx = -70", "p1startx = -50"));
  ASSERT_EQ(MatchReload(), 1) << ErrGameText();
  EXPECT_EQ(g.slots[1]->lifeMax, 1300);
  EXPECT_EQ(g.slots[1]->life, 1300);
  EXPECT_FLOAT_EQ(g.slots[1]->pos[0], 110.0f);
  EXPECT_EQ(g.stage.startX[0], -50);
  EXPECT_EQ(g.roundNo, 1);
  EXPECT_NE(g.portraits[0][1], nullptr);
  EXPECT_NE(g.slots[5], nullptr) << "the helper pool is made again";

  // Without the stage the reload fails with the stage's message.
  std::remove(demo.Path("stages/terrace.def").c_str());
  EXPECT_EQ(MatchReload(), 0);
  EXPECT_EQ(std::string(ErrGameText()), "Can't open stage: stages/terrace.def");
}

}  // namespace
