// The system (motif) definition: [Files] with the system sprites, sounds and
// fonts, the motif's actions and music, the screens' settings, the end
// screens and the four screen backgrounds, then the fight definition; its
// release at shutdown, and the unload and reload of its large parts around
// matches.
#include "game/system-def.h"

#include <string>

#include "game/charsel.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "lib/anim-lib.h"
#include "lib/bg.h"
#include "lib/bgm.h"
#include "lib/log.h"
#include "lib/snd-lib.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

constexpr char kActionPrefix[] = "begin action ";

// The title menu's items: key and the name shown when the key is missing.
struct TitleItem {
  const char* key;
  const char* name;
};
// The position here is the index into TitleInfo's itemNames, so the order must match what readers
// of that array expect.
constexpr TitleItem kTitleItems[kTitleItemCount] = {
    {"menu.itemname.arcade", "Arcade"},
    {"menu.itemname.versus", "VS Mode"},
    {"menu.itemname.teamarcade", "Team Arcade"},
    {"menu.itemname.teamversus", "Team Versus"},
    {"menu.itemname.teamcoop", "Team Co-op"},
    {"menu.itemname.survival", "Survival"},
    {"menu.itemname.survivalcoop", "Survival Co-op"},
    {"menu.itemname.training", "Training"},
    {"menu.itemname.watch", "Watch"},
    {"menu.itemname.options", "Options"},
    {"menu.itemname.exit", "Exit"},
};

// The four screen backgrounds in reading order, with their log line and
// their reading and reloading failures.
struct ScreenBg {
  const char* prefix;
  const char* log;
  const char* loadError;
  const char* reloadError;
  // A pointer to the GameState member lets one table drive loading, freeing, the presence check
  // and reloading.
  Background* GameState::*slot;
};
// The log texts join into a single line, which is why only the first has the "  Load " lead-in and
// BackgroundsRead writes one "OK" after all four.
constexpr ScreenBg kScreenBgs[] = {
    {"TitleBG", "  Load TitleBG...", "\nError loading TitleBG", "\nError reloading TitleBG", &GameState::titleBg},
    {"VersusBG", "VersusBG...", "\nError loading VersusBG", "\nError reloading VersusBG", &GameState::versusBg},
    {"SelectBG", "SelectBG...", "\nError loading SelectBG", "\nError reloading SelectBG", &GameState::selectBg},
    {"OptionBG", "OptionBG...", "\nError loading OptionBG", "\nError reloading OptionBG", &GameState::optionBg},
};

// The end screens that only play a storyboard.
using PathField = char (GameState::*)[kGamePathSize];
struct StoryScreen {
  const char* group;
  const char* log;
  int32_t GameState::*enabled;
  PathField storyboard;
};
constexpr StoryScreen kContinueScreen = {"Continue Screen", "  Load [Continue Screen]...",
                                         &GameState::continueEnabled, &GameState::continueStoryboard};
constexpr StoryScreen kGameOverScreen = {"Game Over Screen", "  Load [Game Over Screen]...",
                                         &GameState::gameOverEnabled, &GameState::gameOverStoryboard};
constexpr StoryScreen kDefaultEnding = {"Default Ending", "  Load [Default Ending]...",
                                        &GameState::defaultEndingEnabled, &GameState::defaultEndingStoryboard};
constexpr StoryScreen kEndCredits = {"End Credits", "  Load [End Credits]...", &GameState::creditsEnabled,
                                     &GameState::creditsStoryboard};

// No separator is put between the two parts, so motifDir has to end with its own.
std::string MotifPath() { return std::string(gGame->motifDir) + gGame->motifFile; }

// Returns 0 so that a reader can set its message and fail in one return statement.
int Fail(const char* text) {
  ErrGameTextSet(text);
  return 0;
}

// A fixed text with the content's name after it, never through a format.
int FailNamed(const char* text, const char* name) {
  ErrGameTextSet(text);
  ErrGameTextAppend(name);
  return 0;
}

