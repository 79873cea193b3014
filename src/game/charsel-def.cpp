// The select definition reader: [Options] into the arcade tables,
// [Characters] into the grid's cells and the character list, and the stage
// list from the characters' stages and [ExtraStages].
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "game/charsel.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "lib/log.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "lib/vfile.h"

namespace {

// Turns a select definition into game state in two steps: SelectDefOpen finds and parses the file,
// then SelectDefLoad takes the parsed text over, reads it and closes it. Loading needs an
// allocated character list, and characters are read only when SelectInfoRead has already made the
// grid's cells. A character line claims the next cell and, if its definition opens, the next list
// entry. Stages come last because they draw on the stage paths gathered in those entries.
// Malformed text stops the load with a message, while a definition that cannot be opened only
// costs its own character or stage.
constexpr int32_t kNameTokenMax = 255;
constexpr int32_t kStageNameMax = 79;
constexpr int32_t kFlagTextMax = 255;
// Two pairs of numbers and a closing pair of -1, which marks the end because the list is passed
// without a length.
constexpr int32_t kPortraitRequests[] = {9000, 0, 9000, 1, -1, -1};

// unique_ptr does not call its deleter on null, so a failed open can be held in a TxtPtr like a
// good one.
struct TxtCloser {
  void operator()(TxtFile* txt) const { TxtParseClose(txt); }
};
using TxtPtr = std::unique_ptr<TxtFile, TxtCloser>;
struct VFileCloser {
  void operator()(VFile* file) const { VFileClose(file); }
};
using VFilePtr = std::unique_ptr<VFile, VFileCloser>;

// The definition SelectDefOpen found, kept until SelectDefLoad reads it.
TxtFile* gSelectDef = nullptr;

// Content names these files: only regular files are opened, so a name that
// reaches a device or a pipe cannot hang the start-up.
TxtPtr DefOpen(const char* path) { return TxtPtr(FileExists(path) ? TxtParseOpen(path) : nullptr); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Copies the text from p up to a stop character (or the end), at most max
// characters, and returns the position after it.
const char* TokenCopy(const char* p, const char* stops, char* out, size_t max) {
  // The terminator is tested first because strchr also finds the '\0' that ends the stop list,
  // which would hide the end of the text.
  size_t n = 0;
  while (p[n] && !std::strchr(stops, p[n])) ++n;
  // Overlong text is cut to max characters, but the returned position is past the whole token, so
  // the caller goes on at the stop character and not in the middle of a word. The buffer needs max
  // + 1 bytes.
  const size_t kept = n < max ? n : max;
  std::memcpy(out, p, kept);
  out[kept] = '\0';
  return p + n;
}

int32_t IntOf(const char* text) {
  // Starts at 0, so text from which no number is stored counts as 0.
  int32_t value = 0;
  TxtParseVScan(text, "%d", &value);
  return value;
}

// "a, b, c": up to ten integers into table, from class 0 on.
void MaxMatchesRead(TxtFile* txt, const char* key, int32_t* table) {
  const char* p = TxtParseGetValue(txt, key);
  // With "6, 1, 2" classes 0, 1 and 2 get 6, 1 and 2, and later classes keep what the caller put
  // there. A missing key or a trailing comma ends the loop, and numbers beyond the last class are
  // ignored.
  for (int32_t i = 0; p && *p && i < kArcadeClassCount; ++i) {
    table[i] = IntOf(p);
    p = std::strchr(p, ',');
    if (p) p = SkipBlanks(p + 1);
  }
}

// The stage token and the flags of a character line, into the entry.
// false with the message in the error text for a bad flag.
bool LineRestParse(const char* line, const char* p, CharEntry* entry) {
  p = TokenCopy(SkipBlanks(p), " \t,", entry->stagePath, kCharTextSize - 1);
  // A named stage is included by default. This is set before the flags are read, so that an
  // includestage=0 later on the line can still switch it off.
  if (entry->stagePath[0] && !StrEqualNoCase(entry->stagePath, "random")) entry->includeStage = 3;
  p = SkipBlanks(p);
  // Each round expects a comma, a key, '=' and a value. Anything else after a value or after the
  // stage token ends the loop, and the rest of the line is ignored.
  while (*p == ',') {
    char key[kFlagTextMax + 1], value[kFlagTextMax + 1];
    p = TokenCopy(SkipBlanks(p + 1), " \t=,", key, kFlagTextMax);
    StrLower(key);
    p = SkipBlanks(p);
    if (*p != '=') {
      ErrGameTextSetF("\n[Characters]: On line: %s\n-- Param %s missing '='", line, key);
      return false;
    }
    p = TokenCopy(SkipBlanks(p + 1), " \t,", value, kFlagTextMax);
    StrLower(value);
    if (std::strcmp(key, "includestage") == 0) {
      entry->includeStage = IntOf(value) ? 3 : 0;
    } else if (std::strcmp(key, "music") == 0) {
      StrCopy(entry->musicPath, sizeof entry->musicPath, value);
    } else if (std::strcmp(key, "order") == 0) {
      // The file counts orders from 1 and the entry from 0: order=1 is stored as 0, order=25 is
      // held at 9, and order=0 or less becomes -1. Subtracting in 64 bits keeps the lowest int32
      // from overflowing.
      entry->order = UtilMax(-1, UtilMin(9, UtilClampInt(int64_t{IntOf(value)} - 1)));
    } else {
      ErrGameTextSetF("\n[Characters]: On line: %s\n-- Unknown flag: %s", line, key);
      return false;
    }
    p = SkipBlanks(p);
  }
  return true;
}

// Where a character line's definition lives.
struct CharPlace {
  bool zip = false;
  std::string folder;  // with a closing separator
  std::string file;    // the definition's name
};

// False when the paths would not fit the list's 511-character fields (a
// plain character's folder joined with its definition; a zip character's
// archive and member): such a character counts as one whose definition
// cannot be opened.
bool CharPlaceMake(const char* name, CharPlace* place) {
  char folderPart[kPathMax], file[kPathMax];
  if (!PathSplit(name, folderPart, file)) return false;
  place->zip = UtilFileType(name) == 9;
  place->file = file;
  if (!folderPart[0]) {
    // A bare name is both folder and file: "kfm" becomes chars/kfm/ and, with the extension added
    // below, kfm.def.
    place->folder = std::string("chars/") + name + "/";
    place->file = name;
  } else if (!PathIsAbsolute(folderPart)) {
    place->folder = std::string("chars/") + folderPart;
  } else {
    place->folder = folderPart;
  }
  std::string& f = place->file;
  if (place->zip) {
    // For a bare kfm.zip the folder is chars/kfm.zip/ and the member becomes kfm.def; CharLineRead
    // takes the closing separator off again to get the archive's path.
    f.replace(f.size() - 3, 3, "def");
  } else if (!(f.size() > 4 && StrEqualNoCase(f.c_str() + f.size() - 4, ".def"))) {
    f += ".def";
  }
  // The archive path is stored without its separator, hence the - 1. The comparisons are strict to
  // leave room for the terminator.
  if (place->zip) return place->folder.size() - 1 < kCharTextSize && place->file.size() < kCharTextSize;
  return place->folder.size() + place->file.size() < kCharTextSize;
}

// The cell's two portraits; null when none could be read.
SprArchive* PortraitsRead(const CharPlace& place, VFile* zip, const char* sprite) {
  if (!sprite || !sprite[0]) return nullptr;
  SprArchive* portraits = nullptr;
  if (zip) {
    // The archive handle that supplied the definition is moved on to the sprite member, so the
    // definition has to be read before this point.
    if (VFileZipMemberOpen(zip, sprite)) portraits = SprReadStreamSubset(zip, kPortraitRequests);
  } else {
    const std::string path = place.folder + sprite;
    if (path.size() >= kCharTextSize || !FileExists(path.c_str())) return nullptr;
    // Buffering is a setting shared by all sprite reads: it is off for this one file, then put
    // back to the game's own choice.
    SprReadSetBuffered(0);
    portraits = SprReadFileSubset(path.c_str(), kPortraitRequests);
    SprReadSetBuffered(gGame->bufferedRead);
  }
  // An archive without sprites is dropped here, so a cell's non-null portraits hold at least one
  // sprite.
  if (portraits && SprArchiveSpriteCount(portraits) == 0) {
    SprArchiveFree(portraits);
    portraits = nullptr;
  }
  return portraits;
}

// The cell owns its portraits, so they are freed before the reset overwrites the pointer. A
// charIndex of -1 marks a cell without a character, since 0 is a valid list index.
void CellClear(SelectCell* cell) {
  if (cell->portraits) SprArchiveFree(cell->portraits);
  *cell = SelectCell{};
  cell->charIndex = -1;
}

// kDropped leaves the cell empty and reading goes on with the next line; kFailed ends the whole
// load with the error text set.
enum class LineResult { kAdded, kDropped, kFailed };

// The [Info], [Arcade] and [Files] values of an opened definition, into the
// cell and the next list entry.
LineResult CharRead(TxtFile* def, const CharPlace& place, const std::string& defPath, VFile* zip, SelectCell* cell,
                    CharEntry* entry) {
  if (TxtParseGroupFind(def, "Info") >= 0) {
    const char* shown = TxtParseGetValue(def, "displayname");
    // The cell shows displayname, or name when that key is absent. If displayname is present but
    // empty, the cell stays blank and only the list entry falls back to name, a few lines below.
    if (!shown) shown = TxtParseGetValue(def, "name");
    if (shown && !QuotedValueCopy(shown, cell->displayName, kSelectNameSize - 1)) {
      ErrGameTextAppend("\nError reading ");
      ErrGameTextAppend(defPath.c_str());
      return LineResult::kFailed;
    }
    StrCopy(entry->displayName, sizeof entry->displayName, cell->displayName);
    const char* name = entry->displayName[0] ? nullptr : TxtParseGetValue(def, "name");
    if (name) QuotedValueCopy(name, entry->displayName, kCharNameSize - 1);
    TxtParseGetFmt(def, "pal.defaults", "%i,%i,%i,%i", &entry->palDefaults[0], &entry->palDefaults[1],
                   &entry->palDefaults[2], &entry->palDefaults[3]);
  }
  // For a zip character the stored folder is the archive itself, so the separator is cut off; a
  // plain folder keeps it.
  const std::string folder = place.zip ? place.folder.substr(0, place.folder.size() - 1) : place.folder;
  StrCopy(cell->defFile, sizeof cell->defFile, place.file.c_str());
  StrCopy(cell->folder, sizeof cell->folder, folder.c_str());
  if (TxtParseGroupFind(def, "Arcade") >= 0) {
    char word[kFlagTextMax + 1] = "";  // one word of at most 255
    if (TxtParseGetFmt(def, "intro.storyboard", "%s", word) == 1) {
      StrCopy(entry->introStoryboard, sizeof entry->introStoryboard, word);
    }
    word[0] = '\0';
    if (TxtParseGetFmt(def, "ending.storyboard", "%s", word) == 1) {
      StrCopy(entry->endingStoryboard, sizeof entry->endingStoryboard, word);
    }
  }
  const char* sprite = nullptr;
  if (TxtParseGroupFind(def, "Files") >= 0) {
    sprite = TxtParseGetValue(def, "sprite");
    for (int32_t n = 1; n <= kCharPalMax; ++n) {
      char key[8];
      std::snprintf(key, sizeof key, "pal%i", n);
      // Bit n - 1 stands for palette n: pal1 and pal3 alone give 1 + 4 = 5. Only the key's
      // presence counts, not its value.
      if (TxtParseKeyFind(def, key) >= 0) entry->palDefined |= 1 << (n - 1);
    }
  }
  // This is the index the entry will have: CharactersRead raises charCount only after kAdded comes
  // back, so nothing below may drop the character.
  cell->charIndex = gGame->charCount;
  entry->palFree = entry->palDefined;
  StrCopy(entry->defFile, sizeof entry->defFile, cell->defFile);
  StrCopy(entry->folder, sizeof entry->folder, cell->folder);
  // Missing portraits do not drop the character; the cell just keeps a null pointer. The sprite
  // name was taken from def, which the caller still holds open here.
  cell->portraits = PortraitsRead(place, zip, sprite);
  return LineResult::kAdded;
}

// One character line (not a random box) into the cell under the cursor.
LineResult CharLineRead(const char* name, SelectCell* cell, CharEntry* entry) {
  CharPlace place;
  if (!CharPlaceMake(name, &place)) return LineResult::kDropped;
  const std::string defPath = place.folder + place.file;
  // Declared before def so that it is destroyed after it: the text parsed from the archive is
  // closed first, then the archive.
  VFilePtr zip;
  TxtPtr def;
  if (place.zip) {
    const std::string archive = place.folder.substr(0, place.folder.size() - 1);
    // A regular file only, as for DefOpen.
    if (FileExists(archive.c_str())) zip.reset(VFileZipOpen(archive.c_str(), place.file.c_str()));
    if (!zip) {
      LogWrite("Can't open %s\n", archive.c_str());
      return LineResult::kDropped;
    }
    def.reset(TxtParseReadVFile(zip.get(), kTxtReadOnly));
    if (!def) {
      LogWrite("\n******Error reading from MFstream******\n");
      return LineResult::kDropped;
    }
  } else {
    def = DefOpen(defPath.c_str());
    if (!def) return LineResult::kDropped;
  }
  return CharRead(def.get(), place, defPath, zip.get(), cell, entry);
}

bool CharactersRead(TxtFile* txt) {
  SelectConfig& sel = gGame->select;
  // Without cells the count is 0, no line is read, and the call still succeeds with no characters
  // added.
  const int32_t cellCount = sel.cells ? sel.rows * sel.columns : 0;
  int32_t row = 0, column = 0;
  for (const char* line = cellCount > 0 ? TxtParseLineFirst(txt) : nullptr; line; line = TxtParseLineNext(txt)) {
    // Lines beyond the end of the list or the grid are ignored without an error. The test comes
    // before the entry is touched, so nothing is written past charCapacity.
    if (gGame->charCount >= gGame->charCapacity || row >= sel.rows) break;
    const int32_t gridPos = row * sel.columns + column;
    UTIL_ASSERT(gridPos >= 0 && gridPos < cellCount);
    SelectCell* cell = &sel.cells[gridPos];
    CharEntry* entry = &gGame->charList[gGame->charCount];
    *entry = CharEntry{};
    char name[kNameTokenMax + 1];
    const char* rest = TokenCopy(line, ",", name, kNameTokenMax);
    // Flags are checked before the name is looked at, so a bad flag fails the load even on a
    // randomselect line.
    if (*rest == ',' && !LineRestParse(line, rest + 1, entry)) return false;
    CellClear(cell);
    if (StrEqualNoCase(name, "randomselect")) {
      // Random boxes are marked by -2, apart from the -1 of an empty cell, and take no list entry.
      cell->charIndex = -2;
    } else {
      const LineResult result = CharLineRead(name, cell, entry);
      if (result == LineResult::kFailed) return false;
      if (result == LineResult::kAdded) {
        entry->gridPos = gridPos;
        ++gGame->charCount;
      } else {
        CellClear(cell);
      }
    }
    // Cells fill row by row, and a dropped or random line uses one up too, so a character that
    // cannot be opened does not shift those after it.
    if (++column >= sel.columns) {
      column = 0;
      ++row;
    }
  }
  return true;
}

bool StageListed(const char* path) {
  for (int32_t i = 0; i < gGame->stageCount; ++i) {
    // Paths are compared exactly, so two spellings of one file that differ in case are listed as
    // two stages.
    if (std::strcmp(gGame->stageList[i].path, path) == 0) return true;
  }
  return false;
}

enum class StageResult { kAdded, kNotOpened, kFailed };

// Opens a stage definition and adds it with its name as the next entry.
StageResult StageAdd(const char* path, int32_t includeStage) {
  // The slot after the last stage is filled in place and counts only once stageCount is raised at
  // the end. After an early return the next call clears and reuses it.
  StageEntry& entry = gGame->stageList[gGame->stageCount];
  entry = StageEntry{};
  if (!StrCopy(entry.path, sizeof entry.path, path)) return StageResult::kNotOpened;
  entry.includeStage = includeStage;
  TxtPtr def = DefOpen(path);
  if (!def) return StageResult::kNotOpened;
  if (TxtParseGroupFind(def.get(), "Info") >= 0) {
    const char* name = TxtParseGetValue(def.get(), "name");
    if (name && !QuotedValueCopy(name, entry.name, kStageNameMax)) {
      ErrGameTextAppend("\nError getting stage name for ");
      ErrGameTextAppend(path);
      return StageResult::kFailed;
    }
  }
  if (!entry.name[0]) StrCopy(entry.name, sizeof entry.name, path);
  ++gGame->stageCount;
  return StageResult::kAdded;
}

bool StagesRead(TxtFile* txt) {
  StageListFree();
  int32_t extra = 0;
  if (TxtParseGroupFind(txt, "ExtraStages") >= 0) {
    for (const char* line = TxtParseLineFirst(txt); line; line = TxtParseLineNext(txt)) ++extra;
  }
  // Each character adds at most one stage and so does each extra line, so this upper bound lets
  // StageAdd write without a check of its own.
  const int32_t capacity = extra + gGame->charCount;
  gGame->stageList = static_cast<StageEntry*>(UtilCalloc(size_t(UtilMax(capacity, 1)), sizeof(StageEntry)));
  if (!gGame->stageList) {
    ErrGameTextSet("Out of memory");
    return false;
  }
  for (int32_t c = 0; c < gGame->charCount; ++c) {
    CharEntry& e = gGame->charList[c];
    // The first character to name a stage adds it and sets its includeStage; later ones with the
    // same path share that entry.
    if (!e.includeStage || StageListed(e.stagePath)) continue;
    const StageResult result = StageAdd(e.stagePath, e.includeStage);
    if (result == StageResult::kFailed) return false;
    // The path is emptied so that the character no longer refers to a stage that is not in the
    // list.
    if (result == StageResult::kNotOpened) e.stagePath[0] = '\0';
  }
  // Finding the group again restarts its lines, because the counting pass above ran through them.
  if (extra > 0 && TxtParseGroupFind(txt, "ExtraStages") >= 0) {
    for (const char* line = TxtParseLineFirst(txt); line; line = TxtParseLineNext(txt)) {
      if (StageListed(line)) continue;
      if (StageAdd(line, 0) == StageResult::kFailed) return false;
    }
  }
  return true;
}

bool SelectDefRead(TxtFile* txt) {
  SelectConfig& sel = gGame->select;
  if (sel.cells) {
    for (int32_t i = 0; i < sel.rows * sel.columns; ++i) CellClear(&sel.cells[i]);
  }
  if (TxtParseGroupFind(txt, "Options") < 0) {
    ErrGameTextSet("Could not locate Options group.");
    return false;
  }
  std::fill(std::begin(gGame->arcadeMaxMatches), std::end(gGame->arcadeMaxMatches), 0);
  std::fill(std::begin(gGame->teamMaxMatches), std::end(gGame->teamMaxMatches), 0);
  MaxMatchesRead(txt, "arcade.maxmatches", gGame->arcadeMaxMatches);
  MaxMatchesRead(txt, "team.maxmatches", gGame->teamMaxMatches);
  if (TxtParseGroupFind(txt, "Characters") < 0) {
    ErrGameTextSet("Could not locate Characters group.");
    return false;
  }
  // The order matters: StagesRead sizes its list by charCount and reads the stage paths that
  // CharactersRead stored. Either one failing leaves the work done so far in place.
  return CharactersRead(txt) && StagesRead(txt);
}

}  // namespace

int SelectDefOpen(const char* path) {
  // A definition opened earlier but never loaded is closed here. The pointer is then cleared, so a
  // failed search does not leave it dangling.
  if (gSelectDef) TxtParseClose(gSelectDef);
  gSelectDef = nullptr;
  char found[kPathMax];
  if (!FileFind(path, found, nullptr)) {
    ErrGameTextSetF("Couldn't find file for selection screen: %s\n", path ? path : "");
    return 0;
  }
  gSelectDef = TxtParseOpen(found);
  if (!gSelectDef) {
    ErrGameTextSetF("Can't open %s", found);
    return 0;
  }
  return 1;
}

int SelectDefLoad() {
  // Ownership moves to this call, which closes the text on every return. Each load therefore needs
  // its own SelectDefOpen first.
  TxtPtr txt(gSelectDef);
  gSelectDef = nullptr;
  if (!txt || !gGame->charList) {
    ErrGameTextSet("No select definition open");
    return 0;
  }
  // Cleared because some of the readers append to the error text, and an old message would end up
  // in front of theirs.
  ErrGameTextSet("");
  return SelectDefRead(txt.get()) ? 1 : 0;
}
