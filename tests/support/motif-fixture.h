// A small run folder for the fight and system definition readers, and the
// smallest fight and system definitions they accept (every required group,
// no optional key). Header-only, so the fuzz targets write the same files.
//
// Under root/data/: fight.sff (1,0 4x2 and 2,0 2x2), fight.snd (1,0),
// fightfx.sff (0,0), fightfx.air (action 0), common.snd (0,0), system.sff
// (0,0 4x4), system.snd (100,0), font/f.fnt (glyph 'A', two banks);
// root/debug.fnt is a font to stand for debug font 0.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "fnt-write.h"
#include "game/fight-screen.h"
#include "game/game-state.h"
#include "game/init.h"
#include "game/system-def.h"
#include "lib/font.h"
#include "lib/util.h"
#include "snd-write.h"
#include "spr-write.h"
#include "support/game-fixture.h"
#include "support/stage-fixture.h"
#include "tool-io.h"
#include "wav-write.h"

inline void MotifFileWrite(const std::string& root, const std::string& name, const ToolBytes& bytes) {
  const std::string path = root + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ToolFileWrite(path, bytes);
}

inline void MotifFileWrite(const std::string& root, const std::string& name, const std::string& text) {
  MotifFileWrite(root, name, ToolBytes(text.begin(), text.end()));
}

inline ToolBytes MotifSprites(std::initializer_list<std::array<int, 4>> images) {
  ToolPalette pal{};
  for (int i = 0; i < 256; ++i) pal[i * 3] = uint8_t(i);
  std::vector<SprImage> out;
  for (const auto& [group, image, w, h] : images) {
    std::vector<uint8_t> pixels(size_t(w) * h, uint8_t(1 + group % 200));
    out.push_back(SprImageFromPixels(group, image, 0, 0, w, h, pixels.data(), pal));
  }
  return SprWrite(out);
}

inline ToolBytes MotifSounds(int group, int number) {
  WavData wav;
  wav.samples.assign(64, 0);
  return SndEncode({{group, number, WavEncode(wav)}});
}

inline ToolBytes MotifFont() {
  FntSpec spec;
  std::string error;
  ToolBytes bytes;
  if (FntSpecParse("size = 2,2\ncolors = 2\nbank = 255,0,0 0,255,0\nbank = 0,0,255 255,255,0\nglyph = A\n##\n##\n",
                   &spec, &error)) {
    FntBuild(spec, &bytes, &error);
  }
  return bytes;
}

inline void MotifArchivesWrite(const std::string& root) {
  MotifFileWrite(root, "data/fight.sff", MotifSprites({{1, 0, 4, 2}, {2, 0, 2, 2}}));
  MotifFileWrite(root, "data/fight.snd", MotifSounds(1, 0));
  MotifFileWrite(root, "data/fightfx.sff", MotifSprites({{0, 0, 2, 2}}));
  MotifFileWrite(root, "data/fightfx.air", std::string("[Begin Action 0]\n0,0, 0,0, 5\n"));
  MotifFileWrite(root, "data/common.snd", MotifSounds(0, 0));
  MotifFileWrite(root, "data/system.sff", MotifSprites({{0, 0, 4, 4}}));
  MotifFileWrite(root, "data/system.snd", MotifSounds(100, 0));
  MotifFileWrite(root, "data/font/f.fnt", MotifFont());
  MotifFileWrite(root, "debug.fnt", MotifFont());
}

inline constexpr const char* kFightLayoutGroups[] = {
    "Lifebar",    "Turns Lifebar", "Simul Lifebar", "Powerbar", "Face", "Simul Face", "Turns Face",
    "Name",       "Simul Name",    "Turns Name",    "Time",     "Combo", "Round",     "WinIcon"};

// [Files] naming the archives above, then every layout group, empty.
inline StageGroups FightGroupsMinimal() {
  StageGroups groups = {{"Files",
                         "sff = fight.sff\nsnd = fight.snd\nfightfx.sff = fightfx.sff\n"
                         "fightfx.air = fightfx.air\ncommon.snd = common.snd"}};
  for (const char* name : kFightLayoutGroups) groups.push_back({name, ""});
  return groups;
}

// [Files] with the system sprites, the fight and select definitions; the
// four required screen groups ([Select Info] with a one-cell grid) and one
// layer of each screen background.
inline StageGroups SystemGroupsMinimal() {
  StageGroups groups = {{"Files", "spr = system.sff\nfight = fight.def\nselect = select.def"},
                        {"Title Info", ""},
                        {"Option Info", ""},
                        {"Select Info", "rows = 1\ncolumns = 1"},
                        {"VS Screen", ""}};
  for (const char* bg : {"TitleBG", "VersusBG", "SelectBG", "OptionBG"}) {
    groups.push_back({std::string(bg) + "def", ""});
    groups.push_back({std::string(bg) + " Back", "type = normal\nspriteno = 0,0"});
  }
  return groups;
}

