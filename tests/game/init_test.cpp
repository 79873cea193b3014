// The start-up services over the input layers: key remapping, re-installing
// the pads, the display switch callbacks, the options reader's and the fatal
// exit's wiring, and the turn-order key reader.
#include "game/init.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/common.h"
#include "game/config.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "lib/input-lb.h"
#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "platform/driver-map.h"
#include "support/game-fixture.h"
#include "support/gfx-fixture.h"
#include "support/input-fake.h"

namespace {

// Input codes the tests expect, taken from the built-in key table: player 1's slots 1, 5, 2 and 11
// hold kUp, kComma, kRight and kEnter; player 2's slots 5 and 11 hold kPadMinus and kPad3.
constexpr int32_t kUp = 0xC8, kComma = 0x33, kPadMinus = 0x4A, kPad3 = 0x51, kRight = 0xCD, kEnter = 0x1C;

// Keys and pads are fakes fed by hand. A test fills userKeys or filePadKeys, calls InputPadsReinit
// and KeyRemapBuild itself or through OptionsRead, then feeds raw presses and reads back the
// translated codes.
class InitInput : public ::testing::Test {
 protected:
  InitInput() {
    pads.Pads(1, 8);
    EXPECT_EQ(KbInstall(), 1);
    KbPressesOnlySet(0);
    KeyDefaultsSet();
    // With every own key and pad slot starting out as "none", a test has to set just the slots it
    // is about.
    for (KeyConfig& keys : gGame->userKeys) KeyConfigFillEmpty(&keys, kKeyNone);
    for (KeyConfig& keys : gGame->filePadKeys) KeyConfigFillEmpty(&keys, kPadNone);
  }
  // Leaves the options reader hooked to the pad set-up followed by the key remap, the order
  // TheOptionsReaderRemapsTheKeys looks for in the log.
  ~InitInput() override { OptionsInputHooksSet({InputPadsReinit, KeyRemapBuild}); }
  // A press and a release of an Allegro key.
  static void Tap(int index) {
    KbLowLevelCallback(index);
    KbLowLevelCallback(index | kKbAllegroRelease);
  }
  // Reading empties the queue, so a call also serves to throw away events left over from an
  // earlier step.
  static std::vector<int32_t> Events() {
    std::vector<int32_t> out;
    while (InputHasEvent()) out.push_back(InputRead());
    return out;
  }
  // Down, poll, up, poll.
  template <typename Set>
  static void PadTap(JoyFake&, Set set) {
    set(true);
    // The press is polled before the button goes up again; a down and up between two polls would
    // leave no change to see.
    JoyPoll();
    set(false);
    JoyPoll();
  }
  static std::vector<int32_t> PressRelease(int32_t code) { return {code, code + kInputRelease}; }
  std::string Log() const { return game.dir().Read("taroxw.log"); }
  // Sets the configuration alone. It takes effect at the next InputPadsReinit, which clears the
  // used flag again if no pad is found.
  void UsePad(int player, int32_t type) {
    (player == 0 ? gGame->p1PadUsed : gGame->p2PadUsed) = 1;
    (player == 0 ? gGame->p1PadType : gGame->p2PadType) = type;
  }

