// The title screen: the main menu over the title background, its scrolling
// window and box cursor, the fades in and out, and the demo timer that
// starts a computer-versus-computer match when nobody touches the keys.
#include <algorithm>
#include <cstdint>

#include "game/charsel.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/menus.h"
#include "lib/bg.h"
#include "lib/bgm.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

// These numbers index visible and itemNames, and Leave hands the same numbers to the caller
// through menuChoice.
constexpr int32_t kItemVersus = 1, kItemOptions = 9, kItemExit = 10;
constexpr int32_t kKbCodeQ = 16, kKbCodeW = 17, kKbCodeLeftCtrl = 29, kKbCodeRightCtrl = 157;
// The phases advance in this order; only Restart goes back to the fade-in.
enum Fade : int32_t { kFadingIn = 0, kActive = 1, kFadingOut = 2 };

constexpr uint16_t kWhite = ScreenColour(31, 63, 31);
constexpr uint16_t kGrey = ScreenColour(16, 32, 16);
constexpr uint16_t kLoadingGrey = ScreenColour(24, 48, 24);

struct TitleMenu {
  bool visible[kTitleItemCount] = {};
  int32_t cursor = 0;
  int32_t frame = 0;
  int32_t fade = kFadingIn;
  // Values of frame, not durations; both are -1 until a choice starts the fade-out.
  int32_t fadeOutStart = -1, fadeOutEnd = -1;
  // Both are in pixels: the target moves by whole rows, the position glides after it.
  int32_t scrollTarget = 0, scrollPos = 0;
  int32_t idle = 0;
  int32_t player = 0;
  bool chosen = false;
  bool choiceHandled = false;  // the cursor-done sound and Options ran for this choice
  bool done = false;
};

const TitleInfo& Info() { return gGame->titleInfo; }

void Sound(const SndRef& snd) { SndPlay(snd.group, snd.number, 0, gGame->systemSounds); }

int32_t VisibleCount(const TitleMenu& m) { return static_cast<int32_t>(std::count(m.visible, m.visible + kTitleItemCount, true)); }

// The cursor's 1-based row among the named items.
int32_t CursorRow(const TitleMenu& m) {
  // Example: with items 0, 1 and 3 named and the cursor on 3, the row is 3. On an unnamed item it
  // is the count of named items before it, possibly 0.
  int32_t row = 0;
  for (int32_t i = 0; i <= m.cursor; ++i) row += m.visible[i] ? 1 : 0;
  return row;
}

// The next named item in direction dir (1 or -1), wrapping at both ends. The start is tried last,
// so a lone item finds itself.
int32_t Step(const TitleMenu& m, int32_t from, int32_t dir) {
  int32_t i = from;
  for (int32_t n = 0; n < kTitleItemCount; ++n) {
    // Adding the count first keeps the index from going negative when stepping up from item 0.
    i = (i + dir + kTitleItemCount) % kTitleItemCount;
    if (m.visible[i]) return i;
  }
  return from;
}

// The window shows this many rows; a motif asking for none still shows one.
int32_t WindowRows() { return std::max(1, Info().visibleItems); }

// Only records the choice; Frame starts the fade-out once the menu is active.
void Choose(TitleMenu& m, int32_t item, int32_t player) {
  m.cursor = item;
  m.player = player;
  m.chosen = true;
}

void DemoStart(TitleMenu& m) {
  GameState* g = gGame;
  g->demoMode = 1;
  g->demoTimer = 0;
  Choose(m, kItemVersus, 0);
}

bool CtrlHeld() { return KbKeyDown(kKbCodeLeftCtrl) || KbKeyDown(kKbCodeRightCtrl); }

// Back to the first frame of the fade-in, ready for a new choice. The cursor and the scroll values
// stay, so the player returns to the item he left.
void Restart(TitleMenu& m) {
  VBufClear(0);
  BgReset(gGame->titleBg);
  m.fade = kFadingIn;
  m.fadeOutStart = m.fadeOutEnd = -1;
  m.chosen = m.choiceHandled = false;
  m.frame = 0;
  m.idle = 0;
}

