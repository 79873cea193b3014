// The menus over the demo motif, as start-up leaves the program: a run
// folder of its own holding a copy of the built data and fonts (the options
// file is read and saved there, screenshots land there), the game state
// with the debug fonts, the options read and the motif loaded, the 320x240
// picture as the screen, and the input layers with the built-in keys and
// the remapping. The keyboard is the fake (keys go in through the layer's
// low-level callback) or Allegro's own; the pads are always the fake, with
// no pad unless a test adds one. A driver runs the screen's frames.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "support/game-fixture.h"
#include "support/input-fake.h"
#include "support/menu-driver.h"
#include "support/temp-dir.h"

struct SprArchive;

enum class MenuKeyboard { kFake, kAllegro };

class MenuRun {
 public:
  // Content built into a run folder (build/game beside the build).
  static bool ContentBuilt(const std::string& content);

  // content: the built run folder; pictures: where Shot puts its pictures.
  MenuRun(MenuKeyboard keyboard, const std::string& content, const std::string& pictures);
  ~MenuRun();
  MenuRun(const MenuRun&) = delete;
  MenuRun& operator=(const MenuRun&) = delete;

  // Script steps with the fake keyboard (Allegro key indices): a tap is a
  // press and its release, each read in a frame of its own.
  void Tap(int key, int times = 1);
  // A key held with `repeats` autorepeats, then let go.
  void Hold(int key, int repeats);
  // A key held while another is tapped (Alt+Enter and the like).
  void Press(int key);
  void Release(int key);
  void PadTap(int pad, int button);
  // F12, then the shot moved into the pictures folder as name.pcx with a
  // PNG copy beside it.
  void Shot(const std::string& name);

  // Whether the picture shows text drawn in one colour: every pixel the
  // font sets for it at (x, y) with the alignment has that colour.
  bool Shows(const std::string& text, int x, int y, int align, uint16_t colour, int font = 1) const;

  std::string Log() const { return game_.dir().Read("taroxw.log"); }
  std::string Cfg() const;
  const std::string& folder() const { return run_.path(); }

  MenuDriver driver;
  std::unique_ptr<KbFake> kb;
  JoyFake joy;
  SprArchive* picture = nullptr;

 private:
  GameFixture game_;
  TempDir run_;
  std::string pictures_;
  std::string oldDir_;
  bool fakeTimer_ = false;
};

#ifdef TAROX_BINARY_DIR
inline std::string MenuContentDir() { return std::string(TAROX_BINARY_DIR) + "/../game/"; }
inline std::unique_ptr<MenuRun> MenuRunMake(MenuKeyboard keyboard = MenuKeyboard::kFake) {
  return std::make_unique<MenuRun>(keyboard, MenuContentDir(), std::string(TAROX_BINARY_DIR) + "/pictures");
}
#endif

// Moves the newest "tarox%i.pcx" of the working folder to folder/name.pcx
// and writes a PNG copy of it; the PCX's path, or empty.
std::string ScreenshotCollect(const std::string& folder, const std::string& name);
// The same from the working folder `from` of another process (a run folder).
std::string ScreenshotCollect(const std::string& from, const std::string& folder, const std::string& name);
