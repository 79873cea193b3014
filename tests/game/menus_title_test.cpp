// The title menu and storyboard playback over the demo motif, driven frame
// by frame with keys through the keyboard layer's low-level callback, pads
// through the fake pads and frames through a fake timer.
#include <allegro.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/common.h"
#include "game/game-state.h"
#include "game/menus.h"
#include "lib/bgm.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "lib/snd-lib.h"
#include "lib/util.h"
#include "support/bgm-fake.h"
#include "support/gfx-fixture.h"
#include "support/child-run.h"
#include "support/menu-run.h"
#include "support/snd-fake.h"
#include "support/text-check.h"

namespace {

// Counted in the log to tell when the title menu starts reading keys. The menu writes it again
// when it restarts after the options screen, so tests count occurrences instead of just looking
// for it.
constexpr const char* kActiveLine = "Title menu\n";

// Tests first queue a whole script on the driver (waits, taps, checks), then call Run, and the
// script plays frame by frame inside TitleMenuRun. Anything that must be read or changed halfway
// has to go through Check, because plain statements before Run take effect before the first frame.
class TitleMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MenuRun::ContentBuilt(MenuContentDir())) GTEST_SKIP() << "no built content";
    run = MenuRunMake();
    gGame->menuChoice = 0;
    gGame->menuPlayer = 0;
    gGame->demoMode = 0;
    // With -1 the menu never starts the demo by itself, so only the tests that set a wait time
    // depend on the idle counter.
    gGame->demoWaitTime = -1;
    gGame->charCount = 0;
  }
  void TearDown() override {
    // The scroll test hands the trace a pointer to one of its locals, so the hook must be gone
    // before another test runs the menu.
    TitleMenuTraceSet(nullptr, nullptr);
    run.reset();
  }

  // An item with an empty name is skipped by the cursor. Call this after SetUp, which brings all
  // the names back for the next case.
  void Hide(const std::vector<int>& items) {
    for (int item : items) gGame->titleInfo.itemNames[item][0] = '\0';
  }
  // Keys go only once the menu reads them: after its line.
  void WaitActive(int count = 1) {
    // The count is a total over this run's log, not a number of further lines: WaitActive(2) waits
    // for the second start of the menu.
    run->driver.Until([this, count] { return Occurrences(run->Log(), kActiveLine) >= count; }, "the title's line");
  }
  void Run() {
    // A choice ends the menu only after its fade-out.
    run->driver.Idle(gGame->titleInfo.fadeOutTime + 5);
    TitleMenuRun();
    EXPECT_FALSE(run->driver.ranOut()) << "the script did not end the menu";
  }
  // Queues fn as a script step. Locals captured by reference must still be alive when Run plays
  // the script, and an ASSERT inside fn leaves only fn, not the test.
  void Check(std::function<void()> fn) { run->driver.Then(std::move(fn)); }

  std::unique_ptr<MenuRun> run;
};

// ---- Items and the cursor ----

struct CursorCase {
  const char* what;
  // Item indexes from 0 to 10 whose names are emptied; 10 is Exit.
  std::vector<int> hidden;
  int start;              // menuChoice before the menu
  std::vector<int> keys;  // then A of player 1 (or player 2's A)
  bool player2;
  int choice;
};