void OptionsRun(TitleMenu& m) {
  LogWrite("Options Screen\n");
  OptionsScreenRun();
  LogWrite("Return from Options Screen\n");
  // The same setup TitleMenuRun does before its loop. Input still waiting from the options screen
  // is dropped here, so the menu does not act on it.
  ScreenTargetSelect();
  TimerFrameRateSet(60);
  ScreenInputReset();
  Restart(m);
}

// Must run before PaletteFade in each frame: with a fadeInTime of 0 the menu turns active on frame
// 0, and the division by that time is never reached.
void FadeUpdate(TitleMenu& m) {
  if (m.fade == kFadingIn && m.frame >= Info().fadeInTime) {
    m.fade = kActive;
    // A test aid: from here on the menu reads keys.
    LogWrite("Title menu\n");
  }
}

// Keys count only between the fades and before a choice. Up wins over down, and a button in the
// same event would choose the item just moved to.
void MenuInput(TitleMenu& m, const ScreenButtons& b) {
  if (m.fade != kActive || m.chosen) return;
  if (b.bits & kScreenUp) {
    m.cursor = Step(m, m.cursor, -1);
    Sound(Info().cursorMoveSnd);
  } else if (b.bits & kScreenDown) {
    m.cursor = Step(m, m.cursor, 1);
    Sound(Info().cursorMoveSnd);
  }
  if (b.bits & kScreenButtonsAtoStart) Choose(m, m.cursor, b.player);
}

void DemoTimer(TitleMenu& m, const ScreenButtons& b) {
  GameState* g = gGame;
  if (b.bits) {
    m.idle = 0;
  } else {
    ++m.idle;
  }
  // A wait time of -1 turns the demo off. With 600, the 601st idle frame in a row starts it. A
  // choice made by MenuInput in this frame comes first.
  if (m.chosen || g->demoWaitTime == -1 || m.idle <= g->demoWaitTime || g->charCount <= 0) return;
  DemoStart(m);
}

// 0 while the menu goes on after a choice; 1 when Options restarted it.
bool ChoiceHandle(TitleMenu& m) {
  if (!m.chosen || m.choiceHandled || m.fade == kFadingOut) return false;
  // Without this mark the sound would play again on each frame until the fade-out begins.
  m.choiceHandled = true;
  if (!gGame->demoMode) Sound(Info().cursorDoneSnd);
  if (m.cursor != kItemOptions) return false;
  OptionsRun(m);
  return true;
}

void ScrollUpdate(TitleMenu& m) {
  const int32_t spacing = Info().itemSpacingY;
  const int32_t offset = (CursorRow(m) - 1) * spacing;
  // At most two rows a frame, so a wrap to the far end catches up over several frames. With
  // spacing 13 and 5 rows, going from row 1 to row 7 gives offset 78: the target goes 0, 13, 26,
  // and 78 - 26 = 52 fits.
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t d = offset - m.scrollTarget;
    if (d < 0) {
      m.scrollTarget -= spacing;
    } else if (d > (WindowRows() - 1) * spacing) {
      m.scrollTarget += spacing;
    }
  }
  const int32_t left = m.scrollTarget - m.scrollPos;
  if (m.frame == 0 || (left >= -2 && left <= 2)) {
    m.scrollPos = m.scrollTarget;
  } else {
    // A fifth of the way plus one pixel: 26 left moves 6, then 20 left moves 5. The extra pixel
    // keeps 3 or 4 left moving, where the division gives 0.
    m.scrollPos += left / 5 + (left > 0 ? 1 : -1);
  }
}

// The box cursor's pulse: 16 up to 47 and back over 32 frames.
uint16_t BoxColour(int32_t frame) {
  // Frame 0 gives 16, frame 15 gives 46, frame 16 gives 47 and frame 31 gives 17.
  const int32_t t = 2 * frame;
  const int32_t v = t % 64 < 32 ? t % 32 + 16 : 47 - t % 32;
  return ScreenColour((v / 2) >> 3, v >> 2, v >> 3);
}

