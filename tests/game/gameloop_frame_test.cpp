// The match frame loop over the demo match, headless with the fake timer and
// keyboard: the steps of a drawn, a skipped, a paused pass and of one whose
// tick ended the round; slow motion; the pause records; the round texts of
// each phase; curtain bars and EnvColor in the picture; the loop's test and
// its exit; and every system and debug key as one table of cases.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/match.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/menus.h"
#include "game/screen-elem.h"
#include "lib/kbll-lib.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/text-ring.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "support/frame-match.h"
#include "support/gfx-fixture.h"
#include "support/picture-save.h"

namespace {

using Steps = std::vector<MatchFrameStep>;
using S = MatchFrameStep;

// The enum value is the index into the table, so the names must keep the order and number of the
// MatchFrameStep values. A step added to the enum without a name here would read past the end.
std::string Name(S s) {
  static const char* const kNames[] = {"logic", "draw1", "fight0",  "bars",    "draw2",  "fight1", "fg",
                                       "texts", "draw3", "fight2", "overlay", "paused", "end"};
  return kNames[static_cast<int>(s)];
}
// Joins the step names with spaces, so that a whole pass compares as one string and a failure
// shows both sequences in words.
std::string Names(const Steps& steps) {
  std::string out;
  for (S s : steps) out += (out.empty() ? "" : " ") + Name(s);
  return out;
}

class FrameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    match = std::make_unique<FrameMatch>();
    // Missing content is told apart from other failures by its exact message: the first skips the
    // test, anything else fails it.
    if (!match->ready() && match->error() == "no built content") GTEST_SKIP() << "no built content";
    ASSERT_TRUE(match->ready()) << match->error();
  }
  // Passes until the fight phase gives control.
  void RunUntil(const std::function<bool()>& done, int32_t limit = 3000) {
    // The condition is tested at the end of a pass, when that pass's logic has already run. Once
    // it holds, quitMatch makes the loop stop, and if it never holds the limit ends the run and
    // the check below fails.
    bool reached = false;
    match->watch = [&](S step, int32_t) {
      if (step == S::kFrameEnd && done()) {
        reached = true;
        gGame->quitMatch = 1;
      }
    };
    match->Run(limit);
    // The watch refers to local variables of this call, so it must not stay installed after the
    // return.
    match->watch = nullptr;
    // This ASSERT leaves the helper and not the test that called it, so the test goes on after a
    // failure here.
    ASSERT_TRUE(reached);
  }
  std::unique_ptr<FrameMatch> match;
};

// Each pass's steps, by pass number.
std::vector<Steps> Record(FrameMatch* m, int32_t passes) {
  // Passes count from 1 in each Run, so entry 0 stays empty and the vector needs one extra place.
  std::vector<Steps> seen(passes + 1);
  m->watch = [&seen](S step, int32_t pass) {
    if (pass < static_cast<int32_t>(seen.size())) seen[pass].push_back(step);
  };
  m->Run(passes);
  // Removed before returning, because the lambda holds a reference to the local vector.
  m->watch = nullptr;
  return seen;
}

TEST_F(FrameLoopTest, TheStepsOfADrawnASkippedAPausedPassAndOfOneThatEndedTheRound) {
  GameState& g = *gGame;
  const std::string drawn = "logic draw1 fight0 bars draw2 fight1 fg texts draw3 fight2 overlay end";
  std::vector<Steps> seen = Record(match.get(), 1);
  EXPECT_EQ(Names(seen[1]), drawn);
  EXPECT_EQ(g.gameTick, 1);

  // Skipped: no drawing part, no fight screen layer, no overlay; the bars
  // and the round texts still run, and the logic (the game tick counts).
  g.disp.frameSkip = 1;
  seen = Record(match.get(), 2);
  // The game tick goes from 1 to 3 over these two passes, so the skipped one counts as much as the
  // drawn one.
  EXPECT_EQ(Names(seen[1]), drawn);  // frame skip 1 draws every other frame
  EXPECT_EQ(Names(seen[2]), "logic bars texts end");
  EXPECT_EQ(g.gameTick, 3);
  g.disp.frameSkip = 0;

  // Paused: drawn with the box, the game tick stands still.
  KbPauseSet(1);
  seen = Record(match.get(), 1);
  // The pass is the same as an ordinary drawn one with the paused step before the end, so
  // everything is still drawn under the box.
  EXPECT_EQ(Names(seen[1]), "logic draw1 fight0 bars draw2 fight1 fg texts draw3 fight2 overlay paused end");
  EXPECT_EQ(g.gameTick, 3);
  KbPauseSet(0);

  // A tick that ends the round: nothing after the logic, no game tick.
  g.roundPhase = 4;
  // Phase 4 with its timer past roundEndTime makes the next logic step finish the round. That pass
  // stops after its logic, and the second pass is already the first of the new round.
  g.phaseTimer = g.roundEndTime + 1;
  g.roundResult = 1;
  g.roundWinner = 1;
  const int32_t round = g.roundNo;
  seen = Record(match.get(), 2);
  EXPECT_EQ(Names(seen[1]), "logic");
  EXPECT_EQ(g.roundNo, round + 1);
  EXPECT_EQ(Names(seen[2]), drawn);
  // Of the last two passes just the second counted: 3 becomes 4.
  EXPECT_EQ(g.gameTick, 4);
}

