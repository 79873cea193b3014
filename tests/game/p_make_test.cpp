// Character loading from folders and zips, the character cache, the error
// chains of broken files, and the learning file's name and save.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <atomic>
#include <string>
#include <vector>

#include "ai-write.h"
#include "char-write.h"
#include "game/cmd-file.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/sctrl.h"
#include "game/state-def.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/spr-lib.h"
#include "lib/util.h"
#include "platform/path-resolve.h"
#include "support/char-signature.h"
#include "support/file-size-limit.h"
#include "support/game-fixture.h"
#include "support/snd-fake.h"
#include "support/text-check.h"

namespace fs = std::filesystem;

namespace {

// Gives the tests one layout for both kinds of character: a folder chars/<name>/ or an archive
// chars/<name>.zip. AddFolder and AddZip write the files and register them, and CharCacheGet does
// the loading later.
class CharTest : public ::testing::Test {
 protected:
  // The folder path ends in a slash and the zip path does not. Expected error texts therefore add
  // a "/" only after a zip path before the definition's name.
  std::string Folder(const std::string& name) const { return game.dir() / ("chars/" + name + "/"); }
  std::string ZipPath(const std::string& name) const { return game.dir() / ("chars/" + name + ".zip"); }

  // Returns the index in charList. Files may still be changed or removed between this call and the
  // first CharCacheGet, because nothing has been read yet.
  int AddFolder(const CharFiles& c, const std::string& name) {
    EXPECT_TRUE(c.WriteFolder(Folder(name)));
    return game.AddChar(Folder(name), c.defFile);
  }
  int AddZip(const CharFiles& c, const std::string& name) {
    // The chars folder may not exist when the zip is the first character of a test, and the
    // archive is written straight into it.
    fs::create_directories(fs::path(ZipPath(name)).parent_path());
    EXPECT_TRUE(c.WriteZip(ZipPath(name)));
    return game.AddChar(ZipPath(name), c.defFile);
  }

  GameFixture game;
};

CharFiles Basic() { return CharFilesMake(CharSpec{}); }

int32_t StateCount(const CharData* cd) { return StateDefCount(cd->states); }

int32_t ControllerCount(const CharData* cd) { return StateTableControllerCount(cd->states); }

// Everything the basic character names is there.
void ExpectComplete(const CharData* cd, bool sounds) {
  // A fatal check leaves only this helper and not the calling test, so a caller that uses the
  // pointer afterwards has to check it again.
  ASSERT_NE(cd, nullptr);
  EXPECT_STREQ(cd->name, "Tester");
  EXPECT_STREQ(cd->displayName, "Tester (generated)");
  EXPECT_STREQ(cd->author, "tarox tools");
  EXPECT_EQ(cd->versionDate[0], 6);
  EXPECT_EQ(cd->engineVersion[2], 2003);
  EXPECT_EQ(cd->consts.v[kCnstDataLife].i, 1000);
  EXPECT_EQ(cd->consts.v[kCnstIntPersistIndex].i, 50);
  EXPECT_FLOAT_EQ(cd->consts.v[kCnstYAccel].f, 0.44f);
  EXPECT_EQ(cd->commands.count, 3);
  EXPECT_EQ(cd->commands.labels, nullptr) << "labels go once the states are compiled";
  // 0, 200, 1000-1002 from the states, -1 from the commands, 5000 and 5001 common.
  EXPECT_EQ(StateCount(cd), 8);
  for (int32_t n : {0, 200, 1000, 1001, 1002, -1, 5000, 5001}) EXPECT_NE(StateDefFind(cd->states, n), nullptr) << n;
  // Controllers are counted per state, 12 in all, so a lost or doubled controller shows even when
  // all eight states are present.
  EXPECT_EQ(ControllerCount(cd), 2 + 2 + 3 + 2 + 2 + 1);
  const StateDef* attack = StateDefFind(cd->states, 200);
  EXPECT_EQ(attack->moveType, 1);
  EXPECT_EQ(ArrayOf<SCtrlRec>::At(attack->controllers, 0)->type, SCtrlType::HitDef);
  EXPECT_NE(SprArchiveFind(cd->sprites, 9000, 0), -1);
  EXPECT_EQ(SprArchiveSpriteCount(cd->sprites), 3 + 4);
  EXPECT_NE(SprArchiveFindPal(cd->sprites, 1, 0), -1);
  EXPECT_NE(SprArchiveFindPal(cd->sprites, 1, 1), -1);
  // Palettes (1,0) and (1,1) exist and (1,2) does not, so the character has exactly the two ACT
  // palettes that other tests break or remove.
  EXPECT_EQ(SprArchiveFindPal(cd->sprites, 1, 2), -1);
  ASSERT_NE(cd->anims, nullptr);
  EXPECT_EQ(cd->anims->actionCount, 2 + 3);
  if (sounds) {
    ASSERT_NE(cd->sounds, nullptr);
    EXPECT_NE(SndArchiveGet(cd->sounds, 11, 0), nullptr);
  } else {
    EXPECT_EQ(cd->sounds, nullptr);
  }
}

using SoundOn = SndFakeInstalled;

// A learning file of n learned moves (states 200 and up).
AiFileSpec Learned(int n) {
  // The moves have the states 200, 201 and so on, each with its own sample number, so files of
  // different lengths also differ in their bytes and not only in their count.
  AiFileSpec spec;
  for (int i = 0; i < n; ++i) spec.ground.push_back(AiRecordSample(200 + i, i));
  return spec;
}

std::string Bytes(const AiFileSpec& spec) {
  const ToolBytes bytes = AiFileEncode(spec);
  return std::string(bytes.begin(), bytes.end());
}

std::string LearnedFile(int n) { return Bytes(Learned(n)); }

// A move learned while the character was in use, saved with the others.
void Learn(CharData* cd, AiFileSpec* expected) {
  // The same record goes to the end of the character's array and to the end of the expected file.
  // The order matters, because the saved file is compared byte for byte. State 900 does not clash
  // with the few states made by Learned.
  const AiMoveRecord record = AiRecordSample(900, 7);
  ArrayAdd(cd->aiLearn.ground, &record, 0, record.stateNo);
  expected->ground.push_back(record);
}

std::vector<std::string> FolderFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted to give a stable result.
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Loading ----

TEST_F(CharTest, FolderAndZipLoadTheSameCharacter) {
  // Sound is on for the lifetime of this object. Without it the sound archive would not be read,
  // and the check for complete characters with sounds would fail.
  SoundOn sound;
  const CharFiles c = Basic();
  const int plain = AddFolder(c, "tester");
  const int zipped = AddZip(c, "tester");
  // Both characters must stay loaded together, since their state tables are compared after the
  // second load.
  gGame->charCacheLimit = 4;
  CharData* a = CharCacheGet(plain);
  ExpectComplete(a, true);
  CharData* b = CharCacheGet(zipped);
  ExpectComplete(b, true);
  ASSERT_TRUE(a && b);
  // The signatures compare the compiled states of both loaders, which catches differences that
  // equal counts of states and controllers would hide.
  EXPECT_EQ(StateTableSignature(a->states), StateTableSignature(b->states));
  EXPECT_EQ(a->listIndex, plain);
  EXPECT_EQ(b->listIndex, zipped);
  EXPECT_EQ(std::string(ErrGameText()), "");
}

// Runs in the run folder, as the game does: common states come from data/.
class InFolder {
 public:
  // The working directory belongs to the whole process, so it is put back in the destructor, which
  // also runs when a fatal check leaves the test early.
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(before_); }

