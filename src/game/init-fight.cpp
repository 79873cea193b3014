// The fight definition reader: [Files] with the fight's archives and fonts,
// the definition's own actions, then the layout groups in their order into
// GameState's fight record; and the screen element descriptors that every
// screen reads.
#include <initializer_list>
#include <span>
#include <string>

#include "game/common.h"
#include "game/explod.h"
#include "game/fight-screen.h"
#include "game/game-state.h"
#include "game/init.h"
#include "lib/anim-lib.h"
#include "lib/font.h"
#include "lib/log.h"
#include "lib/snd-lib.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

// Every descriptor read since start-up takes the next serial: it is the
// element's explod ID, so two descriptors never share one explod.
int32_t gElemSerial = 0;

// OwnAnimsRead counts the groups with this prefix to decide whether the definition holds actions
// to parse.
constexpr char kActionPrefix[] = "begin action ";
constexpr int32_t kIconUpToMax = 9;
// FightRoundRead adds this to both KO times after their keys are read, so the stored values are 10
// above the written ones.
constexpr int32_t kKoTimeBias = 10;

// No separator is put between the parts, so the suffix brings its own dot: "p1.bg0" and ".spr"
// give "p1.bg0.spr".
std::string Key(const char* prefix, const char* suffix) { return std::string(prefix) + suffix; }

// "p1.suffix" .. for player p (1-based).
std::string PKey(int p, const char* suffix) { return "p" + std::to_string(p) + "." + suffix; }

void Elem(TxtFile* txt, ScreenElemDef* def, const std::string& prefix) { ScreenElemDefRead(txt, def, prefix.c_str()); }

// The count of values read is dropped. A caller relies on a missing key leaving the targets as
// they were, which is how the values set by the reset in FightScreenDefLoad serve as defaults.
void PairRead(TxtFile* txt, const std::string& key, int32_t* a, int32_t* b) {
  TxtParseGetFmt(txt, key.c_str(), "%i,%i", a, b);
}

void SndRead(TxtFile* txt, const std::string& key, SndRef* snd) {
  SndRefRead(txt, key.c_str(), &snd->group, &snd->number);
}

// Guards values that are later used as divisors: 0 and -3 both become 1, while 60 stays 60.
int32_t AtLeastOne(int32_t value) { return value < 1 ? 1 : value; }

// A combo font outside the ten fight fonts draws nothing.
int32_t FightFontChecked(int32_t font) { return font >= 0 && font < kFightFontCount ? font : -1; }

// A fixed text with the content's name after it, never through a format.
int FailNamed(const char* text, const char* name) {
  // Set replaces whatever message was there and Append then adds the name, so the order matters.
  // The 0 it returns lets a caller write "return FailNamed(...)" and report its own failure in one
  // step.
  ErrGameTextSet(text);
  ErrGameTextAppend(name);
  return 0;
}

// ---- Layout groups ----

void BarRead(TxtFile* txt, int p, FightBarDef* bar) {
  // Must come before the Elem calls. ScreenElemDefRead returns early for an element without a
  // picture key and then leaves displayTime alone, so such a bar part keeps 1. For a part that is
  // given, the reader overwrites this value.
  for (ScreenElemDef* e : {&bar->bg[0], &bar->bg[1], &bar->bg[2], &bar->mid, &bar->front}) e->displayTime = 1;
  PairRead(txt, PKey(p, "pos"), &bar->posX, &bar->posY);
  PairRead(txt, PKey(p, "range.x"), &bar->rangeFrom, &bar->rangeTo);
  // Builds the keys p1.bg0, p1.bg1 and p1.bg2 for player 1; the digit is also the index into
  // bar->bg.
  for (int i = 0; i < 3; ++i) Elem(txt, &bar->bg[i], PKey(p, ("bg" + std::to_string(i)).c_str()));
  Elem(txt, &bar->mid, PKey(p, "mid"));
  Elem(txt, &bar->front, PKey(p, "front"));
}

// Like the other group readers, this names no group: LayoutRead has just selected one, and the
// keys are looked up there. The 1-based player number of the key becomes a 0-based index.
void LifebarRead(TxtFile* txt, FightScreenDef* d) {
  for (int p = 1; p <= 2; ++p) BarRead(txt, p, &d->lifebar[p - 1]);
}

