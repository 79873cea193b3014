// Parameter blocks of PlaySnd, AfterImage, Pause and SuperPause, and their
// evaluation each time the controller runs.
#pragma once
#include <cstdint>

#include "game/expr.h"

struct CompileContext;
struct PlayerRec;
struct SndArchive;
struct TxtFile;

// PlaySnd.
enum PlaySndSlot : int32_t {
  kPsGroup,
  kPsNumber,
  kPsVolume,
  kPsChannel,
  kPsLowPriority,
  kPsFreqMul,
  kPsLoop,
  kPsPan,
  kPsSlotCount
};
struct PlaySndBlock {
  CompiledExpr e[kPsSlotCount];
  int32_t fightFx;      // 1: the fight screen's fightfx sounds, 0: the character's own
  int32_t panAbsolute;  // abspan was given: kPsPan holds it
};

// What PlaySnd reads beyond the player's variables.
struct PlaySndEnv {
  PlayerRec* player;
  float posX;
  int32_t facing;
  int32_t cameraIntX;
  int32_t playerSlot;
  int32_t playerSlotCount;
  int32_t wavVolume;   // the configuration's wavvolume
  int32_t charVolume;  // the character's volume setting
};

// One evaluated PlaySnd: the sound library plays it.
struct PlaySndRequest {
  int32_t fightFx;
  int32_t key;  // channel key, -1 any free channel
  int32_t lowPriority;
  int32_t group;  // -1: nothing plays
  int32_t number;
  int32_t screenX;  // the x the channel's pan follows
  int32_t volume;   // before the channel's own clamp
  float freqMul;    // applied when above 0 and not 1
  int32_t loop;
};

constexpr int32_t kPlaySndChannels = 32;
constexpr int32_t kPlaySndFreqMin = 100;
constexpr int32_t kPlaySndFreqMax = 1000000;

// AfterImage (the controller, and the "afterimage." keys of a Projectile).
enum AfterImageSlot : int32_t {
  kAiTime,
  kAiLength,
  kAiPalColor,
  kAiPalInvertAll,
  kAiPalBrightR,
  kAiPalBrightG,
  kAiPalBrightB,
  kAiPalContrastR,
  kAiPalContrastG,
  kAiPalContrastB,
  kAiPalPostBrightR,
  kAiPalPostBrightG,
  kAiPalPostBrightB,
  kAiPalAddR,
  kAiPalAddG,
  kAiPalAddB,
  kAiPalMulR,
  kAiPalMulG,
  kAiPalMulB,
  kAiTimeGap,
  kAiFrameGap,
  kAiAlphaSrc,
  kAiAlphaDst,
  kAiSlotCount
};
struct AfterImageBlock {
  CompiledExpr e[kAiSlotCount];
  int32_t trans;  // TransKind
};

// The evaluated after-image parameters a trail starts with.
struct AfterImageParams {
  int32_t time;  // -1 without end
  int32_t length;
  int32_t timeGap;
  int32_t frameGap;
  int32_t palColor;
  int32_t palInvertAll;
  int32_t palBright[3];
  int32_t palContrast[3];
  int32_t palPostBright[3];
  int32_t palAdd[3];
  float palMul[3];
  int32_t trans;
  int32_t alphaSrc;
  int32_t alphaDst;
};

// Pause and SuperPause. A SuperPause block starts with the Pause keys.
enum PauseSlot : int32_t { kPaTime, kPaMoveTime, kPaEndCmdBufTime, kPaPauseBg, kPaSlotCount };
struct PauseBlock {
  CompiledExpr e[kPaSlotCount];
};
enum SuperPauseSlot : int32_t {
  kSpAnim,
  kSpPosX,
  kSpPosY,
  kSpDarken,
  kSpP2DefMul,
  kSpPowerAdd,
  kSpUnhittable,
  kSpSoundGroup,
  kSpSoundNumber,
  kSpSlotCount
};
struct SuperPauseBlock {
  PauseBlock pause;
  CompiledExpr e[kSpSlotCount];
  int32_t animFightFx;
  int32_t soundFightFx;
};

// The evaluated pause: the match's record takes time, pausebg and
// endcmdbuftime; the player's pause or super move time takes moveTime.
struct PauseValues {
  int32_t time;
  int32_t moveTime;
  int32_t pauseBg;
  int32_t endCmdBufTime;
};

int PlaySndParse(TxtFile* txt, CompileContext* ctx, PlaySndBlock* block);
// Evaluates the block (channel, sound, pan, volume, frequency factor, loop)
// with its warnings. 1.
int PlaySndEval(const PlaySndBlock* block, const PlaySndEnv* env, PlaySndRequest* out);
// Runs a PlaySnd: the sound comes from fightFxSounds (the fight screen's) for
// an F reference, else from ownSounds (the character's); the configuration's
// sound, wavvolume and stereoeffects settings apply. Returns the channel
// that plays, or -1 when nothing does.
int32_t PlaySndRun(const PlaySndBlock* block, const PlaySndEnv* env, SndArchive* fightFxSounds,
                   SndArchive* ownSounds);
// The playing frequency of a sample played with factor freqMul: computed in
// double and kept within 100 Hz .. 1 MHz.
int32_t PlaySndFrequency(int32_t sampleRate, float freqMul);
void PlaySndBlockFree(PlaySndBlock* block);

int AfterImageParse(TxtFile* txt, CompileContext* ctx, AfterImageBlock* block, const char* prefix);
// capacity: the frames the trail holds. 1.
int AfterImageEval(const AfterImageBlock* block, int32_t capacity, AfterImageParams* out, PlayerRec* player);
void AfterImageBlockFree(AfterImageBlock* block);

int PauseParse(TxtFile* txt, CompileContext* ctx, PauseBlock* block);
int SuperPauseParse(TxtFile* txt, CompileContext* ctx, SuperPauseBlock* block);
// The Pause keys of either block (a SuperPause passes its pause member). 1.
int PauseEval(const PauseBlock* block, PauseValues* out, PlayerRec* player);
void PauseBlockFree(PauseBlock* block);
void SuperPauseBlockFree(SuperPauseBlock* block);