 private:
  fs::path before_;
};

TEST_F(CharTest, DemoCharactersLoadFromTheirFoldersAndZips) {
  SoundOn sound;
  const fs::path run = fs::path(TAROX_BINARY_DIR) / ".." / "game";
  // The built content is not part of the tests. Where it has not been made, the test is skipped
  // and does not fail.
  if (!fs::is_directory(run / "chars")) GTEST_SKIP() << "no built content at " << run;
  InFolder inRun(run);
  std::map<std::string, std::string> signatures;
  int loaded = 0;
  // The characters are not released between loads, so the limit is raised to keep them all within
  // the cache.
  gGame->charCacheLimit = 16;
  for (const auto& e : fs::directory_iterator("chars")) {
    std::string folder;
    const std::string stem = e.path().stem().string();
    const std::string def = stem + ".def";
    // A folder counts only if it holds a definition named after itself. Zips are told by their
    // extension, and anything else in chars is passed over.
    if (e.is_directory() && fs::exists(e.path() / def)) {
      folder = "chars/" + stem + "/";
    } else if (e.path().extension() == ".zip") {
      folder = "chars/" + stem + ".zip";
    } else {
      continue;
    }
    const int index = game.AddChar(folder, def);
    CharData* cd = CharCacheGet(index);
    ASSERT_NE(cd, nullptr) << folder << ": " << ErrGameText();
    EXPECT_GT(StateCount(cd), 0);
    EXPECT_GT(ControllerCount(cd), 0);
    EXPECT_GT(cd->commands.count, 0);
    EXPECT_NE(StateDefFind(cd->states, -1), nullptr) << "the commands' states";
    EXPECT_NE(StateDefFind(cd->states, 5000), nullptr) << "the common states";
    EXPECT_GT(SprArchiveSpriteCount(cd->sprites), 0);
    EXPECT_NE(SprArchiveFindPal(cd->sprites, 1, 0), -1) << "the ACT palettes";
    EXPECT_GT(cd->anims->actionCount, 0);
    EXPECT_NE(cd->sounds, nullptr) << folder;
    EXPECT_EQ(cd->aiFileName, stem + ".aib") << folder << ": the demo learning file is taken";
    const std::string signature = StateTableSignature(cd->states);
    // The first form of a character found, folder or zip, stores its signature; the second finds
    // the stem taken and is compared with it. The order of the directory listing therefore does
    // not matter.
    auto [it, fresh] = signatures.emplace(stem, signature);
    if (!fresh) {
      EXPECT_EQ(it->second, signature) << stem << ": folder and zip differ";
    }
    ++loaded;
  }
  EXPECT_GE(loaded, 4) << "two demo characters, each as a folder and a zip";
  // Each name must have been loaded twice, once as a folder and once as a zip. Two characters give
  // 2 signatures and 4 loads; a character present in one form only would break the equation.
  EXPECT_EQ(signatures.size() * 2, static_cast<size_t>(loaded));
  // The list entries hold paths relative to the run folder, so the cache is flushed while that
  // folder is still the current one.
  CharCacheFlush();
}

// A sound file is read only when sound is on and the definition names one. The first load covers
// the sound being off, the second a definition without a sound.
TEST_F(CharTest, SoundIsReadOnlyWhileUsableAndWhenNamed) {
  CharFiles c = Basic();
  c.files["test.snd"] = "not a sound archive";
  CharData* cd = CharCacheGet(AddFolder(c, "nosound"));
  ExpectComplete(cd, false);  // sound off: the broken file is never read
  SoundOn sound;
  CharFiles quiet = CharFilesMake(CharSpec{.sound = false});
  cd = CharCacheGet(AddFolder(quiet, "quiet"));
  ExpectComplete(cd, false);
}

// Name fields hold 47 characters and a terminator. The name of 60 and the author of 80 are both
// cut to that length without an error.
TEST_F(CharTest, NamesAreCutTo47Characters) {
  CharFiles c = Basic();
  const std::string longName(60, 'n'), longAuthor(80, 'a');
  c.SetKey(c.defFile, "Info", "name", "\"" + longName + "\"");
  c.SetKey(c.defFile, "Info", "author", "\"" + longAuthor + "\"");
  // Without its own key the display name takes over the name, which is why the same cut text is
  // expected for both.
  c.EraseKey(c.defFile, "displayname");
  CharData* cd = CharCacheGet(AddFolder(c, "long"));
  ASSERT_NE(cd, nullptr) << ErrGameText();
  EXPECT_EQ(std::string(cd->name), longName.substr(0, 47));
  EXPECT_EQ(std::string(cd->displayName), longName.substr(0, 47)) << "display name defaults to name";
  EXPECT_EQ(std::string(cd->author), longAuthor.substr(0, 47));
}

// The definition uses backslashes and capitals, while the files on disk and in the zip are in
// lower case. Both loaders have to find them under the other spelling.
TEST_F(CharTest, WindowsNamesResolveOnThisFileSystem) {
  CharFiles c = Basic();
  c.files["sub/t.cmd"] = c.files["test.cmd"];
  c.files.erase("test.cmd");
  c.SetKey(c.defFile, "Files", "cmd", "SUB\\T.CMD");
  c.SetKey(c.defFile, "Files", "sprite", "TEST.SFF");
  CharData* cd = CharCacheGet(AddFolder(c, "windows"));
  ASSERT_NE(cd, nullptr) << ErrGameText();
  EXPECT_EQ(cd->commands.count, 3);
  CharData* z = CharCacheGet(AddZip(c, "windows"));
  ASSERT_NE(z, nullptr) << ErrGameText();
  EXPECT_EQ(StateTableSignature(cd->states), StateTableSignature(z->states));
}