TEST_F(FrameLoopTest, SlowMotionRunsOneTickInSixThreeTwoAndTwoInThreeFourInFive) {
  GameState& g = *gGame;
  RunUntil([&] { return g.roundPhase == 2; });
  struct Case {
    int32_t step;
    const char* pattern;  // per pass: 1 the logic tick ran
  };
  // With step s about 100 / (100 + s) of the passes run the logic: 500 gives one in six, 100 every
  // second one, 25 four in five. Twelve passes show at least two whole rounds of the pattern for
  // each case.
  const Case cases[] = {{500, "000001000001"}, {200, "001001001001"}, {100, "010101010101"},
                        {50, "011011011011"},  {25, "011110111101"}};
  for (const Case& c : cases) {
    g.slowStep = c.step;
    // Starting from 0 fixes where in the pattern the run begins; a remainder from the case before
    // would shift the string. The slow time of 1000 outlasts the twelve passes.
    g.slowAcc = 0;
    g.slowTime = 1000;
    std::string ran;
    int32_t last = g.phaseTimer;
    match->watch = [&](S step, int32_t) {
      if (step != S::kFrameEnd) return;
      // In the fight phase the phase timer moves with the logic, so a changed value marks a pass
      // whose logic ran.
      ran += g.phaseTimer != last ? '1' : '0';
      last = g.phaseTimer;
    };
    const int32_t ticks = g.gameTick;
    match->Run(12);
    match->watch = nullptr;
    EXPECT_EQ(ran, c.pattern) << "step " << c.step;
    EXPECT_EQ(g.gameTick, ticks + 12) << "held-back passes still count";
  }
  g.slowStep = g.slowAcc = g.slowTime = 0;
}

TEST_F(FrameLoopTest, ASuperPauseInForceGoesBeforeAPauseAndDarkensTheStageMoreThanThePlayers) {
  GameState& g = *gGame;
  RunUntil([&] { return g.roundPhase == 2; });
  // Record 0 is the Pause and record 1 the SuperPause, and pauseOwner gives the index of the one
  // in force. Both are set together so that the order between them decides.
  g.pauseRecord[0] = PauseRecord{};
  g.pauseRecord[0].timeLeft = 10;
  g.pauseRecord[1] = PauseRecord{};
  g.pauseRecord[1].timeLeft = 5;
  g.pauseRecord[1].darken = 1;
  // The darkened groups are those of slot 2, who is the paused player here, so its palettes are
  // the ones to look for below.
  g.pauseRecord[1].darkenGroups = g.slots[2]->palGroupFlag;
  match->Run(1);
  EXPECT_EQ(g.pauseOwner, 1);
  EXPECT_EQ(g.pauseRecord[1].timeLeft, 4);
  EXPECT_EQ(g.pauseRecord[0].timeLeft, 10) << "only the record in force counts down";
  // The darkening: the stage's palettes to (80, 80, 128)/256, the paused
  // player's to (128, 128, 192)/256.
  int32_t stage = 0, paused = 0;
  const PalGroupList& list = *g.palGroupList;
  for (int32_t i = 0; i < list.count; ++i) {
    const PalGroupEntry& e = list.entries[i];
    const PalFxParams& fx = e.palette->params;
    if (e.flag.words[0] & 0x100) {
      ++stage;
      EXPECT_EQ(fx.mulR, 80);
      EXPECT_EQ(fx.mulG, 80);
      EXPECT_EQ(fx.mulB, 128);
    }
    bool liora = false;
    // The group flag spans five words. The bits 0xF00 of the first word are masked out because
    // they mark system groups, among them the stage's 0x100; without the mask a stage palette
    // could be taken for the player's.
    for (int k = 0; k < 5; ++k) {
      const uint32_t system = k == 0 ? 0xF00u : 0u;
      liora = liora || (e.flag.words[k] & g.slots[2]->palGroupFlag.words[k] & ~system) != 0;
    }
    if (liora) {
      ++paused;
      EXPECT_EQ(fx.mulR, 128);
      EXPECT_EQ(fx.mulG, 128);
      EXPECT_EQ(fx.mulB, 192);
    }
  }
  // The loop passes silently if no palette matches, so these counts make sure that both kinds were
  // really seen.
  EXPECT_GT(stage, 0);
  EXPECT_GT(paused, 0);
  // Without the SuperPause the Pause is in force.
  g.pauseRecord[1].timeLeft = 0;
  match->Run(1);
  EXPECT_EQ(g.pauseOwner, 0);
  EXPECT_EQ(g.pauseRecord[0].timeLeft, 9);
}

// The texts the round spawned, as the screen element calls recorded them.
std::vector<std::string> Spawned() {
  std::vector<std::string> out;
  const ScreenElemCallLog& log = ScreenElemCallLogGet();
  // Reading is bounded by the size of the array as well as by the count, so a count above the
  // maximum cannot lead past its end. Calls marked as shown are drawings and not new texts, and
  // are left out.
  for (int32_t i = 0; i < log.count && i < kScreenElemCallLogMax; ++i)
    if (!log.calls[i].shown) out.push_back(log.calls[i].def.text);
  return out;
}