// Every screen element of a fight record, with a name for messages.
inline void FightElemsVisit(FightScreenDef& d, const std::function<void(const std::string&, ScreenElemDef&)>& fn) {
  auto bar = [&](const std::string& name, FightBarDef& b) {
    for (int i = 0; i < 3; ++i) fn(name + ".bg" + std::to_string(i), b.bg[i]);
    fn(name + ".mid", b.mid);
    fn(name + ".front", b.front);
  };
  auto p = [](const std::string& group, int i) { return group + " p" + std::to_string(i + 1); };
  for (int i = 0; i < 2; ++i) bar(p("Lifebar", i), d.lifebar[i]);
  for (int i = 0; i < 4; ++i) bar(p("Simul Lifebar", i), d.simulLifebar[i]);
  for (int i = 0; i < 2; ++i) bar(p("Turns Lifebar", i), d.turnsLifebar[i]);
  for (int i = 0; i < 2; ++i) {
    bar(p("Powerbar", i), d.powerbar[i]);
    fn(p("Powerbar", i) + ".counter", d.powerCounter[i]);
  }
  auto face = [&](const std::string& name, FightFaceDef& f) {
    fn(name + ".bg", f.bg);
    fn(name + ".face", f.face);
  };
  for (int i = 0; i < 2; ++i) face(p("Face", i), d.face[i]);
  for (int i = 0; i < 4; ++i) face(p("Simul Face", i), d.simulFace[i]);
  for (int i = 0; i < 2; ++i) {
    face(p("Turns Face", i), d.turnsFace[i]);
    fn(p("Turns Face", i) + ".teammate.bg", d.turnsTeammate[i].bg);
    fn(p("Turns Face", i) + ".teammate.face", d.turnsTeammate[i].face);
    fn(p("Turns Face", i) + ".teammate.ko", d.turnsTeammate[i].ko);
  }
  auto names = [&](const std::string& group, FightNameDef& n, int players) {
    for (int i = 0; i < players; ++i) {
      fn(p(group, i) + ".bg", n.bg[i]);
      fn(p(group, i) + ".name", n.name[i]);
    }
  };
  names("Name", d.name, 2);
  names("Simul Name", d.simulName, 4);
  names("Turns Name", d.turnsName, 4);
  fn("Time bg", d.timeBg);
  fn("Time counter", d.timeCounter);
  fn("Round round.default", d.roundDefault);
  for (int r = 0; r < kFightRoundTexts; ++r) fn("Round round" + std::to_string(r + 1), d.roundText[r]);
  fn("Round fight", d.fightText);
  fn("Round KO", d.koText);
  fn("Round DKO", d.dkoText);
  fn("Round TO", d.toText);
  fn("Round win", d.winText);
  fn("Round win2", d.win2Text);
  fn("Round draw", d.drawText);
  for (int i = 0; i < 2; ++i) {
    fn(p("WinIcon", i) + ".counter", d.winIcon[i].counter);
    for (int k = 0; k < kWinIconKinds; ++k) fn(p("WinIcon", i) + ".icon" + std::to_string(k), d.winIcon[i].icon[k]);
  }
}

// A game-state record over a run folder of the files above (or over
// another folder, for the demo content): debug font 0 loaded, the motif
// folder root/data/, the status log in a temporary folder. Whatever the
// readers made is freed with it.
class MotifRun {
 public:
  MotifRun() : root_(game_.dir().path()) {
    MotifArchivesWrite(root_);
    DebugFontLoad(root_ + "/debug.fnt");
    MotifDirSet(root_ + "/data/");
  }
  ~MotifRun() {
    FightScreenDefFree();
    SystemFree();
    FontFree(gGame->debugFont[0]);
    gGame->debugFont[0] = nullptr;
  }
  MotifRun(const MotifRun&) = delete;
  MotifRun& operator=(const MotifRun&) = delete;

  void DebugFontLoad(const std::string& path) {
    FontFree(gGame->debugFont[0]);
    gGame->debugFont[0] = FontLoad(path.c_str());
  }
  void MotifDirSet(const std::string& folder) {
    StrCopy(gGame->motifDir, sizeof gGame->motifDir, folder.c_str());
    StrCopy(gGame->motifFile, sizeof gGame->motifFile, "system.def");
  }
  // Writes a file under the run folder; its full path.
  std::string Write(const std::string& name, const std::string& text) const { return game_.dir().Write(name, text); }
  std::string LogText() const { return game_.dir().Read("taroxw.log"); }
  const std::string& root() const { return root_; }

 private:
  GameFixture game_;
  std::string root_;
};