void PaletteFade(const TitleMenu& m) {
  PalGlobalReset();
  int32_t mul = 256;
  // 256 leaves the colours unscaled. With a fadeInTime of 30, frame 15 gives 128.
  if (m.fade == kFadingIn) mul = m.frame * 256 / Info().fadeInTime;
  // The last frame lies one past fadeOutEnd, hence the clamp: with start 100 and time 20, frame
  // 110 gives 128 and frame 121 would give -12.
  if (m.fade == kFadingOut) mul = std::max(0, 256 + (m.fadeOutStart - m.frame) * 256 / Info().fadeOutTime);
  if (mul != 256) PalGlobalSetMul(mul, mul, mul);
}

// A motif font 0-9, or -1 for the debug font (the reader keeps every other
// number as -1).
Font* MotifFont(int32_t font) { return font >= 0 && font < kMotifFontCount ? gGame->systemFonts[font] : nullptr; }

void ItemDraw(const TitleMenu& m, int32_t item, int32_t x, int32_t y) {
  const TitleInfo& t = Info();
  const char* name = t.itemNames[item];
  const bool current = item == m.cursor && !gGame->demoMode;
  // The box is filled before the name so that the text lies on top of it.
  if (current && t.boxCursorVisible && m.fade == kActive) {
    VBufRectFillAdd(x + t.boxCursorX1, y + t.boxCursorY1, x + t.boxCursorX2, y + t.boxCursorY2, BoxColour(m.frame));
  }
  const int32_t fontNo = current ? t.activeFont : t.itemFont;
  if (Font* font = MotifFont(fontNo)) {
    FontDrawBankAlign(name, font, x, y, current ? t.activeFontAlign : t.itemFontAlign,
                      current ? t.activeFontBank : t.itemFontBank);
  } else {
    FontDrawCenter(name, gGame->debugFont[1], x, y, current ? kWhite : kGrey);
  }
}

void LoadingDrawn() {
  const VBufTargetRec& target = VBufTarget();
  // The fade-out has left the screen black: the strip is drawn unfaded.
  PalGlobalReset();
  PalGlobalUpdate();
  VBufRectFillSub(0, target.height - 13, target.width - 1, target.height - 1, ScreenColour(16, 32, 16));
  FontDrawRight("Loading demo", gGame->debugFont[0], target.width - 4, target.height - 4, kLoadingGrey);
}

void Draw(const TitleMenu& m) {
  const TitleInfo& t = Info();
  // Set before ScreenBgBack, which puts the palette effect into force. That call also runs on
  // skipped frames, to keep the background moving.
  if (ScreenFrameDrawn()) PaletteFade(m);
  ScreenBgBack(gGame->titleBg);
  if (!ScreenFrameDrawn()) return;
  const VBufTargetRec& target = VBufTarget();
  const int32_t spacing = t.itemSpacingY;
  VBufClipSet(0, t.menuPosY - t.marginTop, target.width - 1, t.menuPosY + (WindowRows() - 1) * spacing + t.marginBottom);
  // Counts named items only, so unnamed ones leave no gap in the list.
  int32_t k = 0;
  for (int32_t item = 0; item < kTitleItemCount; ++item) {
    if (!m.visible[item]) continue;
    ItemDraw(m, item, t.menuPosX, t.menuPosY + k * spacing - m.scrollPos);
    ++k;
  }
  // The whole target is opened again; otherwise the menu window would also cut the loading strip.
  VBufClipSet(0, 0, target.width - 1, target.height - 1);
  if (m.done && gGame->demoMode) LoadingDrawn();
}

TitleMenuTrace gTrace = nullptr;
void* gTraceUser = nullptr;