TEST_F(FrameLoopTest, TheRoundTextsOfEachPhaseWithTheirNumbersAndNames) {
  GameState& g = *gGame;
  FightScreenDef& f = g.fight;
  // The format holds a number and a literal percent sign, so the expected "Round 2 (100%)" shows
  // that it was formatted exactly once.
  StrCopy(f.roundDefault.text, sizeof f.roundDefault.text, "Round %i (100%%)");
  // Index 1 belongs to round 2. Rounds 3 and 10 get no text of their own here, which is why round
  // 10 expects just the default one.
  StrCopy(f.roundText[1].text, sizeof f.roundText[1].text, "Second");
  StrCopy(f.winText.text, sizeof f.winText.text, "%s wins");
  StrCopy(f.drawText.text, sizeof f.drawText.text, "Draw for %s");
  // The paused tick does not move the timers: each case is one pass.
  KbPauseSet(1);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> texts;
  };
  // Each text depends on one exact timer value: roundTime + 2 brings the round texts and roundTime
  // + 1 brings none. In the phase 4 case the saved time is added to the timer, so 3 + (koTime - 2)
  // is the same koTime + 1 that the KO case uses in phase 3.
  const std::vector<Case> cases = {
      {"round 2", [&] { g.roundPhase = 1, g.introTimer = f.roundTime + 2, g.roundNo = 2; },
       {"Second", "Round 2 (100%)"}},
      {"round 10", [&] { g.roundPhase = 1, g.introTimer = f.roundTime + 2, g.roundNo = 10; }, {"Round 10 (100%)"}},
      {"round 3 a tick early", [&] { g.roundPhase = 1, g.introTimer = f.roundTime + 1, g.roundNo = 3; }, {}},
      {"demo intro", [&] { g.demoMode = 1, g.roundPhase = 1, g.introTimer = f.roundTime + 2, g.roundNo = 1; }, {}},
      {"fight", [&] { g.roundPhase = 2, g.phaseTimer = f.fightTime + 1; }, {f.fightText.text}},
      {"KO", [&] { g.roundPhase = 3, g.phaseTimer = f.koTime + 1, g.roundResult = 1; }, {f.koText.text}},
      {"DKO in phase 4", [&] { g.roundPhase = 4, g.overTimeSaved = 3, g.phaseTimer = f.koTime - 2, g.roundResult = 2; },
       {f.dkoText.text}},
      {"TO", [&] { g.roundPhase = 3, g.phaseTimer = f.koTime + 1, g.roundResult = 3; }, {f.toText.text}},
      {"win", [&] { g.roundPhase = 4, g.phaseTimer = f.winTime + 1, g.roundWinner = 1, g.roundResult = 1; },
       {"Brakka wins"}},
      {"draw after a time over",
       [&] { g.roundPhase = 4, g.phaseTimer = f.winTime + 1, g.roundWinner = 0, g.roundResult = 3; },
       {"Draw for Liora"}},
      {"no draw after a double KO",
       [&] { g.roundPhase = 4, g.phaseTimer = f.winTime + 1, g.roundWinner = 0, g.roundResult = 2; }, {}},
  };
  for (const Case& c : cases) {
    // The values a case arranges stay in the game state. A demo mode or a saved time left over
    // would suppress or shift the texts of the following cases, so these are cleared first; phase
    // and timer are set by every case.
    g.demoMode = 0;
    g.overTimeSaved = 0;
    g.roundResult = g.roundWinner = 0;
    c.arrange();
    // Cleared after arranging and right before the pass, so the log holds just what this one pass
    // spawned.
    ScreenElemCallLogClear();
    match->Run(1);
    EXPECT_EQ(Spawned(), c.texts) << c.what;
  }
  EXPECT_STREQ(f.roundDefault.text, "Round %i (100%%)") << "the stored format stays";
  EXPECT_STREQ(f.winText.text, "%s wins");
  KbPauseSet(0);
  g.demoMode = 0;
}

TEST_F(FrameLoopTest, Win2NamesBothMembersOfASimulSide) {
  GameState& g = *gGame;
  FightScreenDef& f = g.fight;
  StrCopy(f.win2Text.text, sizeof f.win2Text.text, "%s and %s win");
  // A partner in slot 3 of the winning side: borrow Liora's record.
  PlayerRec* partner = g.slots[2];
  // The same record sits in two slots for a single pass. Slot 3 is emptied right afterwards, so
  // the rest of the match never sees the borrowed partner.
  g.slots[3] = partner;
  // Paused, so that the phase timer is still at winTime + 1 when the texts are looked at.
  KbPauseSet(1);
  g.roundPhase = 4, g.phaseTimer = f.winTime + 1, g.roundWinner = 1, g.roundResult = 1;
  ScreenElemCallLogClear();
  match->Run(1);
  g.slots[3] = nullptr;
  KbPauseSet(0);
  EXPECT_EQ(Spawned(), std::vector<std::string>{"Brakka and Liora win"});
}

