/*
 * Turns the text keys of PlaySnd, AfterImage, Pause and SuperPause into compiled expressions, then
 * evaluates them against a player, warning about bad values and substituting usable ones. Parsing
 * fills a block's slot array and returns 0 at the first key that fails. Evaluation reads the same
 * slots into a plain struct without changing the block, so one parsed block serves many runs.
 * PlaySnd goes further and drives the sound library itself, with its evaluation split in two so
 * that a low-priority sound can be dropped halfway.
 */
#include "game/effect-block.h"

#include <cstdio>

#include "game/block-read.h"
#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/state-i.h"
#include "lib/snd-lib.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

int32_t EvalInt(PlayerRec* player, const CompiledExpr* expr) { return ExprEvalInt(player, expr, 1); }

// The replacement need not be the floor: a framegap of 0 is below its floor of 1 and becomes 4.
int32_t AtLeast(PlayerRec* player, const CompiledExpr* expr, int32_t floor, const char* message,
                int32_t replacement) {
  int32_t v = EvalInt(player, expr);
  if (v < floor) {
    WarnPlayer(player, message);
    return replacement;
  }
  return v;
}

// Pause and SuperPause share their first four keys; only time's default differs.
int PauseKeys(TxtFile* txt, CompileContext* ctx, PauseBlock* block, int32_t defaultTime) {
  CompiledExpr* e = block->e;
  return ParamInt(txt, "time", &e[kPaTime], ctx, defaultTime) &&
         ParamInt(txt, "movetime", &e[kPaMoveTime], ctx, 0) &&
         ParamInt(txt, "endcmdbuftime", &e[kPaEndCmdBufTime], ctx, 0) &&
         ParamInt(txt, "pausebg", &e[kPaPauseBg], ctx, 1);
}

// A value that must lie within 0..limit (the pause time); else a warning and 0.
int32_t WithinPause(PlayerRec* player, const CompiledExpr* expr, int32_t limit, const char* message) {
  int32_t v = EvalInt(player, expr);
  // Too large a value is dropped, not clamped: with a limit of 30, 31 gives 0 and 30 stays 30.
  if (v < 0 || v > limit) {
    WarnPlayer(player, message);
    return 0;
  }
  return v;
}

}  // namespace

// Only "value" is required; every other key has a default.
int PlaySndParse(TxtFile* txt, CompileContext* ctx, PlaySndBlock* block) {
  CompiledExpr* e = block->e;
  const char* value = TxtParseGetValue(txt, "value");
  if (!value) return 0;
  block->fightFx = 0;
  if (!ParamSoundNo(value, &e[kPsGroup], &e[kPsNumber], &block->fightFx, ctx)) return 0;
  // Both pan keys share the kPsPan slot, so when "abspan" is present "pan" is never read.
  block->panAbsolute = TxtParseGetValue(txt, "abspan") != nullptr;
  return ParamInt(txt, "volume", &e[kPsVolume], ctx, 0) && ParamInt(txt, "channel", &e[kPsChannel], ctx, -1) &&
         ParamInt(txt, "lowpriority", &e[kPsLowPriority], ctx, 0) &&
         ParamFloat(txt, "freqmul", &e[kPsFreqMul], ctx, 1.0f) && ParamInt(txt, "loop", &e[kPsLoop], ctx, 0) &&
         ParamInt(txt, block->panAbsolute ? "abspan" : "pan", &e[kPsPan], ctx, 0);
}

