// The versus screen: both sides' first entries over the versus background,
// with the versus music, for the configured time or until a button's
// fade-out; the pre-loading worker loads the characters meanwhile.
#include "game/charsel-local.h"
#include "game/charsel.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/menus.h"
#include "game/precache.h"
#include "lib/log.h"
#include "lib/bg.h"
#include "lib/bgm.h"
#include "lib/draw-queue.h"
#include "lib/font.h"
#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "lib/pal-lib.h"
#include "lib/spr-draw.h"
#include "lib/spr-lib.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

constexpr int32_t kNameStep = 14;
constexpr int32_t kVersusButtons = 0x7F << 4;  // A..Z and Start

struct VersusRun {
  // The cells of the members of each side's first entry (null: no cell).
  const SelectCell* cells[2][kEntryMemberMax];
  int32_t members[2];
  int32_t frame;
  int32_t endFrame;
  int32_t fadePhase;  // 0 fading in, 1 shown, 2 fading out
  int32_t fadeOutStart;
  int32_t endFlag;
  int32_t interrupted;
};

// Finds the select-grid cell of a member through its character's gridPos. Null covers a missing
// grid, a member without a character and a position outside the grid, so callers must test the
// result.
const SelectCell* MemberCell(const TeamMember& m) {
  GameState* g = gGame;
  const SelectConfig& s = g->select;
  if (!s.cells || m.charIndex < 0 || m.charIndex >= g->charCount) return nullptr;
  const int32_t pos = g->charList[m.charIndex].gridPos;
  if (pos < 0 || pos >= s.rows * s.columns) return nullptr;
  return &s.cells[pos];
}

void CellsFind(VersusRun& r) {
  for (int32_t side = 0; side < 2; ++side) {
    const TeamRecord& team = gGame->team[side];
    if (team.entryCount < 1) continue;
    const TeamEntry& entry = team.entries[0];
    // The count is kept even above kEntryMemberMax, while the loop below fills at most that many
    // cells; SideDraw must therefore check the count before indexing.
    r.members[side] = entry.memberCount < 0 ? 0 : entry.memberCount;
    for (int32_t m = 0; m < entry.memberCount && m < kEntryMemberMax; ++m) r.cells[side][m] = MemberCell(entry.members[m]);
  }
}

void SideDraw(const VersusRun& r, int32_t side) {
  const VsScreenInfo& vs = gGame->vsScreen;
  const int32_t count = r.members[side];
  // A side without entries keeps count 0 from the zeroed VersusRun. For that, and for more than
  // two members, neither portrait nor names are drawn.
  if (count < 1 || count > 2) return;
  const SelectCell* first = r.cells[side][0];
  if (first && first->portraits) {
    const int32_t slot = SprArchiveFind(first->portraits, 9000, 1);
    if (slot >= 0) {
      // Facing multiplies only the horizontal scale, so -1 makes it negative while the height
      // stays unchanged.
      SprDrawScaled(first->portraits, slot, static_cast<float>(vs.posX[side]), static_cast<float>(vs.posY[side]),
                    static_cast<float>(vs.facing[side]) * vs.scaleX[side], vs.scaleY[side]);
    }
  }
  const int32_t font = vs.nameFont[side];
  if (font < 0 || font >= 10 || !gGame->systemFonts[font]) return;
  for (int32_t m = 0; m < count; ++m) {
    const SelectCell* cell = r.cells[side][m];
    if (!cell) continue;
    // The row follows the member index, so a member without a cell leaves its row blank: with
    // namePosY 100 the second name is at 114 either way.
    FontDrawBankAlign(cell->displayName, gGame->systemFonts[font], vs.namePosX[side], vs.namePosY[side] + m * kNameStep,
                      vs.nameFontAlign[side], vs.nameFontBank[side]);
  }
}

void Fades(VersusRun& r) {
  const VsScreenInfo& vs = gGame->vsScreen;
  if (r.fadePhase == 0) {
    if (vs.fadeInTime > 0) {
      // 256 is full brightness: with a fadeInTime of 30, frame 15 gives 128.
      const int32_t v = r.frame * 256 / vs.fadeInTime;
      PalGlobalSetMul(v, v, v);
    }
    if (r.frame >= vs.fadeInTime) {
      r.fadePhase = 1;
      LogWrite("Versus screen\n");  // a test aid: buttons shorten the screen from here on
      PalGlobalSetMul(256, 256, 256);
    }
  }
  // The test on fadeOutStart keeps the timed fade from starting twice. With time 300 and
  // fadeOutTime 20 it starts at frame 280.
  if (r.fadePhase == 1 && r.fadeOutStart == -1 && r.frame >= vs.time - vs.fadeOutTime) {
    r.fadePhase = 2;
    r.fadeOutStart = r.frame;
  }
  if (r.fadePhase == 2 && vs.fadeOutTime > 0) {
    // Falls from 256 at the start frame to 0 after fadeOutTime frames: started at 280 with 20
    // frames, frame 290 gives 128 and frame 300 gives 0.
    int32_t v = (r.fadeOutStart - r.frame) * 256 / vs.fadeOutTime + 256;
    if (v < 0) v = 0;
    PalGlobalSetMul(v, v, v);
  }
}

