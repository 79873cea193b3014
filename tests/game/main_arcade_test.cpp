// A whole arcade run of the built program, as a player plays it in a window
// of its own Xvfb, driven only by keys typed into that window: the logo and
// the intro, the title, a lost first match and a continue that reselects,
// every match after it won, the win screen or the character's own ending,
// the credits, the intro again and Exit from the title. Pictures of each
// screen come from the program's own F12 writer; the run with pre-caching
// on shows which thread loaded each character.
#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/menu-run.h"
#include "support/poll-until.h"
#include "support/screen-run.h"
#include "support/temp-dir.h"
#include "support/text-check.h"

namespace fs = std::filesystem;

namespace {

const std::string kContent = std::string(TAROX_BINARY_DIR) + "/../game";
const std::string kPictures = std::string(TAROX_BINARY_DIR) + "/pictures";
// A step that goes on at once from where the step before it stopped.
const char* const kRightAway = "";
const char* const kWinScreen = "Frame loop 5\n";
const std::string kPlain = "quill";  // the variant that names no storyboard

// Allegro without a display: the PCX reader for the pictures.
bool AllegroUp() {
  static const bool up = install_allegro(SYSTEM_NONE, &errno, atexit) == 0;
  return up;
}

// The newest screenshot of the run folder once its writer is done with it.
bool ScreenshotWritten(const std::string& cwd) {
  const auto size = [&cwd]() -> std::uintmax_t {
    std::uintmax_t biggest = 0;
    for (const auto& entry : fs::directory_iterator(cwd)) {
      const std::string file = entry.path().filename().string();
      if (file.rfind("tarox", 0) == 0 && entry.path().extension() == ".pcx") {
        std::error_code error;
        biggest = std::max(biggest, fs::file_size(entry.path(), error));
      }
    }
    return biggest;
  };
  std::uintmax_t last = 0;
  return PollUntil(
      [&] {
        const std::uintmax_t now = size();
        const bool steady = now > 0 && now == last;
        last = now;
        if (!steady) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return steady;
      },
      std::chrono::seconds(10));
}

// Whether a picture shows a screen: not black, not one flat colour.
testing::AssertionResult PictureShows(const std::string& pcx) {
  set_color_depth(16);
  BITMAP* picture = load_pcx(pcx.c_str(), nullptr);
  if (!picture) return testing::AssertionFailure() << "no picture at " << pcx;
  std::set<int> colours;
  long lit = 0;
  for (int y = 0; y < picture->h; ++y) {
    for (int x = 0; x < picture->w; ++x) {
      const int c = getpixel(picture, x, y);
      colours.insert(c);
      if (getr16(c) + getg16(c) + getb16(c) > 48) ++lit;
    }
  }
  const long all = long{picture->w} * picture->h;
  destroy_bitmap(picture);
  if (colours.size() < 8 || lit * 50 < all) {
    return testing::AssertionFailure() << pcx << ": " << colours.size() << " colours, " << lit << " of " << all
                                       << " pixels lit";
  }
  return testing::AssertionSuccess();
}

// After line and a wait for the screen to be up, F12, and the picture the
// program wrote moved to the pictures folder as name.pcx with a PNG copy.
DriveStep Shot(const std::string& line, int delayMs, const std::string& name) {
  return {.after = line, .keys = {"F12"}, .delayMs = delayMs, .then = [name](const std::string& cwd) {
            ASSERT_TRUE(AllegroUp());
            ASSERT_TRUE(ScreenshotWritten(cwd)) << name << ": no screenshot in " << cwd;
            const std::string pcx = ScreenshotCollect(cwd, kPictures, name);
            ASSERT_NE(pcx, "") << name;
            EXPECT_TRUE(PictureShows(pcx)) << name;
          }};
}

// A copy of the demo's first character that names no intro or ending, in
// brakka's place on the select screen (so the cursor starts on it and it is
// the first arcade opponent too).
void PlainCharacter(const DemoRunFolder& run) {
  fs::copy(run / "chars/brakka", run / ("chars/" + kPlain), fs::copy_options::recursive);
  const std::string def = "chars/" + kPlain + "/" + kPlain + ".def";
  fs::rename(run / ("chars/" + kPlain + "/brakka.def"), run / def);
  run.Replace(def, "intro.storyboard = brakka-intro.def\n", "");
  run.Replace(def, "ending.storyboard = brakka-ending.def\n", "");
  run.Replace("data/select.def", "\nbrakka, stages/terrace.def", "\n" + kPlain + ", stages/terrace.def");
}

// A storyboard cut short with Start. Its line comes before it opens the file
// and flushes the keys: the key waits a little, or the flush could take it.
DriveStep Story(const std::string& line) { return {.after = line, .keys = {"Return"}, .delayMs = 400}; }

struct Run {
  bool ownStories;  // brakka as shipped, with its own intro and ending
  bool pictures;
};

// The keys of the whole run, screen by screen.
std::vector<DriveStep> Steps(const Run& run) {
  const auto shotOr = [&run](const std::string& line, int delayMs, const std::string& name,
                             std::vector<std::string> keys) -> std::vector<DriveStep> {
    if (!run.pictures) return {{.after = line, .keys = std::move(keys), .delayMs = delayMs}};
    return {Shot(line, delayMs, name), {.after = kRightAway, .keys = std::move(keys)}};
  };
  const std::string charIntro = "Playing storyboard chars/brakka/brakka-intro.def";
  const std::string charEnding = "Playing storyboard chars/brakka/brakka-ending.def";
  std::vector<DriveStep> steps;
  const auto add = [&steps](std::vector<DriveStep> more) {
    for (DriveStep& s : more) steps.push_back(std::move(s));
  };
  const bool common = run.pictures && !run.ownStories;  // the screens both runs share: pictures once
  if (common) {
    add(shotOr("Playing storyboard logo.def", 1500, "main-logo", {"Return"}));
    add(shotOr("Playing storyboard intro.def", 2500, "main-intro", {"Return"}));
    add(shotOr(kScreenTitle, 300, "main-title", ScreenRunMode(0)));
    add(shotOr(kScreenSelect, 800, "main-select", {"comma"}));
  } else {
    add({Story("Playing storyboard logo.def"),
         Story("Playing storyboard intro.def"),
         {kScreenTitle, ScreenRunMode(0)},
         {kScreenSelect, {"comma"}}});
  }
  if (run.ownStories) {
    add(run.pictures ? shotOr(charIntro, 2000, "main-brakka-intro", {"Return"})
                     : std::vector<DriveStep>{Story(charIntro)});
  }
  // The first match, lost; the continue screen's Yes picks again.
  if (common) {
    add(shotOr(kScreenVersus, 500, "main-versus", {"Return"}));
    add({Shot(kScreenFight, 2500, "main-match")});
    add({{kRightAway, {"Control_L+F1"}, 200, kScreenContinue}});
    add(shotOr(kScreenContinue, 300, "main-continue", {"Return"}));
  } else {
    add({{kScreenVersus, {"Return"}},
         {kScreenFight, {"Control_L+F1"}, 200, kScreenContinue},
         {kScreenContinue, {"Return"}}});
  }
  // Both arcade matches won.
  const std::string end = run.ownStories ? charEnding : kWinScreen;
  add({{kScreenSelect, {"comma"}},
       {kScreenVersus, {"Return"}},
       {kScreenFight, {"F1"}, 200, kScreenVersus},
       {kScreenVersus, {"Return"}},
       {kScreenFight, {"F1"}, 200, end}});
  if (run.ownStories) {
    add(run.pictures ? shotOr(charEnding, 2000, "main-brakka-ending", {"Return"})
                     : std::vector<DriveStep>{Story(charEnding)});
  } else if (common) {
    add({Shot(kWinScreen, 1500, "main-win")});
    add({Shot("Playing storyboard ending.def", 2500, "main-ending")});
    add(shotOr(kRightAway, 5000, "main-ending-2", {"Return"}));
  } else {
    add({Story("Playing storyboard ending.def")});
  }
  add(common ? shotOr("Playing storyboard credits.def", 3000, "main-credits", {"Return"})
             : std::vector<DriveStep>{Story("Playing storyboard credits.def")});
  // The intro again, then the title's Exit item: up from Arcade wraps to it.
  add({Story("Playing storyboard intro.def"), {kScreenTitle, {"Up", "Return"}}});
  return steps;
}

std::vector<std::string> Screens(bool ownStories) {
  std::vector<std::string> screens = {"Select screen"};
  if (ownStories) screens.push_back("story chars/brakka/brakka-intro.def");
  for (const char* s : {"Versus screen", "Frame loop 4", "Continue screen", "Select screen", "Versus screen",
                        "Frame loop 4", "Versus screen", "Frame loop 4"}) {
    screens.push_back(s);
  }
  if (ownStories) {
    screens.push_back("story chars/brakka/brakka-ending.def");
  } else {
    screens.push_back("Frame loop 5");
    screens.push_back("story ending.def");
  }
  for (const char* s : {"story credits.def", "story intro.def", "Title menu"}) screens.push_back(s);
  return ScreenRunWithOpening(screens);
}

ScreenRunRow Row(const char* name, const Run& run) {
  return {.name = name,
          .prepare = run.ownStories ? std::function<void(const DemoRunFolder&)>{} : PlainCharacter,
          .steps = Steps(run),
          .screens = Screens(run.ownStories),
          // The lost match and its replay after the continue both count as
          // the run's first match; the second opponent's is the second.
          .matches = 2,
          .check = [](const DemoRunFolder& folder, const DriveResult&) {
            EXPECT_TRUE(InOrder(folder.Read("match.txt"),
                                {"[Match 1]\ntotalmatches = 1\n",
                                 // Ctrl+F1 knocks out the player's side alone: a loss, not a draw.
                                 "[Match 1 Round 1]\nwinningteam = 2\n", "[Match 1]\ntotalmatches = 2\n",
                                 "[Match 1 Round 1]\nwinningteam = 1\n",
                                 "[Match 2]\ntotalmatches = 3\n"}));
          },
          .timeoutSeconds = 240,
          .shortStories = false};
}

TEST(MainArcade, ACharacterWithNoStoryboardsOfItsOwnEndsThroughTheWinScreenAndTheDefaultEnding) {
  ScreenRunRow row = Row("a character naming no intro or ending", {.ownStories = false, .pictures = true});
  row.logLacks = {"brakka-intro.def", "brakka-ending.def", "Precached "};
  ScreenRunPlay(row, TAROX_EXE, kContent);
}

TEST(MainArcade, ACharacterAsShippedPlaysItsOwnIntroAndEnding) {
  ScreenRunRow row = Row("brakka as shipped", {.ownStories = true, .pictures = true});
  row.logLacks = {"Frame loop 5", "Playing storyboard ending.def"};
  ScreenRunPlay(row, TAROX_EXE, kContent);
}

// Every position of a line in the log.
std::vector<size_t> Places(const std::string& log, const std::string& line) {
  std::vector<size_t> at;
  for (size_t p = log.find(line); p != std::string::npos; p = log.find(line, p + 1)) at.push_back(p);
  return at;
}

TEST(MainArcade, WithPrecachingTheWorkerLoadsTheNextOpponentDuringTheMatchBefore) {
  ScreenRunRow row = Row("pre-caching on", {.ownStories = false, .pictures = false});
  const auto plain = row.prepare;
  row.prepare = [plain](const DemoRunFolder& run) {
    plain(run);
    run.Replace("data/tarox.cfg", "Precache = 0", "Precache = 1");
  };
  row.check = [matchLog = row.check](const DemoRunFolder& run, const DriveResult& result) {
    matchLog(run, result);
    const std::string log = run.Log();
    const std::string liora = "chars/liora/liora.def";
    const std::vector<size_t> fights = Places(log, "Frame loop 4\n"), versus = Places(log, "Versus screen\n");
    ASSERT_EQ(fights.size(), 3u) << log;
    ASSERT_EQ(versus.size(), 3u) << log;
    // The second opponent, queued once the match before is decided, is
    // loaded by the worker before that opponent's versus screen...
    const std::vector<size_t> worker = Places(log, "Precached " + liora + "\n");
    ASSERT_EQ(worker.size(), 1u) << log;
    EXPECT_GT(worker[0], fights[1]) << log;
    EXPECT_LT(worker[0], versus[2]) << log;
    // ...and that was its only load: the game thread found it in the cache.
    EXPECT_EQ(Places(log, "Using original loader on " + liora + "\n").size(), 1u) << log;
    // No character of the run was loaded on the game thread.
    const std::string loader = "Using original loader on ";
    for (size_t p : Places(log, loader)) {
      const size_t from = p + loader.size();
      const std::string path = log.substr(from, log.find('\n', from) - from);
      EXPECT_EQ(Places(log, loader + path + "\n").size(), Places(log, "Precached " + path + "\n").size())
          << path << "\n" << log;
    }
  };
  ScreenRunPlay(row, TAROX_EXE, kContent);
}

}  // namespace