// A library reader's message, moved into the game error text with the
// context line after it.
int FailFromLibrary(const char* context) {
  // The library's text is copied before it is cleared. Clearing it keeps the same message from
  // turning up again with a later failure.
  ErrGameTextSet(UtilErrorText());
  UtilErrorTextSet("");
  ErrGameTextAppend(context);
  return 0;
}

// Logs before looking, so the last log line names the group that stopped the load. The readers
// that follow pass only key names and depend on the group selected here; selecting another group
// in between would redirect them.
int GroupRequire(TxtFile* txt, const char* group, const char* log, const char* missing) {
  LogWrite("%s", log);
  if (TxtParseGroupFind(txt, group) < 0) return Fail(missing);
  return 1;
}

// One word (at most 255 characters) into a path field; empty when missing.
void WordRead(TxtFile* txt, const char* key, char* out) {
  out[0] = '\0';
  if (TxtParseGetFmt(txt, key, "%s", out) < 1) out[0] = '\0';
}

// The number of values read is ignored, so callers store their defaults in a and b beforehand.
void PairRead(TxtFile* txt, const char* key, int32_t* a, int32_t* b) { TxtParseGetFmt(txt, key, "%i,%i", a, b); }

void SndRead(TxtFile* txt, const char* key, SndRef* snd) { SndRefRead(txt, key, &snd->group, &snd->number); }

// Gives the title fades a length of at least 1: a missing, zero or negative time becomes 1.
int32_t AtLeastOne(int32_t value) { return value < 1 ? 1 : value; }

// "font, bank, alignment"; a font outside -1..9 would index past the ten
// system fonts, so it is kept as -1.
void FontRead(TxtFile* txt, const char* key, int32_t* font, int32_t* bank, int32_t* align) {
  TxtParseGetFmt(txt, key, "%i,%i,%i", font, bank, align);
  if (*font < -1 || *font >= kMotifFontCount) *font = -1;
}

// ---- [Files] ----

// A [Files] archive: looked up, loaded, its path kept for the reload.
template <class T>
int ArchiveRead(const char* value, T* (*load)(const char*), T** out, char* path) {
  char fullPath[kGamePathSize];
  // No message is set here when the look-up fails; only a failed load names the content.
  if (!FileFind(value, fullPath, nullptr, sizeof fullPath)) return 0;
  *out = load(fullPath);
  if (!*out) return FailNamed("Can't load ", value);
  // The path is stored only after a successful load, so a non-empty path tells ArchiveReload that
  // this archive exists and can be read again.
  StrCopy(path, kGamePathSize, fullPath);
  return 1;
}

// These wrappers give both archive kinds the one-argument form that ArchiveRead and ArchiveReload
// take as a function pointer.
SprArchive* SpritesLoad(const char* path) { return SprReadFile(path); }
SndArchive* SoundsLoad(const char* path) { return SndArchiveLoad(path); }

// Sprites, the fight definition and the select file are required; sounds and the two storyboards
// may be missing. fight must have room for kGamePathSize characters and receives the name as
// written, which FightRead looks up later.
int FilesRead(TxtFile* txt, char* fight) {
  GameState& g = *gGame;
  if (TxtParseGroupFind(txt, "Files") < 0) return Fail("Can't access [Files] group");
  const char* spr = TxtParseGetValue(txt, "spr");
  if (!spr) return Fail("Missing spr specification in [Files]");
  if (!ArchiveRead(spr, SpritesLoad, &g.systemSprites, g.systemSpritesPath)) return 0;
  if (const char* snd = TxtParseGetValue(txt, "snd")) {
    if (!ArchiveRead(snd, SoundsLoad, &g.systemSounds, g.systemSoundsPath)) return 0;
  }
  const char* fightValue = TxtParseGetValue(txt, "fight");
  if (!fightValue || !fightValue[0]) return Fail("Missing fight specification in [Files]");
  // Copied because SystemLoad closes txt before it reads the fight definition.
  StrCopy(fight, kGamePathSize, fightValue);
  char select[kGamePathSize];
  WordRead(txt, "select", select);
  if (!select[0]) return Fail("Missing select specification in [Files]");
  StrCopy(g.select.selectPath, sizeof g.select.selectPath, select);
  WordRead(txt, "logo.storyboard", g.logoStoryboard);
  WordRead(txt, "intro.storyboard", g.introStoryboard);
  return 1;
}