TEST_F(FrameLoopTest, CurtainBarsEnvColorUnderAndOverInThePicture) {
  GameState& g = *gGame;
  // Past the intro's fade, which darkens every colour drawn.
  RunUntil([&] { return g.roundPhase == 2; });
  // With the computer control off, neither player starts a fight while the pictures are taken.
  for (PlayerRec* p : {g.slots[1], g.slots[2]}) p->ai.isAi = 0;
  SprArchive* screen = g.screenBuf;
  KbPauseSet(1);
  g.curtainOn = 1;
  g.curtainSize = 20;
  g.curtainSpeed = 4;
  match->Run(1);
  EXPECT_EQ(g.curtainSize, 20) << "no motion while paused";
  // A size of 20 covers rows 0 to 20 at the top and 219 to 239 at the bottom, so the sampled rows
  // include the last one of each bar.
  for (int y : {0, 10, 20}) EXPECT_EQ(BufferAt(screen, 5, y), 0) << y;
  for (int y : {219, 230, 239}) EXPECT_EQ(BufferAt(screen, 5, y), 0) << y;
  EXPECT_NE(BufferAt(screen, 5, 60), 0) << "the stage between the bars";
  PictureSave(screen, PictureFolder(), "frameloop-curtain-paused");
  KbPauseSet(0);
  match->Run(1);
  // One running pass adds the speed: 20 + 4 = 24.
  EXPECT_EQ(g.curtainSize, 24);
  g.curtainOn = 0;

  // EnvColor below the players: the stage is gone, the players are drawn.
  // Between the fight screen's life and power bars (rows 70 to 209) the
  // colour or a player shows; over everything the colour is all there is
  // (only the fight screen's layer 2 comes after it).
  const uint16_t red = Rgb565(31, 0, 0);
  // Counts the pixels of exactly the EnvColor in rows 70 to 209, full width, which is 320 * 140 =
  // 44800 when nothing covers them.
  auto redsBelowBars = [&] {
    const std::vector<uint16_t> px = BufferPixels(screen);
    int32_t reds = 0;
    for (size_t i = 320 * 70; i < 320 * 210; ++i) reds += px[i] == red ? 1 : 0;
    return reds;
  };
  constexpr int32_t kBelowBars = 320 * 140;
  g.envColorTime = 5;
  g.envColor = red;
  g.envColorUnder = 1;
  match->Run(1);
  EXPECT_EQ(g.envColorTime, 4);
  const int32_t under = redsBelowBars();
  // At least 80 percent of the area, 35840 pixels, has to be the colour; the rest is left for the
  // two players.
  EXPECT_GT(under, kBelowBars * 8 / 10);
  EXPECT_LT(under, kBelowBars) << "the players stand on the colour";
  PictureSave(screen, PictureFolder(), "frameloop-envcolor-under");
  g.envColorUnder = 0;
  match->Run(1);
  // With the colour over everything not one other pixel may remain in these rows, hence the exact
  // count.
  EXPECT_EQ(redsBelowBars(), kBelowBars);
  PictureSave(screen, PictureFolder(), "frameloop-envcolor-over");
  // -1 lasts until changed.
  g.envColorTime = -1;
  match->Run(3);
  EXPECT_EQ(g.envColorTime, -1);
  g.envColorTime = 0;
}

TEST_F(FrameLoopTest, DisplayMode4DrawsIntoThe640PictureWithThePausedBoxDoubled) {
  GameState& g = *gGame;
  RunUntil([&] { return g.roundPhase == 2; });
  SprArchive* large = VBufCreate(640, 480, 16);
  // The large picture is reachable through two pointers, and both have to be set for the mode and
  // cleared again before the surface is destroyed.
  g.largeScreenBuf = g.disp.picture640 = large;
  g.disp.displayMode = g.doubleRes = 4;  // as start-up sets both
  KbPauseSet(1);
  match->Run(1);
  EXPECT_EQ(g.disp.target, large);
  EXPECT_EQ(g.disp.direct640, 1);
  // The outline's corner at twice its place; the 320x240 picture holds the
  // stage only.
  EXPECT_EQ(BufferAt(large, 266, 16), ScreenColour(16, 20, 10));
  EXPECT_EQ(BufferAt(large, 268, 18), ScreenColour(30, 48, 24));
  EXPECT_NE(BufferAt(g.screenBuf, 133, 8), ScreenColour(16, 20, 10));
  PictureSave(large, PictureFolder(), "frameloop-mode4-paused");
  KbPauseSet(0);
  g.disp.displayMode = g.doubleRes = 0;
  g.largeScreenBuf = g.disp.picture640 = nullptr;
  // The drawing target still points at the large picture after the pass, so it goes back to the
  // screen buffer before that memory is freed.
  g.disp.target = g.screenBuf;
  g.disp.direct640 = 0;
  VBufDestroy(large);
}