// Ends the screen early without a fade. The flag lets one more frame run, and the guard keeps that
// frame from cancelling the loading again.
void Interrupt(VersusRun& r) {
  if (r.interrupted) return;
  r.interrupted = 1;
  r.endFlag = 1;
  PrecacheCancel();
}

// 1 when the screen is left after this frame.
int Frame(VersusRun& r) {
  GameState* g = gGame;
  BgmTick(&g->mainMusic);
  const ScreenInput in = ScreenInputRead();
  const ScreenButtons buttons = ScreenButtonsFind(in.code);
  if (g->drawQueue) DrawQueueClear(g->drawQueue);
  BgUpdate(g->versusBg, 0, 0);
  BgCtrlRun(g->versusBg);
  if (r.endFlag) DispFrameSkipReset(&g->disp);
  Fades(r);
  if (ScreenFrameDrawn()) {
    PalGlobalUpdate();
    if (!g->versusBg) VBufClear(0);
    BgDrawLayerNo(g->versusBg, 0);
    SideDraw(r, 0);
    SideDraw(r, 1);
    BgDrawLayerNo(g->versusBg, 1);
  }
  if (g->debug && (!g->demoMode || g->demoDebugInfo) && g->clipboard) {
    TextRingDraw(g->clipboard, g->debugFont[0], 10, 50, 0xFFFF);
  }
  SelectFrameEnd(in.key);
  ++r.frame;
  // Tested before the flag can be set below, so one further frame runs after the end is decided.
  // With endFrame 300 the last frame is number 300, where the fade reaches 0.
  if (r.endFlag) return 1;
  if (r.frame >= r.endFrame) r.endFlag = 1;
  // Only phase 1 accepts buttons: a press during the fade-in is ignored, and one during the
  // fade-out cannot restart it.
  if ((buttons.bits & kVersusButtons) && r.fadePhase == 1) {
    r.fadePhase = 2;
    r.fadeOutStart = r.frame;
    r.endFrame = r.frame + g->vsScreen.fadeOutTime;
  }
  const int32_t limit = SelectScreenFrameLimit();
  if (in.key == kKbCodeEsc || (limit > 0 && r.frame >= limit)) Interrupt(r);
  const bool press = (in.key && !(in.key & 0x100)) || (in.pad && !(in.pad & 0x100));
  if (g->demoMode && press) Interrupt(r);
  return 0;
}

}  // namespace

int VersusScreen() {
  UTIL_ASSERT(gGame);
  GameState* g = gGame;
  if (g->precache.enabled) {
    for (const TeamRecord& team : g->team) {
      if (team.entryCount > 0) PrecacheAddGroup(&team.entries[0]);
    }
    PrecacheStart();
  }
  TimerFrameRateSet(60);
  ScreenInputReset();
  ScreenTargetSelect();
  VBufClear(0);
  BgReset(g->versusBg);
  if (!BgmFilePlay(&g->mainMusic, g->vsBgm.fileName, g->vsBgm.loop, 0)) ErrFatal();
  VersusRun r{};
  r.endFrame = g->vsScreen.time;
  // -1 means no fade-out has begun; 0 would be a valid frame number.
  r.fadeOutStart = -1;
  CellsFind(r);
  DispFrameSkipReset(&g->disp);
  // A fade-in of 0 or less shows the screen at full brightness at once.
  if (g->vsScreen.fadeInTime <= 0) {
    r.fadePhase = 1;
    LogWrite("Versus screen\n");
    PalGlobalSetMul(256, 256, 256);
  }
  while (!Frame(r)) {
  }
  DispFrameSkipReset(&g->disp);
  BgmStop(&g->mainMusic);
  ScreenInputReset();
  // Needed on both ways out: an interrupt only asks the loading to stop, and a normal end may come
  // before the characters are loaded.
  PrecacheWait();
  // The fade-out can leave the global multiplier at 0, which would otherwise carry over to
  // whatever is drawn next.
  PalGlobalReset();
  return r.interrupted ? 0 : 1;
}