// The states are named as the constants file in another case, so the loader has to treat both as
// one file and still find state 200 in it.
TEST_F(CharTest, StatesEqualToConstantsAreReadFromThatText) {
  CharFiles c = Basic();
  c.SetKey(c.defFile, "Files", "st", "TEST.CNS");  // the same file, named another way
  CharData* cd = CharCacheGet(AddFolder(c, "same"));
  ASSERT_NE(cd, nullptr) << ErrGameText();
  EXPECT_NE(StateDefFind(cd->states, 200), nullptr);
}

TEST_F(CharTest, CommonStatesFallBackToTheDataFolder) {
  CharFiles c = Basic();
  const std::string common = c.files["common1.cns"];
  // With the character's own copy gone, the shared one is looked for in data/ below the working
  // directory. That is why only the load runs inside InFolder.
  c.files.erase("common1.cns");
  const int index = AddFolder(c, "common");
  fs::create_directories(game.dir() / "data");
  std::ofstream(game.dir() / "data/common1.cns") << common;
  CharData* cd = nullptr;
  {
    InFolder inTemp(game.dir().path());
    cd = CharCacheGet(index);
  }
  ASSERT_NE(cd, nullptr) << ErrGameText();
  EXPECT_NE(StateDefFind(cd->states, 5001), nullptr);
}

TEST_F(CharTest, ZipLoaderLogsItsProgress) {
  const int index = AddZip(Basic(), "logged");
  ASSERT_NE(CharCacheGet(index), nullptr);
  const std::string log = game.dir().Read("taroxw.log");
  EXPECT_NE(log.find("\nUsing zip loader on " + ZipPath("logged") + "\n"), std::string::npos) << log;
  // The steps are looked for one at a time, so their presence is checked but not their order.
  for (const char* step : {"\nTrying to load cmd...OK.", "\nTrying to load cns...OK.", "\nTrying extra commands...",
                           "\nTrying to load sff...", "\nTrying to load air...", "\nTrying to load pals...OK.\n"}) {
    EXPECT_NE(log.find(step), std::string::npos) << step;
  }
}

// ---- Error chains ----

struct ChainCase {
  // One way to damage a character and the error text it must give. breakIt changes the files in
  // memory before they are written, so the same damage reaches the folder and the zip.
  const char* what;
  std::function<void(CharFiles&)> breakIt;
  std::string chain;  // before "\nError loading <path>"
  // Left empty, the text of the library is not checked at all, so a case only sets it where that
  // text adds the real cause.
  std::string libText = "";
};

std::vector<ChainCase> ChainCases() {
  // Builds a change of one key. An empty file name means the definition, whose name is known only
  // when the change runs on a given character.
  auto set = [](const char* file, const char* group, const char* key, const char* value) {
    return [=](CharFiles& c) { c.SetKey(file[0] ? file : c.defFile.c_str(), group, key, value); };
  };
  return {
      {"no Info", [](CharFiles& c) { c.files[c.defFile].replace(c.files[c.defFile].find("[Info]"), 6, "[Inf]"); },
       "Can't access Info"},
      {"name not quoted", set("", "Info", "name", "Tester"), "String value for name must be in quotes"},
      {"author not quoted", set("", "Info", "author", "me"), "String value for author must be in quotes"},
      {"no name", [](CharFiles& c) { c.EraseKey(c.defFile, "name"); }, "Cannot find parameter: name"},
      {"no Files", [](CharFiles& c) { c.files[c.defFile].replace(c.files[c.defFile].find("[Files]"), 7, "[F]"); },
       "Can't access Files"},
      {"no sprite key", [](CharFiles& c) { c.EraseKey(c.defFile, "sprite"); }, ""},
      {"cmd missing", [](CharFiles& c) { c.files.erase("test.cmd"); }, "Can't open file\nError in test.cmd"},
      {"cmd without commands", [](CharFiles& c) { c.files["test.cmd"] = "[Statedef -1]\n"; },
       "Need at least 1 command\nError in test.cmd"},
      {"cmd without statedef",
       [](CharFiles& c) { c.files["test.cmd"] = "[Command]\nname = \"x\"\ncommand = x\n"; },
       "Need at least one statedef\nError in test.cmd"},
      {"cns missing", [](CharFiles& c) { c.files.erase("test.cns"); },
       "Can't open file: test.cns\nError in test.cns"},
      {"cns without Data",
       [](CharFiles& c) { c.files["test.cns"].replace(c.files["test.cns"].find("[Data]"), 6, "[Dat]"); },
       "Can't access Data\nError in test.cns"},
      {"st missing", set("", "Files", "st", "other.st"), "Can't open file: other.st\nError in other.st"},
      {"st without statedef",
       [](CharFiles& c) {
         // The states are moved to a file of their own, so the error is named after other.st and
         // the constants in test.cns stay valid.
         c.SetKey(c.defFile, "Files", "st", "other.st");
         c.files["other.st"] = "[Foo]\n";
       },
       "Need at least one statedef\nError in other.st"},
      {"bad state type",
       [](CharFiles& c) {
         // The state has a valid controller, so the wrong type is the only thing that can stop it.
         // The chain then grows outwards from the value to the state and the file.
         c.SetKey(c.defFile, "Files", "st", "other.st");
         c.files["other.st"] = "[Statedef 7]\ntype = x\n[State 7, 1]\ntype = Null\ntrigger1 = 1\n";
       },
       "State type \"x\" not valid\nError in [Statedef 7]\nError in other.st"},
      {"bad controller",
       [](CharFiles& c) {
         // Here the error lies one level deeper and the chain has one line more: controller type,
         // controller, state, file. The type is reported in lower case, as "bogus".
         c.SetKey(c.defFile, "Files", "st", "other.st");
         c.files["other.st"] = "[Statedef 7]\n[State 7, 1]\ntype = Bogus\ntrigger1 = 1\n";
       },
       "Not a valid elem type: bogus\nError parsing [State 7, 1]\nError in [Statedef 7]\nError in other.st"},
      {"stcommon missing", [](CharFiles& c) { c.files.erase("common1.cns"); },
       "Can't open file: common1.cns\nError in common1.cns"},
      {"stcommon without statedef", [](CharFiles& c) { c.files["common1.cns"] = "; nothing\n"; },
       "Need at least one statedef\nError in common1.cns"},
      {"sprites missing", [](CharFiles& c) { c.files.erase("test.sff"); }, "Can't load test.sff"},
      {"sprites broken", [](CharFiles& c) { c.files["test.sff"] = std::string(600, 'x'); }, "Can't load test.sff"},
      {"anim missing", [](CharFiles& c) { c.files.erase("test.air"); }, "Can't load test.air"},
      {"anim without actions", [](CharFiles& c) { c.files["test.air"] = "; none\n"; }, "Can't load test.air",
       "Need at least one action"},
      {"palette missing", [](CharFiles& c) { c.files.erase("test2.act"); }, "Can't load test2.act"},
      {"palette short", [](CharFiles& c) { c.files["test1.act"] = std::string(100, '\1'); }, "Can't load test1.act"},
  };
}

