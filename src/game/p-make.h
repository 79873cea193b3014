// Characters and players: loading a character from its folder or zip file
// into a CharData, the character cache over the character list, player
// records created from cached characters, the variables a team member keeps
// between rounds, and loading and unloading the players of a team side.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/char-consts.h"
#include "game/cmd-buf.h"
#include "game/cmd-file.h"
#include "game/expr.h"
#include "game/hitdef.h"
#include "game/p-ai.h"
#include "lib/pal-lib.h"

struct AfterImage;
struct AnimPlayer;
struct AnimSet;
struct CompileContext;
struct KeyConfig;
struct ProjList;
struct SlotArray;
struct SndArchive;
struct SprArchive;
struct StateDefTable;
struct TextRing;
struct VFile;

constexpr int kPersistIntCount = 60;
constexpr int kPersistFloatCount = 40;

struct PersistVarStore {
  int32_t intVars[kPersistIntCount];
  float floatVars[kPersistFloatCount];
};

constexpr int32_t kCharTextSize = 512;
constexpr int32_t kCharNameSize = 48;
constexpr int32_t kCharListCapacity = 255;
constexpr int32_t kCharPalMax = 12;

// One loaded character, shared by every player made from it.
struct CharData {
  char name[kCharNameSize];
  char displayName[kCharNameSize];
  char author[kCharNameSize];
  int32_t versionDate[3];    // month, day, year
  int32_t engineVersion[3];  // month, day, year the character was made for
  int32_t listIndex;
  CharConsts consts;
  CommandList commands;
  StateDefTable* states;
  SprArchive* sprites;  // with the ACT palettes under (1, 0) to (1, 11)
  AnimSet* anims;
  int32_t volume;
  SndArchive* sounds;   // null when sound is off or none is named
  char aiFileName[kCharTextSize];  // empty when none, or refused
  AiLearnData aiLearn;
  // The learning file exists but was refused: it is kept as "name.bak"
  // before anything is saved over it.
  int32_t aiFileRejected;
};

// One entry of the character list, which is also the character cache.
struct CharEntry {
  int32_t refCount;
  int32_t lruStamp;
  CharData* charData;
  char defFile[kCharTextSize];
  char folder[kCharTextSize];  // with a closing slash, or a zip file
  char stagePath[kCharTextSize];
  char musicPath[kCharTextSize];
  int32_t includeStage;
  int32_t gridPos;
  int32_t palDefined;
  int32_t palDefaults[4];
  int32_t order;
  char introStoryboard[kCharTextSize];
  char endingStoryboard[kCharTextSize];
  int32_t palFree;
  // Players holding each palette: a reservation adds one, a release takes
  // one, so two members sharing a palette never free it for each other.
  int32_t palHolders[kCharPalMax];
  // The name the match-result log shows: [Info] displayname, else name.
  char displayName[kCharNameSize];
};

struct TargetEntry {
  struct PlayerRec* target;
  int32_t juggleLeft;
  int32_t hitSerial;
  int32_t bindOffset[3];
  int32_t bindTime;
  int32_t boundThisTick;
  // The target's player id when the entry was made: a helper's record is
  // reused for a new helper, which the old entry must not reach.
  int32_t targetId;
};

struct BindToState {
  int32_t bindTime;  // 0 not bound, negative without end
  float* bindX;
  float* bindY;
  float* bindZ;
  int32_t* bindFacing;
  int32_t facingMul;
  float offset[3];
  struct PlayerRec* bindTo;
};

constexpr int32_t kPersistCounterCount = 512;
constexpr int32_t kAssertFlagCount = 9;

// One fighter or helper. The expression engine's view of it (name, id,
// state number, variables) is its base.
struct PlayerRec : ExprPlayer {
  // Identity.
  CharData* charData;
  int32_t slot;
  int32_t teamSide;   // 1 or 2, 0 for an unused helper record
  int32_t sideIndex;  // teamSide - 1, or -1 outside a team entry
  int32_t teamEntry;
  int32_t memberIndex;
  int32_t isHelper;
  CharConsts consts;

