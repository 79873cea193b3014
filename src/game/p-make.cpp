/*
 * Loads characters from their definition files, keeps them in a reference-counted cache and builds
 * the player records that use them. A load runs from CharCacheGet through CacheLoad, LoadFrom and
 * LoadStream to Loader::Run, which fills one CharData step by step. PlayerSideLoad takes one cache
 * reference for each member it loads and builds the players on the shared data; PlayerSideUnload
 * saves their kept variables, detaches and destroys them, and only then gives the references back.
 * What an AI learned flows from the player into its CharData and from there into a file when the
 * character leaves the cache.
 */
#include "game/p-make.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "game/afterimg.h"
#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/helper.h"
#include "game/p-update.h"
#include "game/precache.h"
#include "game/proj-list.h"
#include "game/state-def.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/file-save.h"
#include "lib/input-lb.h"
#include "lib/log.h"
#include "game/pal.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/text-ring.h"
#include "lib/timer.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "lib/vfile.h"
#include "platform/path-resolve.h"

namespace {

// ---- Cache bookkeeping ----

// Guards every entry's refCount, lruStamp and charData, the loaded count and
// the use counter: the pre-loading worker loads into the cache while the
// game thread queries and re-stamps it. Never held across a load, a save or
// a free, and never taken by anything these functions call.
std::mutex gCacheLock;
// Advances with each last release and is the base of lruStamp, so a lower stamp means released
// longer ago.
int32_t gUseCounter = 0;

CharEntry* Entry(int32_t index) {
  UTIL_ASSERT(gGame && gGame->charList && index >= 0 && index < gGame->charCount);
  return &gGame->charList[index];
}

// folder joined with name, however long both are.
std::string JoinPath(const char* folder, const char* name) {
  // A separator is added only where it is missing: "chars/a" and "a.def" give "chars/a/a.def",
  // "data/" gains no second slash, and an empty folder gives the name alone.
  std::string path = folder ? folder : "";
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  path += name ? name : "";
  return path;
}

bool IsZipFolder(const char* folder) { return UtilFileType(folder) == 9; }

// Shown to the player as text and otherwise without effect; dropped when there is no game or
// clipboard.
void Warning(const char* text) {
  if (gGame && gGame->clipboard) TextRingPut(gGame->clipboard, text);
}

// ---- Loading ----

enum class LoaderKind { kPlain, kZip };

// Opens the files a definition names: members of the definition's zip, or
// files in the character's folder.
struct Source {
  std::string folder;
  VFile* stream = nullptr;  // the definition's stream
  bool zip = false;         // names are members of the stream's zip
  // Separate from zip: kind chooses the progress log and the wording of errors, while zip decides
  // how files are opened.
  LoaderKind kind = LoaderKind::kPlain;

  // A binary stream over the named file, or null. A zip member replaces the
  // previous one on the definition's stream.
  VFile* Open(const char* name) const {
    if (zip) {
      // One stream holds one open member at a time, so each file must be read to the end before
      // the next Open.
      VFileZipMemberClose(stream);
      return VFileZipMemberOpen(stream, name) ? stream : nullptr;
    }
    return VFileOpen(JoinPath(folder.c_str(), name).c_str(), "rb");
  }
  void Close(VFile* file) const {
    // A zip member is the definition's stream itself and must stay open for the files that follow;
    // it belongs to whoever started the load.
    if (file && file != stream) VFileClose(file);
  }
  TxtFile* Text(const char* name) const {
    if (!zip) return TxtParseOpen(JoinPath(folder.c_str(), name).c_str());
    VFile* member = Open(name);
    return member ? TxtParseReadVFile(member, kTxtReadOnly) : nullptr;
  }
};

// A double-quoted value of the current group, cut to maxLength characters.
// Absent: 1 when optional, else the message. Present without quotes: message.
int QuotedRead(TxtFile* txt, const char* key, char* out, int32_t maxLength, bool required, CompileContext* ctx) {
  const char* value = TxtParseGetValue(txt, key);
  if (!value) {
    if (required) CompileErrSetF(ctx, "Cannot find parameter: %s", key);
    return required ? 0 : 1;
  }
  if (!QuotedValueCopy(value, out, maxLength)) {
    CompileErrSetF(ctx, "String value for %s must be in quotes", key);
    return 0;
  }
  return 1;
}

// One spelling of a name in the character's folder: '\' as '/', ASCII
// lower case, no empty or "." parts, so that two spellings of one file
// (the content was made on a case-insensitive system) compare equal.
std::string NameKey(const char* name) {
  // For example "./Sub\A.CNS" gives "sub/a.cns". A ".." part is kept as it is.
  std::string key, part;
  for (const char* p = name ? name : "";; ++p) {
    if (*p && *p != '/' && *p != '\\') {
      part += StrLowerChar(*p);
      continue;
    }
    if (!part.empty() && part != ".") key += (key.empty() ? "" : "/") + part;
    part.clear();
    if (!*p) return key;
  }
}

bool SameName(const char* a, const char* b) { return NameKey(a) == NameKey(b); }

// Extensions the engine reads as content or settings: a learning file of
// such a name would be saved over a character's, a motif's or the
// configuration's own file.
bool NameIsContent(const char* name) {
  static constexpr const char* kContent[] = {"def", "cns", "cmd", "st",  "sff", "air", "snd", "act", "pcx",
                                             "fnt", "wav", "mid", "xm",  "mod", "s3m", "it",  "zip", "cfg"};
  // Only the last extension of the file name counts: "a.def.txt" is not content, and a name
  // without a dot never is.
  const char* dot = std::strrchr(PathBaseName(name), '.');
  if (!dot) return false;
  for (const char* ext : kContent) {
    if (StrEqualNoCase(dot + 1, ext)) return true;
  }
  return false;
}

// The state of one load. The name pointers come from def, so def is closed only after the last
// step. Each step returns 1, or 0 with its message in ctx, and Run stops at the first 0.
struct Loader {
  Source src;
  CompileContext* ctx;
  CharData* cd = nullptr;
  TxtFile* def = nullptr;
  // Kept open after Commands because CommandStates reads the state definitions out of the same
  // text.
  TxtFile* cmdText = nullptr;
  // Kept open after Constants because MainStates reads it again when "st" names the same file.
  TxtFile* cnsText = nullptr;
  const char* cmdName = nullptr;
  const char* cnsName = nullptr;
  const char* stName = nullptr;

  void Progress(const char* text) const {
    if (src.kind == LoaderKind::kZip) LogWrite("%s", text);
  }

  // Adds to the message, so the chain reads from the cause outward to the file it happened in.
  void InLine(const char* name) { CompileErrAppendF(ctx, "\nError in %s", name); }

  // A state file written for another engine version often fails to compile, so the versions are
  // compared after such a failure; equal versions add nothing.
  void VersionExplain() {
    const int cmp = GameVersionCompare(cd->engineVersion[0], cd->engineVersion[1], cd->engineVersion[2]);
    if (cmp < 0) CompileErrAppend(ctx, "\nCharacter needs to be updated. See docs/incompt*.txt.");
    if (cmp > 0) CompileErrAppend(ctx, "\nCharacter is not designed to run on this version of T.A.R.O.X.");
  }

  // The library readers leave their detail in this thread's library text.
  void LibraryDetail() { CompileLibErrSet(ctx, UtilErrorText()); }