void TurnsLifebarRead(TxtFile* txt, FightScreenDef* d) {
  for (int p = 1; p <= 2; ++p) BarRead(txt, p, &d->turnsLifebar[p - 1]);
}

// Simul teams put two fighters on each side, so p1 to p4 are read here where the plain and turns
// bars stop at p2.
void SimulLifebarRead(TxtFile* txt, FightScreenDef* d) {
  for (int p = 1; p <= 4; ++p) BarRead(txt, p, &d->simulLifebar[p - 1]);
}

// A power bar is laid out like a life bar and shares BarRead; the counter is its extra element,
// one per player.
void PowerbarRead(TxtFile* txt, FightScreenDef* d) {
  for (int p = 1; p <= 2; ++p) {
    BarRead(txt, p, &d->powerbar[p - 1]);
    Elem(txt, &d->powerCounter[p - 1], PKey(p, "counter"));
  }
  // The level sounds have no player prefix, so both bars share them. The keys run from level0.snd
  // to level9.snd and the digit is the array index.
  for (int level = 0; level < 10; ++level) {
    const std::string key = "level" + std::to_string(level) + ".snd";
    SndRefRead(txt, key.c_str(), &d->levelSndGroup[level], &d->levelSndNumber[level]);
  }
}

void FaceRead(TxtFile* txt, int p, FightFaceDef* face) {
  PairRead(txt, PKey(p, "pos"), &face->posX, &face->posY);
  Elem(txt, &face->bg, PKey(p, "bg"));
  Elem(txt, &face->face, PKey(p, "face"));
  TxtParseGetInt(txt, PKey(p, "facing").c_str(), &face->facing);
}

void FacesRead(TxtFile* txt, FightScreenDef* d) {
  for (int p = 1; p <= 2; ++p) FaceRead(txt, p, &d->face[p - 1]);
}

void SimulFacesRead(TxtFile* txt, FightScreenDef* d) {
  for (int p = 1; p <= 4; ++p) FaceRead(txt, p, &d->simulFace[p - 1]);
}

// FaceRead has to run first for each player. It stores "p1.facing" in face->facing, and the later
// "p1.teammate.facing" goes to the same field, so when both keys are given the teammate value is
// the one that stays.
void TurnsFacesRead(TxtFile* txt, FightScreenDef* d) {
  for (int p = 1; p <= 2; ++p) {
    FightFaceDef* face = &d->turnsFace[p - 1];
    FightTeammateDef* mate = &d->turnsTeammate[p - 1];
    FaceRead(txt, p, face);
    PairRead(txt, PKey(p, "teammate.pos"), &mate->posX, &mate->posY);
    PairRead(txt, PKey(p, "teammate.spacing"), &mate->spacingX, &mate->spacingY);
    Elem(txt, &mate->bg, PKey(p, "teammate.bg"));
    Elem(txt, &mate->face, PKey(p, "teammate.face"));
    Elem(txt, &mate->ko, PKey(p, "teammate.ko"));
    // The teammates turn with the portrait: one facing serves both.
    TxtParseGetInt(txt, PKey(p, "teammate.facing").c_str(), &face->facing);
  }
}

// One FightNameDef holds the names of a whole group, as parallel arrays indexed by player minus
// one. The players count must therefore fit those arrays.
void NamesRead(TxtFile* txt, int players, FightNameDef* names) {
  for (int p = 1; p <= players; ++p) {
    PairRead(txt, PKey(p, "pos"), &names->posX[p - 1], &names->posY[p - 1]);
    Elem(txt, &names->bg[p - 1], PKey(p, "bg"));
    Elem(txt, &names->name[p - 1], PKey(p, "name"));
  }
}

void NameRead(TxtFile* txt, FightScreenDef* d) { NamesRead(txt, 2, &d->name); }
void SimulNameRead(TxtFile* txt, FightScreenDef* d) { NamesRead(txt, 4, &d->simulName); }
// Four names are read for turns although the turns life bars and portraits are read for two
// players.
void TurnsNameRead(TxtFile* txt, FightScreenDef* d) { NamesRead(txt, 4, &d->turnsName); }