int FontsRead(TxtFile* txt) {
  LogWrite("  Load system fonts...");
  // Selects the group again so that the font keys are read from [Files] whatever was current. The
  // result needs no check, since FilesRead has already failed if the group is missing.
  TxtParseGroupFind(txt, "Files");
  if (!FontSlotsRead(txt, nullptr, gGame->systemFonts)) return 0;
  LogWrite("OK\n");
  return 1;
}

// A motif without actions is valid: systemAnims then stays null, as SystemFree left it, and the
// backgrounds are parsed with that null.
int AnimsRead(TxtFile* txt) {
  if (TxtParseGroupCount(txt, kActionPrefix) <= 0) return 1;
  LogWrite("  Load system anim...");
  gGame->systemAnims = AnimParse(txt);
  if (!gGame->systemAnims) return FailFromLibrary("\nError loading anim");
  LogWrite("OK\n");
  return 1;
}

void MusicRead(TxtFile* txt) {
  GameState& g = *gGame;
  // Cleared before the group is looked for, so a motif without [Music] does not keep the music of
  // the one loaded before.
  g.titleBgm = g.selectBgm = g.vsBgm = BgmDef{};
  if (TxtParseGroupFind(txt, "Music") < 0) return;
  BgmDefRead(txt, "title.bgm", &g.titleBgm);
  BgmDefRead(txt, "select.bgm", &g.selectBgm);
  BgmDefRead(txt, "vs.bgm", &g.vsBgm);
}

// ---- Screens ----

// A present item name must be quoted. An unquoted one shows as an empty
// item; its message is a warning in the status log, so it never heads the
// chain of a later, unrelated failure.
void TitleItemRead(TxtFile* txt, const TitleItem& item, char* name) {
  // The built-in name goes in first and survives only when the key is missing. name must hold
  // kTitleItemNameMax characters and the final zero.
  StrCopy(name, kTitleItemNameMax + 1, item.name);
  if (!TxtParseGetValue(txt, item.key)) return;
  if (TxtParseQuotedGet(txt, item.key, name, kTitleItemNameMax, nullptr)) return;
  name[0] = '\0';
  // The message is logged before it is cleared, and passed as an argument so that a percent sign
  // in the motif's text is not taken as a format.
  LogWrite("Warning: %s\n", ErrGameText());
  ErrGameTextSet("");
}