TEST_F(TitleMenu, CursorMovesOverTheNamedItemsAndWraps) {
  const int U = KEY_UP, D = KEY_DOWN;
  // Items count from 0 to 10. For example, with 9, 10 and 0 hidden, Down from 8 passes 9 and 10,
  // wraps to 0, passes that too and lands on 1.
  const CursorCase cases[] = {
      {"the last choice", {}, 4, {}, false, 4},
      {"down twice", {}, 0, {D, D}, false, 2},
      {"up from the first wraps to Exit", {}, 0, {U}, false, 10},
      {"down from Exit wraps to the first", {}, 10, {D}, false, 0},
      {"a hidden last choice moves forward", {3, 4}, 3, {}, false, 5},
      {"a hidden Exit moves forward to the first", {10}, 10, {}, false, 0},
      {"down skips hidden items", {1, 2}, 0, {D}, false, 3},
      {"up skips hidden items", {1, 2}, 3, {U}, false, 0},
      {"down from the last named wraps past hidden ones", {9, 10, 0}, 8, {D}, false, 1},
      {"up from the first named wraps past hidden ones", {0, 9, 10}, 1, {U}, false, 8},
      {"player 2's keys", {}, 0, {KEY_2_PAD}, true, 1},
  };
  for (const CursorCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the old run before SetUp makes the next one. Assigning the new run directly would
    // build it while the old one still existed.
    run = nullptr;
    SetUp();
    Hide(c.hidden);
    // Has to follow SetUp, which puts the choice back to 0.
    gGame->menuChoice = c.start;
    WaitActive();
    for (int key : c.keys) run->Tap(key);
    run->Tap(c.player2 ? KEY_MINUS_PAD : KEY_COMMA);
    Run();
    EXPECT_EQ(gGame->menuChoice, c.choice);
    EXPECT_EQ(gGame->menuPlayer, c.player2 ? 1 : 0);
    EXPECT_EQ(gGame->demoMode, 0);
    // A second line would mean that the menu had restarted instead of ending with the choice.
    EXPECT_EQ(Occurrences(run->Log(), kActiveLine), 1);
  }
}

TEST_F(TitleMenu, DemoModeBeforeStartsTheCursorOnTheFirstItem) {
  // The 5 must be ignored: since demoMode is set on entry, the cursor starts on 0 and the flag is
  // cleared.
  gGame->menuChoice = 5;
  gGame->demoMode = 1;
  WaitActive();
  run->Tap(KEY_COMMA);
  Run();
  EXPECT_EQ(gGame->menuChoice, 0);
  EXPECT_EQ(gGame->demoMode, 0);
}

struct EmptyCase {
  const char* what;
  int chars;
  bool holdW;
  int choice;
  int demo;
};

