/*
 * Sets up enough of the program to run its menus, and turns test input into driver steps. The
 * constructor enters a private run folder before it loads anything, because fonts, options and
 * motif are opened by relative paths. Key, pad and screenshot calls only queue steps, which take
 * effect once a screen loop runs and calls the driver's hook; Shows and Cfg look at the state at
 * once. The destructor undoes the global set-up, so that another run can follow in the same
 * process.
 */
#include "support/menu-run.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "game/common.h"
#include "game/config.h"
#include "game/game-state.h"
#include "game/init.h"
#include "game/system-def.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "lib/pal-lib.h"
#include "lib/timer.h"
#include "lib/vbuf.h"
#include "support/gfx-fixture.h"
#include "support/picture-save.h"

namespace fs = std::filesystem;

namespace {

// Reports success without starting anything, so time moves only by the TimerTick calls in perFrame
// and a run doesn't depend on the machine's speed.
int FakeTimerInstall(void (*)(), int32_t) { return 1; }

}  // namespace

// Takes one file from each of the two folders the constructor copies as the sign that the content
// is there.
bool MenuRun::ContentBuilt(const std::string& content) {
  return fs::exists(content + "/data/system.def") && fs::exists(content + "/font/f-6x9.fnt");
}

MenuRun::MenuRun(MenuKeyboard keyboard, const std::string& content, const std::string& pictures)
    : pictures_(pictures) {
  if (keyboard == MenuKeyboard::kFake) TestAllegroInit();
  std::error_code error;
  for (const char* folder : {"data", "font"}) {
    // The error_code form doesn't throw on a failed copy; the test is marked failed and the set-up
    // goes on.
    fs::copy(content + "/" + folder, run_ / folder, fs::copy_options::recursive, error);
    EXPECT_FALSE(error) << folder << ": " << error.message();
  }
  char old[4096];
  if (getcwd(old, sizeof old)) oldDir_ = old;
  EXPECT_EQ(chdir(run_.path().c_str()), 0);

  EXPECT_EQ(GfxInit(), 1);
  PalGlobalReset();
  gGame->debugFont[0] = FontLoad("font/f-4x6.fnt");
  gGame->debugFont[1] = FontLoad("font/f-6x9.fnt");
  EXPECT_NE(gGame->debugFont[1], nullptr);
  picture = VBufCreate(320, 240, 16);
  DispState& disp = gGame->disp;
  disp = DispState{};
  disp.picture320 = disp.target = picture;

  if (keyboard == MenuKeyboard::kFake) {
    kb = std::make_unique<KbFake>();
    fakeTimer_ = TimerInstallWith(180, FakeTimerInstall) == 1;
    // A frame falls due every third tick at 60 frames per second.
    driver.perFrame = [] {
      for (int i = 0; i < 3; ++i) TimerTick();
    };
    driver.escape = [this] {
      kb->Press(KEY_ESC);
      kb->Release(KEY_ESC);
    };
  } else {
    KbBackendSet(nullptr);
  }
  joy.installResult = -1;  // no pad: the driver finds nothing
  // As start-up leaves the input layers.
  EXPECT_EQ(KbInstall(), 1);
  KbSetModeAndFlush(2);
  KbSetRepeat(0, 0);
  KbPressesOnlySet(0);
  EXPECT_EQ(InputInit(), 1);
  KeyDefaultsSet();
  OptionsInputHooksSet({InputPadsReinit, KeyRemapBuild});
  // The screen-element pools at the configuration's default sizes (the
  // rest of the configuration stays off: no music in these runs).
  gGame->explodMax = gGame->sysExplodMax = 8;
  OptionsRead();
  EXPECT_EQ(SystemLoad(), 1) << ErrGameText();
}

// What was loaded goes before GfxShutdown, and disp is cleared before the picture it points to is
// destroyed. Members are destroyed after this body, so the working folder is changed back before
// run_ goes.
MenuRun::~MenuRun() {
  FightScreenDefFree();
  SystemFree();
  for (Font*& font : gGame->debugFont) {
    FontFree(font);
    font = nullptr;
  }
  gGame->disp = DispState{};
  VBufDestroy(picture);
  GfxShutdown();
  // Only the fake keyboard's run installs a timer here; with Allegro's keyboard the timer belongs
  // to the caller.
  if (fakeTimer_) TimerRemove();
  InputShutdown();
  KbRemove();
  KbSetRepeat(0, 1);
  KbPressesOnlySet(1);
  if (!oldDir_.empty()) {
    EXPECT_EQ(chdir(oldDir_.c_str()), 0);
  }
}