namespace {

// The channel part of a PlaySnd, evaluated before the low-priority check.
void PlaySndChannel(const PlaySndBlock* block, const PlaySndEnv* env, PlaySndRequest* out) {
  // The whole request is reset here, so this must run before PlaySndSound, which fills in the
  // rest.
  PlayerRec* player = env->player;
  const CompiledExpr* e = block->e;
  *out = PlaySndRequest{};
  out->fightFx = block->fightFx;
  int32_t channel = EvalInt(player, &e[kPsChannel]);
  if (channel < -1 || channel >= kPlaySndChannels) {
    WarnPlayer(player, "Illegal playsnd channel.");
    // Channels -1 to 31 are accepted; anything else still plays, but on any free channel.
    channel = -1;
  }
  out->key = SndPlayerKey(env->playerSlot, channel, env->playerSlotCount);
  out->lowPriority = ExprEvalInt(player, &e[kPsLowPriority], 0) != 0;
}

// The sound, pan, volume, frequency and loop; nothing past the sound when
// its group is -1.
void PlaySndSound(const PlaySndBlock* block, const PlaySndEnv* env, PlaySndRequest* out) {
  PlayerRec* player = env->player;
  const CompiledExpr* e = block->e;
  out->group = AtLeast(player, &e[kPsGroup], -1, "Illegal playsnd groupno.", -1);
  out->number = AtLeast(player, &e[kPsNumber], -1, "Illegal playsnd sndno.", -1);
  // The number was already evaluated, so its warning can appear even without a sound. The
  // remaining fields keep their zeros from the reset, so callers must test group first.
  if (out->group == -1) return;
  double pan = static_cast<double>(EvalInt(player, &e[kPsPan])) * env->facing;
  // Facing mirrors both kinds of pan. With facing -1, abspan 20 gives 160 - 20 = 140; pan 10 at
  // posX 200 with the camera at 50 gives 200 - 50 - 10 = 140.
  double x = block->panAbsolute ? pan + 160.0 : static_cast<double>(env->posX) - env->cameraIntX + pan;
  out->screenX = UtilFloatToInt(x);
  // Summed in 64 bits so that large script values cannot overflow before the clamp. Volume 50,
  // wavVolume 100 and charVolume 80 give 25 + 100 + 40 = 165, or 125 for a fightfx sound, which
  // ignores the character's volume.
  int64_t volume = EvalInt(player, &e[kPsVolume]) / 2 + static_cast<int64_t>(env->wavVolume);
  if (!block->fightFx) volume += env->charVolume / 2;
  out->volume = UtilClampInt(volume);
  out->freqMul = ExprEvalFloat(player, &e[kPsFreqMul]);
  // Written as a negation so that NaN is replaced too.
  if (!(out->freqMul > 0.0f)) {
    WarnPlayer(player, "Non-positive freqmul.");
    out->freqMul = 1.0f;
  }
  out->loop = ExprEvalInt(player, &e[kPsLoop], 0) != 0;
}

}  // namespace

// Evaluates both halves with env's own wavVolume and without the low-priority check; PlaySndRun
// does not go through here.
int PlaySndEval(const PlaySndBlock* block, const PlaySndEnv* env, PlaySndRequest* out) {
  PlaySndChannel(block, env, out);
  PlaySndSound(block, env, out);
  return 1;
}

int32_t PlaySndRun(const PlaySndBlock* block, const PlaySndEnv* env, SndArchive* fightFxSounds,
                   SndArchive* ownSounds) {
  const SndGameConfig config = SndGameConfigGet();
  // Leaving before any evaluation means a muted game raises no PlaySnd warnings.
  if (!config.soundOn || !block) return -1;
  SndArchive* archive = block->fightFx ? fightFxSounds : ownSounds;
  if (!archive) return -1;
  // env is const, so the configured volume goes into a copy; the caller's wavVolume has no effect.
  PlaySndEnv playing = *env;
  playing.wavVolume = config.wavVolume;
  PlaySndRequest r;
  PlaySndChannel(block, &playing, &r);
  // Checked between the two halves: when the key is already playing, the sound's own expressions
  // are not evaluated at all.
  if (r.lowPriority && SndKeyIsPlaying(r.key) == 1) return -1;
  PlaySndSound(block, &playing, &r);
  if (r.group == -1) return -1;
  const int32_t channel = SndChannelPrepare(r.key, archive, r.group, r.number);
  if (channel < 0) return -1;
  // A prepared channel runs at its sample's own frequency.
  SndChannelSetVolume(channel, r.volume);
  SndChannelSetFreq(channel, PlaySndFrequency(SndChannelGetFreq(channel), r.freqMul));
  SndChannelSetPan(channel, config.stereoEffects ? SndPanFromX(r.screenX) : 0);
  SndChannelSetLoop(channel, r.loop);
  // Started last, so that playback begins with volume, frequency, pan and loop in place.
  SndChannelStart(channel);
  return channel;
}

int32_t PlaySndFrequency(int32_t sampleRate, float freqMul) {
  // These cases skip the limits: a 50 Hz sample with factor 1 stays at 50, while 44100 with factor
  // 0.001 is raised to 100.
  if (!(freqMul > 0.0f) || freqMul == 1.0f) return sampleRate;
  double f = static_cast<double>(sampleRate) * freqMul;
  if (!(f >= kPlaySndFreqMin)) f = kPlaySndFreqMin;  // NaN included
  // The limits must come before the cast, because converting an out-of-range double to int32_t is
  // undefined.
  if (f > kPlaySndFreqMax) f = kPlaySndFreqMax;
  return static_cast<int32_t>(f);
}

void PlaySndBlockFree(PlaySndBlock* block) {
  if (block) BlockSlotsFree(block->e, kPsSlotCount);
}