  int Info() {
    if (TxtParseGroupFind(def, "Info") < 0) {
      CompileErrSet(ctx, "Can't access Info");
      return 0;
    }
    if (!QuotedRead(def, "name", cd->name, kCharNameSize - 1, true, ctx)) return 0;
    // The name is the default display name: QuotedRead leaves its output alone when an optional
    // key is absent.
    StrCopy(cd->displayName, sizeof cd->displayName, cd->name);
    if (!QuotedRead(def, "displayname", cd->displayName, kCharNameSize - 1, false, ctx)) return 0;
    if (!QuotedRead(def, "author", cd->author, kCharNameSize - 1, false, ctx)) return 0;
    // The results of the two version lines are not checked, so a definition without them still
    // loads.
    TxtParseGetFmt(def, "versiondate", "%i,%i,%i", &cd->versionDate[0], &cd->versionDate[1], &cd->versionDate[2]);
    TxtParseGetFmt(def, "taroxversion", "%i,%i,%i", &cd->engineVersion[0], &cd->engineVersion[1],
                   &cd->engineVersion[2]);
    return 1;
  }

  int Files() {
    if (TxtParseGroupFind(def, "Files") < 0) {
      CompileErrSet(ctx, "Can't access Files");
      return 0;
    }
    cmdName = TxtParseGetValue(def, "cmd");
    cnsName = TxtParseGetValue(def, "cns");
    stName = TxtParseGetValue(def, "st");
    // The sprite and anim names are only tested for presence here; their own steps look them up
    // again.
    return cmdName && cnsName && stName && TxtParseGetValue(def, "sprite") && TxtParseGetValue(def, "anim");
  }

  int Commands() {
    Progress("\nTrying to load cmd...");
    cmdText = src.Text(cmdName);
    if (!cmdText) {
      CompileErrSet(ctx, "Can't open file");
      InLine(cmdName);
      return 0;
    }
    if (!CmdFileRead(cmdText, &cd->commands, ctx)) {
      InLine(cmdName);
      return 0;
    }
    // The states compiled in the following steps refer to these commands, so this must run before
    // the first state table is read. CommonStates takes the pointer back.
    ctx->commands = &cd->commands;
    Progress("OK.");
    return 1;
  }

  int Constants() {
    Progress("\nTrying to load cns...");
    cnsText = src.Text(cnsName);
    if (!cnsText) {
      CompileErrSetF(ctx, "Can't open file: %s", cnsName);
      InLine(cnsName);
      return 0;
    }
    if (!CharConstsRead(&cd->consts, &cd->volume, cnsText, ctx)) {
      InLine(cnsName);
      return 0;
    }
    // Given to the state compiler as well; Animations later needs the scales from the same
    // constants.
    ctx->consts = &cd->consts;
    return 1;
  }

  int MainStates() {
    // When both keys name one file, in whatever spelling, the text already parsed is used again.
    // It is then not closed here, because Run closes cnsText itself.
    const bool own = !SameName(stName, cnsName);
    TxtFile* text = own ? src.Text(stName) : cnsText;
    if (!text) {
      CompileErrSetF(ctx, "Can't open file: %s", stName);
    } else {
      cd->states = StateDefTableRead(text, ctx);
    }
    if (own && text) TxtParseClose(text);
    if (!cd->states) {
      InLine(stName);
      VersionExplain();
      return 0;
    }
    Progress("OK.");
    return 1;
  }

  int ExtraStates() {
    Progress("\nTrying to load extra states...");
    // Gaps in the numbering are allowed: with st0 and st3 alone both are read.
    for (int n = 0; n <= 9; ++n) {
      char key[8];
      std::snprintf(key, sizeof key, "st%i", n);
      TxtParseGroupFind(def, "Files");
      const char* name = TxtParseGetValue(def, key);
      if (!name) continue;
      TxtFile* text = src.Text(name);
      const int ok = text && StateDefTableAppend(cd->states, text, ctx);
      if (text) TxtParseClose(text);
      if (ok) continue;
      if (src.kind == LoaderKind::kZip) {
        CompileErrAppendF(ctx, text ? "\nError reading in file: %s" : "\nCould not open file: %s", name);
      } else {
        // When the file opened but did not compile, the compiler's own message stays and just the
        // file name is added to it.
        if (!text) CompileErrSetF(ctx, "Can't open file: %s", name);
        InLine(name);
      }
      VersionExplain();
      return 0;
    }
    Progress("OK.");
    return 1;
  }

  // Reads the cmd file a second time, now for its state definitions, and appends them to the table
  // MainStates created.
  int CommandStates() {
    Progress("\nTrying extra commands...");
    if (!StateDefTableAppend(cd->states, cmdText, ctx)) {
      InLine(cmdName);
      return 0;
    }
    Progress("OK.");
    return 1;
  }

  int CommonStates() {
    TxtParseGroupFind(def, "Files");
    const char* name = TxtParseGetValue(def, "stcommon");
    if (name) {
      Progress("\nTrying to load common states...");
      TxtFile* text = src.Text(name);
      // The character's own copy is preferred; the data folder is tried only when the character
      // has none. A definition without this key skips the whole part.
      if (!text) text = TxtParseOpen(JoinPath("data/", name).c_str());
      const int ok = text && StateDefTableAppend(cd->states, text, ctx);
      if (text) TxtParseClose(text);
      if (!ok) {
        if (!text) CompileErrSetF(ctx, "Can't open file: %s", name);
        InLine(name);
        return 0;
      }
      Progress("OK.");
    }
    // No states are compiled after this point, so the command labels can go; the context's pointer
    // is cleared with them.
    CmdListFreeLabels(&cd->commands);
    ctx->commands = nullptr;
    return 1;
  }

  // Selects the group anew each time, so no step depends on which group an earlier one left
  // selected.
  const char* FileKey(const char* key) {
    TxtParseGroupFind(def, "Files");
    return TxtParseGetValue(def, key);
  }

  // Returns 0, so a step can end with it. The reader's detail is handed to ctx before the line
  // with the file name.
  int CantLoad(const char* name) {
    LibraryDetail();
    CompileErrSetF(ctx, "Can't load %s", name);
    return 0;
  }

  int Sprites() {
    Progress("\nTrying to load sff...");
    const char* name = FileKey("sprite");
    VFile* file = src.Open(name);
    if (file) cd->sprites = SprReadStream(file);
    src.Close(file);
    if (!cd->sprites) return CantLoad(name);
    Progress("OK.");
    return 1;
  }

  int Animations() {
    Progress("\nTrying to load air...");
    const char* name = FileKey("anim");
    TxtFile* text = src.Text(name);
    // Collision boxes scale with the character's size; the scale travels
    // with the call, so loads on two threads cannot mix their scales.
    if (text) cd->anims = AnimParse(text, cd->consts.v[kCnstXScale].f, cd->consts.v[kCnstYScale].f);
    if (text) TxtParseClose(text);
    if (!cd->anims) return CantLoad(name);
    Progress("OK.");
    return 1;
  }

  // Success does not mean that sounds exist: with no "sound" key or with sound switched off,
  // cd->sounds stays null.
  int Sounds() {
    const char* name = FileKey("sound");
    if (!name || !SndIsEnabled()) return 1;
    Progress("\nTrying to load snd...");
    VFile* file = src.Open(name);
    if (file) cd->sounds = SndArchiveRead(file);
    src.Close(file);
    if (!cd->sounds) return CantLoad(name);
    Progress("OK.");
    return 1;
  }