  // Life and power.
  int32_t enabled;
  int32_t frozen;
  int32_t life, lifeMax;
  int32_t lifeShown, lifeRed;
  int32_t* powerRef;  // the side leader's power: a side shares one gauge
  int32_t* powerMaxRef;
  int32_t power, powerMax;
  int32_t powerShown, powerShownPrev;
  float attackMul;
  float defenceMul;

  // Facing and placement.
  int32_t facing;
  int32_t facingRequest;
  int32_t visible;
  float pos[3];
  float posPrev[3];
  float vel[3];
  int32_t drawOffset[2];
  int32_t sprPriority;
  int32_t airJumpsLeft;
  int32_t screenEdgeLeft, screenEdgeRight;
  int32_t pauseMoveTime, superMoveTime;
  int32_t screenBound, cameraFollowX, cameraFollowY;
  int32_t playerPush;
  int32_t widthEdgeFront, widthEdgeBack, widthPlayerFront, widthPlayerBack;
  uint8_t assertFlags[kAssertFlagCount];

  // Projectile contact and lists.
  int32_t projContactId;
  int32_t projContactKind;
  int32_t projContactTime;
  ProjList* projList;
  SlotArray* targets;  // TargetEntry, 8
  float cornerPushVel[2];
  float cornerPushDecay[2];
  float cornerPushMin;
  int32_t cornerPushTime;

  // Controls and commands.
  int32_t noKeyCtrl;
  int32_t resyncPending;
  int32_t cmdDisabled;
  CommandBuffer cmdBuf;
  InputHistory inputHistory;
  const KeyConfig* keyConfig;
  const CommandList* cmdList;
  CmdActiveTable cmdActive;

  // State machine (the state block runs from stateSet to the variables).
  StateDefTable* stateSet;
  StateDefTable* customStateSet;
  int32_t customStateOwner;  // slot, -1 none
  int32_t prevStateNo;
  int8_t persistCounters[kPersistCounterCount];
  int32_t stateTime;
  int32_t stateType;
  int32_t moveType;
  int32_t physics;
  int32_t ctrl;
  int32_t guarding;
  int32_t idleTime;
  int32_t hitPause;
  int32_t hitPausePending;
  int32_t posFreeze;
  int32_t alive;
  int32_t koTime;
  int32_t lastUpdateTick;
  int32_t moveContact;
  int32_t moveContactTime;
  int32_t lastHitTick;
  int32_t stateValid;
  // Counts state changes, so the runner can tell a pass that changed the
  // state from one a controller merely ended.
  int32_t stateChanges;

  // Get-hit state and hit definition.
  GetHitVars getHit;
  int32_t* hitCheck;  // one per attacker slot, owned
  // Beside hitCheck: the juggle points the attacker's hit on this player
  // will cost in the current hit pass (0 with nojugglecheck), owned.
  int32_t* juggleCosts;
  HitDef hitDef;

  // Drawing state.
  float depthScale;
  float drawScaleX, drawScaleY;
  float screenX, screenY;
  // The inputs of the last screen-position computation: truncated pos x
  // (the key), then pos y, pos z, cameraIntX, cameraIntY, the draw z offset,
  // drawOffset x and y. -32000 forces a recomputation.
  int32_t screenPosKey;
  int32_t screenPosCache[7];
  float angle;
  int32_t angleDraw;
  int32_t transType;
  int32_t transAlphaSrc, transAlphaDst;
  AfterImage* afterImage;
  int32_t moveHitCount, hitCount, uniqHitCount;

  // Graphics.
  SprArchive* sprites;
  SprArchive* ownSprites;    // clone of the character's sprites: shared images, own palettes
  SprArchive* fxSprites;
  SprArchive* ownFxSprites;  // clone of ownSprites for projectiles, explods and sparks
  AnimPlayer* anim;
  AnimSet* animSetOverride;
  int32_t palNo;  // 0-based
  PalGroupFlag palGroupFlag;
  PalFx palFx;

  // Parent and root (helpers).
  int32_t helperId;
  int32_t parentId;
  PlayerRec* parent;
  PlayerRec* root;
  int32_t helperType;  // 0 normal, 1 player, 2 projectile

  AiPlayerState ai;

  // Opponents.
  PlayerRec* nearestEnemy;
  PlayerRec* lastEnemy;
  int32_t roundsExisted;