int AfterImageParse(TxtFile* txt, CompileContext* ctx, AfterImageBlock* block, const char* prefix) {
  CompiledExpr* e = block->e;
  // The prefix lets one parser serve both the controller and a Projectile's "afterimage." keys.
  auto key = [&](const char* name) { return BlockKey(prefix, name); };
  struct Triple {
    int32_t first;
    int32_t v[3];
  };
  static constexpr Triple kTriples[] = {{kAiPalBrightR, {30, 30, 30}},
                                        {kAiPalContrastR, {120, 120, 220}},
                                        {kAiPalPostBrightR, {0, 0, 0}},
                                        {kAiPalAddR, {10, 10, 25}}};
  // BlockList takes no default, so the colour defaults go into the slots before the lists are
  // read. Indexing from the first slot requires the R, G and B enumerators to stay adjacent and in
  // that order.
  for (const Triple& t : kTriples) {
    for (int32_t i = 0; i < 3; ++i) ExprSetInt(&e[t.first + i], t.v[i]);
  }
  ExprSetFloat(&e[kAiPalMulR], 0.65f);
  ExprSetFloat(&e[kAiPalMulG], 0.65f);
  ExprSetFloat(&e[kAiPalMulB], 0.75f);
  if (!ParamInt(txt, key("time"), &e[kAiTime], ctx, 1) || !ParamInt(txt, key("length"), &e[kAiLength], ctx, 20) ||
      !ParamInt(txt, key("palcolor"), &e[kAiPalColor], ctx, 256) ||
      !ParamInt(txt, key("palinvertall"), &e[kAiPalInvertAll], ctx, 0) ||
      !BlockList(txt, key("palbright"), "iii", ctx, {&e[kAiPalBrightR], &e[kAiPalBrightG], &e[kAiPalBrightB]}) ||
      !BlockList(txt, key("palcontrast"), "iii", ctx,
                 {&e[kAiPalContrastR], &e[kAiPalContrastG], &e[kAiPalContrastB]}) ||
      !BlockList(txt, key("palpostbright"), "iii", ctx,
                 {&e[kAiPalPostBrightR], &e[kAiPalPostBrightG], &e[kAiPalPostBrightB]}) ||
      !BlockList(txt, key("paladd"), "iii", ctx, {&e[kAiPalAddR], &e[kAiPalAddG], &e[kAiPalAddB]}) ||
      !BlockList(txt, key("palmul"), "fff", ctx, {&e[kAiPalMulR], &e[kAiPalMulG], &e[kAiPalMulB]}) ||
      !ParamInt(txt, key("timegap"), &e[kAiTimeGap], ctx, 1) ||
      !ParamInt(txt, key("framegap"), &e[kAiFrameGap], ctx, 4)) {
    return 0;
  }
  ExprSetInt(&e[kAiAlphaSrc], 256);
  ExprSetInt(&e[kAiAlphaDst], 256);
  block->trans = kTransNone;
  const char* trans = TxtParseGetValue(txt, key("trans"));
  // Without "trans" the "alpha" key is not read and both alphas stay 256.
  if (!trans) return 1;
  int isAdd1 = 0;
  BlockTransDecode(trans, &block->trans, &isAdd1);
  // This kind fixes the alphas at 256 and 128, so "alpha" is ignored here as well.
  if (isAdd1) {
    ExprSetInt(&e[kAiAlphaDst], 128);
    return 1;
  }
  return BlockList(txt, key("alpha"), "ii", ctx, {&e[kAiAlphaSrc], &e[kAiAlphaDst]});
}