  int Palettes() {
    Progress("\nTrying to load pals...");
    for (int n = 1; n <= kCharPalMax; ++n) {
      char key[8];
      std::snprintf(key, sizeof key, "pal%i", n);
      const char* name = FileKey(key);
      if (!name) continue;
      PalRgb colors[kPalTableSize] = {};
      // The palette reader closes a disk file itself.
      VFile* file = src.Open(name);
      const int read = file && PalLoadVFile(colors, file);
      Palette pal;
      if (!read || !PalInit(&pal, kPalTableSize, colors, 1)) return CantLoad(name);
      // Palette keys count from 1 and are stored from 0: pal1 becomes 1,0 and pal3 becomes 1,2,
      // the numbers PlayerPalApply looks for. The palette is released here only when the archive
      // did not take it.
      if (!SprArchiveAddPal(cd->sprites, &pal, 1, n - 1)) {
        PalRelease(&pal);
        return CantLoad(name);
      }
    }
    return 1;
  }

  // 1 when name is the definition or a file its [Files] group names: the
  // learning file is renamed and saved over, so it must be none of them.
  bool NamedByDefinition(const char* name) {
    auto names = [&](const char* key) {
      const char* named = FileKey(key);
      return named && SameName(name, named);
    };
    // Stream loads come without a definition name, so for them only the names in the group are
    // compared.
    if (!defMember.empty() && SameName(name, defMember.c_str())) return true;
    for (const char* key : {"cmd", "cns", "st", "stcommon", "sprite", "anim", "sound"}) {
      if (names(key)) return true;
    }
    char key[8];
    for (int n = 0; n <= 9; ++n) {
      std::snprintf(key, sizeof key, "st%i", n);
      if (names(key)) return true;
    }
    for (int n = 1; n <= kCharPalMax; ++n) {
      std::snprintf(key, sizeof key, "pal%i", n);
      if (names(key)) return true;
    }
    return false;
  }

  // Runs once the character is complete and never fails the load; a name that cannot be used only
  // gives a warning.
  void LearningFile() {
    const char* name = FileKey("ai");
    if (!name) return;
    const std::string path = NamedByDefinition(name) ? std::string() : CharAiPath(src.folder.c_str(), name);
    if (path.empty()) {
      char text[kCharTextSize + 96];
      std::snprintf(text, sizeof text, "Ignoring AI file outside the character folder: %s\n", name);
      Warning(text);
      return;
    }
    // Set even when there is no such file yet, so that the first save can create it.
    StrCopy(cd->aiFileName, sizeof cd->aiFileName, name);
    char detail[kGameErrorTextSize] = "";
    // A missing file is normal and stays silent. One that exists but is refused is flagged, so
    // that AiSaveTo keeps a copy before writing over it.
    if (!AiFileRead(path.c_str(), &cd->aiLearn, detail, sizeof detail) && FileExists(path.c_str())) {
      cd->aiFileRejected = 1;
      char text[kCharTextSize + 64];
      std::snprintf(text, sizeof text, "Ignoring invalid AI file: %s\n", name);
      Warning(text);
    }
  }

  int Run() {
    // The stream may not start at 0 when handed over; a plain stream is put back to this position
    // at the end.
    const int64_t start = VFileTell(src.stream);
    def = TxtParseReadVFile(src.stream, kTxtReadOnly);
    // Zeroed memory lets CharDataFree clean up after a failure at any step, since whatever was not
    // reached is still null.
    cd = static_cast<CharData*>(UtilCalloc(1, sizeof(CharData)));
    int ok = def && cd && AiLearnDataInit(&cd->aiLearn);
    if (!ok) {
      CompileErrSet(ctx, def ? "Out of memory for character" : "Can't read character definition");
    }
    // The order matters: commands and constants come before the states compiled with them, the
    // main states before the tables appended to theirs, constants before the animations they
    // scale, and sprites before the palettes added to their archive. The first failure skips the
    // rest and leaves its message.
    ok = ok && Info() && Files() && Commands() && Constants() && MainStates() && ExtraStates() && CommandStates() &&
         CommonStates() && Sprites() && Animations() && Sounds() && Palettes();
    if (ok) LearningFile();
    if (cmdText) TxtParseClose(cmdText);
    if (cnsText) TxtParseClose(cnsText);
    if (def) TxtParseClose(def);
    if (src.zip) {
      // Leave the stream on the definition, as it was handed over.
      VFileZipMemberClose(src.stream);
      if (!defMember.empty()) VFileZipMemberOpen(src.stream, defMember.c_str());
    } else {
      VFileSeek(src.stream, start, SEEK_SET);
    }
    if (!ok) {
      CharDataFree(cd);
      return 0;
    }
    Progress("OK.\n");
    return 1;
  }