void TimeRead(TxtFile* txt, FightScreenDef* d) {
  PairRead(txt, "pos", &d->timePosX, &d->timePosY);
  Elem(txt, &d->timeBg, "bg");
  Elem(txt, &d->timeCounter, "counter");
  TxtParseGetInt(txt, "framespercount", &d->framesPerCount);
  d->framesPerCount = AtLeastOne(d->framesPerCount);  // the timer divides by it
}

void ComboRead(TxtFile* txt, FightScreenDef* d) {
  // A raw value: the counter's format of one hit count.
  if (const char* text = TxtParseGetValue(txt, "text.text")) StrCopy(d->comboText, sizeof d->comboText, text);
  // This group has no player prefix: one set of positions, fonts and times describes the combo
  // display.
  PairRead(txt, "pos", &d->comboPosX, &d->comboPosY);
  TxtParseGetInt(txt, "start.x", &d->comboStartX);
  PairRead(txt, "counter.font", &d->comboCounterFont, &d->comboCounterBank);
  TxtParseGetInt(txt, "counter.shake", &d->comboCounterShake);
  PairRead(txt, "text.font", &d->comboTextFont, &d->comboTextBank);
  PairRead(txt, "text.offset", &d->comboTextOffsetX, &d->comboTextOffsetY);
  TxtParseGetInt(txt, "displaytime", &d->comboDisplayTime);
  // Checked after the reads, so a number from the definition cannot index past the fonts. With ten
  // fonts, 9 is kept, while 10 or -5 becomes -1.
  d->comboCounterFont = FightFontChecked(d->comboCounterFont);
  d->comboTextFont = FightFontChecked(d->comboTextFont);
}

// Drops FightRoundRead's int result so that the function fits the void reader type of LayoutGroup.
void RoundGroupRead(TxtFile* txt, FightScreenDef* d) { FightRoundRead(txt, d); }

void WinIconRead(TxtFile* txt, FightScreenDef* d) {
  // Keys in reading order, with the icon kind each fills.
  struct Icon {
    // The key is appended to the player prefix, and kind, not the entry's place in the table, is
    // the index into the icon array.
    const char* key;
    int kind;
  };
  // The two orders differ: "throw" is the fourth entry but fills icon 5, and "c" is the sixth but
  // fills icon 3. Moving an entry changes the reading order, and with it the serials the icons
  // get, but not which icon is filled.
  constexpr Icon kIcons[] = {{"n", 0}, {"s", 1}, {"h", 2}, {"throw", 5}, {"t", 4},
                             {"c", 3}, {"suicide", 6}, {"teammate", 7}, {"perfect", 8}};
  for (int p = 1; p <= 2; ++p) {
    FightWinIconDef* w = &d->winIcon[p - 1];
    PairRead(txt, PKey(p, "pos"), &w->posX, &w->posY);
    PairRead(txt, PKey(p, "iconoffset"), &w->offsetX, &w->offsetY);
    Elem(txt, &w->counter, PKey(p, "counter"));
    for (const Icon& icon : kIcons) Elem(txt, &w->icon[icon.kind], PKey(p, icon.key));
  }
  TxtParseGetInt(txt, "useiconupto", &d->useIconUpTo);
  // Caps the value from above only: 12 becomes 9, while 4 or a negative number passes unchanged.
  if (d->useIconUpTo > kIconUpToMax) d->useIconUpTo = kIconUpToMax;
}

// Ties a group's name to the message for its absence and to the function that reads its keys, so a
// new layout group needs one table entry and one reader.
struct LayoutGroup {
  const char* name;
  const char* missing;
  void (*read)(TxtFile*, FightScreenDef*);
};