int TitleInfoRead(TxtFile* txt) {
  if (!GroupRequire(txt, "Title Info", "  Load [Title Info]...", "Can't access [Title Info] group")) return 0;
  TitleInfo& t = gGame->titleInfo;
  // Everything is zeroed and the non-zero defaults are set before any key is read, because the
  // reads below do not report missing keys.
  t = TitleInfo{};
  t.menuPosX = 159, t.menuPosY = 158;
  // Font -1 is the value FontRead also stores for a number out of range, so a missing font and a
  // bad one end up alike.
  t.itemFont = t.activeFont = -1;
  t.itemSpacingX = 0, t.itemSpacingY = 13;
  t.marginTop = 12, t.marginBottom = 8;
  t.visibleItems = 5;
  t.boxCursorVisible = 1;
  t.boxCursorX1 = -32, t.boxCursorY1 = -10, t.boxCursorX2 = 32, t.boxCursorY2 = 2;
  TxtParseGetInt(txt, "fadein.time", &t.fadeInTime);
  TxtParseGetInt(txt, "fadeout.time", &t.fadeOutTime);
  t.fadeInTime = AtLeastOne(t.fadeInTime);
  t.fadeOutTime = AtLeastOne(t.fadeOutTime);
  SndRead(txt, "cursor.move.snd", &t.cursorMoveSnd);
  SndRead(txt, "cursor.done.snd", &t.cursorDoneSnd);
  SndRead(txt, "cancel.snd", &t.cancelSnd);
  PairRead(txt, "menu.pos", &t.menuPosX, &t.menuPosY);
  FontRead(txt, "menu.item.font", &t.itemFont, &t.itemFontBank, &t.itemFontAlign);
  FontRead(txt, "menu.item.active.font", &t.activeFont, &t.activeFontBank, &t.activeFontAlign);
  PairRead(txt, "menu.item.spacing", &t.itemSpacingX, &t.itemSpacingY);
  for (int i = 0; i < kTitleItemCount; ++i) TitleItemRead(txt, kTitleItems[i], t.itemNames[i]);
  PairRead(txt, "menu.window.margins.y", &t.marginTop, &t.marginBottom);
  TxtParseGetInt(txt, "menu.window.visibleitems", &t.visibleItems);
  TxtParseGetInt(txt, "menu.boxcursor.visible", &t.boxCursorVisible);
  TxtParseGetFmt(txt, "menu.boxcursor.coords", "%i,%i,%i,%i", &t.boxCursorX1, &t.boxCursorY1, &t.boxCursorX2,
                 &t.boxCursorY2);
  LogWrite("OK\n");
  return 1;
}

int OptionInfoRead(TxtFile* txt) {
  if (!GroupRequire(txt, "Option Info", "  Load [Option Info]...", "Can't access [Option Info] group")) return 0;
  OptionInfo& o = gGame->optionInfo;
  SndRead(txt, "cursor.move.snd", &o.cursorMoveSnd);
  SndRead(txt, "cursor.done.snd", &o.cursorDoneSnd);
  SndRead(txt, "cancel.snd", &o.cancelSnd);
  LogWrite("OK\n");
  return 1;
}

int SelectInfoGroupRead(TxtFile* txt) {
  if (!GroupRequire(txt, "Select Info", "  Load [Select Info]...", "Can't access [Select Info] group")) return 0;
  // SelectInfoRead takes no group name and relies on the one just selected; its failure is passed
  // up without adding a message.
  if (!SelectInfoRead(txt)) return 0;
  LogWrite("OK\n");
  return 1;
}

int VsScreenRead(TxtFile* txt) {
  if (!GroupRequire(txt, "VS Screen", "  Load [VS Screen]...", "Can't access [VS Screen] group\n")) return 0;
  VsScreenInfo& v = gGame->vsScreen;
  // Cleared first so that positions, banks and fade times from an earlier motif do not survive
  // where this one leaves keys out.
  v = VsScreenInfo{};
  v.time = 150;
  TxtParseGetInt(txt, "time", &v.time);
  TxtParseGetInt(txt, "fadein.time", &v.fadeInTime);
  TxtParseGetInt(txt, "fadeout.time", &v.fadeOutTime);
  for (int p = 0; p < 2; ++p) {
    // Index 0 reads the "p1." keys and index 1 the "p2." keys, so p = 1 looks for "p2.name.font".
    const std::string player = "p" + std::to_string(p + 1) + ".";
    v.nameFont[p] = -1;
    // By default the two sides face each other: 1 for the first, -1 for the second.
    v.facing[p] = p == 0 ? 1 : -1;
    v.scaleX[p] = v.scaleY[p] = 1.0f;
    PairRead(txt, (player + "pos").c_str(), &v.posX[p], &v.posY[p]);
    FontRead(txt, (player + "name.font").c_str(), &v.nameFont[p], &v.nameFontBank[p], &v.nameFontAlign[p]);
    PairRead(txt, (player + "name.pos").c_str(), &v.namePosX[p], &v.namePosY[p]);
    TxtParseGetInt(txt, (player + "facing").c_str(), &v.facing[p]);
    TxtParseGetFmt(txt, (player + "scale").c_str(), "%f,%f", &v.scaleX[p], &v.scaleY[p]);
  }
  LogWrite("OK\n");
  return 1;
}