  std::string defMember;
};

// Leaves the stream open for the caller in every case. The result is the caller's, and null means
// the reason is in ctx.
CharData* LoadStream(const char* folder, VFile* stream, LoaderKind kind, const char* defMember,
                     CompileContext* ctx) {
  Loader loader;
  loader.ctx = ctx;
  loader.src.folder = folder ? folder : "";
  loader.src.stream = stream;
  loader.src.zip = stream && stream->kind == kVFileZip;
  loader.src.kind = kind;
  loader.defMember = defMember ? defMember : "";
  if (!stream) {
    CompileErrSet(ctx, "Can't read character definition");
    return nullptr;
  }
  return loader.Run() ? loader.cd : nullptr;
}

void ContextInit(CompileContext* ctx) { CompileContextInit(ctx, nullptr, gGame ? &gGame->options : nullptr); }

// Steps 3 and 4 of a cache load: open the definition, pick the loader, and
// add the cache's line to a failure.
CharData* LoadFrom(const char* folder, const char* file, CompileContext* ctx) {
  CharData* cd = nullptr;
  if (IsZipFolder(folder)) {
    VFile* zip = VFileZipOpen(folder, file);
    // The stream is used only when it also has content, and it is closed on either outcome.
    if (zip && zip->begin) {
      LogWrite("\nUsing zip loader on %s\n", folder);
      cd = LoadStream(folder, zip, LoaderKind::kZip, file, ctx);
    } else {
      CompileErrSetF(ctx, "Can't open %s", file);
    }
    if (zip) VFileClose(zip);
  } else {
    const std::string path = JoinPath(folder, file);
    VFile* def = VFileOpen(path.c_str(), "rb");
    if (def) {
      LogWrite("\nUsing original loader on %s\n", path.c_str());
      cd = LoadStream(folder, def, LoaderKind::kPlain, file, ctx);
      VFileClose(def);
    } else {
      CompileErrSetF(ctx, "Can't open %s", file);
    }
  }
  // The outermost line of the chain, naming the definition after the file and the cause.
  if (!cd) CompileErrAppendF(ctx, "\nError loading %s", JoinPath(folder, file).c_str());
  return cd;
}

// The least recently released loaded entry without references, taken out of
// the cache; -1 when there is none.
int32_t EvictTake(CharData** taken) {
  // Only takes the pointer out while the lock is held; the caller saves and frees afterwards,
  // without it. Of two free entries stamped 5 and 3 the one with 3 goes, and on equal stamps the
  // lower index. taken is written only when an entry was found.
  std::lock_guard<std::mutex> guard(gCacheLock);
  int32_t victim = -1;
  for (int32_t i = 0; i < gGame->charCount; ++i) {
    const CharEntry& e = gGame->charList[i];
    if (!e.charData || e.refCount != 0) continue;
    if (victim < 0 || e.lruStamp < gGame->charList[victim].lruStamp) victim = i;
  }
  if (victim < 0) return -1;
  *taken = gGame->charList[victim].charData;
  gGame->charList[victim].charData = nullptr;
  --gGame->charLoaded;
  return victim;
}

bool CacheFull() {
  std::lock_guard<std::mutex> guard(gCacheLock);
  return gGame->charLoaded >= gGame->charCacheLimit;
}

// Keeps a learning file the reader refused as "name.bak" before the first
// save over it.
bool RejectedKeep(const std::string& path) {
  // Nothing on disk means nothing to keep, which counts as success. If the rename fails the caller
  // gives up the save, so the refused file stays where it is.
  if (!FileExists(path.c_str())) return true;
  const std::string found = PathResolve(path.c_str());
  const std::string backup = PathResolveForWrite((found + ".bak").c_str());
  return std::rename(found.c_str(), backup.c_str()) == 0;
}

bool AiSaveTo(const std::string& path, CharData* cd) {
  if (cd->aiFileRejected) {
    if (!RejectedKeep(path)) return false;
    // Cleared only after the copy was made, so later saves do not replace the backup with a file
    // this code wrote.
    cd->aiFileRejected = 0;
  }
  FileAtomic* save = FileAtomicBegin(path.c_str());
  if (!save) return false;
  // The new content is committed only after it was written completely; a failed write is aborted
  // instead.
  if (!AiFileWrite(&cd->aiLearn, FileAtomicStream(save))) {
    FileAtomicAbort(save);
    return false;
  }
  return FileAtomicCommit(save) == 1;
}

// ---- Players ----

PlayerRec* CreateFail(PlayerRec* p, const char* message) {
  // A null message keeps the error text already set. PlayerDestroy can take a half-built record
  // because PlayerCreate starts from zeroed memory.
  if (message) ErrGameTextSet(message);
  PlayerDestroy(p);
  return nullptr;
}

// One longer than the slot count, so that the highest slot number is still a valid index.
int32_t SlotArrayLength() { return gGame ? gGame->playerSlotCount + 1 : 1; }

// Gives the player its own archives, cloned from the character's, so that palette changes stay
// with this player. Without a character the own archive is empty and the effect archive null. On
// failure the parts already made are left for PlayerDestroy to free.
int SpritesCreate(PlayerRec* p, CharData* cd) {
  p->ownSprites = SprArchiveNew(0, gGame ? UtilMax(gGame->playerPalMax, 1) : kCharPalMax);
  if (!p->ownSprites) return 0;
  if (cd) {
    if (!SprArchiveCloneInto(p->ownSprites, cd->sprites)) return 0;
    p->ownFxSprites = SprArchiveClone(p->ownSprites);
    if (!p->ownFxSprites) return 0;
  }
  // What the player draws with starts out as its own archives; PlayerDestroy frees through the own
  // pointers and not through these two.
  p->sprites = p->ownSprites;
  p->fxSprites = p->ownFxSprites;
  return 1;
}

// The level moves in a straight line from base + o0 at n = s0 to base + o1 at n = s1 and is held
// to 1..8. With base 4, start 0,0 and end 4,2: n 1 gives 4 (the half is cut), n 2 gives 5, n 4 and
// above 6. The division never sees s1 equal to s0, since one of the first two branches then
// applies.
int32_t RampLevel(int32_t base, int32_t n, const AiRamp& ramp) {
  const int32_t s0 = ramp.start[0], o0 = ramp.start[1];
  const int32_t s1 = ramp.end[0], o1 = ramp.end[1];
  int64_t level;
  if (n <= s0) {
    level = int64_t{base} + o0;
  } else if (n >= s1) {
    level = int64_t{base} + o1;
  } else {
    level = int64_t{base} + o0 + (int64_t{o1} - o0) * (int64_t{n} - s0) / (int64_t{s1} - s0);
  }
  return static_cast<int32_t>(level < 1 ? 1 : level > 8 ? 8 : level);
}

// The required sprites and actions every character should have.
constexpr int32_t kRequiredSprites[][2] = {
    {5000, 0},  {5001, 0},  {5002, 0},  {5000, 10}, {5001, 10}, {5002, 10}, {5000, 20}, {5001, 20}, {5002, 20},
    {5010, 0},  {5011, 0},  {5012, 0},  {5010, 10}, {5011, 10}, {5012, 10}, {5010, 20}, {5011, 20}, {5012, 20},
    {5020, 0},  {5020, 10}, {5020, 20}, {5030, 0},  {5031, 0},  {5032, 0},  {5030, 10}, {5031, 10}, {5032, 10},
    {5030, 20}, {5031, 20}, {5032, 20}, {5030, 30}, {5031, 30}, {5032, 30}, {5030, 40}, {5031, 40}, {5032, 40},
    {5030, 50}, {5031, 50}, {5032, 50}, {5040, 0},  {5041, 0},  {5042, 0},  {5040, 10}, {5041, 10}, {5042, 10},
    {5040, 20}, {5041, 20}, {5042, 20}, {5060, 0},  {5061, 0},  {5062, 0},  {5060, 10}, {5061, 10}, {5062, 10},
    {5070, 0},  {5071, 0},  {5072, 0},  {5070, 10}, {5071, 10}, {5072, 10}, {5070, 20}, {5071, 20}, {5072, 20},
};
// Stops the build when an entry is lost or added by accident in the table above.
static_assert(sizeof kRequiredSprites / sizeof kRequiredSprites[0] == 63);

constexpr int32_t kRequiredActions[] = {
    0,    10,   11,   12,   20,   21,   40,   41,   42,   43,   47,   100,  105,  120,  121,  122,  130,  131,  132,
    140,  141,  142,  150,  151,  152,  5000, 5001, 5002, 5005, 5006, 5007, 5010, 5011, 5012, 5015, 5016, 5017, 5020,
    5021, 5022, 5025, 5026, 5027, 5030, 5040, 5050, 5070, 5080, 5090, 5100, 5160, 5170, 5110, 5120, 5200, 5210, 5300,
};
static_assert(sizeof kRequiredActions / sizeof kRequiredActions[0] == 57);

constexpr int32_t kMissingListed = 8;

// Builds "<head>a, b, ... (more)\n" from the missing items; nothing when none.
struct MissingList {
  std::string text;
  int32_t count = 0;
  bool stopped = false;
  void Add(const char* item) {
    if (stopped) return;
    // The ninth missing item only adds " (more)" and closes the list, so a very incomplete
    // character cannot flood the clipboard.
    if (count == kMissingListed) {
      text += " (more)";
      stopped = true;
      return;
    }
    if (count > 0) text += ", ";
    text += item;
    ++count;
  }
  void Put(const char* head) const {
    if (count == 0) return;
    Warning((std::string(head) + text + "\n").c_str());
  }
};

// Only warns; a character with gaps still plays. Sprites are looked up in the shared character
// data and actions through the player's animation, so both must be set up before the call.
void RequiredCheck(PlayerRec* p) {
  char head[kCharNameSize + 64];
  char item[32];
  MissingList sprites;
  for (const auto& pair : kRequiredSprites) {
    if (SprArchiveFind(p->charData->sprites, pair[0], pair[1]) >= 0) continue;
    std::snprintf(item, sizeof item, "%i,%i", pair[0], pair[1]);
    sprites.Add(item);
  }
  std::snprintf(head, sizeof head, "%s (%i) missing required sprites:\n", p->name, p->id);
  sprites.Put(head);
  MissingList actions;
  for (int32_t action : kRequiredActions) {
    if (AnimPlayerActionFind(p->anim, 0, action) >= 0) continue;
    std::snprintf(item, sizeof item, "%i", action);
    actions.Add(item);
  }
  std::snprintf(head, sizeof head, "%s (%i) missing required animation actions:\n", p->name, p->id);
  actions.Put(head);
}

// Clears every link another player q holds to p.
void LinksClear(PlayerRec* q, PlayerRec* p) {
  if (p->charData && q->animSetOverride == p->charData->anims) q->animSetOverride = nullptr;
  // The null test keeps a p without states from matching every q that has no custom states.
  if (p->stateSet && q->customStateSet == p->stateSet) {
    q->customStateSet = nullptr;
    q->customStateOwner = -1;
  }
  if (q->nearestEnemy == p) q->nearestEnemy = nullptr;
  if (q->lastEnemy == p) q->lastEnemy = nullptr;
  if (q->bind.bindTo == p && q->bind.bindTime != 0) {
    q->bind.bindTime = 0;
    q->bind.bindTo = nullptr;
  }
  // Links the next round's reset would clear, cut now so nothing reaches a
  // freed record before then.
  if (q->getHit.lastAttacker == p) q->getHit.lastAttacker = nullptr;
  if (q->targets) {
    for (int32_t slot = 0; slot < q->targets->capacity; ++slot) {
      if (q->targets->slots[slot].used && ArrayOf<TargetEntry>::At(q->targets, slot)->target == p) {
        ArrayRemove(q->targets, slot);
      }
    }
  }
}

// The players p holds as bound targets are released from it.
void HeldTargetsUnbind(PlayerRec* p) {
  // Reads p's target list, so it has to run before the list is emptied.
  if (!p->targets) return;
  for (int32_t slot = 0; slot < p->targets->capacity; ++slot) {
    if (!p->targets->slots[slot].used) continue;
    PlayerRec* target = ArrayOf<TargetEntry>::At(p->targets, slot)->target;
    if (target) target->getHit.isBound = 0;
  }
}

// Gives the index of the first kept variable of each kind, clamped to its array. A negative
// constant keeps all variables, one at or above the count keeps none.
void PersistRange(const PlayerRec* p, int32_t* ints, int32_t* floats) {
  *ints = UtilMax(0, UtilMin(p->consts.v[kCnstIntPersistIndex].i, kPersistIntCount));
  *floats = UtilMax(0, UtilMin(p->consts.v[kCnstFloatPersistIndex].i, kPersistFloatCount));
}

// Whether the input engine holds the key's input code (keyboard or pad).
int DefaultKeyHeld(int32_t key) { return InputHeldGet(InputKeyToCode(key)) != 0; }
// Replaceable through PlayerKeyHeldSet; PlayerTeamOrderRotate reads the keys by way of this
// pointer.
PlayerKeyHeldFn gKeyHeld = DefaultKeyHeld;

template <typename T>
void Swap(T& a, T& b) {
  T t = a;
  a = b;
  b = t;
}

// The remaining entries from first on move one place toward the front, the
// first one to the end, each with its kept variables and its portrait.
void EntriesRotate(int32_t side, int32_t first) {
  // Swapping neighbours all the way to the end turns a, b, c, d with first 1 into a, c, d, b.
  // Variables and portraits are stored by entry index, so they have to move in step or they would
  // belong to another entry.
  TeamRecord& team = gGame->team[side];
  for (int32_t i = first; i + 1 < team.entryCount; ++i) {
    Swap(team.entries[i], team.entries[i + 1]);
    for (int32_t m = 0; m < kEntryMemberMax; ++m) Swap(team.persist[i][m], team.persist[i + 1][m]);
    Swap(gGame->portraits[side][i], gGame->portraits[side][i + 1]);
  }
}

}  // namespace