// Press and release are injected in one step, and the idle frame leaves time for the second to be
// read. Each tap takes two frames, so Tap(key, 3) takes six.
void MenuRun::Tap(int key, int times) {
  for (int i = 0; i < times; ++i) {
    driver.Then([this, key] {
      kb->Press(key);
      kb->Release(key);
    });
    driver.Idle(1);
  }
}

// A repeat is another press with no release between. Hold(key, 2) presses in three frames,
// releases in the fourth and idles in the fifth.
void MenuRun::Hold(int key, int repeats) {
  driver.Then([this, key] { kb->Press(key); });
  for (int i = 0; i < repeats; ++i) driver.Then([this, key] { kb->Press(key); });
  driver.Then([this, key] { kb->Release(key); });
  driver.Idle(1);
}

void MenuRun::Press(int key) {
  driver.Then([this, key] { kb->Press(key); });
}

void MenuRun::Release(int key) {
  driver.Then([this, key] { kb->Release(key); });
}

void MenuRun::PadTap(int pad, int button) {
  driver.Then([this, pad, button] { joy.Button(pad, button, true); });
  driver.Then([this, pad, button] { joy.Button(pad, button, false); });
  driver.Idle(1);
}

// The tap's steps are queued first, so F12 has been pressed and given its idle frame before the
// file is looked for.
void MenuRun::Shot(const std::string& name) {
  Tap(KEY_F12);
  driver.Then([this, name] { EXPECT_NE(ScreenshotCollect(pictures_, name), "") << name; });
}

// Draws the text in white into a scratch buffer and uses its white pixels as a mask over the
// picture. Pixels outside the mask are ignored, so extra dots of the same colour don't matter.
// Drawing changes the global buffer target, hence the save and restore.
bool MenuRun::Shows(const std::string& text, int x, int y, int align, uint16_t colour, int font) const {
  const VBufTargetRec target = VBufTarget();
  SprArchive* scratch = VBufCreate(320, 240, 16);
  VBufSelect(scratch, 0);
  FontDrawAlign(text.c_str(), gGame->debugFont[font], x, y, align, 0xFFFF);
  VBufSelect(target.archive, target.slot);
  const std::vector<uint16_t> mask = BufferPixels(scratch);
  const std::vector<uint16_t> shown = BufferPixels(picture);
  VBufDestroy(scratch);
  int set = 0;
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] != 0xFFFF) continue;
    ++set;
    if (shown[i] != colour) return false;
  }
  // Text that sets no pixels, such as an empty string, counts as not shown.
  return set > 0;
}

std::string MenuRun::Cfg() const { return FileReadAll(run_ / "data/tarox.cfg"); }

std::string ScreenshotCollect(const std::string& folder, const std::string& name) {
  return ScreenshotCollect(".", folder, name);
}

std::string ScreenshotCollect(const std::string& from, const std::string& folder, const std::string& name) {
  fs::path newest;
  fs::file_time_type newestTime{};
  for (const auto& entry : fs::directory_iterator(from)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("tarox", 0) != 0 || entry.path().extension() != ".pcx") continue;
    // With equal write times the entry listed later wins.
    if (newest.empty() || entry.last_write_time() >= newestTime) {
      newest = entry.path();
      newestTime = entry.last_write_time();
    }
  }
  if (newest.empty()) return "";
  std::error_code error;
  fs::create_directories(folder, error);
  const std::string pcx = folder + "/" + name + ".pcx";
  fs::copy_file(newest, pcx, fs::copy_options::overwrite_existing, error);
  fs::remove(newest, error);
  if (error) return "";
  // The PNG from the PCX as written, read back at 16 bits.
  const int depth = get_color_depth();
  // load_pcx converts to the current colour depth, so that is set for the load and put back at
  // once, even if the load fails.
  set_color_depth(16);
  BITMAP* read = load_pcx(pcx.c_str(), nullptr);
  set_color_depth(depth);
  if (!read) return "";
  std::vector<uint16_t> pixels(static_cast<size_t>(read->w) * read->h);
  for (int y = 0; y < read->h; ++y) {
    for (int x = 0; x < read->w; ++x) {
      const int c = getpixel(read, x, y);
      // Allegro returns 8-bit channels, cut here to 5, 6 and 5 bits: 255 becomes 31, 63 and 31.
      pixels[y * read->w + x] = Rgb565(getr16(c) >> 3, getg16(c) >> 2, getb16(c) >> 3);
    }
  }
  const bool ok = PngWrite565(folder + "/" + name + ".png", pixels.data(), read->w, read->h);
  const int w = read->w;
  destroy_bitmap(read);
  return ok && w > 0 ? pcx : "";
}