  // Declared first, so it is built before the two fakes and destroyed after them.
  GameFixture game;
  KbFake kb;
  JoyFake pads;
};

TEST_F(InitInput, DefaultKeysAreTheBuiltInTable) {
  const KeyConfig& p1 = gGame->defaultKeys[0];
  const KeyConfig& p2 = gGame->defaultKeys[1];
  // Slot 0 is a filler and the loop starts at 1. Slots 1 to 4 are up, right, down and left, 5 is A
  // and 11 is start.
  const int32_t want1[12] = {0, 0xC8, 0xCD, 0xD0, 0xCB, 0x33, 0x34, 0x35, 0x26, 0x27, 0x28, 0x1C};
  const int32_t want2[12] = {0, 0x48, 0x4D, 0x50, 0x4B, 0x4A, 0x4E, 0x9C, 0x45, 0xB5, 0x37, 0x51};
  for (int slot = 1; slot <= 11; ++slot) {
    EXPECT_EQ(p1.key[slot], want1[slot]) << slot;
    EXPECT_EQ(p2.key[slot], want2[slot]) << slot;
  }
  EXPECT_STREQ(KbKeyName(p1.key[10]), "\"");
  EXPECT_STREQ(KbKeyName(p2.key[7]), "Pad Enter");
}

// An own key is reported as the default key of the same slot: W (0x11) in player 1's slot 1
// arrives as 0xC8. An own assignment also beats a key's role as a default, so the Up arrow, given
// to player 2's A, arrives as 0x4A and no longer as player 1's up.
TEST_F(InitInput, OwnKeysAndPadButtonsArriveAsTheDefaultKeys) {
  gGame->userKeys[0].key[1] = 0x11;  // up: W
  gGame->userKeys[0].key[5] = 0x10;  // A: Q
  gGame->userKeys[1].key[11] = 0x19; // start: P
  gGame->userKeys[1].key[5] = 0xC8;  // A: the Up arrow, player 1's default up
  UsePad(0, 1);
  KeyConfig& pad = gGame->filePadKeys[0];
  pad.key[1] = kJoyBitUp, pad.key[2] = kJoyBitRight, pad.key[3] = kJoyBitDown, pad.key[4] = kJoyBitLeft;
  pad.key[5] = kJoyBitButton0 + 2;  // A: button 2
  pad.key[11] = kJoyBitButton0 + 7;  // start: button 7
  // Runs before KeyRemapBuild because it fills padKeys from filePadKeys; the map is then built
  // with this test's pad buttons in place.
  InputPadsReinit();
  ASSERT_EQ(gGame->p1PadUsed, 1);
  ASSERT_EQ(KeyRemapBuild(), 1);

  struct Case {
    const char* what;
    // A plain function pointer takes lambdas without captures, so the pads come in as an argument.
    void (*act)(JoyFake& pads);
    std::vector<int32_t> events;
  } cases[] = {
      {"own key W is player 1 up", [](JoyFake&) { Tap(KEY_W); }, PressRelease(kUp)},
      {"own key Q is player 1 A", [](JoyFake&) { Tap(KEY_Q); }, PressRelease(kComma)},
      {"own key P is player 2 start", [](JoyFake&) { Tap(KEY_P); }, PressRelease(kPad3)},
      {"Up, player 2's own A, is player 2 A", [](JoyFake&) { Tap(KEY_UP); }, PressRelease(kPadMinus)},
      {"an unassigned key stands for itself", [](JoyFake&) { Tap(KEY_Z); }, PressRelease(44)},
      {"a default key left alone stands for itself", [](JoyFake&) { Tap(KEY_ENTER); }, PressRelease(kEnter)},
      {"pad button 2 is player 1 A",
       [](JoyFake& pads) { PadTap(pads, [&](bool on) { pads.Button(0, 2, on); }); },
       PressRelease(kComma)},
      {"pad button 7 is player 1 start",
       [](JoyFake& pads) { PadTap(pads, [&](bool on) { pads.Button(0, 7, on); }); },
       PressRelease(kEnter)},
      {"pad right is player 1 forward",
       [](JoyFake& pads) { PadTap(pads, [&](bool on) { pads.Stick(0, 0, 2, on); }); },
       PressRelease(kRight)},
      {"an unassigned pad button is its own pad code",
       [](JoyFake& pads) { PadTap(pads, [&](bool on) { pads.Button(0, 4, on); }); },
       PressRelease(kInputPadBase + kJoyBitButton0 + 4)},
  };
  for (const Case& c : cases) {
    Events();
    c.act(pads);
    EXPECT_EQ(Events(), c.events) << c.what;
  }
  const std::string log = Log();
  // InputPadsReinit ran before the remap, so the engine line found after "Remapping keys" is a
  // second one, from KeyRemapBuild.
  EXPECT_NE(log.find("Remapping keys...OK\nReinitializing input engine...OK\n"), std::string::npos) << log;
}

TEST_F(InitInput, NoKeysAndNoPadLeaveEveryCodeItself) {
  // Every own key "no key" (256) and every pad slot "no button" (128): each
  // gives the input code one past the table, which must not be written.
  gGame->userKeys[0].key[1] = 0;  // an empty slot the reader did not fill
  InputPadsReinit();
  ASSERT_EQ(KeyRemapBuild(), 1);
  for (int32_t slot = 1; slot < kKeySlots; ++slot) {
    EXPECT_EQ(gGame->padKeys[0].key[slot], kPadNone) << slot;
    EXPECT_EQ(gGame->padKeys[1].key[slot], kPadNone) << slot;
  }
  // Up and Enter are default keys, W and the keypad 0 are not; both kinds must come through as
  // KbTranslate gives them.
  for (int index : {KEY_W, KEY_UP, KEY_ENTER, KEY_0_PAD}) {
    Tap(index);
    EXPECT_EQ(Events(), PressRelease(KbTranslate(index))) << index;
  }
}

TEST_F(InitInput, PadsReinitLogsAndResults) {
  struct Case {
    const char* what;
    int p1Type, p2Type;
    int noJoy;
    int installResult;
    int32_t p1Used, p2Used, p1Type1, p2Type1;  // afterwards
    // -1 means the pads must not be installed afterwards. Otherwise it is the expected
    // JoyPlayerFlag: 1 when player 2 alone has a pad, 0 when player 1 has one, even if both do.
    int32_t playerFlag;
    const char* log;
  } cases[] = {
      {"player 1's pad", 5, 0, 0, 0, 1, 0, 1, 0, 0, "Initializing pads...OK\nReinitializing input engine...OK\n"},
      {"player 2's pad", 0, 3, 0, 0, 0, 1, 0, 1, 1, "Initializing pads...OK\nReinitializing input engine...OK\n"},
      {"both: player 1's type", 22, 7, 0, 0, 1, 1, 1, 1, 0,
       "Initializing pads...OK\nReinitializing input engine...OK\n"},
      {"no pad found", 1, 1, 0, -1, 0, 0, 1, 1, -1, "Initializing pads...failed\nReinitializing input engine...OK\n"},
      {"nojoy", 1, 0, 1, 0, 1, 0, 1, 0, -1, "Reinitializing input engine...OK\n"},
      {"nobody uses a pad", 0, 0, 0, 0, 0, 0, 0, 0, -1, "Reinitializing input engine...OK\n"},
  };
  for (const Case& c : cases) {
    // Pads left installed by the case before would make InputPadsReinit log "Deinitializing pads"
    // first, and the expected text must follow the log's header directly. Removing them ahead of
    // LogReset also keeps the removal out of the new log.
    JoyRemove();
    LogReset();
    pads.installResult = c.installResult;
    gGame->p1PadType = c.p1Type, gGame->p1PadUsed = c.p1Type != 0;
    gGame->p2PadType = c.p2Type, gGame->p2PadUsed = c.p2Type != 0;
    gGame->noJoy = c.noJoy;
    // Any value other than kPadNone would do: it shows whether player 1's buttons from the file
    // reached padKeys. They do even when no pad is found or noJoy is set, as long as the player's
    // type was not 0.
    gGame->filePadKeys[0].key[5] = 9;
    InputPadsReinit();
    EXPECT_EQ(gGame->p1PadUsed, c.p1Used) << c.what;
    EXPECT_EQ(gGame->p2PadUsed, c.p2Used) << c.what;
    EXPECT_EQ(gGame->p1PadType, c.p1Type1) << c.what;
    EXPECT_EQ(gGame->p2PadType, c.p2Type1) << c.what;
    if (c.playerFlag >= 0) {
      EXPECT_EQ(JoyIsInstalled(), 1) << c.what;
      EXPECT_EQ(JoyPlayerFlag(), c.playerFlag) << c.what;
    } else {
      EXPECT_EQ(JoyIsInstalled(), 0) << c.what;
    }
    EXPECT_EQ(Log().find("\n\n-----------------------------------\n"), 0u) << c.what;
    // Header and expected lines are searched as one string, so an extra line between them fails
    // the case.
    EXPECT_NE(Log().find(std::string("status log\n-----------------------------------\n") + c.log),
              std::string::npos)
        << c.what << "\n" << Log();
    // A player without a pad reads "no button" everywhere.
    EXPECT_EQ(gGame->padKeys[0].key[5], c.p1Type ? 9 : kPadNone) << c.what;
    EXPECT_EQ(gGame->padKeys[1].key[5], kPadNone) << c.what;
  }
  // Installed pads are removed first.
  pads.installResult = 0;
  gGame->p1PadType = 1, gGame->p1PadUsed = 1, gGame->noJoy = 0;
  InputPadsReinit();
  // Drops the first installation's lines, so the text found below comes from the second call, made
  // with the pads still installed.
  LogReset();
  InputPadsReinit();
  EXPECT_NE(Log().find("Deinitializing pads\nInitializing pads...OK\n"), std::string::npos) << Log();
  EXPECT_EQ(JoyIsInstalled(), 1);
}

TEST_F(InitInput, WithoutAPadTheRealDriverFails) {
  TestAllegroInit();
  // Needs Allegro initialised first, since the real driver now answers instead of the fake. What
  // it finds depends on the machine, hence the skip below.
  JoyBackendSet(nullptr);  // Allegro's own joystick driver
  UsePad(0, 1);
  UsePad(1, 1);
  InputPadsReinit();
  if (JoyIsInstalled()) GTEST_SKIP() << "this machine has a pad";
  EXPECT_EQ(gGame->p1PadUsed, 0);
  EXPECT_EQ(gGame->p2PadUsed, 0);
  EXPECT_NE(Log().find("Initializing pads...failed\nReinitializing input engine...OK\n"), std::string::npos) << Log();
  EXPECT_EQ(JoyPoll(), 0);
}

TEST_F(InitInput, SwitchingOutAndInFollowsTheKeys) {
  ASSERT_EQ(InputInit(), 1);
  gGame->windowActive = 1;
  GameSwitchOut();
  EXPECT_EQ(gGame->windowActive, 0);
  EXPECT_EQ(kb.lowLevel, nullptr);
  // Right is pressed while the window is away; Allegro's key array knows.
  kb.key[KEY_RIGHT] = 1;
  // With the callback unhooked the press reaches Allegro's key array but not the game's held
  // state. GameSwitchIn has to carry it over, or a key held across the switch would stay
  // unnoticed.
  EXPECT_EQ(InputHeldGet(kRight), 0);
  GameSwitchIn();
  EXPECT_EQ(gGame->windowActive, 1);
  EXPECT_EQ(kb.lowLevel, KbLowLevelCallback);
  EXPECT_EQ(KbKeyDown(kRight), 1);
  EXPECT_NE(InputHeldGet(kRight), 0);
}

TEST_F(InitInput, TheOptionsReaderRemapsTheKeys) {
  const std::string cfg = game.dir().Write(
      "data/tarox.cfg",
      "[Options]\nDifficulty = 4\n[Input]\np1.joystick.type = 0\np2.joystick.type = 0\n"
      "[P1 Keys]\nJump = 17\nA = 16\n");
  // OptionsRead runs both hooks itself, so no remap call follows. The file gives key codes in
  // decimal: 17 is 0x11, W, and 16 is 0x10, Q.
  ASSERT_EQ(OptionsRead(cfg.c_str()), 1);
  Tap(KEY_W);
  Tap(KEY_Q);
  // Both taps are drained by one Events call, so the expected list holds four codes in the order
  // typed.
  std::vector<int32_t> want = PressRelease(kUp);
  want.push_back(kComma);
  want.push_back(kComma + kInputRelease);
  EXPECT_EQ(Events(), want);
  EXPECT_NE(Log().find("Reinitializing input engine...OK\nRemapping keys...OK\n"), std::string::npos) << Log();
}

TEST_F(InitInput, TurnOrderReadsTheHeldKeys) {
  gGame->userKeys[0].key[4] = 0x1E;  // back: A
  ASSERT_EQ(KeyRemapBuild(), 1);
  TeamRecord& team = gGame->team[0];
  team = TeamRecord{};
  team.entryCount = 3;
  for (int e = 0; e < 3; ++e) {
    team.entries[e].memberCount = 1;
    team.entries[e].members[0].charIndex = e;
  }
  PlayerTeamOrderRotate(0);  // nothing held
  EXPECT_EQ(team.entries[0].members[0].charIndex, 0);
  // The key stays down during the call, because the rotation looks at held keys and not at queued
  // events. One rotation moves the first entry to the end: 0,1,2 becomes 1,2,0 and then 2,0,1,
  // which puts 2 in front.
  KbLowLevelCallback(KEY_A);  // held as player 1's back: left, two rotations of three
  PlayerTeamOrderRotate(0);
  KbLowLevelCallback(KEY_A | kKbAllegroRelease);
  EXPECT_EQ(team.entries[0].members[0].charIndex, 2);
  // One more rotation turns 2,0,1 back into 0,1,2.
  KbLowLevelCallback(KEY_RIGHT);  // the default forward itself: one rotation
  PlayerTeamOrderRotate(0);
  KbLowLevelCallback(KEY_RIGHT | kKbAllegroRelease);
  EXPECT_EQ(team.entries[0].members[0].charIndex, 0);
}

// Running on in the background unless the configuration asks to pause on
// losing the focus or the driver is one of the full-screen ones.
TEST(InitDisplaySwitch, TheModeFollowsPauseOnDefocusAndTheDriver) {
  // pauseOnDefocus 1 gives the pause mode whatever the driver; with 0 the driver decides.
  struct Case {
    int32_t pauseOnDefocus;
    int32_t driver;
    int mode;
  } cases[] = {
      {0, kGfxDXWN, kGfxSwitchBackground}, {0, kGfxGDIB, kGfxSwitchBackground}, {0, kGfxDXOV, kGfxSwitchBackground},
      {0, kGfxDXAC, kGfxSwitchPause},      {0, kGfxDXSO, kGfxSwitchPause},      {0, kGfxDXSA, kGfxSwitchPause},
      {1, kGfxDXWN, kGfxSwitchPause},      {1, kGfxGDIB, kGfxSwitchPause},      {1, kGfxDXAC, kGfxSwitchPause},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GameSwitchModeFor(c.pauseOnDefocus, c.driver), c.mode) << c.pauseOnDefocus << " " << std::hex << c.driver;
  }
}