// Optional groups log their name when present.
bool OptionalGroup(TxtFile* txt, const char* group, const char* log) {
  if (TxtParseGroupFind(txt, group) < 0) return false;
  LogWrite("%s", log);
  return true;
}

// Without [Demo Mode] the title menu never starts a demo.
void DemoModeRead(TxtFile* txt) {
  GameState& g = *gGame;
  // A wait time of -1 means no demo and stays unless the group enables it. With enabled = 1 and
  // title.waittime = 600 it becomes 600, with enabled = 1 alone it becomes 0, and with enabled = 0
  // the wait time is not even read.
  g.demoWaitTime = -1;
  g.demoSelectEnabled = g.demoVsEnabled = 0;
  g.demoFightEndTime = g.demoFightPlayBgm = g.demoFightBarsDisplay = 0;
  g.demoIntroWaitCycles = g.demoDebugInfo = 0;
  if (!OptionalGroup(txt, "Demo Mode", "  Load [Demo Mode]...")) return;
  int32_t enabled = 0;
  TxtParseGetInt(txt, "enabled", &enabled);
  if (enabled) {
    g.demoWaitTime = 0;
    TxtParseGetInt(txt, "title.waittime", &g.demoWaitTime);
  }
  // These keys are read even when the demo is disabled; demoWaitTime alone carries the on or off
  // decision.
  TxtParseGetInt(txt, "select.enabled", &g.demoSelectEnabled);
  TxtParseGetInt(txt, "vsscreen.enabled", &g.demoVsEnabled);
  TxtParseGetInt(txt, "fight.endtime", &g.demoFightEndTime);
  TxtParseGetInt(txt, "fight.playbgm", &g.demoFightPlayBgm);
  TxtParseGetInt(txt, "fight.bars.display", &g.demoFightBarsDisplay);
  TxtParseGetInt(txt, "intro.waitcycles", &g.demoIntroWaitCycles);
  TxtParseGetInt(txt, "debuginfo", &g.demoDebugInfo);
  LogWrite("OK\n");
}

// Serves all the storyboard-only screens through the member pointers in s. Both fields are reset
// first, so a missing group means a disabled screen with an empty path.
void StoryScreenRead(TxtFile* txt, const StoryScreen& s) {
  GameState& g = *gGame;
  g.*s.enabled = 0;
  (g.*s.storyboard)[0] = '\0';
  if (!OptionalGroup(txt, s.group, s.log)) return;
  TxtParseGetInt(txt, "enabled", &(g.*s.enabled));
  WordRead(txt, "storyboard", g.*s.storyboard);
  LogWrite("OK\n");
}

void WinScreenRead(TxtFile* txt) {
  GameState& g = *gGame;
  g.winScreenEnabled = 0;
  // Reset before the optional group is looked for, so text settings of a previous motif cannot
  // show through.
  g.winText = ScreenElemDef{};
  g.winFadeInTime = g.winPoseTime = g.winFadeOutTime = 0;
  if (!OptionalGroup(txt, "Win Screen", "  Load [Win Screen]...")) return;
  TxtParseGetInt(txt, "enabled", &g.winScreenEnabled);
  ScreenElemDefRead(txt, &g.winText, "wintext");
  TxtParseGetInt(txt, "fadein.time", &g.winFadeInTime);
  TxtParseGetInt(txt, "pose.time", &g.winPoseTime);
  TxtParseGetInt(txt, "fadeout.time", &g.winFadeOutTime);
  LogWrite("OK\n");
}

