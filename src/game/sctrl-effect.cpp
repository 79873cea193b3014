/*
 * Runs one controller by type, reading plain parameters from slots or a whole parameter block
 * through BlockOf. SCtrlEffectApply turns away a block type whose block is null before the switch,
 * so the handlers use the block unchecked. Many handlers write to match-wide state in gGame, such
 * as the pause records, the screen colour, the animation list and the explod pool, and they need
 * gGame to be set. Illegal parameters bring a warning, after which the handler either drops the
 * request or goes on with a substitute value.
 */
#include "game/sctrl-effect.h"

#include <algorithm>
#include <cmath>

#include "game/afterimg.h"
#include "game/common.h"
#include "game/effect-block.h"
#include "game/explod.h"
#include "game/fight-screen.h"
#include "game/game-state.h"
#include "game/helper.h"
#include "game/hitdef.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/sctrl-run.h"
#include "game/sctrl.h"
#include "game/spawn-block.h"
#include "game/state-def.h"
#include "lib/array.h"
#include "lib/draw-queue.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/text-ring.h"
#include "lib/util.h"

namespace {

constexpr int32_t kPlayerChannelLast = 31;
// The clipboard text is formatted into this many bytes, its end included.
constexpr size_t kClipboardTextSize = 4096;

// The cast is unchecked: Block has to be the type that belongs to the controller's type, and the
// compiler cannot notice a mismatch.
template <typename Block>
const Block* BlockOf(const SCtrlRec* c) {
  return static_cast<const Block*>(c->block);
}

int32_t Trunc(double v) { return UtilFloatToInt(v); }

SndArchive* FightFxSounds() { return gGame->fight.commonSounds; }
// Null for a player without character data.
SndArchive* OwnSounds(const PlayerRec* p) { return p->charData ? p->charData->sounds : nullptr; }

int32_t PlayerKey(const PlayerRec* p, int32_t channel) {
  return SndPlayerKey(p->slot, channel, gGame->playerSlotCount);
}

// ---- Sounds ----

void PlaySnd(PlayerRec* p, const SCtrlRec* c) {
  // Both archives are handed over because the choice between them is not made here. A player
  // without character data gets volume 0.
  PlaySndEnv env{};
  env.player = p;
  env.posX = p->pos[0];
  env.facing = p->facing;
  env.cameraIntX = gGame->cameraIntX;
  env.playerSlot = p->slot;
  env.playerSlotCount = gGame->playerSlotCount;
  env.charVolume = p->charData ? p->charData->volume : 0;
  PlaySndRun(BlockOf<PlaySndBlock>(c), &env, FightFxSounds(), OwnSounds(p));
}

void StopSnd(PlayerRec* p, const SCtrlRec* c) {
  const int32_t channel = SCtrlInt(p, c, 0);
  // -1 passes here, while SndPan starts at 0 because it has no form for all channels.
  if (channel < -1 || channel > kPlayerChannelLast) {
    WarnPlayerF(p, "stopped illegal channel number %i", {FmtArg::Int(channel)});
    return;
  }
  SndStopKey(PlayerKey(p, channel));  // -1: every channel of the match
}

void SndPan(PlayerRec* p, const SCtrlRec* c) {
  const int32_t channel = SCtrlInt(p, c, 0);
  if (channel < 0 || channel > kPlayerChannelLast) {
    WarnPlayerF(p, "attemted to pan illegal channel number %i", {FmtArg::Int(channel)});
    return;
  }
  // The key may have no channel, or one whose sound has ended; there is then nothing to pan.
  const int32_t at = SndKeyFindChannel(PlayerKey(p, channel));
  if (at < 0 || !SndChannelIsPlaying(at)) return;
  const double v = static_cast<double>(SCtrlInt(p, c, 1)) * p->facing;
  const bool absolute = SCtrlFlag(p, c, 2) != 0;
  // With value 20 and facing -1, v is -20. An absolute pan gives x = 140; a relative one for a
  // player at 300 with the camera at 100 gives 180.
  const int32_t x = Trunc(absolute ? v + 160.0 : static_cast<double>(p->pos[0]) - gGame->cameraIntX + v);
  // As PlaySnd: without stereo effects every sound plays in the centre.
  SndChannelSetPan(at, SndGameConfigGet().stereoEffects ? SndPanFromX(x) : 0);
}

// ---- Screen shake and colour ----

void EnvShake(PlayerRec* p, const SCtrlRec* c) {
  ScreenShake shake;
  EnvShakeEval(BlockOf<EnvShakeBlock>(c), &shake, p);
  GameShakeStart(shake);
}

// The stored fall shake works once: its time is zeroed after the start, so another FallEnvShake
// does nothing until a new time is stored.
void FallEnvShake(PlayerRec* p) {
  ScreenShake& fall = p->getHit.fallShake;
  if (fall.time <= 0) return;
  GameShakeStart(fall);
  fall.time = 0;
}

// Packed here rather than by the display's colour maker, whose result
// depends on the colour depth in force.
int32_t Colour565(int32_t r, int32_t g, int32_t b) {
  // Each component is clamped before packing: 300 counts as 255 and -5 as 0.
  return PalPack565(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

void EnvColor(PlayerRec* p, const SCtrlRec* c) {
  const int32_t r = SCtrlInt(p, c, 3), g = SCtrlInt(p, c, 4), b = SCtrlInt(p, c, 5);
  gGame->envColor = Colour565(r, g, b);
  const int64_t given = SCtrlInt(p, c, 1);
  // A given time is stored one higher, so 0 becomes 1 and 10 becomes 11. -1 is kept apart because
  // adding one would turn it into 0. The 64-bit sum keeps the largest int from wrapping before the
  // clamp below.
  int64_t time = given == -1 ? -1 : given + 1;
  if (time < -1) {
    WarnPlayer(p, "set illegal envcolortime");
    time = 1;
  }
  gGame->envColorTime = UtilClampInt(time);
  gGame->envColorUnder = SCtrlFlag(p, c, 2) != 0;
}

// ---- Free animations ----

// Bit 1 of an effect animation's group mask draws it over the players, bit 2
// under them.
constexpr int32_t kAnimMaskOver = 1, kAnimMaskUnder = 2;

void GameMakeAnim(PlayerRec* p, const SCtrlRec* c) {
  // Needed before the sums below, which add the camera to screenX and screenY to get a stage
  // position.
  PlayerScreenPosUpdate(p);
  const double facing = p->facing;
  // The offset runs forward: 10 with facing -1, the camera at 200 and screenX at 100 gives 290.
  const double xf = static_cast<double>(SCtrlFloat(p, c, 3)) * facing + gGame->cameraIntX + p->screenX;
  int64_t y = Trunc(static_cast<double>(SCtrlFloat(p, c, 4)) + gGame->cameraIntY + p->screenY);
  int64_t x = Trunc(xf);
  const int32_t r = SCtrlInt(p, c, 2);
  if (r < 0) {
    WarnPlayer(p, "negative random param for GameMakeAnim");
  } else if (r >= 1) {
    // With r = 10 a remainder of 0 shifts by -5 and one of 9 by 4; r = 1 shifts nothing. r = 0
    // never gets here, which also keeps the modulo from dividing by zero. The two axes draw
    // separate numbers.
    const int64_t a = UtilRand(), b = UtilRand();
    x += (a % r - r / 2) * p->facing;
    y += b % r - r / 2;
  }
  int32_t action = SCtrlInt(p, c, 0);
  // Unlike a negative random range, which only loses the scatter, a negative action is replaced by
  // action 0 and still played.
  if (action < 0) {
    WarnPlayer(p, "made negative gameanim");
    action = 0;
  }
  const bool under = SCtrlFlag(p, c, 1) != 0;
  AnimInstanceList* list = gGame->animList;
  const int32_t slot = AnimListAdd(list, gGame->fight.fightFxAnims, gGame->fight.fightFxSprites, 0, action,
                                   UtilClampInt(x), UtilClampInt(y), p->facing == -1 ? 1 : 0, -1);
  // The add can fail with a negative slot, which must not be used as an index.
  if (slot >= 0) AnimListMaskSet(list, slot, under ? kAnimMaskUnder : kAnimMaskOver);
}

// ---- Palette effects ----

void PalFxRun(PlayerRec* p, const SCtrlRec* c) {
  const auto* block = BlockOf<PalFxBlock>(c);
  PalFx* target = block->variant == kPalFxBackground ? gGame->bgPalFx
                  : block->variant == kPalFxAll      ? gGame->allPalFx
                                                     : &p->palFx;
  // The two shared targets are pointers and may be null; the player's own effect is a member, so
  // its address never is.
  if (target) PalFxEval(block, target, p);
}

// ---- Pauses ----

enum PauseIndex : int32_t { kPauseRecordPause = 0, kPauseRecordSuper = 1 };

// The match's pause record of index takes the pause's time, pausebg and
// endcmdbuftime; the player's move time for it the movetime.
PauseValues PauseRun(const PauseBlock* block, int32_t index, PlayerRec* p) {
  PauseValues v{};
  PauseEval(block, &v, p);
  PauseRecord& record = gGame->pauseRecord[index];
  record.timeLeft = v.time;
  record.pauseBg = v.pauseBg;
  record.endCmdBufTime = v.endCmdBufTime;
  (index == kPauseRecordPause ? p->pauseMoveTime : p->superMoveTime) = v.moveTime;
  // SuperPause needs the evaluated values again, to hold its move time and immunity against the
  // pause's length.
  return v;
}

void Pause(PlayerRec* p, const SCtrlRec* c) { PauseRun(BlockOf<PauseBlock>(c), kPauseRecordPause, p); }

// Every player's palette group but the pauser's.
PalGroupFlag DarkenGroups(const PlayerRec* pauser) {
  PalGroupFlag all{};
  // Slots count from 1 here, and the bound keeps the index below kPlayerSlotMax whatever
  // playerSlotCount says.
  const int32_t last = UtilMin(gGame->playerSlotCount, kPlayerSlotMax - 1);
  for (int32_t slot = 1; slot <= last; ++slot) {
    const PlayerRec* q = gGame->slots[slot];
    if (q) all = PalGroupFlagOr(all, q->palGroupFlag);
  }
  // Taken out after the union, so a player who shares a group bit with the pauser is not darkened
  // through that bit either.
  for (size_t w = 0; w < std::size(all.words); ++w) all.words[w] &= ~pauser->palGroupFlag.words[w];
  return all;
}

// The divisor of the targets' defence: the given value, else the
// configured one; a value that is not a positive finite number changes
// nothing.
float TargetDefenceDivisor(PlayerRec* p, const SuperPauseBlock* block) {
  float m = ExprEvalFloat(p, &block->e[kSpP2DefMul]);
  if (m < 0.0f) {
    WarnPlayer(p, "negative p2defmul for SuperPause");
    m = gGame->superTargetDefenceMul;
  } else if (m == 0.0f) {
    // 0 stands for a value not given and takes the configured one without a warning.
    m = gGame->superTargetDefenceMul;
  }
  // Tested last because a NaN passes both comparisons above and the configured value may itself be
  // unusable. The fallback of 1 makes TargetsDefenceDivide return at once.
  return std::isfinite(m) && m > 0.0f ? m : 1.0f;
}

void TargetsDefenceDivide(PlayerRec* p, float divisor) {
  SlotArray* targets = p->targets;
  if (divisor == 1.0f || !targets) return;
  for (int32_t slot = 0; slot < targets->capacity; ++slot) {
    if (!targets->slots[slot].used) continue;
    PlayerRec* t = TargetEntryLive(ArrayOf<TargetEntry>::At(targets, slot));
    // Guarding targets are spared. The division works on the current value, so a second SuperPause
    // adds to the first: with a divisor of 2, 1.0 goes to 0.5 and then to 0.25.
    if (t && !t->guarding) t->defenceMul /= divisor;
  }
}

// The spark of a SuperPause sits at pos from the player's drawn position,
// in stage coordinates.
void SuperPauseSpark(PlayerRec* p, const SuperPauseBlock* block) {
  const int32_t anim = ExprEvalInt(p, &block->e[kSpAnim], 1);
  // -1 is the quiet way to ask for no spark; only lower numbers are warned about.
  if (anim == -1) return;
  if (anim < -1) {
    WarnPlayer(p, "negative spark animno ignored");
    return;
  }
  const double posX = ExprEvalFloat(p, &block->e[kSpPosX]);
  const double posY = ExprEvalFloat(p, &block->e[kSpPosY]);
  const double depth = p->depthScale;
  // The draw offset is taken off before facing and depth apply. With posX 30, offset 10, facing
  // -1, depth 1, the camera at 200 and screenX at 100, the spark lands at x = 280.
  const int32_t x =
      Trunc((posX - p->drawOffset[0]) * p->facing * depth + gGame->cameraIntX + static_cast<double>(p->screenX));
  const int32_t y = Trunc((posY - p->drawOffset[1]) * depth + gGame->cameraIntY + static_cast<double>(p->screenY));
  PlayerSparkAdd(p, anim, x, y, block->animFightFx ? 0 : 1, p->facing == -1 ? 1 : 0, 0);
}

void SuperPause(PlayerRec* p, const SCtrlRec* c, const SCtrlContext* context) {
  const auto* block = BlockOf<SuperPauseBlock>(c);
  const PauseValues v = PauseRun(&block->pause, kPauseRecordSuper, p);
  PauseRecord& record = gGame->pauseRecord[kPauseRecordSuper];
  record.darken = ExprEvalInt(p, &block->e[kSpDarken], 1) != 0;
  // Emptied when nothing darkens, so the groups of an earlier pause do not linger in the record.
  record.darkenGroups = record.darken ? DarkenGroups(p) : PalGroupFlag{};
  // PauseRun has already stored the move time, so it is corrected afterwards. A time longer than
  // the pause is dropped, not shortened: 40 in a pause of 30 becomes 0.
  if (p->superMoveTime < 0 || p->superMoveTime > v.time) {
    WarnPlayer(p, "set illegal supermovetime");
    p->superMoveTime = 0;
  }
  SuperPauseSpark(p, block);
  TargetsDefenceDivide(p, TargetDefenceDivisor(p, block));
  PlayerRec* owner = context->powerOwner ? context->powerOwner : p;
  const int64_t add = ExprEvalInt(p, &block->e[kSpPowerAdd], 1);
  PlayerPowerSet(owner, UtilClampInt(PlayerPowerGet(owner) + add));
  if (ExprEvalInt(p, &block->e[kSpUnhittable], 0) != 0) {
    // The longer immunity wins: a player with 50 left keeps 50 when the pause lasts 30.
    p->getHit.immuneTime = UtilMax(p->getHit.immuneTime, v.time);
  }
  const int32_t group = ExprEvalInt(p, &block->e[kSpSoundGroup], 1);
  const int32_t number = ExprEvalInt(p, &block->e[kSpSoundNumber], 1);
  // The common sounds play at volume 0. The player's own need character data for archive and
  // volume, and without it nothing is played.
  if (block->soundFightFx) {
    SndPlayAtX(-1, Trunc(p->screenX), FightFxSounds(), group, number, 0);
  } else if (p->charData) {
    SndPlayAtX(-1, Trunc(p->screenX), OwnSounds(p), group, number, p->charData->volume);
  }
}

// ---- After-images ----

// The new time of the player's trail: the tick count restarts with it.
void AfterImageTime(PlayerRec* p, const SCtrlRec* c) {
  int32_t time = SCtrlInt(p, c, 0);
  // -1 is let through as a legal time; anything lower becomes 1.
  if (time < -1) {
    WarnPlayer(p, "set illegal afterimagetime");
    time = 1;
  }
  // Only an existing trail gets the new time; none is started here.
  if (p->afterImage) AfterImageTimeSet(p->afterImage, time);
}

// ---- Explods and helpers ----

// The explod ID a RemoveExplod or ExplodBindTime names: -1 for all of the
// player's explods.
int32_t ExplodIdOf(PlayerRec* p, const SCtrlRec* c, const char* message) {
  const int32_t id = SCtrlInt(p, c, 0);
  if (id >= -1) return id;
  WarnPlayer(p, message);
  // An illegal ID widens the request: RemoveExplod with -7 warns and then removes all of the
  // player's explods.
  return -1;
}

void RemoveExplod(PlayerRec* p, const SCtrlRec* c) {
  ExplodRemoveById(gGame->explods, p->id, ExplodIdOf(p, c, "removal of illegal explod ID"));
}

void ExplodBindTime(PlayerRec* p, const SCtrlRec* c) {
  const int32_t id = ExplodIdOf(p, c, "illegal ID to explodbindtime");
  int32_t time = SCtrlInt(p, c, 1);
  if (time < -1) {
    WarnPlayer(p, "illegal explodbindtime");
    // An illegal time falls back to -1 here, not to 1 as in AfterImageTime.
    time = -1;
  }
  ExplodBindTimeSet(gGame->explods, p->id, id, time);
}

// ---- Dust ----

constexpr int32_t kDustAction = 120;  // of the fightfx animations
constexpr int32_t kDustPriority = 10;

// A puff at (x, y) from the player's drawn position, in stage coordinates
// (it stays where it was made, unshaken), gone once its action has played.
void DustPuff(PlayerRec* p, double x, double y) {
  // Each random number is 0, 1 or 2, and the 1.0 taken off below turns that into a shift of -1, 0
  // or 1, so puffs scatter around the point.
  const int32_t c1 = UtilRand() % 3;
  const int32_t c2 = UtilRand() % 3;
  ExplodPool* pool = gGame->explods;
  const FightScreenDef& fight = gGame->fight;
  const int32_t slot = ExplodAddAnim(pool, kDustAction, fight.fightFxAnims, fight.fightFxSprites, p);
  // No explod could be added: the puff is skipped without a warning.
  if (slot < 0) return;
  ExplodRec& e = pool->slots[slot];
  e.posX = static_cast<float>(Trunc(c1 + x * p->facing + gGame->cameraIntX + static_cast<double>(p->screenX) - 1.0));
  e.posY = static_cast<float>(Trunc(c2 + y + gGame->cameraIntY + static_cast<double>(p->screenY) - 1.0));
  e.stageCoords = 1;
  e.shakes = 0;
  // Read from the explod's own animation, so it has to come after ExplodAddAnim has set that up.
  e.removeTime = AnimPlayerActionTime(&e.anim);
  e.anim.priority = kDustPriority;
  e.anim.queue = pool->queue;
}

void MakeDust(PlayerRec* p, const SCtrlRec* c) {
  int32_t spacing = SCtrlInt(p, c, 2);
  // Raised to at least 1 before the modulo below, which would otherwise divide by zero.
  if (spacing < 1) {
    WarnPlayer(p, "makedust spacing <= 0");
    spacing = 1;
  }
  // Counts on the match's timer, not from the controller's first run: spacing 3 makes dust at
  // timer values 0, 3, 6 and so on.
  if (gGame->phaseTimer % spacing != 0) return;
  // DustPuff builds on screenX and screenY, so they are refreshed once for both puffs.
  PlayerScreenPosUpdate(p);
  DustPuff(p, SCtrlInt(p, c, 0), SCtrlInt(p, c, 1));
  // The second puff appears only when its flag is set, and takes float offsets where the first
  // takes whole ones.
  if (SCtrlFlag(p, c, 5) != 0) DustPuff(p, SCtrlFloat(p, c, 3), SCtrlFloat(p, c, 4));
}

// ---- Debug clipboard ----

// The formatted text goes in as it stands: a '%' the format produced stays
// a '%'.
void Clipboard(PlayerRec* p, const SCtrlRec* c, bool replace) {
  char text[kClipboardTextSize];
  SCtrlClipboardFormat(c, p, text, sizeof text);
  // This clear is the only difference between DisplayToClipboard and AppendToClipboard.
  if (replace) TextRingClear(p->clipboard);
  TextRingPut(p->clipboard, text);
}

// Whether the controller type keeps its parameters in a block.
bool HasBlock(SCtrlType type) {
  switch (type) {
    case SCtrlType::PlaySnd: case SCtrlType::EnvShake: case SCtrlType::AfterImage: case SCtrlType::Pause:
    case SCtrlType::SuperPause: case SCtrlType::PalFx: case SCtrlType::Explod: case SCtrlType::ModifyExplod:
    case SCtrlType::Helper:
      return true;
    default:
      return false;
  }
}

}  // namespace

int SCtrlEffectApply(PlayerRec* p, SCtrlRec* c, SCtrlContext* context) {
  if (HasBlock(c->type) && !c->block) return 0;
  switch (c->type) {
    case SCtrlType::PlaySnd: PlaySnd(p, c); break;
    case SCtrlType::StopSnd: StopSnd(p, c); break;
    case SCtrlType::SndPan: SndPan(p, c); break;
    case SCtrlType::EnvShake: EnvShake(p, c); break;
    case SCtrlType::FallEnvShake: FallEnvShake(p); break;
    case SCtrlType::EnvColor: EnvColor(p, c); break;
    case SCtrlType::GameMakeAnim: GameMakeAnim(p, c); break;
    // The player's trail, or a free one of the shared pool (none: nothing).
    case SCtrlType::AfterImage: PlayerAfterImageStart(p, BlockOf<AfterImageBlock>(c)); break;
    case SCtrlType::AfterImageTime: AfterImageTime(p, c); break;
    case SCtrlType::Pause: Pause(p, c); break;
    case SCtrlType::SuperPause: SuperPause(p, c, context); break;
    case SCtrlType::MakeDust: MakeDust(p, c); break;
    case SCtrlType::PalFx: PalFxRun(p, c); break;
    case SCtrlType::Explod: ExplodSCtrlAdd(p, BlockOf<ExplodBlock>(c), context); break;
    case SCtrlType::RemoveExplod: RemoveExplod(p, c); break;
    case SCtrlType::ExplodBindTime: ExplodBindTime(p, c); break;
    case SCtrlType::ModifyExplod: ExplodSCtrlModify(p, BlockOf<ExplodBlock>(c), context); break;
    case SCtrlType::Helper: HelperSpawn(p, BlockOf<HelperBlock>(c), context); break;
    // The state runner ends the pass once the player is disabled.
    case SCtrlType::DestroySelf: HelperRemove(p); break;
    case SCtrlType::DisplayToClipboard: Clipboard(p, c, true); break;
    case SCtrlType::AppendToClipboard: Clipboard(p, c, false); break;
    case SCtrlType::ClearClipboard: TextRingClear(p->clipboard); break;
    default: break;
  }
  return 0;
}
