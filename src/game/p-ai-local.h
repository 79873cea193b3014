// What the AI's own source files share.
#pragma once
#include <cstdint>

struct AiLearnData;
struct SlotArray;

constexpr int32_t kAiStand = 1, kAiCrouch = 2, kAiAir = 3, kAiLie = 4;
constexpr int32_t kAiIdle = 0, kAiAttacking = 1, kAiBeingHit = 2;
// Guard flag bits of a HitDef.
constexpr int32_t kAiGuardHigh = 0x004, kAiGuardLow = 0x008;

// The basic hurt block of a state: 0, 20, 11 and 50 in this order, -1 for
// any other state.
int32_t AiBasicBlockOf(int32_t stateNo);
// The learned array of moves started in a state type, or null.
SlotArray* AiArrayOf(const AiLearnData* data, int32_t stateType);

#include "game/cmd-buf.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "lib/util.h"

// The computer's hands: virtual buttons of the player's own command buffer,
// facing-relative.
inline bool AiHeld(const PlayerRec* p, int32_t button) { return p->cmdBuf.held[button] != 0; }
inline void AiPress(PlayerRec* p, int32_t button) { CmdBufPush(&p->cmdBuf, button); }
inline void AiRelease(PlayerRec* p, int32_t button) { CmdBufPush(&p->cmdBuf, button | kCmdEvRelease); }
inline void AiPressUnlessHeld(PlayerRec* p, int32_t button) {
  if (!AiHeld(p, button)) AiPress(p, button);
}
inline void AiReleaseIfHeld(PlayerRec* p, int32_t button) {
  if (AiHeld(p, button)) AiRelease(p, button);
}
// Every held button from first to last except keep (0: none kept).
inline void AiReleaseRange(PlayerRec* p, int32_t first, int32_t last, int32_t keep = 0) {
  for (int32_t b = first; b <= last; ++b) {
    if (b != keep) AiReleaseIfHeld(p, b);
  }
}
// The held directions 1 to 4.
inline void AiReleaseDirections(PlayerRec* p) { AiReleaseRange(p, kCmdBtnUp, kCmdBtnBack); }
// Every held button: 1 to 12, the buffer's held flags.
inline void AiReleaseAll(PlayerRec* p) { AiReleaseRange(p, kCmdBtnUp, kCmdBtnMax); }

// A sub-state change: always remembered with its time restarted.
inline void AiGo(AiPlayerState* ai, int32_t subState) {
  ai->prevSubState = ai->subState;
  ai->subState = subState;
  ai->subTime = 0;
}

// |int(P.x - E.x)|.
inline int32_t AiDistance(const PlayerRec* p, const PlayerRec* e) {
  const int64_t d = UtilFloatToInt(static_cast<double>(p->pos[0]) - e->pos[0]);
  return UtilClampInt(d < 0 ? -d : d);
}

inline int32_t AiRand(int32_t range) { return range > 0 ? UtilRand() % range : 0; }

inline bool AiPaused() { return gGame && gGame->pauseOwner != -1; }

// Steps of the controller the decision passes share.
int AiApproach(PlayerRec* p, PlayerRec* e);
void AiApproachPlan(PlayerRec* p, const PlayerRec* e);
int AiStepArrived(const PlayerRec* p, const AiStep* step);
int AiPerform(PlayerRec* p);
int AiFreePlay(PlayerRec* p, PlayerRec* e, int32_t level);