// Each case is loaded as a folder and as a zip, and both must give the same chain. Only the path
// in the last line differs.
TEST_F(CharTest, EachBrokenFileGivesItsChain) {
  int n = 0;
  for (const ChainCase& k : ChainCases()) {
    CharFiles c = Basic();
    k.breakIt(c);
    const std::string name = "broken" + std::to_string(n++);
    for (bool zip : {false, true}) {
      const int index = zip ? AddZip(c, name) : AddFolder(c, name);
      // Old text is put in place first. A loader that added to it, or left it alone, would fail
      // the comparison of the whole chain.
      ErrGameTextSet("stale");
      EXPECT_EQ(CharCacheGet(index), nullptr) << k.what;
      const std::string path = (zip ? ZipPath(name) + "/" : Folder(name)) + c.defFile;
      // The whole text is compared and not just its start. For the case without a sprite key the
      // inner chain is empty, so the text begins with the line break.
      EXPECT_EQ(std::string(ErrGameText()), k.chain + "\nError loading " + path) << k.what << (zip ? " (zip)" : "");
      if (!k.libText.empty()) {
        EXPECT_EQ(std::string(UtilErrorText()), k.libText) << k.what;
      }
      // A failed load must not count as a loaded character, or the cache would fill up with
      // entries that hold nothing.
      EXPECT_EQ(gGame->charLoaded, 0);
    }
  }
}

// The counterpart of the test with sound off: the same kind of broken file now stops the load.
TEST_F(CharTest, BrokenSoundGivesItsChain) {
  SoundOn sound;
  CharFiles c = Basic();
  c.files["test.snd"] = "junk";
  EXPECT_EQ(CharCacheGet(AddFolder(c, "badsnd")), nullptr);
  EXPECT_EQ(std::string(ErrGameText()), "Can't load test.snd\nError loading " + Folder("badsnd") + "test.def");
}

// Covers a folder that does not exist and a zip that opens but lacks the definition. Both are
// reported as a definition that cannot be opened.
TEST_F(CharTest, MissingDefinitionOrZip) {
  EXPECT_EQ(CharCacheGet(game.AddChar(Folder("none"), "none.def")), nullptr);
  EXPECT_EQ(std::string(ErrGameText()), "Can't open none.def\nError loading " + Folder("none") + "none.def");
  const int zip = AddZip(Basic(), "nodef");
  // The entry is renamed only after the zip has been written, so the archive itself is good and
  // only the lookup inside it fails.
  StrCopy(gGame->charList[zip].defFile, kCharTextSize, "other.def");
  EXPECT_EQ(CharCacheGet(zip), nullptr);
  EXPECT_EQ(std::string(ErrGameText()), "Can't open other.def\nError loading " + ZipPath("nodef") + "/other.def");
}

// The two loaders word the same failure differently, and both wordings are fixed here. A missing
// extra file gives two lines from the folder loader but one from the zip loader, which begins with
// a line break because no inner error precedes it.
TEST_F(CharTest, ExtraStateFilesHaveTheirOwnWordsPerLoader) {
  CharFiles missing = Basic();
  missing.files.erase("test-more.st");
  CharFiles broken = Basic();
  // The state has no controller, so both loaders share the inner two lines and differ only in the
  // line that names the file.
  broken.files["test-more.st"] = "[Statedef 9]\n";
  const std::string brokenInner = "Need at least one state controller\nError in [Statedef 9]";
  struct Case {
    CharFiles* c;
    bool zip;
    std::string chain;
  } cases[] = {
      {&missing, false, "Can't open file: test-more.st\nError in test-more.st"},
      {&missing, true, "\nCould not open file: test-more.st"},
      {&broken, false, brokenInner + "\nError in test-more.st"},
      {&broken, true, brokenInner + "\nError reading in file: test-more.st"},
  };
  int n = 0;
  for (const Case& k : cases) {
    const std::string name = "extra" + std::to_string(n++);
    const int index = k.zip ? AddZip(*k.c, name) : AddFolder(*k.c, name);
    EXPECT_EQ(CharCacheGet(index), nullptr);
    const std::string path = (k.zip ? ZipPath(name) + "/" : Folder(name)) + "test.def";
    EXPECT_EQ(std::string(ErrGameText()), k.chain + "\nError loading " + path);
  }
}

// An error in the states gets an extra line if the character's engine version differs from
// 6,14,2003. 6,13,2003 counts as older; 1,1,2004 counts as newer although its first two numbers
// are smaller, so the last number weighs most.
TEST_F(CharTest, StateErrorsExplainTheEngineVersion) {
  struct Case {
    const char* version;
    const char* explanation;
  } cases[] = {
      {"6,14,2003", ""},
      {"6,13,2003", "\nCharacter needs to be updated. See docs/incompt*.txt."},
      {"1,1,2004", "\nCharacter is not designed to run on this version of T.A.R.O.X."},
  };
  int n = 0;
  for (const Case& k : cases) {
    CharFiles c = Basic();
    c.SetKey(c.defFile, "Info", "taroxversion", k.version);
    c.SetKey(c.defFile, "Files", "st", "new.st");
    // The movetype is wrong while the rest of the state is valid. The explanation is expected
    // after the line with the file and before the one with the full path.
    c.files["new.st"] = "[Statedef 5]\nmovetype = Q\n[State 5, 1]\ntype = Null\ntrigger1 = 1\n";
    const std::string name = "version" + std::to_string(n++);
    EXPECT_EQ(CharCacheGet(AddFolder(c, name)), nullptr);
    EXPECT_EQ(std::string(ErrGameText()), std::string("State movetype \"Q\" not valid\nError in [Statedef 5]\nError in "
                                                      "new.st") +
                                              k.explanation + "\nError loading " + Folder(name) + "test.def");
  }
}