int AfterImageEval(const AfterImageBlock* block, int32_t capacity, AfterImageParams* out, PlayerRec* player) {
  const CompiledExpr* e = block->e;
  *out = AfterImageParams{};
  // -1 passes as a trail without end; anything lower becomes 1.
  out->time = AtLeast(player, &e[kAiTime], -1, "illegal time for afterimage", 1);
  int32_t length = EvalInt(player, &e[kAiLength]);
  if (length > 0 && length > capacity) {
    char message[64];
    std::snprintf(message, sizeof message, "length for afterimage exceeds maximum of %i", capacity);
    WarnPlayer(player, message);
    length = capacity;
  } else if (length <= 0) {
    WarnPlayer(player, "illegal length for afterimage");
    // 20 may itself exceed a small capacity, which the minimum below handles: length 0 with
    // capacity 10 ends as 10. With capacity 60, length 80 becomes 60.
    length = 20;
  }
  out->length = UtilMin(length, capacity);  // the ring never reaches past its frames
  out->timeGap = AtLeast(player, &e[kAiTimeGap], 1, "illegal timegap for afterimage", 1);
  out->frameGap = AtLeast(player, &e[kAiFrameGap], 1, "illegal framegap for afterimage", 4);
  out->palColor = EvalInt(player, &e[kAiPalColor]);
  out->palInvertAll = EvalInt(player, &e[kAiPalInvertAll]);
  // Relies on the same adjacent R, G, B slot order as the defaults in AfterImageParse.
  for (int32_t i = 0; i < 3; ++i) {
    out->palBright[i] = EvalInt(player, &e[kAiPalBrightR + i]);
    out->palContrast[i] = EvalInt(player, &e[kAiPalContrastR + i]);
    out->palPostBright[i] = EvalInt(player, &e[kAiPalPostBrightR + i]);
    out->palAdd[i] = EvalInt(player, &e[kAiPalAddR + i]);
  }
  for (int32_t i = 0; i < 3; ++i) out->palMul[i] = ExprEvalFloat(player, &e[kAiPalMulR + i]);
  // The blend kind was settled at parse time; only its alphas are expressions.
  out->trans = block->trans;
  out->alphaSrc = EvalInt(player, &e[kAiAlphaSrc]);
  out->alphaDst = EvalInt(player, &e[kAiAlphaDst]);
  return 1;
}

void AfterImageBlockFree(AfterImageBlock* block) {
  if (block) BlockSlotsFree(block->e, kAiSlotCount);
}

int PauseParse(TxtFile* txt, CompileContext* ctx, PauseBlock* block) { return PauseKeys(txt, ctx, block, 0); }

int SuperPauseParse(TxtFile* txt, CompileContext* ctx, SuperPauseBlock* block) {
  CompiledExpr* e = block->e;
  // An omitted time is 30 here, against 0 for a plain Pause.
  if (!PauseKeys(txt, ctx, &block->pause, 30)) return 0;
  ExprSetInt(&e[kSpAnim], 100);
  // Both source flags start at 1, so the defaults refer to the fight screen's animations and
  // sounds; the parameter readers receive their addresses along with the slots.
  block->animFightFx = 1;
  ExprSetInt(&e[kSpSoundGroup], -1);
  block->soundFightFx = 1;
  int32_t posCount = 0;
  // "pos" may be left out, but if present it must yield at least one value, hence the count.
  if (!ParamAnimNo(TxtParseGetValue(txt, "anim"), &e[kSpAnim], &block->animFightFx, ctx) ||
      !BlockList(txt, "pos", "ff", ctx, {&e[kSpPosX], &e[kSpPosY]}, &posCount) ||
      (TxtParseGetValue(txt, "pos") && posCount < 1) || !ParamInt(txt, "darken", &e[kSpDarken], ctx, 1) ||
      !ParamFloat(txt, "p2defmul", &e[kSpP2DefMul], ctx, 0.0f) ||
      !ParamInt(txt, "poweradd", &e[kSpPowerAdd], ctx, 0) ||
      !ParamInt(txt, "unhittable", &e[kSpUnhittable], ctx, 1)) {
    return 0;
  }
  return ParamSoundNo(TxtParseGetValue(txt, "sound"), &e[kSpSoundGroup], &e[kSpSoundNumber], &block->soundFightFx,
                      ctx);
}

int PauseEval(const PauseBlock* block, PauseValues* out, PlayerRec* player) {
  const CompiledExpr* e = block->e;
  // Time has to be evaluated first because it limits the two values below. Time -5 becomes 0,
  // after which any nonzero movetime is also rejected to 0.
  out->time = AtLeast(player, &e[kPaTime], 0, "set illegal pausetime", 0);
  out->moveTime = WithinPause(player, &e[kPaMoveTime], out->time, "set illegal pausemovetime");
  out->pauseBg = ExprEvalInt(player, &e[kPaPauseBg], 0) != 0;
  out->endCmdBufTime = WithinPause(player, &e[kPaEndCmdBufTime], out->time, "set illegal endcmdbuftime");
  return 1;
}

// Releases the slots only, not the block's own memory; null is ignored.
void PauseBlockFree(PauseBlock* block) {
  if (block) BlockSlotsFree(block->e, kPaSlotCount);
}

void SuperPauseBlockFree(SuperPauseBlock* block) {
  if (!block) return;
  // The shared Pause keys live in their own slot array, so both arrays must be released.
  PauseBlockFree(&block->pause);
  BlockSlotsFree(block->e, kSpSlotCount);
}