// The order matters: input and the demo timer may make a choice, ChoiceHandle reacts to it, then
// the scroll and the drawing use the result. When Options has run, the frame is dropped before
// frame is advanced, so the menu restarts at frame 0.
void Frame(TitleMenu& m) {
  GameState* g = gGame;
  BgmTick(&g->mainMusic);
  const ScreenInput in = ScreenInputRead();
  const bool esc = in.key == kKbCodeEsc || ScreenPadIsEsc(in.pad);
  const ScreenButtons b = ScreenButtonsFind(in.code);
  FadeUpdate(m);
  MenuInput(m, b);
  DemoTimer(m, b);
  if (ChoiceHandle(m)) return;
  // Esc works during the fade-in too and leaves without a fade-out. It overrides a choice or a
  // demo started in this same frame.
  if (esc && m.fade != kFadingOut) {
    m.cursor = kItemExit;
    m.chosen = m.done = true;
    g->demoMode = 0;
  }
  // Debug key, kept off plain Q, which a player may map as a button.
  if (KbKeyDown(kKbCodeQ) && CtrlHeld()) ErrFatalF("%i", CursorRow(m));
  ScrollUpdate(m);
  if (gTrace) gTrace(gTraceUser, m.scrollTarget, m.scrollPos);
  // Decided before Draw, which needs done to show the loading strip on the last frame.
  if (m.fade == kFadingOut && m.frame > m.fadeOutEnd) m.done = true;
  Draw(m);
  ScreenFrameEnd(in.key);
  // Comes after Draw, so the fade shows from the next frame on. A choice made by the demo timer
  // during the fade-in waits here until the menu is active.
  if (m.chosen && m.fade == kActive && !m.done) {
    m.fade = kFadingOut;
    m.fadeOutStart = m.frame;
    m.fadeOutEnd = m.frame + Info().fadeOutTime;
  }
  ++m.frame;
}

void Leave(const TitleMenu& m) {
  GameState* g = gGame;
  DispFrameSkipReset(&g->disp);
  if (g->palGroupList) PalGroupFree(g->palGroupList);
  g->menuChoice = m.cursor;
  g->menuPlayer = m.player;
}

}  // namespace

void TitleMenuTraceSet(TitleMenuTrace trace, void* user) {
  gTrace = trace;
  gTraceUser = user;
}

void TitleMenuRun() {
  UTIL_ASSERT(gGame);
  GameState* g = gGame;
  TitleMenu m;
  m.cursor = g->menuChoice >= 0 && g->menuChoice < kTitleItemCount ? g->menuChoice : 0;
  ScreenTargetSelect();
  VBufClear(0);
  TimerFrameRateSet(60);
  ScreenInputReset();
  // A demo left Versus in menuChoice; the cursor goes to the first item instead. Clearing demoMode
  // brings back the highlight and the choice sound.
  if (g->demoMode) {
    m.cursor = 0;
    g->demoMode = 0;
  }
  SelectMemoryReset();
  TeamMenuMemoryReset();
  SndMasterVolumeSet(g->masterWavVolume, g->midiVolume);

  for (int32_t i = 0; i < kTitleItemCount; ++i) m.visible[i] = Info().itemNames[i][0] != '\0';
  // With no named item there is no menu to show: a demo starts at once, or Exit is chosen when
  // there are no characters or W is held. The title music is not started.
  if (VisibleCount(m) == 0) {
    if (g->charCount > 0 && !KbKeyDown(kKbCodeW)) {
      DemoStart(m);
    } else {
      Choose(m, kItemExit, 0);
    }
    Leave(m);
    return;
  }
  // The remembered item may have no name; the check above guarantees that Step finds one.
  if (!m.visible[m.cursor]) m.cursor = Step(m, m.cursor, 1);
  BgReset(g->titleBg);
  if (!BgmFilePlay(&g->mainMusic, g->titleBgm.fileName, g->titleBgm.loop, 0)) ErrFatal();
  DispFrameSkipReset(&g->disp);
  while (!m.done) Frame(m);
  Leave(m);
}
