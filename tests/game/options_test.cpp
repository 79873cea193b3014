/*
 * Checks that an options file is read into the global game record, that out-of-range values are
 * clamped, and that saving changes the edited values and leaves the other bytes alone. The fixture
 * gives each test a fresh record with the built-in defaults and a temporary folder that holds both
 * the options file and the log. A test writes text to that folder, calls OptionsRead, then looks
 * at gGame; the saving tests change gGame, call OptionsSave and compare the file byte for byte.
 * Read and save failures end the process, so those cases run as death tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "game/common.h"
#include "game/config.h"
#include "game/game-state.h"
#include "lib/log.h"
#include "lib/snd-lib.h"
#include "support/file-size-limit.h"
#include "support/game-fixture.h"
#include "support/temp-dir.h"

namespace {

// An options file as a player keeps it: comments, unknown keys and groups,
// a group the options share a key name with.
const char* const kOptionsFile =
    "; my options\n"
    "[Options]\n"
    "Difficulty = 4          ; 1-9\n"
    "Life = 100\n"
    "Time = 99 ;round time\n"
    "GameSpeed = 0\n"
    "WavVolume = 50\n"
    "MidiVolume = 50\n"
    "motif = kfm/system.def\n"
    "Team.1VS2Life = 200\n"
    "Team.LoseOnKO = 0\n"
    "unknown.key = keep me\n"
    "\n"
    "[Other]\n"
    "Difficulty = 9\n"
    "[Input]\n"
    "P1.Joystick.type = 0\n"
    "P2.Joystick.type = 1   ; pad\n"
    "[P1 Keys]\n"
    "Jump = 200\nRight = 205\nCrouch = 208\nLeft = 203\nA = 51\nB = 52\nC = 53\nX = 0\nY = 0\nZ = 0\nStart = 28\n"
    "[P2 Keys]\n"
    "Jump = 72\nRight = 77\nCrouch = 80\nLeft = 75\nA = 74\nB = 78\nC = 156\nX = 69\nY = 181\nZ = 55\nStart = 81\n"
    "[P1 Joystick win]\n"
    "Jump = 1\nRight = 4\nCrouch = 2\nLeft = 3\nA = 5\nB = 6\nC = 7\nX = 8\nY = 9\nZ = 10\nStart = 11\n"
    "[P2 Joystick win]\n"
    "Jump = 1\nRight = 4\nCrouch = 2\nLeft = 3\nA = 5\nB = 6\nC = 7\nX = 8\nY = 9\nZ = 0\nStart = 11\n";

// Applies the edits in order, each to the first match in the text as already edited. A pattern
// that is not found fails the test but leaves the text alone, so a stale edit list shows up by
// name.
std::string Replace(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
  for (const auto& [from, to] : edits) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

// Expects bare line feeds: text that already has CR LF would come out with two carriage returns.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Lists slots 1 to kKeySlots - 1 with single spaces and leaves slot 0 out. In the expected strings
// the order is Jump, Right, Crouch, Left, A, B, C, X, Y, Z, Start, then a twelfth slot that has no
// line in kOptionsFile.
std::string Keys(const KeyConfig& k) {
  std::string s;
  for (int slot = 1; slot < kKeySlots; ++slot) s += std::to_string(k.key[slot]) + (slot + 1 < kKeySlots ? " " : "");
  return s;
}

// The game record, the log and the input hooks are global, so the fixture resets them on both
// sides of each test.
class Options : public testing::Test {
 protected:
  // The log folder must be set before anything is logged, so that taroxw.log lands in the
  // temporary folder where tests read it back.
  void SetUp() override {
    GameVarsFree();
    TestAllegroInit();
    LogReset();
    LogFolderSet(dir_.path().c_str());
    // The file alone: the input services have tests of their own.
    OptionsInputHooksSet({});
    Fresh();
  }
  void TearDown() override {
    GameVarsFree();
    OptionsInputHooksSet({});
    LogReset();
  }
  // A new record as start-up leaves it before the options are read.
  void Fresh() {
    // SetUp has just freed the record too, so GameVarsFree has to accept a state that is already
    // freed.
    GameVarsFree();
    // A failed ASSERT leaves only Fresh, not the test that called it.
    ASSERT_EQ(GameVarsInit(), 1) << ErrGameText();
    OptionsDefaults();
  }
  // The name is the same on every call, so a second Write in one test replaces the text that the
  // next OptionsRead sees.
  std::string Write(const std::string& text) { return path_ = dir_.Write("data/tarox.cfg", text); }
  TempDir dir_;
  std::string path_;
};

TEST_F(Options, DefaultsAndAFileWithoutOptions) {
  // A reference into the global record, so the checks after OptionsRead see what the read left
  // there.
  const GameOptions& o = gGame->options;
  EXPECT_EQ(o.Difficulty, 4);
  EXPECT_EQ(o.Life, 100);
  EXPECT_EQ(o.Time, 99);
  EXPECT_EQ(o.GameSpeed, 0);
  EXPECT_EQ(o.WavVolume, 50);
  EXPECT_EQ(o.MidiVolume, 50);
  // A file with no [Options] group still reads successfully, and the defaults checked above must
  // survive it.
  Write("[Input]\n");
  ASSERT_EQ(OptionsRead(path_.c_str()), 1);
  EXPECT_EQ(o.Difficulty, 4);
  EXPECT_EQ(o.Life, 100);
  EXPECT_EQ(o.hitOption, 1);
  EXPECT_STREQ(gGame->motifDir, "data/");
  EXPECT_STREQ(gGame->motifFile, "system.def");
}

TEST_F(Options, ReadGivesTheValuesKeysAndMotif) {
  Write(kOptionsFile);
  ASSERT_EQ(OptionsRead(path_.c_str()), 1);
  const GameState& g = *gGame;
  EXPECT_EQ(g.options.Team1VS2Life, 200);
  // The first index is the player, counted from 0: this is P2.Joystick.type. A type other than 0
  // also marks the pad as used, while player 1 with type 0 stays unused.
  EXPECT_EQ(g.options.input[1][1], 1);
  EXPECT_EQ(g.p2PadType, 1);
  EXPECT_EQ(g.p2PadUsed, 1);
  EXPECT_EQ(g.p1PadUsed, 0);
  EXPECT_STREQ(g.options.motif, "kfm/system.def");
  // The motif path is split after its slash: "kfm/system.def" gives the folder "kfm/" and the file
  // "system.def".
  EXPECT_STREQ(g.motifDir, "kfm/");
  EXPECT_STREQ(g.motifFile, "system.def");
  // Keys written as 0 are no key.
  EXPECT_EQ(Keys(g.userKeys[0]), "200 205 208 203 51 52 53 256 256 256 28 256");
  EXPECT_EQ(Keys(g.userKeys[1]), "72 77 80 75 74 78 156 69 181 55 81 256");
  // For pads the value for no button is 128, not 256: Z is written as 0 and the twelfth slot has
  // no line, so both show it.
  EXPECT_EQ(Keys(g.filePadKeys[1]), "1 4 2 3 5 6 7 8 9 128 11 128");
}

TEST_F(Options, TheSoundLibraryFollowsTheVolumeOptions) {
  Write("[Options]\nWavVolume = 20\nMidiVolume = 70\n");
  ASSERT_EQ(OptionsRead(path_.c_str()), 1);
  EXPECT_EQ(SndGameConfigGet().optWavVolume, 20);
  EXPECT_EQ(SndGameConfigGet().optMidiVolume, 70);
  // The fixture does not reset the sound library's settings, so without this 20 and 70 would carry
  // over into later tests in the process.
  SndGameConfigSet(SndGameConfig{});
}

TEST_F(Options, TheShippedFileHoldsTheDefaultOptionsAndSavesUnchanged) {
  std::string shipped = FileReadAll(TAROX_SOURCE_DIR "/content/data/tarox.cfg");
  // With empty text the Difficulty, Life and Time checks would pass on the defaults alone and
  // prove nothing about the shipped file.
  ASSERT_FALSE(shipped.empty());
  // Works on a copy in the temporary folder, so the save below does not touch the source tree.
  Write(shipped);
  ASSERT_EQ(OptionsRead(path_.c_str()), 1);
  const GameState& g = *gGame;
  EXPECT_EQ(g.options.Difficulty, 4);
  EXPECT_EQ(g.options.Life, 100);
  EXPECT_EQ(g.options.Time, 99);
  EXPECT_EQ(g.options.GameSpeed, 0);
  EXPECT_EQ(g.options.WavVolume, 50);
  EXPECT_EQ(g.options.MidiVolume, 50);
  EXPECT_EQ(g.options.Team1VS2Life, 200);
  EXPECT_EQ(g.options.TeamLoseOnKO, 0);
  EXPECT_STREQ(g.motifDir, "data/");
  EXPECT_STREQ(g.motifFile, "system.def");
  // The players' keys are the built-in default keys.
  EXPECT_EQ(Keys(g.userKeys[0]), "200 205 208 203 51 52 53 38 39 40 28 256");
  EXPECT_EQ(Keys(g.userKeys[1]), "72 77 80 75 74 78 156 69 181 55 81 256");
  OptionsSave(path_.c_str());
  EXPECT_EQ(FileReadAll(path_), shipped);
  LogWrite("close log");
  // No such message means that every group and key the saver looks for is present in the shipped
  // file.
  EXPECT_EQ(dir_.Read("taroxw.log").find("not saved"), std::string::npos);
}

TEST_F(Options, AnEmptyMotifIsTheDefaultSystemFile) {
  // Moves the motif away from its default first, so that the second read proves the empty value
  // sets it back rather than leaving it untouched.
  Write("[Options]\nmotif = kfm/system.def\n");
  ASSERT_EQ(OptionsRead(path_.c_str()), 1);
  Write("[Options]\nmotif =\n");
  ASSERT_EQ(OptionsRead(path_.c_str()), 1);
  EXPECT_STREQ(gGame->options.motif, "data/system.def");
  EXPECT_STREQ(gGame->motifDir, "data/");
  EXPECT_STREQ(gGame->motifFile, "system.def");
}

TEST_F(Options, ValuesAreClampedAfterReading) {
  struct Case {
    const char* line;
    // A pointer to member lets each row name the option it checks, read below with
    // gGame->options.*c.field.
    int32_t GameOptions::*field;
    int32_t want;
  };
  // Rows sit on either side of the limits: Time runs from -1 to 999, so -5 becomes -1 while -1
  // itself is kept, and Life stops at 1000, so 5000 is cut and 1000 passes.
  const Case cases[] = {
      {"Difficulty = 0", &GameOptions::Difficulty, 1},     {"Difficulty = 12", &GameOptions::Difficulty, 9},
      {"Life = 0", &GameOptions::Life, 1},                 {"Life = 5000", &GameOptions::Life, 1000},
      {"Time = -5", &GameOptions::Time, -1},               {"Time = -1", &GameOptions::Time, -1},
      {"Time = 1234", &GameOptions::Time, 999},            {"GameSpeed = -20", &GameOptions::GameSpeed, -9},
      {"GameSpeed = 20", &GameOptions::GameSpeed, 9},      {"WavVolume = -1", &GameOptions::WavVolume, 0},
      {"WavVolume = 101", &GameOptions::WavVolume, 100},   {"MidiVolume = 500", &GameOptions::MidiVolume, 100},
      {"Team.LoseOnKO = 3", &GameOptions::TeamLoseOnKO, 2}, {"Team.LoseOnKO = -1", &GameOptions::TeamLoseOnKO, 0},
      {"Life = 1000", &GameOptions::Life, 1000},
  };
  for (const Case& c : cases) {
    Write(std::string("[Options]\n") + c.line + "\n");
    ASSERT_EQ(OptionsRead(path_.c_str()), 1);
    EXPECT_EQ(gGame->options.*c.field, c.want) << c.line;
  }
}

// Read, change, save, read again: the changes come back, and every other byte
// of the file is as it was, with either line end.
void RoundTrip(const std::string& path, const std::string& expected) {
  ASSERT_EQ(OptionsRead(path.c_str()), 1);
  GameState& g = *gGame;
  // Each change from here to the pad keys has its matching edit in Saved(); change both together.
  g.options.Difficulty = 7;
  g.options.Life = 150;
  g.options.Time = -1;
  g.options.TeamLoseOnKO = 1;
  g.options.input[0][1] = 2;
  g.userKeys[0].key[1] = 72;          // Jump
  g.userKeys[0].key[8] = 45;          // X, from no key
  g.userKeys[1].key[11] = kKeyNone;   // Start becomes no key
  g.filePadKeys[0].key[5] = 9;        // A
  g.filePadKeys[1].key[10] = 12;      // Z, from no button
  OptionsSave(path.c_str());
  EXPECT_EQ(FileReadAll(path), expected);
  // The save must not leave its temporary file beside the options file.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  // Starts from a new record, so the values below can come only from the file. This also ends the
  // life of the record that g refers to.
  GameVarsFree();
  ASSERT_EQ(GameVarsInit(), 1);
  OptionsDefaults();
  ASSERT_EQ(OptionsRead(path.c_str()), 1);
  const GameState& again = *gGame;
  EXPECT_EQ(again.options.Difficulty, 7);
  EXPECT_EQ(again.options.Life, 150);
  EXPECT_EQ(again.options.Time, -1);
  EXPECT_EQ(again.options.TeamLoseOnKO, 1);
  EXPECT_EQ(again.options.input[0][1], 2);
  EXPECT_EQ(again.p1PadUsed, 1);
  // Jump is now 72 and X is 45; Y and Z stay 0 in the file and so read as 256 again.
  EXPECT_EQ(Keys(again.userKeys[0]), "72 205 208 203 51 52 53 45 256 256 28 256");
  // Start went out as 0, the file's way to say no key, and comes back as 256.
  EXPECT_EQ(Keys(again.userKeys[1]), "72 77 80 75 74 78 156 69 181 55 256 256");
  EXPECT_EQ(Keys(again.filePadKeys[0]), "1 4 2 3 9 6 7 8 9 10 11 128");
  EXPECT_EQ(Keys(again.filePadKeys[1]), "1 4 2 3 5 6 7 8 9 12 11 128");
}

std::string Saved() {
  // Since only the first match is edited, some patterns carry neighbouring lines to hit the right
  // group. "Z = 0\nStart = 11" passes over the first pad group, where Z is 10, and "Left = 3\nA =
  // 5" stops at that group before the same text for player 2.
  return Replace(kOptionsFile, {
                                   {"Difficulty = 4          ; 1-9", "Difficulty = 7          ; 1-9"},
                                   {"Life = 100\n", "Life = 150\n"},
                                   {"Time = 99 ;round time", "Time = -1 ;round time"},
                                   {"Team.LoseOnKO = 0", "Team.LoseOnKO = 1"},
                                   {"P1.Joystick.type = 0", "P1.Joystick.type = 2"},
                                   {"[P1 Keys]\nJump = 200", "[P1 Keys]\nJump = 72"},
                                   {"X = 0\nY = 0\nZ = 0\nStart = 28", "X = 45\nY = 0\nZ = 0\nStart = 28"},
                                   {"Start = 81", "Start = 0"},
                                   {"Left = 3\nA = 5", "Left = 3\nA = 9"},
                                   {"Z = 0\nStart = 11", "Z = 12\nStart = 11"},
                               });
}

TEST_F(Options, SaveWritesTheChangesAndKeepsEverythingElse) { RoundTrip(Write(kOptionsFile), Saved()); }

// The line ends are converted after the edits, because the patterns in Saved() contain bare line
// feeds.
TEST_F(Options, SaveKeepsCrLfLineEnds) { RoundTrip(Write(Crlf(kOptionsFile)), Crlf(Saved())); }

TEST_F(Options, GroupsAndKeysMissingFromTheFileAreNotAddedButLogged) {
  std::string text = "[Options]\nDifficulty = 4\n[P1 Keys]\nJump = 200\nA = 51\n";
  Write(text);
  ASSERT_EQ(OptionsRead(path_.c_str()), 1);
  // Only Jump and A are in the group, so the other slots become no key.
  EXPECT_EQ(Keys(gGame->userKeys[0]), "200 256 256 256 51 256 256 256 256 256 256 256");
  gGame->options.Difficulty = 5;
  OptionsSave(path_.c_str());
  EXPECT_EQ(FileReadAll(path_), "[Options]\nDifficulty = 5\n[P1 Keys]\nJump = 200\nA = 51\n");
  LogWrite("close log");
  std::string log = dir_.Read("taroxw.log");
  // A missing group is reported once as a whole, a missing key by its name in a group that exists.
  // The log shows [p1 keys] for the file's [P1 Keys], so group names match without regard to case.
  for (const char* line : {"Options: Life of [Options] is not in the file and was not saved\n",
                           "Options: group [Input] is not in the file and was not saved\n",
                           "Options: Right of [p1 keys] is not in the file and was not saved\n",
                           "Options: group [p2 keys] is not in the file and was not saved\n",
                           "Options: group [P2 joystick win] is not in the file and was not saved\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << log;
  }
  // Keys that were found and saved must not be reported.
  EXPECT_EQ(log.find("Difficulty of"), std::string::npos);
  EXPECT_EQ(log.find("Jump of"), std::string::npos);
}

TEST_F(Options, ReadRunsTheInputServices) {
  static int reinits;
  // The static counter outlives the test body, so it is cleared in case the test runs more than
  // once in a process.
  reinits = 0;
  // The first hook counts its calls; the second reports success with 1, where 0 ends the program
  // as the death test below shows.
  OptionsInputHooksSet({[] { ++reinits; }, [] { return 1; }});
  Write(kOptionsFile);
  ASSERT_EQ(OptionsRead(path_.c_str()), 1);
  EXPECT_EQ(reinits, 1);
}

using OptionsDeathTest = Options;

TEST_F(OptionsDeathTest, AFailedRemapEndsWithCannotInitInput) {
  // The first hook may be null, and the read still goes on to the second one.
  OptionsInputHooksSet({nullptr, [] { return 0; }});
  Write(kOptionsFile);
  // The statement runs in a child process, so its exit does not end the test run.
  EXPECT_EXIT(OptionsRead(path_.c_str()), testing::ExitedWithCode(1), "Cannot init input");
}

TEST_F(OptionsDeathTest, AMissingFileEndsWithErrorLoadingOptions) {
  EXPECT_EXIT(OptionsRead((dir_ / "data/none.cfg").c_str()), testing::ExitedWithCode(1), "Error loading options");
}

TEST_F(OptionsDeathTest, ASaveThatCannotBeWrittenKeepsTheOldFile) {
  Write(kOptionsFile);
  ASSERT_EQ(OptionsRead(path_.c_str()), 1);
  // Makes the new text differ from the old, so a save that got through would show in the
  // comparison below.
  gGame->options.Difficulty = 8;
  // The new file cannot be written, whoever runs the test. The limit holds
  // the captured message too, so only the exit is checked here.
  EXPECT_EXIT(
      {
        FileSizeLimit limit(64);
        OptionsSave(path_.c_str());
      },
      testing::ExitedWithCode(1), "");
  // The limit was set inside the death test's child, so this process reads the file normally and
  // must find the old text whole.
  EXPECT_EQ(FileReadAll(path_), kOptionsFile);
  // Nor can a file whose folder is a regular file be opened for saving.
  std::string blocker = dir_.Write("blocker", "x");
  // The path goes through a regular file, so opening it fails for any user, whatever the
  // permissions.
  EXPECT_EXIT(OptionsSave((blocker + "/tarox.cfg").c_str()), testing::ExitedWithCode(1), "Error saving options");
}

}  // namespace