  BindToState bind;

  // Debug.
  int32_t invalidAction;
  TextRing* clipboard;
  int32_t standby;
};

// The entry's target while it is still the player the entry was made for
// and enabled; null for an entry whose target is gone.
inline PlayerRec* TargetEntryLive(const TargetEntry* entry) {
  PlayerRec* t = entry ? entry->target : nullptr;
  return t && t->id == entry->targetId && t->enabled ? t : nullptr;
}

// ---- Character cache ----

// The game thread's loads, releases and flush first wait for a running
// pre-loading batch (without cancelling it), so only one thread loads, frees
// or evicts at a time; the worker uses the forms that do not wait.

// The character of list entry index, loaded when needed, with one more
// reference. On failure the message chain goes into the game error text and
// the result is null; after a success both error texts read as before.
CharData* CharCacheGet(int32_t index);
// The same for the pre-loading worker, without waiting: the chain goes into
// chain (when not null) and neither error text is touched.
CharData* CharCacheGetReport(int32_t index, std::string* chain);
// At 0 references the entry's stamp becomes bias + the use counter, which
// then grows by one. Below 0 ends the program.
void CharCacheRelease(int32_t index, int32_t bias);
void CharCacheReleasePlain(int32_t index);
// CharCacheRelease for the pre-loading worker, without waiting.
void CharCacheReleaseNoWait(int32_t index, int32_t bias);
void CharCacheTouch(int32_t index, int32_t bias);
int CharCacheIsLoaded(int32_t index);
// 1 when a character can be loaded within the cache limit.
int CharCacheHasRoom();
// Raises the cache limit to at least limit, under the cache's lock (the
// pre-loading worker reads it while it runs).
void CharCacheLimitRaise(int32_t limit);
void CharCacheFlush();
// The use counter (tests and the pre-loading worker's bookkeeping).
int32_t CharCacheUseCounter();

// ---- Loading ----

// Loads without the cache. The chain of a failure goes into the game error
// text.
CharData* CharLoadByPath(const char* folder, const char* file);
// The two loaders over an open definition; folder is the character's folder
// or its zip file.
CharData* CharLoadZip(const char* folder, VFile* stream);
CharData* CharLoadPlain(const char* folder, VFile* stream);
void CharDataFree(CharData* charData);

// Where a character's learning file lives: its folder, or for a zip file the
// folder that holds the zip. The name must stay inside that folder and have
// no extension the engine reads as content (def, cns, cmd, st, sff, air,
// snd, act, pcx, fnt, wav, mid, xm, mod, s3m, it, zip, cfg); beside a zip,
// among other characters, it must be a plain name with no folder parts.
// Anything else gives an empty result.
std::string CharAiPath(const char* folder, const char* name);
// Saves the learned data when the data folder is writable and there is
// something to save; a failure is a warning.
void CharAiSave(const CharEntry* entry, CharData* charData);

// ---- Players ----

PlayerRec* PlayerCreate(CharData* charData);
int PlayerPalApply(PlayerRec* player, int32_t palNo);
void PlayerDestroy(PlayerRec* player);
int PlayerDetach(PlayerRec* player);
// The AI level of a player created now (difficulty, ramps, match number).
int32_t PlayerAiLevelCompute();
// "%s's helper" cut to the 47 characters of a name.
void PlayerHelperNameFormat(char* out, const char* parentName);

void PlayerPersistClear(PersistVarStore* store);
void PlayerPersistClearAll();
void PlayerPersistClearSide(int32_t side);
void PlayerPersistSave(const PlayerRec* player, PersistVarStore* store);
void PlayerPersistRestore(PlayerRec* player, const PersistVarStore* store);

int PlayerSideLoad(int32_t side);
int PlayerSideUnload(int32_t side);
void PlayerSideReload(int32_t side);
void PlayerSideAiMark();
void PlayerTeamOrderRotate(int32_t side);
// How the turn order reads a held key (a configured key code); tests replace
// it. Null restores the keyboard.
using PlayerKeyHeldFn = int (*)(int32_t code);
void PlayerKeyHeldSet(PlayerKeyHeldFn held);