// The folder path has more than 400 characters and the definition 454, so the joined path is
// longer than 860. It must be joined without a cut; only the finished error text is limited.
TEST_F(CharTest, LongPathsAreJoinedWholeAndTheChainIsCut) {
  const std::string deep = Folder(std::string(150, 'd') + "/" + std::string(150, 'e') + "/" + std::string(100, 'f'));
  const std::string def = std::string(450, 'x') + ".def";
  ASSERT_LT(deep.size(), 512u);
  const int index = game.AddChar(deep, def);
  EXPECT_EQ(CharCacheGet(index), nullptr);
  const std::string text = ErrGameText();
  const std::string whole = "Can't open " + def + "\nError loading " + deep + def;
  // Makes sure that the full text really is too long, since otherwise the comparison below would
  // not test the cut. One place of the buffer is needed for the terminator.
  ASSERT_GT(whole.size(), static_cast<size_t>(kGameErrorTextSize - 1));
  EXPECT_EQ(text, whole.substr(0, kGameErrorTextSize - 1));
}

// ---- The cache ----

TEST_F(CharTest, ReferencesAreCountedAndShareOneCharacter) {
  const int index = AddFolder(Basic(), "shared");
  CharData* a = CharCacheGet(index);
  CharData* b = CharCacheGet(index);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_EQ(gGame->charList[index].refCount, 2);
  EXPECT_EQ(gGame->charLoaded, 1);
  CharCacheReleasePlain(index);
  CharCacheReleasePlain(index);
  EXPECT_EQ(gGame->charList[index].refCount, 0);
  EXPECT_TRUE(CharCacheIsLoaded(index)) << "an unreferenced character stays cached";
  // One release too many ends the program with code 1. The check runs that call in a child
  // process, so this test and its count of 0 are not affected.
  EXPECT_EXIT(CharCacheReleasePlain(index), ::testing::ExitedWithCode(1), "Player cache freed too many");
}

// The limit is two. b is released before a, so loading d removes b; then d is in use and a is
// free, so loading b again removes a.
TEST_F(CharTest, TheLeastRecentlyReleasedCharacterIsEvicted) {
  ASSERT_EQ(gGame->charCacheLimit, 2) << "playercache 0 gives two";
  const CharFiles c = Basic();
  const int a = AddFolder(c, "a"), b = AddFolder(c, "b"), d = AddFolder(c, "d");
  ASSERT_NE(CharCacheGet(a), nullptr);
  ASSERT_NE(CharCacheGet(b), nullptr);
  // Room means a free place or an unreferenced character that may go. Two characters in use fill
  // the limit of two, and the first release changes the answer.
  EXPECT_TRUE(CharCacheHasRoom() == 0) << "both in use";
  CharCacheReleasePlain(b);
  CharCacheReleasePlain(a);
  EXPECT_TRUE(CharCacheHasRoom());
  ASSERT_NE(CharCacheGet(d), nullptr);
  EXPECT_FALSE(CharCacheIsLoaded(b)) << "released first, evicted first";
  EXPECT_TRUE(CharCacheIsLoaded(a));
  EXPECT_EQ(gGame->charLoaded, 2);
  // Released and loaded again: a fresh copy.
  ASSERT_NE(CharCacheGet(b), nullptr);
  EXPECT_FALSE(CharCacheIsLoaded(a));
  EXPECT_EQ(gGame->charList[b].refCount, 1);
}

// With a counter of u, the release stamps a with u and the touch raises it to u + 5. b gets u + 1
// on its later release, which is lower, so b is evicted for d although it was released last.
TEST_F(CharTest, TouchingMakesACharacterYoungerThanTheNextReleases) {
  const CharFiles c = Basic();
  const int a = AddFolder(c, "a"), b = AddFolder(c, "b"), d = AddFolder(c, "d");
  CharCacheGet(a);
  CharCacheGet(b);
  const int32_t u = CharCacheUseCounter();
  CharCacheReleasePlain(a);  // stamp u
  CharCacheTouch(a, 4);      // stamp 4 + u + 1
  CharCacheReleasePlain(b);  // stamp u + 1
  EXPECT_EQ(gGame->charList[a].lruStamp, u + 5);
  EXPECT_EQ(gGame->charList[b].lruStamp, u + 1);
  CharCacheGet(d);
  EXPECT_TRUE(CharCacheIsLoaded(a));
  EXPECT_FALSE(CharCacheIsLoaded(b));
  CharCacheTouch(b, 4);  // not loaded: nothing to stamp
  EXPECT_EQ(gGame->charList[b].lruStamp, u + 1);
}

// No character in use may be evicted, so with three references the cache holds 3 although its
// limit is 2. After the releases the flush removes all of them.
TEST_F(CharTest, AFullCacheOfCharactersInUseGrowsPastItsLimit) {
  const CharFiles c = Basic();
  const int a = AddFolder(c, "a"), b = AddFolder(c, "b"), d = AddFolder(c, "d");
  ASSERT_NE(CharCacheGet(a), nullptr);
  ASSERT_NE(CharCacheGet(b), nullptr);
  ASSERT_NE(CharCacheGet(d), nullptr) << "a third character of a simul match loads";
  EXPECT_EQ(gGame->charLoaded, 3);
  CharCacheReleasePlain(a);
  CharCacheReleasePlain(b);
  CharCacheReleasePlain(d);
  CharCacheFlush();
  EXPECT_EQ(gGame->charLoaded, 0);
  for (int i : {a, b, d}) {
    EXPECT_FALSE(CharCacheIsLoaded(i));
    EXPECT_EQ(gGame->charList[i].refCount, 0);
  }
}