// ---- Character cache ----

namespace {

// Finds or loads the entry's character; a failure's chain stays in ctx.
CharData* CacheLoad(int32_t index, CompileContext* ctx) {
  // On success the caller holds one reference and owes one release, whether the character was
  // found or loaded.
  CharEntry* entry = Entry(index);
  {
    std::lock_guard<std::mutex> guard(gCacheLock);
    if (entry->charData) {
      ++entry->refCount;
      return entry->charData;
    }
  }
  // A full cache makes room by dropping the least recently released
  // character; when every loaded character is in use it grows past the
  // limit instead, so a match never fails for want of room.
  if (CacheFull()) {
    CharData* old = nullptr;
    const int32_t victim = EvictTake(&old);
    if (victim >= 0) {
      // The entry is already empty and the lock free, so the slow save holds up no other thread.
      // It must come before the free, which discards what was learned.
      CharAiSave(&gGame->charList[victim], old);
      CharDataFree(old);
    }
  }
  // Loaded without the lock and stored only when complete, so another thread never finds a
  // half-loaded character in the entry.
  CharData* cd = LoadFrom(entry->folder, entry->defFile, ctx);
  if (!cd) return nullptr;
  std::lock_guard<std::mutex> guard(gCacheLock);
  cd->listIndex = index;
  entry->charData = cd;
  entry->refCount = 1;
  ++gGame->charLoaded;
  return cd;
}

// A load for the game thread: a failure's chain becomes the error texts;
// tolerated failures inside a successful load must not pose as the cause of
// a later failure, so a success leaves both texts as they were.
template <typename Load>
CharData* GameThreadLoad(Load load) {
  // Both texts are copied before the load, because the readers write over them even when the load
  // succeeds in the end.
  const std::string gameText = ErrGameText();
  const std::string libText = UtilErrorText();
  auto ctx = std::make_unique<CompileContext>();
  ContextInit(ctx.get());
  // The library readers report into this thread's text: start it empty so
  // a failure's detail is the reader's own.
  UtilErrorTextSet("");
  CharData* cd = load(ctx.get());
  if (cd) {
    ErrGameTextSet(gameText.c_str());
    UtilErrorTextSet(libText.c_str());
  } else {
    CompileContextPublish(ctx.get());
  }
  return cd;
}

}  // namespace

// Takes a reference like CharCacheGet, but neither waits for the pre-loading nor publishes to the
// game's error texts. chain may be null and is written only on failure.
CharData* CharCacheGetReport(int32_t index, std::string* chain) {
  auto ctx = std::make_unique<CompileContext>();
  ContextInit(ctx.get());
  UtilErrorTextSet("");  // this thread's own text: the readers' detail
  CharData* cd = CacheLoad(index, ctx.get());
  if (!cd && chain) *chain = ctx->errorText;
  return cd;
}

CharData* CharCacheGet(int32_t index) {
  // Between CacheLoad's look-up and its store the lock is free, so two loads of one entry at the
  // same time would both store their data. Waiting for the pre-loading first rules that out.
  PrecacheWait();
  return GameThreadLoad([index](CompileContext* ctx) { return CacheLoad(index, ctx); });
}

void CharCacheRelease(int32_t index, int32_t bias) {
  PrecacheWait();
  CharCacheReleaseNoWait(index, bias);
}

void CharCacheReleaseNoWait(int32_t index, int32_t bias) {
  CharEntry* entry = Entry(index);
  {
    std::lock_guard<std::mutex> guard(gCacheLock);
    if (entry->refCount > 0) {
      // The last release only stamps the character; it stays loaded until room is needed or the
      // cache is flushed. The bias shifts its turn: with the counter at 10, bias 0 gives 10 and
      // bias -5 gives 5, which is dropped sooner.
      if (--entry->refCount == 0) entry->lruStamp = UtilClampInt(int64_t{bias} + gUseCounter++);
      return;
    }
  }
  // Reached only when the entry had no reference left, and after the lock was given up.
  ErrFatalF("Player cache freed too many");
}