TEST_F(FrameLoopTest, TheLoopEndsWithTheMatchOrWhenLeftAndAPoseSceneOnlyWhenLeft) {
  GameState& g = *gGame;
  int32_t passes = 0;
  match->watch = [&](S step, int32_t) {
    if (step != S::kFrameEnd) return;
    ++passes;
    EXPECT_EQ(g.frameLoopMode, 4);
    // Set at the end of the third pass, so the loop's own test sees it before a fourth can begin.
    if (passes == 3) g.matchOver = 1;
  };
  EXPECT_EQ(match->Run(100), 1);
  EXPECT_EQ(passes, 3);
  EXPECT_EQ(g.frameLoopMode, 0);
  // A pose scene goes on over a decided match until it is left.
  g.sceneFadePhase = g.sceneFadeTimer = 0;
  g.winFadeInTime = g.winFadeOutTime = 5;
  // The pose and its fades last far longer than the five passes, so the scene cannot finish by
  // itself in this run.
  g.winPoseTime = 100;
  passes = 0;
  match->watch = [&](S step, int32_t) {
    if (step == S::kFrameEnd) ++passes;
  };
  // matchOver is still 1 from the first half, which would have ended the fight loop at once. All
  // five passes run here, so just the pass limit ends them.
  EXPECT_EQ(match->Run(5, 5), 1);
  EXPECT_EQ(passes, 5);
  g.matchOver = 0;
  match->watch = nullptr;
}

TEST_F(FrameLoopTest, TheSpeedTestEndsAtTenThousandTicksDrawingNothing) {
  GameState& g = *gGame;
  g.speedTest = 1;
  // Switched off beforehand, so that the 1 found at the end must come from the speed test.
  g.disp.speedUp = 0;
  // Ten ticks short of the end, so ten passes are enough; the run's limit of 1000 would show a
  // loop that does not stop.
  g.gameTick = 9990;
  int32_t drawn = 0, passes = 0;
  match->watch = [&](S step, int32_t) {
    if (step == S::kDraw1) ++drawn;
    if (step == S::kFrameEnd) ++passes;
  };
  match->Run(1000);
  match->watch = nullptr;
  g.speedTest = 0;
  EXPECT_EQ(passes, 10);
  EXPECT_EQ(g.gameTick, 10000);
  EXPECT_EQ(g.disp.frameSkip, 2000);
  EXPECT_EQ(g.disp.speedUp, 1);
  // With a frame skip of 2000 at most one of ten passes in a row can be a drawn one.
  EXPECT_LE(drawn, 1);
}

// ---- The keys ----

struct KeyCase {
  const char* what;
  // Runs after the match has been brought to the fight phase and before a key goes down.
  std::function<void()> arrange;
  std::vector<int> held;  // Allegro key indices, pressed first and kept down
  int key;                // the key pressed in the last pass (0 none)
  std::function<void()> check;
  int passes = 0;  // 0: one per key event
};

int Lines(TextRing* ring) {
  int n = 0;
  // The visitor is called once per line and gets the counter through the untyped pointer. The
  // lambda captures nothing, so it can be passed as a plain function pointer.
  TextRingVisit(ring, [](const char*, void* count) { ++*static_cast<int*>(count); }, &n);
  return n;
}

class FrameKeysTest : public FrameLoopTest {
 protected:
  // Each case starts in the fight phase (a KO or a time over of an earlier
  // case is undone by a new round).
  void Play(const KeyCase& c, bool inFight = true) {
    GameState& g = *gGame;
    // The pause and demo tests pass false, because a new round and the passes up to the fight
    // would disturb the state they have set up.
    if (inFight && g.roundPhase != 2) {
      RoundReset();
      RunUntil([&] { return g.roundPhase == 2; });
    }
    c.arrange();
    for (int k : c.held) match->kb->Press(k);
    if (c.key) match->kb->Press(c.key);
    // Ctrl+F1 is two events, the modifier and the key, and so gets two passes. A check that reads
    // a timer has to allow for the ticks of those passes.
    const int32_t events = static_cast<int32_t>(c.held.size()) + (c.key ? 1 : 0);
    if (c.passes) {
      match->Run(c.passes);
    } else {
      // A key may make more than one event (the layer's own for a modifier):
      // one pass per event until none waits.
      match->Run(events);
      // Bounded at eight extra passes, so a key that kept producing events could not hang the
      // test.
      for (int extra = 0; extra < 8 && KbHasKey(); ++extra) match->Run(1);
    }
    if (c.key) match->kb->Release(c.key);
    for (int k : c.held) match->kb->Release(k);
    {
      SCOPED_TRACE(c.what);
      // Checked before the cleanup below, since the Esc case looks at quitMatch, which is then set
      // back to 0 for the next case.
      c.check();
    }
    while (KbHasKey()) KbRead();
    g.quitMatch = 0;
  }
  std::function<void()> nothing_ = [] {};
};