// A learning file with a wrong signature does not stop the load. Its failure goes to the warnings
// only, so that a later error is not reported with this one as its cause.
TEST_F(CharTest, ASuccessfulLoadLeavesBothErrorTextsAsTheyWere) {
  CharFiles c = Basic();
  c.SetKey(c.defFile, "Files", "ai", "test.aib");
  AiFileSpec other = Learned(1);
  other.magic = "QuintraxSnd";
  c.files["test.aib"] = Bytes(other);
  ErrGameTextSet("");
  UtilErrorTextSet("earlier");
  ASSERT_NE(CharCacheGet(AddFolder(c, "tolerated")), nullptr);
  EXPECT_EQ(std::string(ErrGameText()), "") << "the tolerated failure does not pose as a cause";
  EXPECT_EQ(std::string(UtilErrorText()), "earlier");
  EXPECT_NE(game.Warnings().find("Ignoring invalid AI file: test.aib"), std::string::npos) << game.Warnings();
}

// Each thread has its own error texts, so the worker hands its chain back in a string. The texts
// of the game thread must be the same afterwards.
TEST_F(CharTest, ALoadOnAnotherThreadKeepsItsChainToItself) {
  const int good = AddFolder(Basic(), "worker");
  const int bad = game.AddChar(Folder("nothere"), "x.def");
  ErrGameTextSet("game thread text");
  UtilErrorTextSet("game thread detail");
  std::string chain;
  CharData* loaded = nullptr;
  // Starts as something other than null, so the null found later must have been stored by the
  // worker.
  CharData* failed = reinterpret_cast<CharData*>(1);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    // The good load comes first and the bad one second, into the same string. The exact comparison
    // later shows that the string holds the failure and nothing more.
    loaded = CharCacheGetReport(good, &chain);
    failed = CharCacheGetReport(bad, &chain);
    done = true;
  });
  // Meanwhile the game thread polls and re-stamps, as it does while a batch runs.
  while (!done) {
    if (CharCacheIsLoaded(good)) CharCacheTouch(good, 4);
    CharCacheHasRoom();
  }
  worker.join();
  EXPECT_NE(loaded, nullptr);
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(chain, "Can't open x.def\nError loading " + Folder("nothere") + "x.def");
  EXPECT_STREQ(ErrGameText(), "game thread text");
  EXPECT_STREQ(UtilErrorText(), "game thread detail");
}

// ---- The learning file ----

class LearnFileTest : public CharTest {
 protected:
  // A character whose file holds one learned move, loaded, taught one more
  // and released.
  CharFiles UsedAndLearned(const std::string& name) {
    CharFiles c = Basic();
    c.SetKey(c.defFile, "Files", "ai", "test.aib");
    // The file starts with one move, which failed saves are later checked against. The cache is
    // not flushed here, so the save takes place when the caller flushes it.
    c.files["test.aib"] = LearnedFile(1);
    const int index = AddFolder(c, name);
    CharData* cd = CharCacheGet(index);
    EXPECT_NE(cd, nullptr);
    AiFileSpec ignored;
    if (cd) Learn(cd, &ignored);
    CharCacheReleasePlain(index);
    // The files are returned so that the caller can compare their number with what is in the
    // folder after the save.
    return c;
  }
};

// The definition says Test.AIB and the disk has test.aib. The name is kept as the definition
// spells it, but reading and saving must both use the existing file.
TEST_F(LearnFileTest, ACaseDifferentNameIsReadAndRewrittenInPlace) {
  CharFiles c = Basic();
  c.files["sub/t.cmd"] = c.files["test.cmd"];
  c.files.erase("test.cmd");
  c.SetKey(c.defFile, "Files", "cmd", "SUB\\T.CMD");
  c.SetKey(c.defFile, "Files", "ai", "Test.AIB");
  c.files["test.aib"] = LearnedFile(2);
  const int index = AddFolder(c, "learner");
  CharData* cd = CharCacheGet(index);
  ASSERT_NE(cd, nullptr) << ErrGameText();
  EXPECT_EQ(AiLearnDataCount(&cd->aiLearn), 2);
  EXPECT_STREQ(cd->aiFileName, "Test.AIB");
  AiFileSpec expected = Learned(2);
  Learn(cd, &expected);
  CharCacheReleasePlain(index);
  // Two other characters push it out of the cache.
  const int b = AddFolder(Basic(), "b"), d = AddFolder(Basic(), "d");
  CharCacheGet(b);
  CharCacheGet(d);
  EXPECT_FALSE(CharCacheIsLoaded(index));
  EXPECT_EQ(game.dir().Read("chars/learner/test.aib"), Bytes(expected));
  const std::vector<std::string> files = FolderFiles(Folder("learner"));
  EXPECT_EQ(std::count(files.begin(), files.end(), "Test.AIB"), 0) << "no second file";
  for (const std::string& f : files) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
}

// Names that lead out of the character's folder are ignored with a warning, and the character
// still loads. The forms covered are a parent folder, an absolute path, a drive letter and a
// detour through a subfolder.
TEST_F(LearnFileTest, NamesOutsideTheFolderAreRefused) {
  for (const char* name : {"../evil.aib", "/tmp/tarox-evil.aib", "C:\\evil.aib", "sub/../../evil.aib"}) {
    CharFiles c = Basic();
    c.SetKey(c.defFile, "Files", "ai", name);
    const int index = AddFolder(c, "outside");
    // A valid file of three moves is placed where two of the names lead. A count of 0 therefore
    // means that it was not read, not that there was nothing to read.
    std::ofstream(game.dir() / "chars/evil.aib") << LearnedFile(3);
    CharData* cd = CharCacheGet(index);
    ASSERT_NE(cd, nullptr) << ErrGameText();
    EXPECT_EQ(AiLearnDataCount(&cd->aiLearn), 0) << name << " is not read";
    EXPECT_STREQ(cd->aiFileName, "");
    EXPECT_NE(game.Warnings().find(std::string("Ignoring AI file outside the character folder: ") + name),
              std::string::npos)
        << game.Warnings();
    // Without a record there would be nothing to save, and an unchanged file would prove nothing.
    AiMoveRecord record{};
    ArrayAdd(cd->aiLearn.ground, &record, 0, 0);
    CharCacheReleasePlain(index);
    CharCacheFlush();
    EXPECT_EQ(game.dir().Read("chars/evil.aib"), LearnedFile(3)) << name << " is not written";
    EXPECT_FALSE(fs::exists("/tmp/tarox-evil.aib"));
    // The list is emptied for the next name, but only after the flush, which still needs the entry
    // of the cached character.
    gGame->charCount = 0;
  }
}