void CharCacheReleasePlain(int32_t index) { CharCacheRelease(index, 0); }

// Stamps a loaded character without advancing the counter. The stamp decides nothing while
// references exist, and the last release writes a new one.
void CharCacheTouch(int32_t index, int32_t bias) {
  CharEntry* entry = Entry(index);
  std::lock_guard<std::mutex> guard(gCacheLock);
  if (entry->charData) entry->lruStamp = UtilClampInt(int64_t{bias} + gUseCounter);
}

int CharCacheIsLoaded(int32_t index) {
  CharEntry* entry = Entry(index);
  std::lock_guard<std::mutex> guard(gCacheLock);
  return entry->charData ? 1 : 0;
}

// Asks whether a load would stay within the limit: either a place is free or EvictTake would find
// something to drop. A 0 does not forbid a load, since CacheLoad then grows past the limit.
int CharCacheHasRoom() {
  std::lock_guard<std::mutex> guard(gCacheLock);
  if (gGame->charLoaded < gGame->charCacheLimit) return 1;
  for (int32_t i = 0; i < gGame->charCount; ++i) {
    if (gGame->charList[i].charData && gGame->charList[i].refCount == 0) return 1;
  }
  return 0;
}

// Never lowers the limit, so a smaller value has no effect.
void CharCacheLimitRaise(int32_t limit) {
  std::lock_guard<std::mutex> guard(gCacheLock);
  if (gGame->charCacheLimit < limit) gGame->charCacheLimit = limit;
}

// Empties the cache whatever the reference counts are, so no player may still use a character when
// this is called. Each one is taken out under the lock, then saved and freed without it.
void CharCacheFlush() {
  if (!gGame || !gGame->charList) return;
  PrecacheWait();
  for (int32_t i = 0; i < gGame->charCount; ++i) {
    CharEntry& e = gGame->charList[i];
    CharData* cd;
    {
      std::lock_guard<std::mutex> guard(gCacheLock);
      cd = e.charData;
      if (!cd) continue;
      e.charData = nullptr;
      e.refCount = 0;
      --gGame->charLoaded;
    }
    CharAiSave(&e, cd);
    CharDataFree(cd);
  }
  // Fails when the loaded count and the entries have drifted apart.
  UTIL_ASSERT(gGame->charLoaded == 0);
}

int32_t CharCacheUseCounter() {
  std::lock_guard<std::mutex> guard(gCacheLock);
  return gUseCounter;
}

// ---- Loading ----

CharData* CharLoadByPath(const char* folder, const char* file) {
  // Bypasses the cache: no entry and no reference are involved, and the caller frees the result
  // with CharDataFree.
  return GameThreadLoad([=](CompileContext* ctx) { return LoadFrom(folder, file, ctx); });
}

// The stream stays open and remains the caller's. No definition name is passed, so a zip stream is
// not put back on its definition member after the load.
CharData* CharLoadZip(const char* folder, VFile* stream) {
  return GameThreadLoad(
      [=](CompileContext* ctx) { return LoadStream(folder, stream, LoaderKind::kZip, nullptr, ctx); });
}

CharData* CharLoadPlain(const char* folder, VFile* stream) {
  return GameThreadLoad(
      [=](CompileContext* ctx) { return LoadStream(folder, stream, LoaderKind::kPlain, nullptr, ctx); });
}

// Also called for a load that failed midway. It does not save the learned data, so CharAiSave has
// to come first where that matters.
void CharDataFree(CharData* cd) {
  if (!cd) return;
  AiLearnDataFree(&cd->aiLearn);
  CmdListFree(&cd->commands);
  StateDefTableFree(cd->states);
  SprArchiveFree(cd->sprites);
  AnimFree(cd->anims);
  SndArchiveFree(cd->sounds);
  std::memset(cd, 0, sizeof *cd);
  UtilFree(cd);
}

// An empty result means the name is refused: missing, not confined to the folder, or of a type the
// engine reads as content.
std::string CharAiPath(const char* folder, const char* name) {
  if (!name || !PathIsConfined(name) || NameIsContent(name)) return std::string();
  std::string dir = folder ? folder : "";
  if (IsZipFolder(dir.c_str())) {
    // A zip character's learning file sits beside the zip, among the other
    // characters: a name with folder parts could reach into one of them.
    if (std::strpbrk(name, "/\\")) return std::string();
    // Keeps the part up to and including the last slash: folder "chars/a.zip" with name "a.ai"
    // gives "chars/a.ai".
    const size_t slash = dir.find_last_of("/\\");
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
  }
  return JoinPath(dir.c_str(), name);
}

void CharAiSave(const CharEntry* entry, CharData* cd) {
  if (!gGame || !gGame->dirWritable || !cd || !cd->aiFileName[0]) return;
  // With nothing learned there is nothing to write, and an existing file is left alone.
  if (AiLearnDataCount(&cd->aiLearn) == 0) return;
  const std::string path = CharAiPath(entry->folder, cd->aiFileName);
  // A refused path ends quietly here; the warning below is for a save that was tried and failed.
  if (path.empty() || AiSaveTo(path, cd)) return;
  char text[kCharTextSize + 64];
  std::snprintf(text, sizeof text, "Cannot save AI info for %s", entry->defFile);
  Warning(text);
}

// ---- Players ----

int32_t PlayerAiLevelCompute() {
  const GameState& g = *gGame;
  int32_t base = g.options.Difficulty;
  // Counts the matches already behind the run, so the first match uses the start of the ramp.
  int32_t n = UtilMax(0, g.runMatchNo - 1);
  const AiRamp* ramp = nullptr;
  if (g.humanSide == 1 || g.humanSide == 2) {
    // Looks at the side opposite the human. A non-zero mode in its first entry, or two or more
    // entries, selects the team ramp.
    const TeamRecord& other = g.team[g.humanSide == 1 ? 1 : 0];
    const bool team = other.entries[0].mode != 0 || other.entryCount >= 2;
    ramp = &g.aiRamps[team ? kAiRampTeam : kAiRampArcade];
  }
  // Overrides the choice above: survival starts from a fixed base of 4 and climbs with the rounds
  // won by side 1 instead of the match number.
  if (g.gameType == 1) {
    ramp = &g.aiRamps[kAiRampSurvival];
    base = 4;
    n = g.roundsWon[1];
  }
  // Without a ramp the difficulty setting is returned as it is, outside the 1..8 clamp of
  // RampLevel.
  return ramp ? RampLevel(base, n, *ramp) : base;
}

void PlayerHelperNameFormat(char* out, const char* parentName) {
  std::snprintf(out, kCharNameSize, "%s's helper", parentName ? parentName : "");
}