void SurvivalResultsRead(TxtFile* txt) {
  GameState& g = *gGame;
  // As with the other end screens, the off state is written first and a missing group simply
  // leaves it in place.
  g.survivalResultsEnabled = 0;
  g.winsText = ScreenElemDef{};
  g.survivalFadeInTime = g.survivalShowTime = g.survivalFadeOutTime = g.roundsToWinPose = 0;
  if (!OptionalGroup(txt, "Survival Results Screen", "  Load [Survival Results Screen]...")) return;
  TxtParseGetInt(txt, "enabled", &g.survivalResultsEnabled);
  ScreenElemDefRead(txt, &g.winsText, "winstext");
  TxtParseGetInt(txt, "fadein.time", &g.survivalFadeInTime);
  TxtParseGetInt(txt, "show.time", &g.survivalShowTime);
  TxtParseGetInt(txt, "fadeout.time", &g.survivalFadeOutTime);
  TxtParseGetInt(txt, "roundstowin", &g.roundsToWinPose);
  LogWrite("OK\n");
}

// None of these groups can fail the load, hence no result. Each reader selects its own group, so
// they do not depend on one another.
void EndScreensRead(TxtFile* txt) {
  DemoModeRead(txt);
  StoryScreenRead(txt, kContinueScreen);
  StoryScreenRead(txt, kGameOverScreen);
  WinScreenRead(txt);
  SurvivalResultsRead(txt);
  StoryScreenRead(txt, kDefaultEnding);
  StoryScreenRead(txt, kEndCredits);
}

// ---- Backgrounds ----

Background* ScreenBgParse(TxtFile* txt, const ScreenBg& bg) {
  return BgParse(txt, gGame->motifDir, bg.prefix, gGame->systemSprites, gGame->systemAnims);
}

int BackgroundsRead(TxtFile* txt) {
  GameState& g = *gGame;
  for (const ScreenBg& bg : kScreenBgs) {
    LogWrite("%s", bg.log);
    g.*bg.slot = ScreenBgParse(txt, bg);
    // Backgrounds parsed before the failing one stay in their slots; SystemLoad releases them
    // through SystemFree.
    if (!(g.*bg.slot)) return FailFromLibrary(bg.loadError);
  }
  LogWrite("OK\n");
  return 1;
}

void BackgroundsFree() {
  GameState& g = *gGame;
  for (const ScreenBg& bg : kScreenBgs) {
    BgFree(g.*bg.slot);
    // The cleared slot prevents a second release and is what tells SystemReload that this
    // background has to be parsed again.
    g.*bg.slot = nullptr;
  }
}

bool BackgroundsAllPresent() {
  for (const ScreenBg& bg : kScreenBgs) {
    if (!(gGame->*bg.slot)) return false;
  }
  return true;
}

// ---- Fight definition ----

int FightRead(const char* fight) {
  LogWrite("  Loading fight data\n");
  char fullPath[kGamePathSize];
  // The definition is loaded only when the file was found. Either failure arrives with the text
  // appended below, so any earlier message stays at the head of the chain.
  if (!FileFind(fight, fullPath, nullptr, sizeof fullPath) || !FightScreenDefLoad(fullPath)) {
    ErrGameTextAppend("\nError loading fight data: ");
    ErrGameTextAppend(fight);
    return 0;
  }
  LogWrite("  Fight data loaded OK\n");
  return 1;
}

// A lost archive loads again from its kept path; a failure ends the run.
template <class T>
void ArchiveReload(T** archive, const char* path, const char* log, T* (*load)(const char*)) {
  // Does nothing while the archive is still loaded or when no path was kept, as for a motif
  // without sounds. A second reload is therefore harmless.
  if (*archive || !path[0]) return;
  LogWrite("%s", log);
  *archive = load(path);
  if (!*archive) ErrFatalF("Out of memory loading system file %s", path);
  LogWrite("OK\n");
}

}  // namespace