// With every name empty there is nothing to put the cursor on, so the menu picks a result before
// drawing. Characters lead to demo mode as choice 1; no characters, or W held, lead to Exit as
// choice 10.
TEST_F(TitleMenu, NoNamedItemChoosesAtOnce) {
  const EmptyCase cases[] = {
      {"characters: demo mode", 2, false, 1, 1},
      {"no characters: Exit", 0, false, 10, 0},
      {"W held: Exit", 2, true, 10, 0},
  };
  for (const EmptyCase& c : cases) {
    SCOPED_TRACE(c.what);
    run = nullptr;
    SetUp();
    Hide({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    gGame->charCount = c.chars;
    // Starts at 1 so that the 0 expected below shows a real write by the menu.
    gGame->menuPlayer = 1;
    // The 77 and the 3 are markers. The timer must become 0 only when the demo starts, and the
    // count must survive in all three cases.
    gGame->demoTimer = 77;
    gGame->demoCount = 3;
    // Pressed directly and not through the script, because the menu decides before any frame in
    // which a script step could play.
    if (c.holdW) run->kb->Press(KEY_W);
    Run();
    EXPECT_EQ(run->driver.frame(), 0) << "no frame shown";
    EXPECT_EQ(gGame->menuChoice, c.choice);
    EXPECT_EQ(gGame->menuPlayer, 0);
    EXPECT_EQ(gGame->demoMode, c.demo);
    EXPECT_EQ(gGame->demoTimer, c.demo ? 0 : 77);
    EXPECT_EQ(gGame->demoCount, 3) << "left as it was";
    if (c.holdW) run->kb->Release(KEY_W);
  }
}

// ---- Choosing, Esc, sounds ----

TEST_F(TitleMenu, EscChoosesExitAtOnceWithoutTheDoneSound) {
  SndFakeInstalled sound;
  SndGameConfigSet(SndGameConfig{});
  const SndRef done = gGame->titleInfo.cursorDoneSnd;
  const SAMPLE* doneSample = SndArchiveGet(gGame->systemSounds, done.group, done.number);
  ASSERT_NE(doneSample, nullptr);
  auto plays = [&] {
    int n = 0;
    // Voices are matched by sample pointer, so other sounds of the menu, such as the one for a
    // cursor move, are not counted.
    for (const SndFakeVoice& v : sound.fake.voices) n += v.used && v.sample == doneSample;
    return n;
  };
  // A choice fades out first, over fadeout.time frames.
  WaitActive();
  int chosenAt = 0;
  run->Tap(KEY_DOWN);
  // Notes the frame just before A is tapped, so the difference checked below covers the whole
  // fade-out.
  Check([&] { chosenAt = run->driver.frame(); });
  run->Tap(KEY_COMMA);
  Run();
  EXPECT_EQ(gGame->menuChoice, 1);
  EXPECT_EQ(plays(), 1);
  EXPECT_GE(run->driver.frame() - chosenAt, gGame->titleInfo.fadeOutTime);

  run = nullptr;
  SetUp();
  WaitActive();
  int escAt = 0;
  // The frame is noted and Esc pressed in the same step, which makes the distance to the end
  // exact: one frame, with no fade-out.
  Check([&] {
    escAt = run->driver.frame();
    run->kb->Press(KEY_ESC);
  });
  Run();
  EXPECT_EQ(gGame->menuChoice, 10);
  EXPECT_EQ(run->driver.frame() - escAt, 1) << "the menu ends in the frame that read Esc";
  EXPECT_EQ(plays(), 0) << "no cursor-done sound";
  run->kb->Release(KEY_ESC);
}

TEST_F(TitleMenu, TheFadeOutStartsFromTheFrameOfTheChoice) {
  // Two frames into a fade-out of 15 the logo still shows; a fade-out
  // counted from -1 would have blacked it out at once.
  WaitActive();
  run->Tap(KEY_COMMA);
  run->driver.Idle(1);
  Check([this] {
    // The two-frame wait only means something while the fade-out is much longer, so the motif's
    // value is pinned here.
    ASSERT_EQ(gGame->titleInfo.fadeOutTime, 15);
    const std::vector<uint16_t> p = BufferPixels(run->picture);
    int lit = 0;
    // Looks at 200 pixels of row 60, from x 60 to 259, in a picture 320 pixels wide. A screen
    // already blacked out would give 0.
    for (int x = 60; x < 260; ++x) lit += p[60 * 320 + x] != 0;
    EXPECT_GT(lit, 20) << "the title still shows";
  });
  Run();
  EXPECT_EQ(gGame->menuChoice, 0);
}

TEST_F(TitleMenu, FontsOutsideTheMotifsTenDrawWithTheDebugFont) {
  // The reader keeps a font number outside 0-9 as -1; the menu never
  // indexes the ten fonts with anything else.
  gGame->titleInfo.itemFont = -1;
  gGame->titleInfo.activeFont = -1;
  // The box adds its pulse to the pixels under it, which would spoil the exact text colours
  // checked below.
  gGame->titleInfo.boxCursorVisible = 0;
  const TitleInfo& t = gGame->titleInfo;
  WaitActive();
  Check([&] {
    // The cursor's item is drawn at full brightness, 31, 63, 31 being the largest values of a
    // 16-bit 5-6-5 colour. The next item sits one spacing lower at about half of that.
    EXPECT_TRUE(run->Shows("Arcade", t.menuPosX, t.menuPosY, kFontAlignCenter, ScreenColour(31, 63, 31)));
    EXPECT_TRUE(run->Shows("VS Mode", t.menuPosX, t.menuPosY + t.itemSpacingY, kFontAlignCenter,
                           ScreenColour(16, 32, 16)));
  });
  run->Tap(KEY_ESC);
  Run();
}

TEST_F(TitleMenu, KeysWhileFadingInAreIgnored) {
  // Down and A before the menu is active change nothing; Esc still exits.
  run->Tap(KEY_DOWN);
  run->Tap(KEY_COMMA);
  WaitActive();
  run->Tap(KEY_COMMA);
  Run();
  // Had the early Down counted, this would be 1.
  EXPECT_EQ(gGame->menuChoice, 0);
}

TEST_F(TitleMenu, PsxPadButtonElevenIsEsc) {
  run->joy.installResult = 0;
  run->joy.Pads(1, 12);
  ASSERT_GT(JoyInstall(1, 0), 0);
  WaitActive();
  run->PadTap(0, 6);  // pad code 11, but no pad is of type 22: nothing
  run->driver.Idle(5);
  // The type changes between two equal taps, so the same button is first ignored and then read as
  // Esc.
  Check([this] { gGame->p2PadType = 22; });
  run->PadTap(0, 6);
  Run();
  JoyRemove();
  EXPECT_EQ(gGame->menuChoice, 10);
  // Shows that the first tap did not end the menu, since the idle frames and the second tap still
  // had to follow.
  EXPECT_GT(run->driver.frame(), 8);
}

TEST_F(TitleMenu, OptionsRunInsideAndTheMenuStartsAgain) {
  WaitActive();
  run->Tap(KEY_UP, 2);  // Exit, then Options
  run->Tap(KEY_COMMA);
  // Esc must wait for this line: read by the title menu itself, it would choose Exit and end the
  // test early.
  run->driver.Until([this] { return run->Log().find("Options Screen\n") != std::string::npos; }, "the options line");
  run->Tap(KEY_ESC);  // leaves the options screen
  WaitActive(2);
  Check([this] {
    const std::string log = run->Log();
    EXPECT_NE(log.find("Options Screen\nReturn from Options Screen\n"), std::string::npos) << log;
  });
  // Options is item 9, so one Up gives 8. A cursor put back on the first item would wrap to 10
  // instead.
  run->Tap(KEY_UP);
  run->Tap(KEY_COMMA);
  Run();
  EXPECT_EQ(gGame->menuChoice, 8) << "the cursor stayed on Options";
}

// ---- Demo timer ----

TEST_F(TitleMenu, DemoTimerStartsDemoModeOnlyWhenAllowed) {
  // No wait time: an idle menu never starts the demo.
  gGame->charCount = 2;
  WaitActive();
  // Far longer than the waits used by the other demo tests, so a timer that ran in spite of the -1
  // would show.
  run->driver.Idle(400);
  run->Tap(KEY_ESC);
  Run();
  EXPECT_EQ(gGame->menuChoice, 10);
  EXPECT_EQ(gGame->demoMode, 0);

  // A wait time without characters: no demo either.
  run = nullptr;
  SetUp();
  // Set after SetUp, which writes -1. The 200 idle frames below then pass the limit of 30 several
  // times over.
  gGame->demoWaitTime = 30;
  WaitActive();
  run->driver.Idle(200);
  run->Tap(KEY_ESC);
  Run();
  EXPECT_EQ(gGame->demoMode, 0);
}

// The idle counter must restart on real input only. The keys come often enough to hold off the
// demo, and once they stop, the demo has to start on time.
TEST_F(TitleMenu, FramesWithoutInputDoNotResetTheIdleCounter) {
  gGame->charCount = 2;
  // Longer than the 40-frame gaps between keys but much shorter than the 400 frames they cover, so
  // the demo stays off only if each key restarts the count.
  gGame->demoWaitTime = 60;
  // A leftover value, so the 0 expected at the end proves that starting the demo resets it.
  gGame->demoTimer = 500;
  gGame->menuChoice = 4;
  // An unset slot holds 0: a frame without an event must not match it.
  gGame->defaultKeys[0].key[12] = 0;
  gGame->defaultKeys[1].key[1] = 0;
  // Menu input keeps the demo off: a key every 40 frames for 400 frames.
  WaitActive();
  for (int i = 0; i < 10; ++i) {
    run->driver.Idle(40);
    // Down and Up take turns, so the cursor moves between 4 and 5 and ends on 4. The final choice
    // of 1 therefore comes from the demo and not from the cursor.
    run->Tap(i % 2 ? KEY_UP : KEY_DOWN);
  }
  int idleFrom = 0;
  Check([&] {
    EXPECT_EQ(gGame->demoMode, 0) << "input reset the idle counter";
    idleFrom = run->driver.frame();
  });
  Run();
  EXPECT_EQ(gGame->demoMode, 1);
  EXPECT_EQ(gGame->demoTimer, 0);
  EXPECT_EQ(gGame->menuChoice, 1);
  EXPECT_EQ(gGame->menuPlayer, 0);
  const int frames = run->driver.frame() - idleFrom;
  // With a fade-out of 15 the menu must end 60 to 79 frames after the last key. Fewer would mean
  // that the counter was not reset, more that something without input had reset it.
  EXPECT_GE(frames, 60);
  EXPECT_LE(frames, 60 + gGame->titleInfo.fadeOutTime + 4);
  // The last frame shows the loading strip; the screenshot writer keeps it.
  DispScreenshot(&gGame->disp);
  EXPECT_NE(ScreenshotCollect(std::string(TAROX_BINARY_DIR) + "/pictures", "title-loading-demo"), "");
  EXPECT_TRUE(run->Shows("Loading demo", 316, 236, kFontAlignRight, ScreenColour(24, 48, 24), 0));
}

// ---- The debug exit ----

TEST_F(TitleMenu, CtrlQEndsTheProgramAndQAloneDoesNothing) {
  // Q alone, held for a while: the menu goes on.
  WaitActive();
  run->Press(KEY_Q);
  run->driver.Idle(30);
  run->Release(KEY_Q);
  run->Tap(KEY_ESC);
  Run();
  EXPECT_EQ(gGame->menuChoice, 10);

  run = nullptr;
  // Ctrl+Q ends the whole process, so the menu runs in a child. If TitleMenuRun came back, the
  // child would return 0 and the check for exit code 1 would fail.
  ChildResult result = ChildFork(
      [this] {
        SetUp();
        WaitActive();
        run->Tap(KEY_DOWN, 2);
        // Both keys are pressed and never released, so they are down together during the idle
        // frames that follow.
        run->Press(KEY_LCONTROL);
        run->Press(KEY_Q);
        run->driver.Idle(30);
        TitleMenuRun();
        return 0;
      },
      ".", {{{"TAROX_NO_MSGBOX", "1"}}, {}}, 60);
  EXPECT_EQ(result.exitCode, 1) << ChildDescribe(result);
  EXPECT_NE(result.err.find("T.A.R.O.X Error: Error message: 3\n"), std::string::npos) << ChildDescribe(result);
  SetUp();
}

TEST_F(TitleMenu, TitleMusicThatCannotPlayEndsTheProgram) {
  run = nullptr;
  ChildResult result = ChildFork(
      [this] {
        SetUp();
        SndFakeInstalled sound;
        SndGameConfigSet(SndGameConfig{});
        // Replaces the motif's music after SetUp has loaded it. The error is fatal, which is why
        // this too runs in a child.
        StrCopy(gGame->titleBgm.fileName, sizeof gGame->titleBgm.fileName, "sound/title.nosuch");
        TitleMenuRun();
        return 0;
      },
      ".", {{{"TAROX_NO_MSGBOX", "1"}}, {}}, 60);
  EXPECT_EQ(result.exitCode, 1) << ChildDescribe(result);
  EXPECT_NE(result.err.find("Music file not supported: sound/title.nosuch"), std::string::npos)
      << ChildDescribe(result);
  SetUp();
}

// ---- Scrolling ----

TEST_F(TitleMenu, ScrollFollowsTheCursorThroughTheWindow) {
  // The demo motif shows 5 of its 11 items, 15 pixels apart.
  ASSERT_EQ(gGame->titleInfo.visibleItems, 5);
  ASSERT_EQ(gGame->titleInfo.itemSpacingY, 15);
  std::vector<std::pair<int32_t, int32_t>> trace;
  bool recording = false;
  // The trace hook is a plain function with a user pointer, so its lambda cannot capture anything;
  // this struct carries the list and the switch to it.
  struct Rec {
    std::vector<std::pair<int32_t, int32_t>>* trace;
    bool* on;
  } rec{&trace, &recording};
  TitleMenuTraceSet(
      [](void* user, int32_t target, int32_t position) {
        Rec* r = static_cast<Rec*>(user);
        if (*r->on) r->trace->emplace_back(target, position);
      },
      &rec);
  WaitActive();
  // Recording starts from a script step, so frames of the fade-in stay out of the trace and it
  // begins at the same point in every run.
  Check([&] { recording = true; });
  run->Tap(KEY_UP);  // to Exit, the last row: the window jumps to the end
  run->driver.Idle(12);
  run->Tap(KEY_DOWN);  // back to the first row
  run->driver.Idle(12);
  // From the first row this wraps to 10 and then goes through 9, 8 and 7 to 6.
  run->Tap(KEY_UP, 5);  // up through the window's bottom edge, one row a step
  run->driver.Idle(8);
  run->Tap(KEY_ESC);
  Run();
  std::string text;
  // Each recorded call becomes one line, target then position, and the whole text must equal the
  // fixture. Any change to the motif's spacing or to the idle counts here changes it.
  for (auto [target, position] : trace) text += std::to_string(target) + " " + std::to_string(position) + "\n";
  std::ifstream in(std::string(TAROX_SOURCE_DIR) + "/tests/game/data/title/scroll.trace");
  ASSERT_TRUE(in) << "the fixture";
  const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, expected) << text;
}

// ---- Pictures ----

TEST_F(TitleMenu, PictureOfTheTitleWithItsBoxCursor) {
  gGame->menuChoice = 2;
  WaitActive();
  run->driver.Idle(10);
  run->Shot("title-menu");
  // The box adds its pulse over the panel, inside its corners only.
  const TitleInfo& t = gGame->titleInfo;
  // Choice 2 is the third visible row, hence two spacings down; the 1 steps just below the top
  // edge of the box.
  const int y = t.menuPosY + 2 * t.itemSpacingY + t.boxCursorY1 + 1;
  // One pixel right of the box's left edge, and three pixels left of it.
  const int inside = t.menuPosX + t.boxCursorX1 + 1, outside = t.menuPosX + t.boxCursorX1 - 3;
  std::pair<uint16_t, uint16_t> with, without;
  auto pixels = [this, y, inside, outside] {
    const std::vector<uint16_t> p = BufferPixels(run->picture);
    return std::make_pair(p[y * 320 + inside], p[y * 320 + outside]);
  };
  // Takes the pixels with the box on, then turns it off for the next frame. Comparing two frames
  // of the same menu leaves the box as the difference.
  Check([&] {
    with = pixels();
    gGame->titleInfo.boxCursorVisible = 0;
  });
  // One frame has to be drawn before the change can be seen in the picture.
  run->driver.Idle(1);
  Check([&] {
    without = pixels();
    gGame->titleInfo.boxCursorVisible = 1;
    EXPECT_NE(with.first, without.first) << "the box is drawn";
    EXPECT_EQ(with.second, without.second) << "and only inside its rectangle";
  });
  // Moves from 2 to 5, past the five rows 0 to 4 that show at first, so the list has to scroll.
  // The idle frames after it give the scroll time to move.
  run->Tap(KEY_DOWN, 3);
  run->driver.Idle(20);
  run->Shot("title-menu-scrolled");
  run->Tap(KEY_ESC);
  Run();
}

// ---- Storyboards ----

class Storyboards : public TitleMenu {
 protected:
  // Writes into the folder of the current run, so call it after SetUp. The stream is a temporary
  // and closes at the end of the statement, so the file is complete before playback opens it.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(run->folder() + "/data/" + name) << text;
  }
  void WriteScene(const std::string& name, int endTime) {
    // One scene with a single still frame: the -1 keeps that frame up, so only end.time or a key
    // ends the scene.
    Write(name, "[SceneDef]\nspr = story.sff\n\n[Scene 0]\nclearcolor = 0,0,40\nlayer0.anim = 1\n"
                "layer0.offset = 160,110\nend.time = " +
                    std::to_string(endTime) + "\n\n[Begin Action 1]\n0,1, 0,0, -1\n");
  }
  void Play(const char* file) {
    // Goes behind whatever the test has already queued. A scene of 5000 ticks outlasts these
    // frames, so it must be ended by its key.
    run->driver.Idle(600);  // time to end on its own
    StoryboardRun(file, "scene");
    EXPECT_FALSE(run->driver.ranOut()) << "the script did not end the storyboard";
  }
};