// Builds a complete player on cd, or a helper when cd is null; a helper starts without sprites,
// animations, states or commands. No cache reference is taken here, so the caller must keep cd
// alive for as long as the player. Any failure destroys the partial record and returns null.
PlayerRec* PlayerCreate(CharData* cd) {
  auto* p = static_cast<PlayerRec*>(UtilCalloc(1, sizeof(PlayerRec)));
  if (!p) {
    ErrGameTextSet("Out of memory for player.");
    return nullptr;
  }
  p->isHelper = cd ? 0 : 1;
  p->charData = cd;
  if (cd) p->cmdList = &cd->commands;
  p->id = gGame->nextPlayerId++;
  p->sideIndex = -1;
  // A copy, so changes to this player's constants do not reach others of the same character.
  if (cd) p->consts = cd->consts;
  if (!SpritesCreate(p, cd)) return CreateFail(p, "Out of memory for sprite\n");
  p->anim = AnimPlayerCreate(cd ? cd->anims : nullptr, cd ? p->sprites : nullptr);
  if (!p->anim) return CreateFail(p, "Out of memory for anim\n");
  p->anim->queue = gGame->drawQueue;
  p->projList = ProjListCreate(gGame->playerProjectileMax, cd ? cd->anims : nullptr, cd ? p->fxSprites : nullptr);
  if (!p->projList) return CreateFail(p, "Can't create projectile array.");
  StateMachineInit(p, cd ? cd->states : nullptr);
  if (cd) {
    if (!AiStateInit(&p->ai, 1)) return CreateFail(p, "Can't create state controller.");
    p->ai.level = PlayerAiLevelCompute();
    // The player learns into its own copy; PlayerDestroy merges it back into the shared data.
    if (p->ai.learning && !AiLearnDataCopy(&p->ai.learnData, &cd->aiLearn)) {
      return CreateFail(p, "Can't create state controller.");
    }
  }
  p->targets = ArrayOf<TargetEntry>::Create(8);
  if (!p->targets) return CreateFail(p, "Can't create target array.");
  const int32_t slots = SlotArrayLength();
  // These three arrays have one counter for each player slot and are freed singly in
  // PlayerDestroy.
  p->getHit.lastHitSerials = static_cast<int32_t*>(UtilCalloc(static_cast<size_t>(slots), sizeof(int32_t)));
  p->hitCheck = static_cast<int32_t*>(UtilCalloc(static_cast<size_t>(slots), sizeof(int32_t)));
  p->juggleCosts = static_cast<int32_t*>(UtilCalloc(static_cast<size_t>(slots), sizeof(int32_t)));
  if (!p->getHit.lastHitSerials || !p->hitCheck || !p->juggleCosts) return CreateFail(p, nullptr);
  if (cd) StrCopy(p->name, sizeof p->name, cd->name);
  p->clipboard = TextRingCreate(77, 3);
  if (!p->clipboard) return CreateFail(p, nullptr);
  // Comes last because it works on the finished record.
  PlayerReset(p);
  return p;
}

// Puts the chosen palette into the slots used by sprites 0,0 and 9000,0 of the player's own
// archive. A sprite that is missing or has no valid slot is passed over, and other slots are not
// touched.
int PlayerPalApply(PlayerRec* p, int32_t palNo) {
  UTIL_ASSERT(p->sprites == p->ownSprites && p->ownFxSprites);
  SprArchive* own = p->ownSprites;
  SprArchive* base = own->base;
  const int32_t keys[2][2] = {{0, 0}, {9000, 0}};
  for (const auto& key : keys) {
    if (!base) break;
    const Sprite* spr = SprArchiveSpriteByKey(own, key[0], key[1]);
    if (!spr || spr->palSlot < 0 || spr->palSlot >= SprArchivePalCount(own)) continue;
    // Falls back step by step: palette 1,palNo, then 1,0, then 0,0. When none exists the slot
    // keeps what it had.
    int32_t source = SprArchiveFindPal(base, 1, palNo);
    if (source < 0) source = SprArchiveFindPal(base, 1, 0);
    if (source < 0) source = SprArchiveFindPal(base, 0, 0);
    if (source >= 0) SprArchivePalFromBase(own, spr->palSlot, source);
  }
  // The effect archive is a clone made earlier and would still show the old palette, so it is
  // cloned again after the change.
  if (!SprArchiveCloneInto(p->ownFxSprites, own)) {
    ErrGameTextSet("Out of memory for sprite\n");
    ErrFatal();
  }
  p->fxSprites = p->ownFxSprites;
  return 1;
}

// Frees what the player owns but not its CharData, whose cache reference is the caller's to
// release. Other players may still point at p, so PlayerDetach has to run first for a player that
// was in the game.
void PlayerDestroy(PlayerRec* p) {
  if (!p) return;
  // Must come before AiStateFree and while the character is still loaded, or what this player
  // learned would be lost.
  if (p->charData && p->ai.learning) AiLearnDataMerge(&p->charData->aiLearn, &p->ai.learnData);
  TextRingFree(p->clipboard);
  AiStateFree(&p->ai);
  ArrayFree(p->targets);
  ProjListFree(p->projList);
  PlayerAfterImageStop(p);
  SprArchiveFree(p->ownFxSprites);
  SprArchiveFree(p->ownSprites);
  AnimPlayerFree(p->anim);
  UtilFree(p->getHit.lastHitSerials);
  UtilFree(p->hitCheck);
  UtilFree(p->juggleCosts);
  std::memset(static_cast<void*>(p), 0, sizeof *p);
  UtilFree(p);
}

// Cuts p out of the game while its record still exists: its explods, its targets, its helpers and
// the links other players hold to it. PlayerDestroy can follow.
int PlayerDetach(PlayerRec* p) {
  ExplodRemoveById(gGame->explods, p->id, -1);
  // Needs the target list, so it comes before the drop on the next line.
  HeldTargetsUnbind(p);
  PlayerTargetsDrop(p, nullptr);
  // The last slot is read again on each pass, since removing a helper can change it.
  for (int32_t i = gGame->firstSlot; i >= 0 && i <= gGame->lastSlot && i < kPlayerSlotMax; ++i) {
    PlayerRec* q = gGame->slots[i];
    if (!q || q == p || !q->enabled) continue;
    // A player whose root is p cannot outlive it and goes together with its explods; the others
    // only lose their links to p.
    if (q->root == p) {
      ExplodRemoveById(gGame->explods, q->id, -1);
      HelperRemove(q);
    } else {
      LinksClear(q, p);
    }
  }
  PlayerAfterImageStop(p);
  return 1;
}

void PlayerPersistClear(PersistVarStore* store) { std::memset(store, 0, sizeof *store); }

void PlayerPersistClearSide(int32_t side) {
  UTIL_ASSERT(side == 0 || side == 1);
  for (auto& entry : gGame->team[side].persist) {
    for (PersistVarStore& store : entry) PlayerPersistClear(&store);
  }
}

void PlayerPersistClearAll() {
  PlayerPersistClearSide(0);
  PlayerPersistClearSide(1);
}

void PlayerPersistSave(const PlayerRec* p, PersistVarStore* store) {
  // Cleared first, so variables below the kept range are 0 in the store rather than left from an
  // earlier save.
  PlayerPersistClear(store);
  int32_t ints, floats;
  PersistRange(p, &ints, &floats);
  for (int32_t i = ints; i < kPersistIntCount; ++i) store->intVars[i] = p->var[i];
  for (int32_t j = floats; j < kPersistFloatCount; ++j) store->floatVars[j] = p->fvar[j];
}

void PlayerPersistRestore(PlayerRec* p, const PersistVarStore* store) {
  int32_t ints, floats;
  PersistRange(p, &ints, &floats);
  // Variables below the kept range are not touched and hold what the player was created with.
  for (int32_t i = ints; i < kPersistIntCount; ++i) p->var[i] = store->intVars[i];
  for (int32_t j = floats; j < kPersistFloatCount; ++j) p->fvar[j] = store->floatVars[j];
}