// Each entry is required, since LayoutRead fails on a group it cannot find. The order decides
// which missing group is reported first and how the element serials are handed out.
constexpr LayoutGroup kLayoutGroups[] = {
    {"Lifebar", "Missing lifebar info", LifebarRead},
    {"Turns Lifebar", "Missing turns lifebar info", TurnsLifebarRead},
    {"Simul Lifebar", "Missing simul lifebar info", SimulLifebarRead},
    {"Powerbar", "Missing Powerbar info", PowerbarRead},
    {"Face", "Missing face info", FacesRead},
    {"Simul Face", "Missing simul face info", SimulFacesRead},
    {"Turns Face", "Missing turns face info", TurnsFacesRead},
    {"Name", "Missing name info", NameRead},
    {"Simul Name", "Missing simul name info", SimulNameRead},
    {"Turns Name", "Missing turns name info", TurnsNameRead},
    {"Time", "Missing time info", TimeRead},
    {"Combo", "Missing combo info", ComboRead},
    {"Round", "Missing round info", RoundGroupRead},
    {"WinIcon", "Missing winicon info", WinIconRead},
};

// Finding a group also makes it the one the key lookups use, so the find must come directly before
// its reader. A missing group ends the loop with the earlier ones already filled;
// FightScreenDefLoad then releases the whole definition.
int LayoutRead(TxtFile* txt, FightScreenDef* d) {
  for (const LayoutGroup& g : kLayoutGroups) {
    if (TxtParseGroupFind(txt, g.name) < 0) {
      ErrGameTextSet(g.missing);
      return 0;
    }
    g.read(txt, d);
  }
  return 1;
}

// ---- [Files] ----

// The file a [Files] key names, looked up from the definition's folder.
int FileKeyFind(TxtFile* txt, const char* key, const char* folder, char* fullPath, const char** value) {
  *value = TxtParseGetValue(txt, key);
  // A missing key is reported by the key's own name, for example "Can't read Files|sff". When the
  // key exists but the lookup fails, no text is added here and the 0 is passed on.
  if (!*value) return FailNamed("Can't read Files|", key);
  return FileFindIn(*value, fullPath, nullptr, folder, kGamePathSize);
}

// T is deduced from both the loader and the output pointer, so an animation loader cannot be
// paired with a sprite pointer. The loader gets the full path that was found, but a failure
// message quotes the name as the definition wrote it. On a failed load *out is null; when the key
// or the file is not found, *out is not touched.
template <class T>
int FileLoad(TxtFile* txt, const char* folder, const char* key, const char* failText, T* (*load)(const char*),
             T** out) {
  char fullPath[kGamePathSize];
  const char* value = nullptr;
  if (!FileKeyFind(txt, key, folder, fullPath, &value)) return 0;
  *out = load(fullPath);
  if (!*out) return FailNamed(failText, value);
  return 1;
}

// These wrappers give FileLoad functions of one shape, a path in and an owned pointer out.
// FightScreenDefFree releases what they return.
SprArchive* SpritesLoad(const char* path) { return SprReadFile(path); }
AnimSet* AnimsLoad(const char* path) { return AnimLoad(path); }
SndArchive* SoundsLoad(const char* path) { return SndArchiveLoad(path); }

// FontSlotsRead has already set any message of its own, so a failure is only handed up, and the
// log line stays without its "OK".
int FontsRead(TxtFile* txt, const char* folder, FightScreenDef* d) {
  LogWrite("    Loading fonts...");
  if (!FontSlotsRead(txt, folder, d->fonts)) return 0;
  LogWrite("OK\n");
  return 1;
}

int FilesRead(TxtFile* txt, const char* folder, FightScreenDef* d) {
  if (TxtParseGroupFind(txt, "Files") < 0) {
    ErrGameTextSet("Missing files info");
    return 0;
  }
  // The chain stops at the first failure, so nothing after it is loaded and its pointers keep
  // their reset values. The loads before it stay in the record for the caller to free. The fonts
  // are read here too, because their keys belong to the same [Files] group.
  return FileLoad(txt, folder, "sff", "Can't read ", SpritesLoad, &d->sprites) &&
         FileLoad(txt, folder, "snd", "Can't read ", SoundsLoad, &d->sounds) &&
         FileLoad(txt, folder, "fightfx.sff", "Can't load ", SpritesLoad, &d->fightFxSprites) &&
         FileLoad(txt, folder, "fightfx.air", "Can't load ", AnimsLoad, &d->fightFxAnims) &&
         FileLoad(txt, folder, "common.snd", "Can't load ", SoundsLoad, &d->commonSounds) &&
         FontsRead(txt, folder, d);
}