TEST_F(FrameKeysTest, EverySystemAndDebugKey) {
  GameState& g = *gGame;
  g.allowDebugKeys = 1;
  g.allowDebugMode = 1;
  PlayerRec* p1 = g.slots[1];
  PlayerRec* p2 = g.slots[2];
  // Nobody fights: what a key did stays for the check (a new round keeps
  // the flags without the command line's AI levels).
  p1->ai.isAi = p2->ai.isAi = 0;
  g.cmdAi[0] = g.cmdAi[1] = -1;
  // The highest tick value that still shows the starting count: with a Time of 99 and 60 frames
  // per count it is 100 * 60 - 1 = 5999, and 5999 / 60 is 99.
  const int32_t fullTimer = (g.options.Time + 1) * g.fight.framesPerCount - 1;
  auto nothing = [] {};
  // The cases run in table order and build on each other: toggles are pressed twice, the frame
  // skip steps on from the value left before, and some checks put back what later cases need.
  // Moving or removing one can break those after it.
  const std::vector<KeyCase> cases = {
      {"Esc", nothing, {}, KEY_ESC, [&] { EXPECT_EQ(g.quitMatch, 1); }, 0},
      {"Space: everyone revived, powered, the timer refilled",
       [&] {
         PlayerLifeSet(p2, 10);
         p1->getHit.xVelAdd = 3;
         PlayerPowerSet(p1, 0);
         g.roundTimer = 100;
       },
       {}, KEY_SPACE,
       [&] {
         EXPECT_EQ(p2->life, p2->lifeMax);
         EXPECT_EQ(p1->getHit.xVelAdd, 0);
         EXPECT_EQ(PlayerPowerGet(p1), p1->powerMax);
         // The timer may run on for a tick or two in the passes of the case, so it does not have
         // to be exactly full.
         EXPECT_GE(g.roundTimer, fullTimer - 2);
       }},
      {"F1: side 2 KO'd", nothing, {}, KEY_F1, [&] { EXPECT_EQ(p2->life, 0); }},
      {"Ctrl+F1: side 1 KO'd", [&] { PlayerLifeSet(p2, p2->lifeMax); }, {KEY_LCONTROL}, KEY_F1,
       [&] {
         EXPECT_EQ(p1->life, 0);
         EXPECT_EQ(p2->life, p2->lifeMax);
       }},
      {"F2 with Shift: only side 2 at 1",
       [&] {
         // Both sides start full, so a side still full afterwards was left alone by the key.
         PlayerLifeSet(p1, p1->lifeMax);
         PlayerLifeSet(p2, p2->lifeMax);
       },
       {KEY_LSHIFT}, KEY_F2,
       [&] {
         EXPECT_EQ(p1->life, p1->lifeMax);
         EXPECT_EQ(p2->life, 1);
       }},
      {"F2 with Ctrl: only side 1 at 1", [&] { PlayerLifeSet(p2, p2->lifeMax); }, {KEY_RCONTROL}, KEY_F2,
       [&] {
         EXPECT_EQ(p1->life, 1);
         EXPECT_EQ(p2->life, p2->lifeMax);
       }},
      {"F3: both gauges full",
       [&] {
         PlayerPowerSet(p1, 0);
         PlayerPowerSet(p2, 0);
       },
       {}, KEY_F3,
       [&] {
         EXPECT_EQ(PlayerPowerGet(p1), p1->powerMax);
         EXPECT_EQ(PlayerPowerGet(p2), p2->powerMax);
       }},
      {"F4: life full, a round reset asked for", [&] { PlayerLifeSet(p1, 5); }, {}, KEY_F4,
       [&] {
         EXPECT_EQ(p1->life, p1->lifeMax);
         EXPECT_EQ(g.roundResetRequest, 1) << "served at the next pass";
       }},
      {"the next pass serves it", nothing, {}, 0,
       [&] {
         EXPECT_EQ(g.roundResetRequest, 0);
         // The reset leaves the match before the fight phase, so Play starts another round for the
         // following case.
         EXPECT_LE(g.roundPhase, 1);
       },
       1},
      {"F5: time over at the next fight tick", nothing, {}, KEY_F5, [&] { EXPECT_LE(g.roundTimer, 1); }},
      {"F8: the warnings and the clipboards cleared",
       [&] {
         TextRingPut(g.clipboard, "warning");
         TextRingPut(p1->clipboard, "clip");
       },
       {}, KEY_F8,
       [&] {
         EXPECT_EQ(Lines(g.clipboard), 0);
         EXPECT_EQ(Lines(p1->clipboard), 0);
       }},
      {"Ctrl+1: player 1 to the computer", nothing, {KEY_LCONTROL}, KEY_1, [&] { EXPECT_EQ(p1->ai.isAi, 1); }},
      {"Ctrl+1 again: back to human control", nothing, {KEY_LCONTROL}, KEY_1, [&] { EXPECT_EQ(p1->ai.isAi, 0); }},
      {"Ctrl+Alt+2: player 2 disabled", nothing, {KEY_LCONTROL, KEY_ALT}, KEY_2, [&] { EXPECT_EQ(p2->enabled, 0); }},
      {"Ctrl+Alt+2 again: enabled", nothing, {KEY_LCONTROL, KEY_ALT}, KEY_2, [&] { EXPECT_EQ(p2->enabled, 1); }},
      {"Ctrl+3: no player 3, nothing", nothing, {KEY_LCONTROL}, KEY_3, [&] { EXPECT_EQ(g.slots[3], nullptr); }},
      {"Ctrl+V", [&] { g.vretrace = 0; }, {KEY_LCONTROL}, KEY_V, [&] { EXPECT_EQ(g.vretrace, 1); }},
      {"Ctrl+V back", nothing, {KEY_LCONTROL}, KEY_V, [&] { EXPECT_EQ(g.vretrace, 0); }},
      {"Ctrl+S off", nothing, {KEY_LCONTROL}, KEY_S, [&] { EXPECT_EQ(g.disp.speedUp, 0); }},
      {"Ctrl+S on", nothing, {KEY_LCONTROL}, KEY_S, [&] { EXPECT_EQ(g.disp.speedUp, 1); }},
      {"Ctrl+F from -1 to 0", [&] { g.disp.frameSkip = -1; }, {KEY_LCONTROL}, KEY_F,
       [&] { EXPECT_EQ(g.disp.frameSkip, 0); }},
      {"Ctrl+F to 1", nothing, {KEY_LCONTROL}, KEY_F, [&] { EXPECT_EQ(g.disp.frameSkip, 1); }},
      {"Ctrl+F to 2", nothing, {KEY_LCONTROL}, KEY_F, [&] { EXPECT_EQ(g.disp.frameSkip, 2); }},
      {"Ctrl+F to 2000, sound off", [&] { g.soundEnabled = 1; }, {KEY_LCONTROL}, KEY_F,
       [&] {
         EXPECT_EQ(g.disp.frameSkip, 2000);
         EXPECT_EQ(g.soundEnabled, 0);
         // The game's flag and the sound library's own setting have to change together, so both
         // are read.
         EXPECT_EQ(SndGameConfigGet().soundOn, 0);
       }},
      {"Ctrl+F past 2000: -1, sound on", nothing, {KEY_LCONTROL}, KEY_F,
       [&] {
         EXPECT_EQ(g.disp.frameSkip, -1);
         EXPECT_EQ(g.soundEnabled, 1);
         EXPECT_EQ(SndGameConfigGet().soundOn, 1);
       }},
      {"Ctrl+F from 2 without speed-up ends the pass at -1",
       [&] {
         g.disp.frameSkip = 2;
         // The speed-up is taken away first, because with it the step after 2 would be 2000, as in
         // the case above. The check then sets the values the later cases expect.
         g.disp.speedUp = 0;
         g.speedup = 0;
       },
       {KEY_LCONTROL}, KEY_F,
       [&] {
         EXPECT_EQ(g.disp.frameSkip, -1);
         EXPECT_EQ(g.soundEnabled, 1);
         g.disp.speedUp = 1;
         g.disp.frameSkip = 0;
         g.soundEnabled = 0;
       }},
      {"Ctrl+L", nothing, {KEY_LCONTROL}, KEY_L, [&] { EXPECT_EQ(g.fightScreenVisible, 0); }},
      {"Ctrl+L back", nothing, {KEY_LCONTROL}, KEY_L, [&] { EXPECT_EQ(g.fightScreenVisible, 1); }},
      {"Ctrl+C 1", [&] { g.clsnDisplay = 0; }, {KEY_LCONTROL}, KEY_C, [&] { EXPECT_EQ(g.clsnDisplay, 1); }},
      {"Ctrl+C 2", nothing, {KEY_LCONTROL}, KEY_C, [&] { EXPECT_EQ(g.clsnDisplay, 2); }},
      {"Ctrl+C 0", nothing, {KEY_LCONTROL}, KEY_C, [&] { EXPECT_EQ(g.clsnDisplay, 0); }},
      {"Ctrl+I: to state 0 with control",
       [&] {
         p1->ctrl = 0;
         // An upward or downward speed is left on the player, so the 0 found later shows that the
         // key stopped the movement as well.
         p1->vel[1] = 3.0f;
       },
       {KEY_LCONTROL}, KEY_I,
       [&] {
         EXPECT_EQ(p1->ctrl, 1);
         EXPECT_EQ(p1->vel[1], 0.0f);
         EXPECT_EQ(p1->stateNo, 0);
       },
       0},
      {"Ctrl+T outside a quick match: nothing", [&] { g.quickVs = 0; }, {KEY_LCONTROL}, KEY_T,
       [&] { EXPECT_EQ(g.gameType, 0); }},
      {"Ctrl+T in a quick match: training",
       [&] {
         g.quickVs = 1;
         g.menuPlayer = 1;
       },
       {KEY_LCONTROL}, KEY_T,
       [&] {
         EXPECT_EQ(g.gameType, 3);
         EXPECT_EQ(p2->ai.isAi, 0);
         EXPECT_EQ(g.menuPlayer, 0);
         // Training has no time limit, which the timer holds as -1.
         EXPECT_EQ(g.roundTimer, -1);
         EXPECT_EQ(g.training.trainingMenuShown, 1);
       }},
      {"Ctrl+T again: out of training", nothing, {KEY_LCONTROL}, KEY_T,
       [&] {
         EXPECT_EQ(g.gameType, 0);
         EXPECT_EQ(g.training.trainingMenuShown, 0);
         g.quickVs = 0;
       }},
      {"Ctrl+D: slot 1", [&] { g.debugSlot = 0; }, {KEY_LCONTROL}, KEY_D,
       [&] {
         EXPECT_EQ(g.debugShow, 1);
         EXPECT_EQ(g.debugSlot, 1);
       }},
      {"Ctrl+D: slot 2", nothing, {KEY_LCONTROL}, KEY_D, [&] { EXPECT_EQ(g.debugSlot, 2); }},
      {"Ctrl+D past the last enabled slot: off", nothing, {KEY_LCONTROL}, KEY_D,
       [&] {
         // The key walks through the enabled slots, 0 to 1 to 2, and from the last one back to 0
         // with the display off.
         EXPECT_EQ(g.debugShow, 0);
         EXPECT_EQ(g.debugSlot, 0);
       }},
      {"Ctrl+D skips a disabled slot", [&] { PlayerEnableSet(1, 0); }, {KEY_LCONTROL}, KEY_D,
       [&] {
         EXPECT_EQ(g.debugSlot, 2);
         // Enabled again inside the check, since the cases after it expect both players.
         PlayerEnableSet(1, 1);
         g.debugSlot = 0;
         g.debugShow = 0;
       }},
      {"no debug key when not allowed",
       [&] {
         g.allowDebugKeys = 0;
         PlayerLifeSet(p2, p2->lifeMax);
       },
       {KEY_LCONTROL}, KEY_F1,
       [&] {
         EXPECT_EQ(p1->life, p1->lifeMax);
         EXPECT_EQ(p2->life, p2->lifeMax);
         // Permitted again here, because the switch is part of the game state and would stay off
         // for the next case.
         g.allowDebugKeys = 1;
       }},
      {"Ctrl+D needs allowdebugmode", [&] { g.allowDebugMode = 0; }, {KEY_LCONTROL}, KEY_D,
       [&] {
         EXPECT_EQ(g.debugSlot, 0);
         g.allowDebugMode = 1;
       }},
  };
  for (const KeyCase& c : cases) Play(c);
}