TEST_F(Storyboards, PlaysToItsEnd) {
  WriteScene("short.def", 20);
  Play("data/short.def");
  EXPECT_NE(run->Log().find("Playing storyboard data/short.def: scene\nStoryboard playback finished OK\n"
                            "Finished playing storyboard data/short.def: scene\n"),
            std::string::npos)
      << run->Log();
  // One tick passes per frame, with two frames of slack for the start and the end.
  EXPECT_NEAR(run->driver.frame(), 20, 2);
}

struct CancelCase {
  const char* what;
  int key;
  // The log line expected for the key. In the button lines the digit after the colon is 0 for
  // player 1 and 1 for player 2.
  const char* line;
};

TEST_F(Storyboards, AButtonStartOrEscEndsPlaybackAtOnce) {
  const CancelCase cases[] = {
      {"player 1's A", KEY_COMMA, "Storyboard playback canceled 10:0 k33 p0\n"},
      {"player 1's Start", KEY_ENTER, "Storyboard playback canceled 400:0 k1C p0\n"},
      {"player 2's Start", KEY_3_PAD, "Storyboard playback canceled 400:1 k51 p0\n"},
      {"Esc", KEY_ESC, "Storyboard playback canceled by Esc\n"},
  };
  for (const CancelCase& c : cases) {
    SCOPED_TRACE(c.what);
    run = nullptr;
    SetUp();
    WriteScene("long.def", 5000);
    // Lets playback get going, so the key interrupts a running scene.
    run->driver.Idle(10);
    int at = 0;
    Check([&] {
      at = run->driver.frame();
      run->kb->Press(c.key);
    });
    Play("data/long.def");
    // The script only pressed the key, so it is let go here, before the next case drops this run.
    run->kb->Release(c.key);
    EXPECT_EQ(run->driver.frame() - at, 0) << "no frame after the one that read the key";
    const std::string log = run->Log();
    EXPECT_NE(log.find(std::string(c.line) + "Finished playing storyboard data/long.def: scene\n"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("finished OK"), std::string::npos);
  }
}

TEST_F(Storyboards, ScrollLockStepsOneTickWhilePaused) {
  WriteScene("short.def", 20);
  Play("data/short.def");
  // The length of an unpaused playback serves as the measure for the paused one below.
  const int ticks = run->driver.frame();
  ASSERT_GT(ticks, 5);

  run = nullptr;
  SetUp();
  WriteScene("short.def", 20);
  // The pause holds only in debug mode; the last part of this test shows it being cleared
  // otherwise.
  gGame->debug = 1;
  KbPauseSet(1);
  run->driver.Idle(100);  // paused: nothing moves
  // Each tap is a press (one tick) and a release (none); the frames
  // between taps add nothing.
  run->Tap(KEY_SCRLOCK, ticks - 1);
  run->driver.Idle(20);
  Check([this] { EXPECT_EQ(run->Log().find("finished OK"), std::string::npos) << "one tick short"; });
  run->Tap(KEY_SCRLOCK);
  Play("data/short.def");
  EXPECT_NE(run->Log().find("finished OK"), std::string::npos);
  EXPECT_EQ(KbPauseGet(), 1) << "still paused";
  // Cleared by hand so that the next part starts without a pause and sets its own.
  KbPauseSet(0);

  // Without debug mode the pause is cleared: it plays through.
  run = nullptr;
  SetUp();
  WriteScene("short.def", 20);
  gGame->debug = 0;
  KbPauseSet(1);
  Play("data/short.def");
  EXPECT_NEAR(run->driver.frame(), ticks, 1);
  EXPECT_EQ(KbPauseGet(), 0);
}

TEST_F(Storyboards, MissingOrUnreadableFilesOnlyLog) {
  StoryboardRun("", "scene");
  StoryboardRun(nullptr, "scene");
  EXPECT_EQ(run->Log().find("Playing storyboard"), std::string::npos) << "an empty name plays nothing";

  Play("data/nosuch.def");
  EXPECT_NE(run->Log().find("Playing storyboard data/nosuch.def: scene\nStoryboard file not found: data/nosuch.def\n"),
            std::string::npos)
      << run->Log();

  // This file can be read but names a sprite file that is not there, so loading fails later than
  // for the missing file above.
  Write("broken.def", "[SceneDef]\nspr = nosuch.sff\n\n[Scene 0]\nend.time = 10\n");
  // Empties the error text first, so what is logged and cleared belongs to this load alone.
  ErrGameTextSet("");
  Play("data/broken.def");
  const std::string log = run->Log();
  EXPECT_NE(log.find("\nError loading storyboard: data/broken.def\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Cutscene error reading "), std::string::npos) << "the library's chain" << log;
  EXPECT_EQ(log.find("Finished playing storyboard data/broken.def"), std::string::npos);
  EXPECT_STREQ(ErrGameText(), "") << "logged and cleared: play goes on";
  // Neither failed playback showed a frame.
  EXPECT_EQ(run->driver.frame(), 0);
}

TEST_F(Storyboards, PauseAndLostFocusQuietTheTitleMusic) {
  SndFakeInstalled sound;
  SndGameConfigSet(SndGameConfig{});
  BgmModFake mod;
  BgmMainSet(&gGame->mainMusic);
  const std::string song = MenuContentDir() + "sound/select.xm";
  ASSERT_EQ(BgmFilePlay(&gGame->mainMusic, song.c_str(), 1, 0), 1) << UtilErrorText();
  ASSERT_NE(mod.playing, 0);
  const int volume = mod.volume;
  // The check for silence below would prove nothing if the music had started at volume 0.
  ASSERT_GT(volume, 0);
  WriteScene("long.def", 5000);
  // Without debug mode the storyboard would clear the pause and the music would never be held.
  gGame->debug = 1;
  gGame->pauseBgmOnDefocus = 1;
  gGame->windowActive = 1;
  run->driver.Idle(5);
  Check([&] {
    EXPECT_FALSE(mod.paused);
    KbPauseSet(1);
  });
  // Playback sees a changed flag only as it runs, so each change gets two frames before its effect
  // is checked.
  run->driver.Idle(2);
  Check([&] {
    EXPECT_TRUE(mod.paused) << "paused with the storyboard";
    KbPauseSet(0);
  });
  run->driver.Idle(2);
  Check([&] {
    EXPECT_FALSE(mod.paused) << "resumed with it";
    gGame->windowActive = 0;
  });
  run->driver.Idle(2);
  Check([&] {
    EXPECT_EQ(mod.volume, 0) << "silent while inactive";
    gGame->windowActive = 1;
  });
  run->driver.Idle(2);
  // Losing focus mutes the music without pausing it, and the volume must return to the exact value
  // it had before.
  Check([&] { EXPECT_EQ(mod.volume, volume) << "back when active"; });
  run->Tap(KEY_ESC);
  Play("data/long.def");
  // Stops the music and unregisters it while the fakes, which are locals of this test, still
  // exist.
  BgmStop(&gGame->mainMusic);
  BgmMainSet(nullptr);
  BgmModShutdown();
  SndGameConfigSet(SndGameConfig{});
}

}  // namespace