// The round announcements' actions live in the definition itself.
int OwnAnimsRead(TxtFile* txt, FightScreenDef* d) {
  // A definition without actions is valid: the function succeeds and d->anims stays as the reset
  // left it.
  if (TxtParseGroupCount(txt, kActionPrefix) <= 0) return 1;
  LogWrite("    Load fight anim...");
  d->anims = AnimParse(txt);
  if (!d->anims) {
    // The parser's message is taken over into the game text before the library's own text is
    // cleared; the other way round there would be nothing left to take. The last line then adds
    // where it happened.
    ErrGameTextSet(UtilErrorText());
    UtilErrorTextSet("");
    ErrGameTextAppend("\nError loading anim in Files");
    return 0;
  }
  LogWrite("OK\n");
  return 1;
}

int PoolsMake() {
  LogWrite("    Allocating explods...");
  // The result has three cases: 1 is success, 0 means the explod pool failed and a negative value
  // means the sysexplod pool failed. Testing for 1 at the end catches both failures.
  const int made = ExplodPoolsMake();
  if (made == 0) ErrGameTextSet("Can't allocate explods");
  if (made < 0) ErrGameTextSet("Can't allocate sysexplods");
  if (made != 1) return 0;
  LogWrite("OK\n");
  return 1;
}

}  // namespace

// Fills ten slots from the keys font0 to font9 of the current group. It overwrites the slots
// without freeing them, so fonts from an earlier read must go through FontSlotsFree first. On 0
// the fonts loaded so far stay in their slots, and the caller frees them.
int FontSlotsRead(TxtFile* txt, const char* callerFolder, std::span<Font*, 10> slots) {
  UTIL_ASSERT(gGame);
  // Starting from debug font 0 leaves no slot without a font: if just font3 is given, the other
  // nine slots share the debug font. DebugFontsLoad must therefore have run before.
  for (Font*& slot : slots) slot = gGame->debugFont[0];
  for (int n = 0; n < static_cast<int>(slots.size()); ++n) {
    const std::string key = "font" + std::to_string(n);
    const char* value = TxtParseGetValue(txt, key.c_str());
    if (!value) continue;
    char fullPath[kGamePathSize];
    if (!FileFindIn(value, fullPath, nullptr, callerFolder, sizeof fullPath)) return 0;
    Font* font = FontLoad(fullPath);
    if (!font) return FailNamed("Can't read font ", value);
    // Stored only after the null check, so a failed load leaves the shared debug font in the slot
    // instead of a null.
    slots[n] = font;
  }
  return 1;
}

void FontSlotsFree(std::span<Font*, 10> slots) {
  // The shared font is recognised by its pointer, so this must run while debugFont[0] still holds
  // the font the slots were filled with.
  const Font* shared = gGame ? gGame->debugFont[0] : nullptr;
  for (Font*& slot : slots) {
    // Slots without a font of their own share debug font 0, which only the
    // game variables free.
    if (slot && slot != shared) FontFree(slot);
    // Clearing the slot makes a second call find nothing to free.
    slot = nullptr;
  }
}