// Every file under folder (with its subfolders) to its bytes.
std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  // Paths are kept relative to the folder, so two snapshots are equal only if names, places and
  // contents agree. That shows a rename or a new file as well as a changed one.
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) contents[fs::relative(e.path(), folder).string()] = FileReadAll(e.path().string());
  }
  return contents;
}

// Loads, adds a learned move and flushes the cache: the name must be
// refused with the outside-the-folder warning, so nothing is read, renamed
// or written.
void ExpectRefusedAndUntouched(GameFixture& game, int index, const std::string& name,
                               const std::string& watched) {
  // The snapshot is taken after the character's files are written and before it is loaded, so a
  // change made by the load, the release or the flush would show.
  const std::map<std::string, std::string> before = FolderContents(watched);
  CharData* cd = CharCacheGet(index);
  ASSERT_NE(cd, nullptr) << ErrGameText();
  EXPECT_EQ(AiLearnDataCount(&cd->aiLearn), 0) << name << " is not read";
  EXPECT_STREQ(cd->aiFileName, "") << name;
  EXPECT_NE(game.Warnings().find("Ignoring AI file outside the character folder: " + name), std::string::npos)
      << name << "\n" << game.Warnings();
  // The added record makes the character worth saving, so only the refused name can keep the flush
  // from writing.
  AiMoveRecord record{};
  ArrayAdd(cd->aiLearn.ground, &record, 0, 0);
  CharCacheReleasePlain(index);
  CharCacheFlush();
  EXPECT_EQ(FolderContents(watched), before) << name << " is neither renamed nor written";
  gGame->charCount = 0;
}

// The learning file is saved over whatever it names: a file the definition
// names, or any file the engine reads as content, would be kept as ".bak"
// and overwritten.
TEST_F(LearnFileTest, NamesOfTheCharactersOwnOrContentFilesAreRefused) {
  const char* const kNames[] = {
      // named by the definition, in any case and spelling
      "test.cns", "TEST.CMD", "test.air", "Test.Sff", "test.snd", "test1.act", "common1.cns", "sprites.bin",
      "SPRITES.BIN", "./sprites.bin", ".\\Sprites.bin", "test.def",
      // read as content wherever they are
      "other.def", "x.cns", "x.cmd", "x.st", "x.sff", "x.air", "x.snd", "x.act", "x.pcx", "x.fnt", "x.wav",
      "x.mid", "x.xm", "x.mod", "x.s3m", "x.it", "x.zip", "tarox.cfg", "X.CFG", "sub/x.cns", ".cns"};
  for (const char* name : kNames) {
    CharFiles c = Basic();
    // The sprite file gets an extension that is not a content type. Names such as "./sprites.bin"
    // can then be refused only because the definition already uses that file.
    c.files["sprites.bin"] = c.files["test.sff"];
    c.files.erase("test.sff");
    c.SetKey(c.defFile, "Files", "sprite", "sprites.bin");
    c.SetKey(c.defFile, "Files", "ai", name);
    // This file holds five valid moves under a content extension, so reading it would give a count
    // of 5 and not 0.
    c.files["x.cns"] = LearnedFile(5);  // a file the reader would take
    // The folder is removed before each name so that nothing of an earlier round gets into the
    // snapshot.
    fs::remove_all(Folder("own"));
    ExpectRefusedAndUntouched(game, AddFolder(c, "own"), name, Folder("own"));
  }
}

// A zip character's learning file sits beside the zip, among the other
// characters: only a plain name of no content type is its own.
TEST_F(LearnFileTest, AZipCharacterReachesNoOtherCharacter) {
  CharFiles other = Basic();
  ASSERT_TRUE(other.WriteFolder(Folder("other")));
  // Both planted files are valid and hold five moves, so a name that reached one of them would
  // show in the count as well as in the snapshot.
  std::ofstream(Folder("other") + "learn.aib") << LearnedFile(5);
  fs::create_directories(game.dir() / "chars");
  ASSERT_TRUE(other.WriteZip(ZipPath("other")));
  std::ofstream(game.dir() / "chars/zipped.aib") << LearnedFile(5);
  for (const char* name : {"other.zip", "OTHER.ZIP", "zipped.zip", "other/learn.aib", "other\\learn.aib",
                           "OTHER/test.cns", "./zipped.aib"}) {
    CharFiles c = Basic();
    c.SetKey(c.defFile, "Files", "ai", name);
    // The whole chars folder is watched here, not just one character, because a zip's learning
    // file lies among the files of the others.
    ExpectRefusedAndUntouched(game, AddZip(c, "zipped"), name, game.dir() / "chars");
  }
  // An empty path means that the name is refused. A subfolder is refused for a zip but allowed for
  // a folder character, and content extensions are refused for both, in any case.
  EXPECT_EQ(CharAiPath("chars/x.zip", "sub/a.aib"), "");
  EXPECT_EQ(CharAiPath("chars/x.zip", "a.cns"), "");
  EXPECT_EQ(CharAiPath("chars/x/", "a.CMD"), "");
}

// A file that cannot be used is not lost: the first save moves it to .bak and then writes the new
// one. The backup is made for a rejected file only, so later saves leave it alone.
TEST_F(LearnFileTest, ARefusedFileIsKeptBeforeTheFirstSave) {
  CharFiles c = Basic();
  c.SetKey(c.defFile, "Files", "ai", "test.aib");
  AiFileSpec older = Learned(3);
  // The file is whole apart from its version, so the rejection comes from the version and not from
  // damaged records.
  older.formatVersion = 255;
  c.files["test.aib"] = Bytes(older);
  const int index = AddFolder(c, "rejected");
  CharData* cd = CharCacheGet(index);
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(cd->aiFileRejected, 1);
  EXPECT_EQ(AiLearnDataCount(&cd->aiLearn), 0);
  EXPECT_EQ(Occurrences(game.Warnings(), "Ignoring invalid AI file: test.aib"), 1) << game.Warnings();
  AiFileSpec expected;
  // expected starts empty, since nothing was taken from the rejected file. The saved file must
  // hold the one new move and none of the old three.
  Learn(cd, &expected);
  CharCacheReleasePlain(index);
  CharCacheFlush();
  EXPECT_EQ(game.dir().Read("chars/rejected/test.aib.bak"), Bytes(older));
  EXPECT_EQ(game.dir().Read("chars/rejected/test.aib"), Bytes(expected));
  // Loaded and saved again: the engine's own file is read, and the backup
  // is not replaced by it.
  cd = CharCacheGet(index);
  ASSERT_NE(cd, nullptr);
  // The count of 1 shows that the file just saved was accepted this time, so the number of
  // warnings also stays at one.
  EXPECT_EQ(AiLearnDataCount(&cd->aiLearn), 1);
  CharCacheReleasePlain(index);
  CharCacheFlush();
  EXPECT_EQ(game.dir().Read("chars/rejected/test.aib.bak"), Bytes(older));
  EXPECT_EQ(game.dir().Read("chars/rejected/test.aib"), Bytes(expected));
  EXPECT_EQ(Occurrences(game.Warnings(), "Ignoring invalid AI file"), 1) << game.Warnings();
}

