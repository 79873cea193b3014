/*
 * Checks how ConfigRead turns a configuration file into the values of the global gGame. Most tests
 * build their text from kMinimal with With and Without, and the fixture's Read writes it to a
 * temporary file and reads it back. Snapshot and Keys flatten the result into text, so that one
 * comparison covers many fields. The game state, the plugin list and the sound library's settings
 * outlive a reading, so the fixture resets them around each test, and loops that register plugins
 * empty the list themselves.
 */
#include "game/config.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/common.h"
#include "game/game-state.h"
#include "lib/plugin-host.h"
#include "lib/snd-lib.h"
#include "platform/driver-map.h"
#include "support/temp-dir.h"

namespace {

// The smallest file the reader accepts: every required group and key.
const char* const kMinimal =
    "[Rules]\ngametype = VS\n"
    "[Config]\n"
    "[Debug]\n"
    "[Video win]\nwidth = 640\nheight = 480\ndepth = 16\nvretrace = 1\n"
    "[Sound win]\n"
    "[Misc]\n"
    "[Arcade]\n"
    "[Input]\n";

// Inserts lines right after a group's header.
std::string With(std::string text, const std::vector<std::pair<std::string, std::string>>& lines) {
  // Each line goes directly under its header, so entries for one group end up in reverse: "speedup
  // = 1" followed by "debug = 0" puts debug above speedup in the file. Pass several lines as one
  // string to keep their order.
  for (const auto& [group, line] : lines) {
    std::string header = "[" + group + "]\n";
    size_t at = text.find(header);
    if (at == std::string::npos) {
      // A missing group is added at the end of the text, so taking a group out with Without and
      // putting it back here also moves it behind [Input].
      text += header + line + "\n";
    } else {
      text.insert(at + header.size(), line + "\n");
    }
  }
  return text;
}

// Removes a group with its lines.
std::string Without(std::string text, const std::string& group) {
  size_t at = text.find("[" + group + "]\n");
  if (at == std::string::npos) return text;
  // The group ends at the next '[' wherever that stands, so a value holding a bracket would cut
  // the removal short. The last group has no next bracket and is erased to the end of the text.
  size_t end = text.find('[', at + 1);
  return text.erase(at, end == std::string::npos ? std::string::npos : end - at);
}

// Every configuration value, for comparing whole readings.
std::string Snapshot(const GameState& g) {
  // One line for each section. Flags that belong together are written without spaces, so four play
  // switches read "1111" and two keyboard switches "00". A new field must be added here and in the
  // expected texts below.
  std::ostringstream s;
  s << "rules " << g.gameTypeRule << " " << g.attackLifeToPowerMul << " " << g.getHitLifeToPowerMul << " "
    << g.superTargetDefenceMul << "\nconfig " << g.gameSpeed << " " << g.drawShadows << " " << g.afterImageMax << " "
    << g.layeredSpriteMax << " " << g.explodMax << " " << g.sysExplodMax << " " << g.helperMax << " "
    << g.playerProjectileMax << " " << g.playerPalMax << " " << g.firstRun << "\ndebug " << g.debug << " "
    << g.allowDebugMode << " " << g.allowDebugKeys << " " << g.speedup << " '" << g.startStage << "'\nvideo "
    << g.videoWidth << " " << g.videoHeight << " " << g.videoDepth << " " << g.videoVretrace << " " << g.stretch
    << " " << g.doubleRes << " " << g.videoDriver << " " << g.blitMode << "\nsound " << g.soundEnabled << " "
    << g.stereoEffects << " " << g.panningWidth << " " << g.reverseStereo << " " << g.pauseBgmOnDefocus << " "
    << g.masterWavVolume << " " << g.wavVolume << " " << g.midiVolume << " " << g.mp3Volume << " " << g.modVolume
    << " " << g.cdaVolume << " " << g.playCda << g.playMp3 << g.playMidi << g.playMod << " '" << g.cdaDevice << "' "
    << g.wavDevice << " " << g.wavChannels << " " << g.modVoices << " " << g.midiDevice << "\nmisc "
    << g.playerCache << " " << g.charCacheLimit << " " << g.precacheEnabled << " " << g.bufferedRead << " "
    << g.unloadSystem << " " << g.pauseOnDefocus << "\narcade " << g.aiRandomColor << " " << g.aiCheat;
  // Each ramp prints as start pair, colon, end pair, in the order arcade, team, survival: "1,2:3,4
  // 5,6:7,8 9,10:11,12".
  for (const AiRamp& r : g.aiRamps) s << " " << r.start[0] << "," << r.start[1] << ":" << r.end[0] << "," << r.end[1];
  s << "\ninput " << g.p1UseKeyboard << g.p2UseKeyboard << " " << g.p1PadType << " " << g.p2PadType << " "
    << g.p1PadUsed << g.p2PadUsed << " " << g.forceFeedback << " " << g.psxDelay;
  return s.str();
}

// Slot 0 is left out because it holds no key. Slots 1 to 12 print in the order Jump, Right,
// Crouch, Left, A, B, C, X, Y, Z, Start, and a last slot that the key groups here never set.
std::string Keys(const KeyConfig& k) {
  std::string s;
  for (int slot = 1; slot < kKeySlots; ++slot) s += std::to_string(k.key[slot]) + (slot + 1 < kKeySlots ? " " : "");
  return s;
}

class Config : public testing::Test {
 protected:
  // Clears first as well, since a test outside this fixture may have left a game state or plugins
  // behind.
  void SetUp() override {
    GameVarsFree();
    PluginHostShutdown();
    ASSERT_EQ(GameStateCreate(), 1);
  }
  void TearDown() override {
    GameVarsFree();
    PluginHostShutdown();
    // ConfigRead passes sound settings on to the sound library, where freeing the game state does
    // not undo them.
    SndSetBufferedRead(0);
    SndSetReverseStereo(0);
    SndGameConfigSet(SndGameConfig{});
  }
  // Keeps the path so that a test can read the same file again or look at its contents. gGame is
  // not created anew between calls, so in a loop each reading starts from the values the previous
  // one left and has to overwrite them.
  int Read(const std::string& text) {
    path_ = dir_.Write("data/tarox.cfg", text);
    return ConfigRead(path_.c_str());
  }
  TempDir dir_;
  std::string path_;
};

TEST_F(Config, AMinimalFileGivesEveryDefault) {
  ASSERT_EQ(Read(kMinimal), 1) << ErrGameText();
  // The rule, the size, the depth and vretrace come from kMinimal itself; the other values are
  // defaults. In the misc line a player cache of 0 gives a character limit of 2.
  EXPECT_EQ(Snapshot(*gGame),
            "rules 0 3 2 1\n"
            "config 60 1 1 32 8 8 4 5 12 0\n"
            "debug 1 1 1 0 ''\n"
            "video 640 480 16 1 0 0 " + std::to_string(kGfxDXAC) + " 0\n"
            "sound 1 1 160 0 0 200 175 0 175 175 -1 1111 '' -1 8 0 -1\n"
            "misc 0 2 0 0 0 0\n"
            "arcade 0 0 0,0:0,0 0,0:0,0 0,0:0,0\n"
            "input 00 0 0 00 0 0");
  // Pads: the preset directions, nothing else; no pad used, so nothing active.
  EXPECT_EQ(Keys(gGame->filePadKeys[0]), "1 4 2 3 128 128 128 128 128 128 128 128");
  EXPECT_EQ(Keys(gGame->filePadKeys[1]), "1 4 2 3 128 128 128 128 128 128 128 128");
  EXPECT_EQ(Keys(gGame->padKeys[0]), "128 128 128 128 128 128 128 128 128 128 128 128");
  EXPECT_EQ(Keys(gGame->padKeys[1]), "128 128 128 128 128 128 128 128 128 128 128 128");
}

// Every default but two: quick matches start on the demo's stage, and the
// demo's MIDI music is heard (the default MIDI volume 0 is silent).
TEST_F(Config, TheShippedFileHoldsEveryDefault) {
  ASSERT_EQ(Read(kMinimal), 1) << ErrGameText();
  std::string defaults = Snapshot(*gGame);
  ASSERT_EQ(ConfigRead(TAROX_SOURCE_DIR "/content/data/tarox.cfg"), 1) << ErrGameText();
  EXPECT_EQ(gGame->midiVolume, gGame->wavVolume);
  // Takes out the first permitted difference, now that the volume has been checked; the
  // replacement below takes out the second. What remains must match exactly, so the shipped file
  // also has to keep kMinimal's game type and video values.
  gGame->midiVolume = 0;
  std::string shipped = Snapshot(*gGame);
  const std::string stage = "'stages/terrace.def'";
  // Has to stop the test here: replace would throw if it were given npos as its position.
  ASSERT_NE(shipped.find(stage), std::string::npos) << shipped;
  shipped.replace(shipped.find(stage), stage.size(), "''");
  EXPECT_EQ(shipped, defaults);
}

TEST_F(Config, AFileThatSetsEveryKeyGivesEveryValue) {
  std::string text = With(kMinimal, {
      {"Rules", "default.attack.lifetopowermul = 1.5"},
      {"Rules", "default.gethit.lifetopowermul = 0.25"},
      {"Rules", "super.targetdefencemul = 2.5"},
      {"Config", "gamespeed = 70"},
      {"Config", "drawshadows = 0"},
      {"Config", "afterimagemax = 16"},
      {"Config", "layeredspritemax = 256"},
      {"Config", "explodmax = 100"},
      {"Config", "sysexplodmax = 90"},
      {"Config", "helpermax = 20"},
      {"Config", "playerprojectilemax = 40"},
      {"Config", "playerpalmax = 30"},
      {"Debug", "debug = 2"},
      {"Debug", "allowdebugmode = 0"},
      {"Debug", "allowdebugkeys = 0"},
      {"Debug", "speedup = 1"},
      {"Debug", "startstage = stages/dojo.def"},
      {"Video win", "stretch = 1"},
      {"Video win", "doubleres = 2"},
      {"Video win", "dxmode = window"},
      {"Video win", "blitmode = pageflip"},
      {"Sound win", "sound = 0"},
      {"Sound win", "stereoeffects = 0"},
      {"Sound win", "panningwidth = 200"},
      {"Sound win", "reversestereo = 1"},
      {"Sound win", "pausebgmondefocus = 1"},
      {"Sound win", "masterwavvolume = 100"},
      {"Sound win", "wavvolume = 101"},
      {"Sound win", "midivolume = 102"},
      {"Sound win", "mp3volume = 103"},
      {"Sound win", "modvolume = 104"},
      {"Sound win", "cdavolume = 105"},
      {"Sound win", "playcda = 0"},
      {"Sound win", "playmp3 = 0"},
      {"Sound win", "playmidi = 0"},
      {"Sound win", "playmod = 0"},
      {"Sound win", "cdadevice = e:"},
      {"Sound win", "wavdevice = dxa2"},
      {"Sound win", "wavchannels = 16"},
      {"Sound win", "modvoices = 12"},
      {"Sound win", "mididevice = mid3"},
      {"Misc", "playercache = 5"},
      {"Misc", "precache = 1"},
      {"Misc", "bufferedread = 1"},
      {"Misc", "unloadsystem = 1"},
      {"Misc", "pauseondefocus = 1"},
      {"Arcade", "ai.randomcolor = 1"},
      {"Arcade", "ai.cheat = 1"},
      {"Arcade", "arcade.AIramp.start = 1,2"},
      {"Arcade", "arcade.AIramp.end = 3,4"},
      {"Arcade", "team.AIramp.start = 5,6"},
      {"Arcade", "team.AIramp.end = 7,8"},
      {"Arcade", "survival.AIramp.start = 9,10"},
      {"Arcade", "survival.AIramp.end = 11,12"},
      {"Input", "p1.usekeyboard = 1"},
      {"Input", "p2.usekeyboard = 1"},
      {"Input", "p1.joystick.type = 1"},
      {"Input", "p2.joystick.type = 2"},
      {"Input", "forcefeedback = 0"},
      {"Input", "psxdelay = 3"},
  });
  // The second pad names only Jump and A, to show that a partial group keeps the preset directions
  // and leaves the other buttons at 128.
  text += "[p1 keys]\nJump = 200\nRight = 205\nCrouch = 208\nLeft = 203\nA = 51\nB = 52\nC = 53\nX = 38\n"
          "Y = 39\nZ = 40\nStart = 28\n"
          "[p2 keys]\nJump = 72\nRight = 77\nCrouch = 80\nLeft = 75\nA = 74\nB = 78\nC = 156\nX = 69\n"
          "Y = 181\nZ = 55\nStart = 81\n"
          "[P1 joystick win]\nA = 5\nB = 6\nC = 7\nX = 8\nY = 9\nZ = 10\nStart = 11\n"
          "[P2 joystick win]\nJump = 4\nA = 12\n";
  testing::internal::CaptureStdout();
  ASSERT_EQ(Read(text), 1) << ErrGameText();
  // Only the pad groups are announced, in player order; loading the keyboard groups prints
  // nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Loading button config for P1 joystick win.\nLoading button config for P2 joystick win.\n");
  // Several values differ from the text. The first three debug numbers are 1 although the file
  // gives 2, 0 and 0. A player cache of 5 gives a limit of 7, "pageflip" becomes 1, "dxa2" and
  // "mid3" become driver ids built from their digit.
  EXPECT_EQ(Snapshot(*gGame),
            "rules 0 1.5 0.25 2.5\n"
            "config 70 0 16 256 100 90 20 40 30 0\n"
            "debug 1 1 1 1 'stages/dojo.def'\n"
            "video 640 480 16 1 1 2 " + std::to_string(kGfxDXWN) + " 1\n"
            "sound 0 0 200 1 1 100 101 102 103 104 105 0000 'e:' " + std::to_string(DigiDirectAmx(2)) +
                " 16 12 " + std::to_string(MidiWin32(3)) + "\n"
            "misc 5 7 1 1 1 1\n"
            "arcade 1 1 1,2:3,4 5,6:7,8 9,10:11,12\n"
            "input 11 1 2 11 0 3");
  // The sound library follows the sound settings.
  SndGameConfig sound = SndGameConfigGet();
  EXPECT_EQ(sound.soundOn, 0);
  EXPECT_EQ(sound.wavVolume, 101);
  EXPECT_EQ(sound.stereoEffects, 0);
  EXPECT_EQ(sound.panningWidth, 200);
  EXPECT_EQ(SndGetBufferedRead(), 1);
  // The value 256 in the last slot is kKeyNone, the mark of an unset keyboard key; pads use 128
  // for the same purpose.
  EXPECT_EQ(Keys(gGame->userKeys[0]), "200 205 208 203 51 52 53 38 39 40 28 256");
  EXPECT_EQ(Keys(gGame->userKeys[1]), "72 77 80 75 74 78 156 69 181 55 81 256");
  EXPECT_EQ(Keys(gGame->filePadKeys[0]), "1 4 2 3 5 6 7 8 9 10 11 128");
  // Jump = 4 replaces the preset 1, while Right, Crouch and Left keep their presets 4, 2 and 3.
  // Two directions may therefore share a button.
  EXPECT_EQ(Keys(gGame->filePadKeys[1]), "4 4 2 3 12 128 128 128 128 128 128 128");
  EXPECT_EQ(Keys(gGame->padKeys[0]), Keys(gGame->filePadKeys[0]));
  EXPECT_EQ(Keys(gGame->padKeys[1]), Keys(gGame->filePadKeys[1]));
}

TEST_F(Config, OutOfRangeValuesGiveTheClamps) {
  struct Case {
    std::string group, line;
    // A pointer to member lets one table check many fields, as long as they are all int32_t.
    int32_t GameState::*field;
    int32_t want;
  };
  // Rows sit on or just past a limit where possible: 31 becomes 32, 4097 becomes 4096, and 4096
  // stays. The character limit is the cache size plus 2, taken after the cache is raised to 0, so
  // -5 gives 2; at 2147483647 it stops instead of wrapping. The joystick rows show that a pad type
  // other than 0 marks the pad as used and turns force feedback on by default.
  const Case cases[] = {
      {"Config", "afterimagemax = 0", &GameState::afterImageMax, 1},
      {"Config", "afterimagemax = 99999999", &GameState::afterImageMax, 4096},
      {"Config", "layeredspritemax = 31", &GameState::layeredSpriteMax, 32},
      {"Config", "layeredspritemax = 5000", &GameState::layeredSpriteMax, 4096},
      {"Config", "explodmax = -4", &GameState::explodMax, 8},
      {"Config", "explodmax = 2147483647", &GameState::explodMax, 4096},
      {"Config", "sysexplodmax = 7", &GameState::sysExplodMax, 8},
      {"Config", "sysexplodmax = 4097", &GameState::sysExplodMax, 4096},
      {"Config", "helpermax = 100", &GameState::helperMax, 56},
      {"Config", "helpermax = 1", &GameState::helperMax, 4},
      {"Config", "playerprojectilemax = 4", &GameState::playerProjectileMax, 5},
      {"Config", "playerprojectilemax = 1000000", &GameState::playerProjectileMax, 4096},
      {"Config", "playerpalmax = 0", &GameState::playerPalMax, 12},
      {"Config", "playerpalmax = 70000", &GameState::playerPalMax, 4096},
      {"Config", "playerpalmax = 4096", &GameState::playerPalMax, 4096},
      {"Video win", "doubleres = -1", &GameState::doubleRes, 0},
      {"Video win", "doubleres = 9", &GameState::doubleRes, 4},
      {"Video win", "doubleres = 4", &GameState::doubleRes, 4},
      {"Misc", "playercache = -5", &GameState::playerCache, 0},
      {"Misc", "playercache = -5", &GameState::charCacheLimit, 2},
      {"Misc", "playercache = 0", &GameState::charCacheLimit, 2},
      {"Misc", "playercache = 2147483647", &GameState::charCacheLimit, 2147483647},
      // The pause rule is applied once [Misc] has been read.
      {"Misc", "pauseondefocus = 1", &GameState::pauseBgmOnDefocus, 1},
      {"Input", "p2.joystick.type = 3", &GameState::forceFeedback, 1},
      {"Input", "p2.joystick.type = 3", &GameState::p2PadUsed, 1},
      {"Rules", "gametype = Mixed", &GameState::gameTypeRule, 1},
      {"Rules", "gametype = vs", &GameState::gameTypeRule, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // kMinimal already has a gametype, so that group is rebuilt to avoid giving the key twice. The
    // other groups just gain a line.
    std::string text = c.group == "Rules" ? With(Without(kMinimal, "Rules"), {{"Rules", c.line}})
                                          : With(kMinimal, {{c.group, c.line}});
    ASSERT_EQ(Read(text), 1) << ErrGameText();
    EXPECT_EQ(gGame->*c.field, c.want);
  }
}

TEST_F(Config, DriverLettersAndBlitModes) {
  // The letter h names the same driver as the default, but the row before it selects another one,
  // so a value that was merely left over would show.
  const std::pair<const char*, int32_t> drivers[] = {
      {"f", kGfxDXSA}, {"h", kGfxDXAC}, {"n", kGfxGDIB}, {"o", kGfxDXOV},
      {"s", kGfxDXSO}, {"w", kGfxDXWN}, {"window", kGfxDXWN}, {"Window", kGfxDXWN},
  };
  for (const auto& [mode, id] : drivers) {
    ASSERT_EQ(Read(With(kMinimal, {{"Video win", std::string("dxmode = ") + mode}})), 1) << mode;
    EXPECT_EQ(gGame->videoDriver, id) << mode;
  }
  // A whole word gives the same mode as its letter: "t" and "triple" are both 2. A word that is
  // not known makes the reading fail, as the "zoom" case below shows.
  const std::pair<const char*, int32_t> blits[] = {{"n", 0}, {"p", 1}, {"t", 2}, {"triple", 2}};
  for (const auto& [mode, value] : blits) {
    ASSERT_EQ(Read(With(kMinimal, {{"Video win", std::string("blitmode = ") + mode}})), 1) << mode;
    EXPECT_EQ(gGame->blitMode, value) << mode;
  }
}

TEST_F(Config, DebugSwitches) {
  // Without [Debug] the debug mode and keys are still allowed.
  ASSERT_EQ(Read(Without(kMinimal, "Debug")), 1);
  EXPECT_EQ(gGame->debug, 1);
  EXPECT_EQ(gGame->allowDebugMode, 1);
  EXPECT_EQ(gGame->allowDebugKeys, 1);
  // speedup is read only when the file's own debug value is set.
  ASSERT_EQ(Read(With(kMinimal, {{"Debug", "speedup = 1"}, {"Debug", "debug = 0"}})), 1);
  EXPECT_EQ(gGame->speedup, 0);
  // The same text with debug set to 1, so the only thing that can change speedup is the debug
  // value.
  ASSERT_EQ(Read(With(kMinimal, {{"Debug", "speedup = 1"}, {"Debug", "debug = 1"}})), 1);
  EXPECT_EQ(gGame->speedup, 1);
}

TEST_F(Config, TextValuesAreBounded) {
  std::string device(100, 'c');
  // "startstage = " takes 13 characters, so the whole line is 253 long and just fits the parser's
  // limit.
  std::string stage(240, 's');  // the parser keeps lines of up to 255 characters
  ASSERT_EQ(Read(With(kMinimal, {{"Sound win", "cdadevice = " + device}, {"Debug", "startstage = " + stage}})), 1);
  // 31 characters survive out of 100, leaving one byte for the terminator in a 32-byte field. The
  // stage fits its field and must arrive whole.
  EXPECT_EQ(std::string(gGame->cdaDevice), device.substr(0, 31));
  EXPECT_EQ(std::string(gGame->startStage), stage);
}

TEST_F(Config, EveryMissingPartHasItsMessage) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The rows with %s, %n and %x prove that text from the file reaches the message as data and not
  // as a format. The plugin row has no file extension after the library name. The two keyboard
  // rows ask for a keyboard without supplying its key group.
  const Case cases[] = {
      {Without(kMinimal, "Rules"), "Can't load rules."},
      {With(Without(kMinimal, "Rules"), {{"Rules", "x = 1"}}), "Can't get game type."},
      {With(Without(kMinimal, "Rules"), {{"Rules", "gametype = team"}}), "Can't get game type."},
      {Without(kMinimal, "Config"), "Can't access config."},
      {Without(kMinimal, "Video win"), "Can't load video config: [video win]"},
      {With(Without(kMinimal, "Video win"), {{"Video win", "width = 1\nheight = 1\ndepth = 16"}}),
       "Can't read video config."},
      {With(kMinimal, {{"Video win", "dxmode = quick"}}), "Unrecognised DXmode: quick"},
      {With(kMinimal, {{"Video win", "dxmode = %s%n%s"}}), "Unrecognised DXmode: %s%n%s"},
      {With(kMinimal, {{"Video win", "blitmode = zoom"}}), "Unrecognised BlitMode: zoom"},
      {Without(kMinimal, "Sound win"), "Can't load sound config: [sound win]"},
      {With(kMinimal, {{"Sound win", "wavdevice = dx"}}), "Invalid wav device: dx"},
      {With(kMinimal, {{"Sound win", "mididevice = %x"}}), "Invalid midi device: %x"},
      {With(kMinimal, {{"Sound win", "plugin = in_mp3.dll"}}), "Error registering plugin: in_mp3.dll"},
      {Without(kMinimal, "Misc"), "Can't load misc config."},
      {Without(kMinimal, "Arcade"), "Can't load arcade config."},
      {Without(kMinimal, "Input"), "Can't load input config."},
      {With(kMinimal, {{"Input", "p1.usekeyboard = 1"}}), "Can't read p1 key config."},
      {With(kMinimal, {{"Input", "p2.usekeyboard = 1"}}), "Can't read p2 key config."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Plugins and the error text outlive a failed reading. Clearing both means that the message
    // compared below comes from this case alone.
    PluginHostShutdown();
    ErrGameTextSet("");
    EXPECT_EQ(Read(c.text), 0);
    // Compares the whole text, so an extra line added on the way out of ConfigRead would fail too.
    EXPECT_EQ(std::string(ErrGameText()), c.message);
  }
  EXPECT_EQ(ConfigRead((dir_ / "data/none.cfg").c_str()), 0);
  EXPECT_EQ(std::string(ErrGameText()),
            "Can't open " + (dir_ / "data/none.cfg") + ". Make sure you have extracted with directories");
}

TEST_F(Config, KeyCodesOutsideTheirRangesAreRefused) {
  std::string text = With(kMinimal, {{"Input", "p1.usekeyboard = 1"}, {"Input", "p1.joystick.type = 1"}});
  // Set-1 scancodes as written: Up 0xC8, Enter 0x1C, Pad Enter 0x9C.
  text += "[P1 Keys]\nJump = 200\nStart = 28\nC = 156\nA = 0\nB = 256\nX = -1\nY = 384\nZ = 1000\nLeft = 255\n"
          "Crouch = 1\n"
          "[P1 Joystick win]\nA = 127\nB = 128\nC = 0\nX = -3\nY = 300\nZ = 1\n";
  testing::internal::CaptureStdout();
  ASSERT_EQ(Read(text), 1) << ErrGameText();
  testing::internal::GetCapturedStdout();
  // Keyboard codes 1 to 255 are kept. 0, 256, -1, 384 and 1000 become 256, as does Right, which
  // the group does not mention. A bad code does not make the reading fail.
  EXPECT_EQ(Keys(gGame->userKeys[0]), "200 256 1 255 256 256 156 256 256 256 28 256");
  // Pad codes 1 to 127 are kept, and 0, 128, -3 and 300 become 128. The directions are not in the
  // group, so they show their presets.
  EXPECT_EQ(Keys(gGame->filePadKeys[0]), "1 4 2 3 127 128 128 128 128 1 128 128");
  EXPECT_EQ(Keys(gGame->padKeys[0]), Keys(gGame->filePadKeys[0]));
  // Only the first player has a pad type, so the second player's active keys stay unset even
  // though presets exist for them.
  EXPECT_EQ(Keys(gGame->padKeys[1]), "128 128 128 128 128 128 128 128 128 128 128 128");
}

TEST_F(Config, APluginForMidiFilesTurnsTheMidiDeviceOff) {
  struct Case {
    const char* midiPlugin;  // null: none registered
    int32_t device;
  };
  // Only the exact extension mid, in either case, turns the device off. A plugin for "midi" leaves
  // the mapper chosen, as does having no second plugin.
  const Case cases[] = {
      {"plugin = c:\\winamp\\in_midi.dll, mid, rmi", kMidiNone},
      {"plugin = looptype=2, in_midi.so, RMI,Mid", kMidiNone},
      {"plugin = in_midi.so, midi", kMidiWin32Mapper},
      {nullptr, kMidiWin32Mapper},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.midiPlugin ? c.midiPlugin : "no plugin for mid");
    PluginHostShutdown();
    // Built as one string because With would reverse separate entries, and the mp3 plugin has to
    // come first to get index 0.
    std::string lines = "mididevice = mapper\nplugin = looptype=1, c:\\winamp\\in_mp3.dll, mp3";
    if (c.midiPlugin) lines = lines + "\n" + c.midiPlugin;
    ASSERT_EQ(Read(With(kMinimal, {{"Sound win", lines}})), 1) << ErrGameText();
    EXPECT_EQ(gGame->midiDevice, c.device);
    // Ties the two results together: the device is off exactly when some plugin accepts a .mid
    // file.
    EXPECT_EQ(PluginFindForFile("title.mid") >= 0, c.device == kMidiNone);
    EXPECT_EQ(PluginFindForFile("song.mp3"), 0) << "registered in file order";
  }
}

TEST_F(Config, FirstRunIsClearedInPlace) {
  std::string before = std::string(kMinimal) + "; tail comment\n";
  before = With(before, {{"Config", "FirstRun = 1   ; set by the installer"}});
  ASSERT_EQ(Read(before), 1) << ErrGameText();
  // The game still sees 1 during this run; only the file has been changed for the next one.
  EXPECT_EQ(gGame->firstRun, 1);
  std::string after = before;
  // "FirstRun = 1" is 12 characters long, and the replacement has the same length. Everything
  // else, including the spacing and both comments, must come back byte for byte.
  after.replace(after.find("FirstRun = 1"), 12, "FirstRun = 0");
  EXPECT_EQ(FileReadAll(path_), after);
  ASSERT_EQ(ConfigRead(path_.c_str()), 1);
  EXPECT_EQ(gGame->firstRun, 0);
}

// Filling turns zeros into the given value and clearing turns that value back into zeros, so a
// real key such as 200 passes through both. Slot 0 must stay 0 even when the empty slots around it
// are filled.
TEST(ConfigKeys, FillAndClearTouchSlotsOneToTwelve) {
  KeyConfig k{};
  k.key[1] = 200;
  KeyConfigFillEmpty(&k, kKeyNone);
  EXPECT_EQ(k.key[0], 0);
  EXPECT_EQ(Keys(k), "200 256 256 256 256 256 256 256 256 256 256 256");
  KeyConfigClearValue(&k, kKeyNone);
  EXPECT_EQ(k.key[0], 0);
  EXPECT_EQ(Keys(k), "200 0 0 0 0 0 0 0 0 0 0 0");
}

}  // namespace