// Tries the picture keys in a fixed order, .spr, then .anim, then .font, and the first that reads
// well sets kind to 2, 1 or 3. With none of them kind stays 0, which counts as an absent element
// and not as an error, so the function returns 1 in every case.
int ScreenElemDefRead(TxtFile* txt, ScreenElemDef* def, const char* prefix) {
  if (!def) return 1;
  if (!prefix) prefix = "";
  def->kind = 0;
  // Both numbers are needed: with "5" alone the count is 1, and the element falls through to the
  // .anim key.
  if (TxtParseGetFmt(txt, Key(prefix, ".spr").c_str(), "%i,%i", &def->number, &def->number2) == 2) {
    def->kind = 2;
  } else if (TxtParseGetInt(txt, Key(prefix, ".anim").c_str(), &def->number)) {
    def->kind = 1;
  } else if (TxtParseGetFmt(txt, Key(prefix, ".font").c_str(), "%i,%i,%i", &def->number, &def->number2,
                            &def->align) >= 2) {
    // Two values are enough for a font, since the alignment is optional. The text is copied into
    // the descriptor, and a missing .text key gives an empty one.
    def->kind = 3;
    const char* text = TxtParseGetValue(txt, Key(prefix, ".text").c_str());
    StrCopy(def->text, sizeof def->text, text ? text : "");
  }
  // Taken before the early return, so an absent element uses up a serial as well.
  def->serial = gElemSerial++;
  def->ownerId = 0;
  if (def->kind == 0) return 1;
  // -2 is set first and tested again after the read. An animation without a .displaytime key keeps
  // it, while a sprite or text ends up with 1, even if its key says -2. Other values, such as 60
  // or -1, are kept for all three kinds.
  def->displayTime = -2;
  TxtParseGetInt(txt, Key(prefix, ".displaytime").c_str(), &def->displayTime);
  // Only an animation can last its action's time.
  if (def->kind != 1 && def->displayTime == -2) def->displayTime = 1;
  TxtParseGetFmt(txt, Key(prefix, ".offset").c_str(), "%i,%i", &def->offsetX, &def->offsetY);
  TxtParseGetInt(txt, Key(prefix, ".facing").c_str(), &def->facing);
  TxtParseGetInt(txt, Key(prefix, ".vfacing").c_str(), &def->vFacing);
  TxtParseGetInt(txt, Key(prefix, ".layerno").c_str(), &def->layerNo);
  // Set before the read so that an element without a .scale key is drawn at its natural size.
  def->scaleX = def->scaleY = 1.0f;
  TxtParseGetFmt(txt, Key(prefix, ".scale").c_str(), "%f,%f", &def->scaleX, &def->scaleY);
  return 1;
}

// Only a sprite element (kind 2) has a group and an image, held in number and number2. For other
// kinds, or a null descriptor, the result is 0 and the outputs are not written. Either output may
// be null if it isn't wanted.
int ScreenElemSpriteGet(const ScreenElemDef* def, int32_t* group, int32_t* image) {
  if (!def || def->kind != 2) return 0;
  if (group) *group = def->number;
  if (image) *image = def->number2;
  return 1;
}