TEST_F(FrameKeysTest, DemoModeEndsOnAnyKeyButScrollLockAndOnAPadPress) {
  GameState& g = *gGame;
  g.demoMode = 1;
  // More than a million ticks away, so the demo cannot end by its own time during the test.
  g.demoFightEndTime = 1 << 20;
  // Three passes are asked for and the pass number reaches 3, so the loop was not left early by
  // Scroll Lock.
  Play({"Scroll Lock goes on", nothing_, {}, KEY_SCRLOCK, [&] { EXPECT_EQ(match->pass(), 3); }, 3}, false);
  int32_t passes = 0;
  match->watch = [&](S step, int32_t) {
    if (step == S::kFrameEnd) ++passes;
  };
  match->kb->Press(KEY_A);
  match->Run(50);
  // The run was allowed 50 passes and made one: the key ends the demo in the pass that reads it.
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(g.disp.speedUp, 0);
  match->kb->Release(KEY_A);
  while (KbHasKey()) KbRead();
  g.disp.speedUp = 1;
  g.demoMode = 0;
  match->watch = nullptr;
}

TEST_F(FrameKeysTest, PauseFrameStepAndScreenshots) {
  GameState& g = *gGame;
  const std::string shots = match->Path("");
  // Counts the .pcx files in the match's own folder. The checks compare differences, so pictures
  // saved earlier do not matter.
  auto count = [&] {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(shots))
      n += e.path().extension() == ".pcx" ? 1 : 0;
    return n;
  };
  // Any key press unpauses; the pass that reads it is still paused.
  KbPauseSet(1);
  Play({"a key unpauses", nothing_, {}, KEY_A, [&] { EXPECT_EQ(KbPauseGet(), 0); }}, false);
  // Scroll Lock: one frame runs, then the game pauses again.
  KbPauseSet(1);
  const int32_t tick = g.gameTick;
  Play({"frame step", nothing_, {}, KEY_SCRLOCK,
         [&] {
           EXPECT_EQ(KbPauseGet(), 0);
           // The pass that read the key was still a paused one, so the tick has not moved although
           // the pause is already off.
           EXPECT_EQ(g.gameTick, tick);
         }},
       false);
  // The first of these passes runs the single frame and the second is paused again, so together
  // they add one tick.
  match->Run(2);
  EXPECT_EQ(KbPauseGet(), 1);
  EXPECT_EQ(g.gameTick, tick + 1) << "one frame ran";
  // In training only Scroll Lock unpauses.
  g.training.trainingMenuShown = 1;
  Play({"training keeps the pause", nothing_, {}, KEY_A, [&] { EXPECT_EQ(KbPauseGet(), 1); }}, false);
  g.training.trainingMenuShown = 0;
  // F12 while paused: no picture yet, the next pass saves one without the box.
  const int before = count();
  Play({"F12 paused", nothing_, {}, KEY_F12,
        [&] {
          EXPECT_EQ(g.screenshotPending, 1);
          EXPECT_EQ(count(), before);
          EXPECT_EQ(KbPauseGet(), 1) << "F12 does not unpause";
        }},
       false);
  // The box's inside is halved: the picture without it shows the stage there.
  const uint16_t inside = BufferAt(g.screenBuf, 160, 15);
  // The waiting request is served by this pass, which clears it and writes one file.
  match->Run(1);
  EXPECT_EQ(g.screenshotPending, 0);
  EXPECT_EQ(count(), before + 1);
  EXPECT_NE(BufferAt(g.screenBuf, 160, 15), inside) << "this pass drew the box again";
  KbPauseSet(0);
  Play({"F12 unpaused saves at once", nothing_, {}, KEY_F12, [&] { EXPECT_EQ(count(), before + 2); }}, false);
}

}  // namespace