// Needs gGame with motifDir and motifFile filled in. Returns 1 with everything loaded, or 0 after
// releasing what had been read so far.
int SystemLoad() {
  UTIL_ASSERT(gGame);
  GameState& g = *gGame;
  // Drops the previous motif and leaves the archives, actions and backgrounds null, so a failure
  // at any later step can be cleaned up by the same call.
  SystemFree();
  LogWrite("  Load system file %s...", g.motifFile);
  TxtFile* txt = TxtParseOpen(MotifPath().c_str());
  if (!txt) {
    ErrGameTextSet("Can't open ");
    ErrGameTextAppend(g.motifDir);
    ErrGameTextAppend(g.motifFile);
    return 0;
  }
  LogWrite("OK\n");
  char fight[kGamePathSize] = "";
  // The && chains stop at the first failure, which keeps its message from being overwritten by
  // later readers. Files come first because the backgrounds need the sprites.
  int ok = FilesRead(txt, fight) && FontsRead(txt) && AnimsRead(txt);
  if (ok) MusicRead(txt);
  ok = ok && TitleInfoRead(txt) && OptionInfoRead(txt) && SelectInfoGroupRead(txt) && VsScreenRead(txt);
  if (ok) EndScreensRead(txt);
  // Read after the sprites and actions, both of which are handed to the background parser.
  ok = ok && BackgroundsRead(txt);
  // Closed on success and failure alike; the fight definition comes from its own file and needs
  // only the name saved in fight.
  TxtParseClose(txt);
  ok = ok && FightRead(fight);
  if (!ok) SystemFree();
  return ok;
}

// Returns at once without a game state and clears the pointers it frees, so it may run before a
// load, after a failed one and at shutdown.
void SystemFree() {
  if (!gGame) return;
  GameState& g = *gGame;
  // The backgrounds were built from the system sprites and actions, so they go before either of
  // those.
  BackgroundsFree();
  SelectCellsFree();
  FontSlotsFree(g.systemFonts);
  AnimFree(g.systemAnims);
  g.systemAnims = nullptr;
  SndArchiveFree(g.systemSounds);
  g.systemSounds = nullptr;
  g.systemSoundsPath[0] = '\0';
  SprArchiveFree(g.systemSprites);
  g.systemSprites = nullptr;
  // Clearing the path as well as the pointer stops a later SystemReload from bringing back an
  // archive that was released for good.
  g.systemSpritesPath[0] = '\0';
}

// Gives up only the backgrounds and the sprites; fonts, sounds, actions and screen settings stay
// loaded for the return from the match.
void SystemUnload() {
  UTIL_ASSERT(gGame);
  LogWrite("Unloading system background data...");
  BackgroundsFree();
  LogWrite("sprite data...");
  SprArchiveFree(gGame->systemSprites);
  // The pointer is cleared but systemSpritesPath is kept, since that pair of values is what makes
  // ArchiveReload load the file again.
  gGame->systemSprites = nullptr;
  LogWrite("OK\n");
}

void SystemReload() {
  UTIL_ASSERT(gGame);
  GameState& g = *gGame;
  // Sprites must be back before the backgrounds, because ScreenBgParse passes them on. The sounds
  // normally return at once, as SystemUnload leaves them loaded.
  ArchiveReload(&g.systemSprites, g.systemSpritesPath, "Reloading system sprite data...", SpritesLoad);
  ArchiveReload(&g.systemSounds, g.systemSoundsPath, "Reloading system sound data...", SoundsLoad);
  // With all four present the motif file is not opened at all.
  if (BackgroundsAllPresent()) return;
  LogWrite("Reloading system background data...");
  const std::string path = MotifPath();
  TxtFile* txt = TxtParseOpen(path.c_str());
  if (!txt) ErrFatalF("Out of memory loading system file %s", path.c_str());
  for (const ScreenBg& bg : kScreenBgs) {
    // Only empty slots are parsed; replacing a background that is still loaded would lose the old
    // one without freeing it.
    if (g.*bg.slot) continue;
    g.*bg.slot = ScreenBgParse(txt, bg);
    if (!(g.*bg.slot)) {
      TxtParseClose(txt);
      // Moves the parser's message into the game error text before ErrFatal ends the run, so that
      // the text names the background that failed.
      FailFromLibrary(bg.reloadError);
      ErrFatal();
    }
  }
  TxtParseClose(txt);
  LogWrite("OK\n");
}