// Works in two passes: first every character of the current entry is loaded, then the players are
// built, so a character that fails to load is noticed before any player exists. Returns 0 with the
// reason in the error texts.
int PlayerSideLoad(int32_t s) {
  UTIL_ASSERT(s == 0 || s == 1);
  TeamRecord& team = gGame->team[s];
  const int32_t entryIndex = team.currentEntryIndex;
  UTIL_ASSERT(entryIndex >= 0 && entryIndex < kTeamEntryMax);
  const TeamEntry& entry = team.entries[entryIndex];
  UTIL_ASSERT(entry.memberCount >= 0 && entry.memberCount <= 3 && entry.memberCount <= kEntryMemberMax);
  for (int32_t j = 0; j < entry.memberCount; ++j) {
    const TeamMember& m = entry.members[j];
    if (m.charIndex == -1) continue;
    const int32_t h = m.playerNo;
    UTIL_ASSERT(h >= 1 && h <= 4);
    UTIL_ASSERT(m.charIndex >= 0 && m.charIndex < gGame->charCount);
    const int32_t before = Timer().ticks.load();
    // One reference for each member: two members with the same character share one CharData and
    // hold two references.
    CharData* cd = CharCacheGet(m.charIndex);
    gGame->playerLoadTicks[h - 1] = Timer().ticks.load() - before;
    gGame->playerChars[h - 1] = cd;
    if (!cd) {
      ErrGameTextAppendF("\nError loading p%i", h);
      return 0;
    }
  }
  for (int32_t i = 0; i < entry.memberCount; ++i) {
    const TeamMember& m = entry.members[i];
    const int32_t h = m.playerNo;
    // The slot must be empty, so the players of the former entry have to be unloaded before this.
    UTIL_ASSERT(h >= 1 && h <= 4 && !gGame->slots[h] && gGame->playerChars[h - 1]);
    PlayerRec* p = PlayerCreate(gGame->playerChars[h - 1]);
    if (!p) {
      if (!ErrGameText()[0]) ErrGameTextSetF("Can't create player %i", h);
      return 0;
    }
    gGame->slots[h] = p;
    p->sideIndex = s;
    // Sides count from 1 here, because 0 means no side in the enemy tests, while sideIndex counts
    // from 0.
    p->teamSide = s + 1;
    p->teamEntry = entryIndex;
    p->memberIndex = i;
    // Has to follow PlayerCreate, whose last step resets the player.
    PlayerPersistRestore(p, &team.persist[entryIndex][i]);
    UTIL_ASSERT(m.sideIndex == 0 || m.sideIndex == 1);
    // The keys follow the member's own side index and not s, so a member can be played with the
    // other side's keys.
    p->keyConfig = &gGame->defaultKeys[m.sideIndex];
    if (m.cpu) p->ai.isAi = 1;
    PlayerPalApply(p, m.palNo);
    p->palNo = m.palNo;
    PlayerEnableSet(h, 1);
    RequiredCheck(p);
    p->slot = h;
    p->palGroupFlag = PalGroupFlagForSlot(h);
  }
  return 1;
}

int PlayerSideUnload(int32_t s) {
  UTIL_ASSERT(s == 0 || s == 1);
  // Goes by the copy of the entry that was loaded, not by the team's current index, which may
  // already point at the next entry.
  const TeamEntry& group = gGame->currentEntry[s];
  for (int32_t j = 0; j < group.memberCount && j < kEntryMemberMax; ++j) {
    const int32_t b = group.members[j].playerNo;
    // A slot without a player is skipped, so unloading a side that was never loaded does nothing.
    if (b < 1 || b > 4 || !gGame->slots[b]) continue;
    PlayerRec* p = gGame->slots[b];
    if (p->enabled) PlayerEnableSet(b, 0);
    if (p->sideIndex == 0 || p->sideIndex == 1) {
      UTIL_ASSERT(p->teamEntry >= 0 && p->teamEntry < kTeamEntryMax && p->memberIndex >= 0 &&
                  p->memberIndex < kEntryMemberMax);
      // Stored under the entry and member the player was created from, which is where the next
      // PlayerSideLoad of that entry looks.
      PlayerPersistSave(p, &gGame->team[p->sideIndex].persist[p->teamEntry][p->memberIndex]);
    }
    // Read now because the record is gone by the time it is needed. The release waits until after
    // PlayerDestroy, which still writes learned data into the character.
    const int32_t listIndex = p->charData ? p->charData->listIndex : -1;
    PlayerDetach(p);
    PlayerDestroy(p);
    if (listIndex >= 0) CharCacheReleasePlain(listIndex);
    gGame->playerChars[b - 1] = nullptr;
    gGame->slots[b] = nullptr;
  }
  return 1;
}

// Swaps the side's players for those of its current entry and carries the leader's power over. A
// failure on the way ends the program through ErrFatal.
void PlayerSideReload(int32_t s) {
  UTIL_ASSERT(s == 0 || s == 1);
  TeamRecord& team = gGame->team[s];
  UTIL_ASSERT(team.entries[team.currentEntryIndex].memberCount >= 1);
  PalGroupFree(gGame->palGroupList);
  // The leader sits in slot 1 for side 0 and slot 2 for side 1. Without one the power is noted as
  // -1 and nothing is carried over.
  PlayerRec* leader = gGame->slots[s + 1];
  const int32_t power = leader ? leader->power : -1;
  if (!PlayerSideUnload(s) || !PlayerSideLoad(s)) ErrFatal();
  leader = gGame->slots[s + 1];
  if (power != -1 && leader) {
    leader->power = power;
    // The shown values are set along with it, or they would still be those of the newly created
    // player.
    leader->powerShown = leader->powerShownPrev = power;
  }
  PalGroupRebuild();
  // Updated only now, because PlayerSideUnload above needed the old copy to find the players to
  // remove.
  gGame->currentEntry[s] = team.entries[team.currentEntryIndex];
  // The new records know only their member's cpu flag, so demo and stress runs must mark them
  // again.
  PlayerSideAiMark();
}

void PlayerSideAiMark() {
  if (!gGame->demoMode && !gGame->stressTest) return;
  for (const TeamEntry& group : gGame->currentEntry) {
    for (int32_t j = 0; j < group.memberCount && j < kEntryMemberMax; ++j) {
      const int32_t slot = group.members[j].playerNo;
      if (slot >= 1 && slot <= 4 && gGame->slots[slot]) gGame->slots[slot]->ai.isAi = 1;
    }
  }
}

void PlayerTeamOrderRotate(int32_t s) {
  UTIL_ASSERT(s == 0 || s == 1);
  TeamRecord& team = gGame->team[s];
  // The entries left to fight, the current one included; with fewer than two there is no order to
  // change.
  const int32_t r = team.entryCount - team.currentEntryIndex;
  if (r < 2) return;
  const TeamMember& first = team.entries[team.currentEntryIndex].members[0];
  if (first.cpu) return;
  UTIL_ASSERT(first.sideIndex == 0 || first.sideIndex == 1);
  const KeyConfig& keys = gGame->defaultKeys[first.sideIndex];
  int32_t amount = 0;
  if (gKeyHeld(keys.key[4])) amount = -1;  // back: left
  if (gKeyHeld(keys.key[2])) amount = 1;   // forward: right
  // Side 1 is mirrored, so the same key turns its order the other way.
  if (s == 1) amount = -amount;
  // Replaces either turn by a half turn, and only with exactly four entries left.
  if (gKeyHeld(keys.key[1]) && r == 4) amount = 2;
  // Brings a backward turn into 0..r-1: with three entries left -1 becomes 2, and two rotations of
  // a, b, c give c, a, b.
  const int32_t k = ((amount % r) + r) % r;
  for (int32_t n = 0; n < k; ++n) EntriesRotate(s, team.currentEntryIndex);
}

// Passing null restores the default reader.
void PlayerKeyHeldSet(PlayerKeyHeldFn held) { gKeyHeld = held ? held : DefaultKeyHeld; }