// The new file replaces the old one whole: a link to the old file keeps
// what it held, and no temporary file stays behind.
TEST_F(LearnFileTest, TheSaveReplacesTheFileThroughTheAtomicSave) {
  CharFiles c = Basic();
  c.SetKey(c.defFile, "Files", "ai", "test.aib");
  c.files["test.aib"] = LearnedFile(2);
  const int index = AddFolder(c, "atomic");
  // The link shares its contents with the old file. A save that wrote into the file in place would
  // change old.aib too; replacing the file leaves it with the two old moves.
  fs::create_hard_link(Folder("atomic") + "test.aib", game.dir() / "old.aib");
  CharData* cd = CharCacheGet(index);
  ASSERT_NE(cd, nullptr);
  AiFileSpec expected = Learned(2);
  Learn(cd, &expected);
  CharCacheReleasePlain(index);
  CharCacheFlush();
  EXPECT_EQ(game.dir().Read("chars/atomic/test.aib"), Bytes(expected));
  EXPECT_EQ(game.dir().Read("old.aib"), LearnedFile(2));
  // The folder holds as many files as were written at the start, so neither a temporary file nor a
  // backup has been added.
  EXPECT_EQ(FolderFiles(Folder("atomic")).size(), c.files.size());
}

// A failed save leaves the old file, no other file and one warning.
void ExpectFailedSave(GameFixture& game, const std::string& folder, const CharFiles& c) {
  // The old file must still hold its one move, unchanged. Exactly one warning is expected, so a
  // failure that is not reported and one that is reported twice both show.
  EXPECT_EQ(FileReadAll(folder + "test.aib"), LearnedFile(1));
  EXPECT_EQ(Occurrences(game.Warnings(), "Cannot save AI info for test.def"), 1) << game.Warnings();
  EXPECT_EQ(FolderFiles(folder).size(), c.files.size());
}

TEST_F(LearnFileTest, ASaveIntoAFolderThatCannotBeWrittenKeepsTheOldFileAndWarns) {
  // File permissions do not hold back root, so the save would succeed and the test could not show
  // a failure.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders; see AFailedWriteKeepsTheOldFileAndWarns";
  const CharFiles c = UsedAndLearned("locked");
  // Without write permission on the folder no new file can be created in it. The permission is
  // given back right after the flush, before the files are checked.
  ASSERT_EQ(::chmod(Folder("locked").c_str(), 0555), 0);
  CharCacheFlush();
  ::chmod(Folder("locked").c_str(), 0755);
  // The engine still counts its start folder as writable, so the save was tried and failed and was
  // not simply left out.
  EXPECT_EQ(gGame->dirWritable, 1) << "the start folder is writable";
  ExpectFailedSave(game, Folder("locked"), c);
}

TEST_F(LearnFileTest, AFailedWriteKeepsTheOldFileAndWarns) {
  const CharFiles c = UsedAndLearned("failing");
  {
    // The new file cannot be written, whoever runs the test.
    FileSizeLimit limit(512);
    CharCacheFlush();
  }
  ExpectFailedSave(game, Folder("failing"), c);
}

// Two separate reasons for not saving: first a character without learned moves, then one with a
// move while dirWritable is 0. The flush between them makes the second get load the character
// again.
TEST_F(LearnFileTest, NothingIsSavedWithoutRecordsOrAWritableFolder) {
  CharFiles c = Basic();
  c.SetKey(c.defFile, "Files", "ai", "new.aib");
  const int index = AddFolder(c, "quiet");
  CharData* cd = CharCacheGet(index);
  ASSERT_NE(cd, nullptr);
  EXPECT_EQ(game.Warnings().find("Ignoring"), std::string::npos) << "a missing file is no warning";
  CharCacheReleasePlain(index);
  CharCacheFlush();
  EXPECT_FALSE(fs::exists(Folder("quiet") + "new.aib")) << "no records";
  cd = CharCacheGet(index);
  AiMoveRecord record{};
  ArrayAdd(cd->aiLearn.ground, &record, 0, 0);
  // Set after the load and before the release, so it can affect only the save. The record added
  // above rules out the first reason.
  gGame->dirWritable = 0;
  CharCacheReleasePlain(index);
  CharCacheFlush();
  EXPECT_FALSE(fs::exists(Folder("quiet") + "new.aib")) << "folder not writable";
}

TEST_F(LearnFileTest, AZipCharactersFileLivesBesideTheZip) {
  CharFiles c = Basic();
  c.SetKey(c.defFile, "Files", "ai", "zipped.aib");
  const int index = AddZip(c, "zipped");
  // Written after AddZip, which creates the chars folder. The file lies next to zipped.zip and not
  // inside it, and the load must find its four moves there.
  std::ofstream(game.dir() / "chars/zipped.aib") << LearnedFile(4);
  CharData* cd = CharCacheGet(index);
  ASSERT_NE(cd, nullptr) << ErrGameText();
  EXPECT_EQ(AiLearnDataCount(&cd->aiLearn), 4);
  AiFileSpec expected = Learned(4);
  Learn(cd, &expected);
  CharCacheReleasePlain(index);
  CharCacheFlush();
  // The save goes to the same place beside the zip, with the four old moves first and the new one
  // last.
  EXPECT_EQ(game.dir().Read("chars/zipped.aib"), Bytes(expected));
  // For a zip the last part of the path is replaced by the name; for a folder the name is added to
  // it. "chars/x.zip" and "a.aib" give "chars/a.aib", and a step up to the parent folder gives an
  // empty path.
  EXPECT_EQ(CharAiPath("chars/x.zip", "a.aib"), "chars/a.aib");
  EXPECT_EQ(CharAiPath("chars/x/", "sub/a.aib"), "chars/x/sub/a.aib");
  EXPECT_EQ(CharAiPath("chars/x/", "../a.aib"), "");
}

}  // namespace