int FightRoundRead(TxtFile* txt, FightScreenDef* d) {
  TxtParseGetInt(txt, "match.wins", &d->matchWins);
  d->matchWins = AtLeastOne(d->matchWins);  // rounds won are divided by it
  TxtParseGetInt(txt, "match.maxdrawgames", &d->matchMaxDrawGames);
  TxtParseGetInt(txt, "start.waittime", &d->startWaitTime);
  TxtParseGetInt(txt, "intro.time", &d->introTime);
  PairRead(txt, "pos", &d->roundPosX, &d->roundPosY);
  Elem(txt, &d->roundDefault, "round.default");
  StrPercentCollapse(d->roundDefault.text);
  TxtParseGetInt(txt, "round.time", &d->roundTime);
  // The announcement's time is copied before round.sndtime is read, so it is the default for the
  // sound: with round.time = 20 and no round.sndtime both are 20. The fight and KO sounds below
  // follow the same pattern.
  d->roundSndTime = d->roundTime;
  TxtParseGetInt(txt, "round.sndtime", &d->roundSndTime);
  // Keys count from round1 and the arrays from 0. The sounds and the texts are read in two
  // separate loops.
  for (int r = 1; r <= kFightRoundTexts; ++r) SndRead(txt, "round" + std::to_string(r) + ".snd", &d->roundSnd[r - 1]);
  for (int r = 1; r <= kFightRoundTexts; ++r) Elem(txt, &d->roundText[r - 1], "round" + std::to_string(r));
  Elem(txt, &d->fightText, "fight");
  TxtParseGetInt(txt, "fight.time", &d->fightTime);
  d->fightSndTime = d->fightTime;
  TxtParseGetInt(txt, "fight.sndtime", &d->fightSndTime);
  SndRead(txt, "fight.snd", &d->fightSnd);
  TxtParseGetInt(txt, "ctrl.time", &d->ctrlTime);
  Elem(txt, &d->koText, "KO");
  Elem(txt, &d->dkoText, "DKO");
  Elem(txt, &d->toText, "TO");
  TxtParseGetInt(txt, "KO.time", &d->koTime);
  d->koSndTime = d->koTime;
  TxtParseGetInt(txt, "KO.sndtime", &d->koSndTime);
  // The bias comes after koSndTime has taken its default from koTime; added earlier, it would
  // count twice for a defaulted sound time. KO.time = 5 without KO.sndtime gives 15 for both. The
  // sum is made in 64 bits, so a value near the int32 limit cannot overflow before UtilClampInt
  // sees it.
  d->koTime = UtilClampInt(int64_t{d->koTime} + kKoTimeBias);
  d->koSndTime = UtilClampInt(int64_t{d->koSndTime} + kKoTimeBias);
  SndRead(txt, "KO.snd", &d->koSnd);
  SndRead(txt, "DKO.snd", &d->dkoSnd);
  SndRead(txt, "TO.snd", &d->toSnd);
  TxtParseGetInt(txt, "win.time", &d->winTime);
  Elem(txt, &d->winText, "win");
  Elem(txt, &d->win2Text, "win2");
  Elem(txt, &d->drawText, "draw");
  SndRead(txt, "win.snd", &d->winSnd);
  SndRead(txt, "lose.snd", &d->loseSnd);
  SndRead(txt, "draw.snd", &d->drawSnd);
  TxtParseGetInt(txt, "slow.time", &d->slowTime);
  TxtParseGetInt(txt, "over.waittime", &d->overWaitTime);
  TxtParseGetInt(txt, "over.hittime", &d->overHitTime);
  TxtParseGetInt(txt, "over.wintime", &d->overWinTime);
  TxtParseGetInt(txt, "over.time", &d->overTime);
  return 1;
}

// Replaces the fight definition in the game record. It returns 1 with everything loaded, or 0 with
// the record's archives released again.
int FightScreenDefLoad(const char* path) {
  UTIL_ASSERT(gGame);
  if (!path) path = "";
  // The old definition is freed before the record is reset, because the reset overwrites the
  // pointers and the old archives could no longer be reached.
  FightScreenDefFree();
  FightScreenDef& d = gGame->fight;
  d = FightScreenDef{};
  LogWrite("    Opening fight data file %s...", path);
  TxtFile* txt = TxtParseOpen(path);
  if (!txt) return FailNamed("Can't open ", path);
  LogWrite("OK\n");
  char folder[kGamePathSize];
  PathSplit(path, folder, nullptr, sizeof folder);
  // The folder of the definition itself is what the [Files] names are looked up from. The steps
  // run left to right and stop at the first failure.
  const int ok = FilesRead(txt, folder, &d) && OwnAnimsRead(txt, &d) && LayoutRead(txt, &d);
  // The text file is closed before the outcome is tested, so both outcomes release it. Strings
  // that are kept must have been copied out by now.
  TxtParseClose(txt);
  if (!ok || !PoolsMake()) {
    FightScreenDefFree();
    return 0;
  }
  return 1;
}

// Serves as the first step of a load, as its cleanup after a failure and as a shutdown step. It
// can therefore meet a record that is empty or partly filled, and the release functions have to
// accept null.
void FightScreenDefFree() {
  if (!gGame) return;
  FightScreenDef& d = gGame->fight;
  FontSlotsFree(d.fonts);
  AnimFree(d.anims);
  SprArchiveFree(d.sprites);
  SndArchiveFree(d.sounds);
  SndArchiveFree(d.commonSounds);
  SprArchiveFree(d.fightFxSprites);
  AnimFree(d.fightFxAnims);
  // FontSlotsFree clears its own slots, but these pointers must be cleared here; otherwise the
  // next call would free the same archives twice.
  d.anims = d.fightFxAnims = nullptr;
  d.sprites = d.fightFxSprites = nullptr;
  d.sounds = d.commonSounds = nullptr;
  ExplodPoolsFree();
}