int gRefused;  // the mode the fake display refuses; -1 both
// Modes asked for, in order. Like gRefused it sits at file scope because the fake's lambdas
// capture nothing.
std::vector<int> gModesTried;

TEST(InitDisplaySwitch, ARefusedModeIsReplacedByTheOther) {
  static const GfxDisplaySwitchBackend fake = {
      .setMode =
          [](int mode) {
            gModesTried.push_back(mode);
            // The condition groups as (refuse both, or this mode) ? -1 : 0, where -1 is a refusal
            // and 0 success.
            return gRefused == -1 || mode == gRefused ? -1 : 0;
          },
      .setCallback = [](int, void (*)()) { return 0; },
      .removeCallback = [](void (*)()) {},
  };
  GfxDisplaySwitchBackendSet(&fake);
  // The wanted mode is tried first and the other one only after a refusal. With background wanted
  // and -1 refused, both are tried and the result is 0; a refused value of 0 matches neither mode,
  // so the first try succeeds.
  struct Case {
    int wanted, refused, used;
    std::vector<int> tried;
  } cases[] = {
      {kGfxSwitchPause, 0, kGfxSwitchPause, {kGfxSwitchPause}},
      {kGfxSwitchPause, kGfxSwitchPause, kGfxSwitchBackground, {kGfxSwitchPause, kGfxSwitchBackground}},
      {kGfxSwitchBackground, kGfxSwitchBackground, kGfxSwitchPause, {kGfxSwitchBackground, kGfxSwitchPause}},
      {kGfxSwitchBackground, -1, 0, {kGfxSwitchBackground, kGfxSwitchPause}},
  };
  for (const Case& c : cases) {
    gRefused = c.refused;
    gModesTried.clear();
    EXPECT_EQ(GfxDisplaySwitchModeSet(c.wanted), c.used) << c.wanted << " " << c.refused;
    EXPECT_EQ(gModesTried, c.tried) << c.wanted << " " << c.refused;
  }
  // The backend outlives the test, so the fake is taken out again for whatever runs next in this
  // process.
  GfxDisplaySwitchBackendSet(nullptr);
}

// EXPECT_EXIT runs the block in a child process, so its keyboard backend does not leak into other
// tests. The replaced setLowLevelCallback prints on a null callback alone: KbInstall's hooking
// stays silent, and the pattern requires the unhooking to come before the error message, with exit
// code 1.
TEST(InitFatal, TheFatalExitUnhooksTheKeyboard) {
  EXPECT_EXIT(
      {
        KbFake fake;
        static KbBackend loud = *KbBackendGet();
        loud.setLowLevelCallback = [](void (*callback)(int)) {
          if (!callback) std::fputs("unhooked\n", stderr);
        };
        KbBackendSet(&loud);
        KbInstall();
        ErrFatalF("gone");
      },
      testing::ExitedWithCode(1), "unhooked\n.*T\\.A\\.R\\.O\\.X Error: Error message: gone");
}

}  // namespace
