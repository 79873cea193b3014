// The select screen: each side runs a small program of steps (team menu,
// character picks, a computer team, the stage), both side by side in one
// 60-frames-per-second loop, over a local copy of the two teams that goes
// into GameState only when both are complete.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/charsel-local.h"
#include "game/charsel.h"
#include "game/common.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/screen-elem.h"
#include "game/menus.h"
#include "game/p-make.h"
#include "game/precache.h"
#include "lib/log.h"
#include "lib/bg.h"
#include "lib/anim-lib.h"
#include "lib/bgm.h"
#include "lib/draw-queue.h"
#include "lib/font.h"
#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/spr-draw.h"
#include "lib/spr-lib.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

// ---- The run's records ----

struct SelectProgram {
  // Step 0 is the empty step ProgramsBuild adds to both programs, so the mode's own steps start at
  // index 1, and a menu's target index counts it.
  SelectStep steps[kSelectStepMax];
  int32_t stepCount;
  int32_t currentStep;
  int32_t entered;     // the current step runs its set-up this frame
  int32_t stepFrames;  // frames since the step became current
};

// One member still to be picked. SelectSideBegin fills these when the step starts, so MemberPicked
// only has to copy keySide and cpu into the team and read where the next cursor starts; a
// remembered column or row of -1 means none.
struct SelectPickMember {
  int32_t team;
  int32_t cpu;
  int32_t keySide;  // the side index the member will have
  int32_t rememberedColumn, rememberedRow;
};

// The state of one side's current pick step. It is kept per program side, while team says whose
// team is filled: in training one side runs both picks, the second for the opposing team. step
// points into the run's program, so that step must stay in place while the pick lasts.
struct SelectPickState {
  int32_t team;
  int32_t column, row;            // the cursor
  int32_t shownColumn, shownRow;  // the cell whose character is shown and would be taken
  int32_t member;
  int32_t toPick;
  int32_t autoPick;  // frames to an automatic pick, -1 never
  const SelectStep* step;
  SelectPickMember members[kSelectMembersMax];
};

// What the drawing code knows of a member. PickRun rewrites it each frame while the member is
// being picked, and it keeps its last values once picked, so names and finished cursors stay on
// screen. A cell of -1 marks a slot that was never reached.
struct SelectMemberSlot {
  int32_t cursorColumn, cursorRow, cursorCell;
  int32_t shownColumn, shownRow, shownCell;
  int32_t slotState;   // 0 free, 1 picking, 2 picked
  int32_t cursorSide;  // whose cursor element marks it
};

// A minimum above the maximum marks an item with no number to set; equal bounds show a fixed
// number, and only a minimum below the maximum lets the player change it.
struct SelectTeamMenuItem {
  int32_t mode;
  const char* name;
  int32_t value, minimum, maximum;
};

struct SelectTeamMenuState {
  int32_t active;
  int32_t menuSide;
  int32_t cursorItem;
  int32_t itemCount;
  SelectTeamMenuItem items[4];
};

struct SelectFlash {
  int32_t column, row, timer, length;
};

// Everything one visit to the screen needs, zeroed by SelectScreen. Input, stage choice and
// flashes are shared by both sides; programs, picks, menus and teams are per side.
struct SelectRun {
  int32_t mode;
  int32_t demo;
  SelectProgram programs[2];
  SelectPickState pick[2];
  SelectMemberSlot slots[2][kSelectMembersMax];
  SelectTeamMenuState menus[2];
  int32_t stageIndex;  // -1 Random
  int32_t stageShown, stageConfirmed;
  SelectFlash flashes[2];
  TeamRecord teams[2];
  int32_t teamComplete[2];
  int32_t programDone[2];
  int32_t frame;
  int32_t fadePhase;  // 0 fading in, 1 shown, 2 fading out
  int32_t fadeOutStart;
  int32_t endFrame;  // -1 none
  int32_t endFlag;
  int32_t finishState;  // 0, 1 waiting for the flashes, 2 ready to fade out
  int32_t escaped;
  ScreenInput in;
  ScreenButtons buttons;
};

constexpr int32_t kButtonA = 4;
constexpr int32_t kButtonStart = 10;
constexpr int32_t kStartSlot = 11;  // KeyConfig slot of Start
// Seven bits from A on, so Start (bit 10) confirms a menu or a stage as well as the six buttons
// do. A character pick tests the six buttons only, because Start held there changes the palette
// instead.
constexpr int32_t kChoiceButtons = 0x7F << kButtonA;
constexpr int32_t kPaletteButtons = 0x3F << kButtonA;
constexpr int32_t kFlashLength = 4;
constexpr int32_t kNameStep = 14;
constexpr int32_t kModeCount = 9;
constexpr int32_t kRandomSndKey[2] = {1, 2};  // the sides' keyed channels for the random box

constexpr const char* kModeTitles[kModeCount] = {
    "Arcade",   "Versus Mode",          "Team Arcade",   "Team Versus", "Team Cooperative",
    "Survival", "Survival Cooperative", "Training Mode", "Watch Mode"};

constexpr int32_t kMenuSingle = 1 << 0, kMenuSimul = 1 << 1, kMenuTurns = 1 << 3;

struct MenuItemDef {
  int32_t bit;
  int32_t mode;
  const char* name;
  int32_t value, minimum, maximum;
};
// The modes are 0, 1 and 3, and each bit is 1 shifted by its mode. Single has bounds 0 and -1, so
// no icons are drawn for it; Simul is fixed at 2; Turns runs from 2 to 4.
constexpr MenuItemDef kMenuItems[3] = {
    {kMenuSingle, 0, "Single", -1, 0, -1},
    {kMenuSimul, 1, "Simul", 2, 2, 2},
    {kMenuTurns, 3, "Turns", 2, 2, 4},
};

// Set only while SelectScreen runs. SelectSideBegin and TeamMenuBegin reach the run through it and
// do nothing when it is null.
SelectRun* gRun = nullptr;
int32_t gFrameLimit = 0;

// The game's own layout, not a copy: remembered cursor cells and menu choices written through it
// outlast the run and set where the next one starts.
SelectConfig& Layout() { return gGame->select; }

void Sound(const SndRef& snd) { SndPlay(snd.group, snd.number, 0, gGame->systemSounds); }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

bool InGrid(int32_t column, int32_t row) {
  const SelectConfig& s = Layout();
  return s.cells && column >= 0 && row >= 0 && column < s.columns && row < s.rows;
}

SelectCell* CellAt(int32_t column, int32_t row) {
  return InGrid(column, row) ? &Layout().cells[row * Layout().columns + column] : nullptr;
}

// A cell's charIndex is -1 when empty, -2 for the random box, and otherwise an index into the
// character list. The random box therefore counts as filled, and the cursor can stop on it.
bool CellFilled(int32_t column, int32_t row) {
  const SelectCell* cell = CellAt(column, row);
  return cell && cell->charIndex != -1;
}

// The cell a character sits in (its grid position), as column and row.
void CharCell(int32_t c, int32_t* column, int32_t* row) {
  // Positions count along the rows: with 5 columns, position 13 is column 3, row 2. A character
  // without a cell in the grid leaves both outputs as they were, so callers must pass in usable
  // values.
  const SelectConfig& s = Layout();
  const int32_t pos = gGame->charList[c].gridPos;
  if (pos >= 0 && pos < s.rows * s.columns) {
    *column = pos % s.columns;
    *row = pos / s.columns;
  }
}

// ---- Programs ----

SelectStep Pick(int32_t team, int32_t mode, int32_t n, int32_t word) {
  return {kSelectPick, team, mode, n, word, 0, 0, 0, 0, 0};
}
SelectStep Computer(int32_t team, int32_t mode, int32_t n, int32_t word) {
  return {kSelectComputer, team, mode, n, word, 0, 0, 0, 0, 0};
}
SelectStep Stage() { return {kSelectStage, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }
// A team menu whose choice fills the step after it.
SelectStep Menu(int32_t side, int32_t bits, int32_t first) {
  return {kSelectTeamMenu, side, 0, 0, 0, 0, bits, first, side, 0};
}

// A menu's target is the index of the step added right after it, so the two calls must stay
// together. In team arcade the empty step is 0, the first menu 1 with target 2, its pick 2, the
// second menu 3 with target 4, and the computer step 4. Steps beyond the array's size are dropped.
void ProgramAdd(SelectProgram& p, SelectStep step) {
  if (p.stepCount >= kSelectStepMax) return;
  if (step.op == kSelectTeamMenu) step.target = p.stepCount + 1;
  p.steps[p.stepCount++] = step;
}

// Lays out both programs for a mode, with s as the side that started it. Where one player decides
// for both teams, all steps go into that side's program, in the order they are shown. It also sets
// humanSide, survivalSide and gameType, which later steps read, so RunSetUp must clear those
// before this call.
void ProgramsBuild(SelectRun& r, int32_t mode, int32_t s) {
  GameState* g = gGame;
  const int32_t o = 1 - s;
  constexpr int32_t kAll = kMenuSingle | kMenuSimul | kMenuTurns, kTwo = kMenuSingle | kMenuSimul;
  SelectProgram& ps = r.programs[s];
  SelectProgram& po = r.programs[o];
  for (SelectProgram& p : r.programs) ProgramAdd(p, SelectStep{});
  switch (mode) {
    case 0:
      ProgramAdd(ps, Pick(s, 0, 1, 0));
      ProgramAdd(ps, Computer(o, 0, 1, 0));
      g->humanSide = s + 1;
      break;
    case 1:
    case 3:
      // In versus modes each side gets its own program, both ending in a stage step. The stage
      // choice is shared, so whichever side confirms first also finishes the other's stage step.
      for (int32_t k = 0; k < 2; ++k) {
        if (mode == 3) ProgramAdd(r.programs[k], Menu(k, kAll, 1));
        ProgramAdd(r.programs[k], Pick(k, mode == 3 ? 1 : 0, mode == 3 ? 2 : 1, 0));
        ProgramAdd(r.programs[k], Stage());
      }
      break;
    case 2:
      ProgramAdd(ps, Menu(s, kAll, 1));
      ProgramAdd(ps, Pick(s, 1, 2, 0));
      ProgramAdd(ps, Menu(o, kAll, 1));
      ProgramAdd(ps, Computer(o, 1, 2, 2));
      g->humanSide = s + 1;
      break;
    case 4:
      ProgramAdd(ps, Pick(s, 1, 2, 1));
      ProgramAdd(ps, Menu(o, kAll, 1));
      ProgramAdd(ps, Computer(o, 1, 2, 2));
      g->humanSide = s + 1;
      break;
    case 5:
    case 6:
      if (mode == 5) {
        ProgramAdd(ps, Menu(s, kAll, 0));
        ProgramAdd(ps, Pick(s, 1, 2, 0));
      } else {
        ProgramAdd(ps, Pick(s, 1, 2, 1));
      }
      ProgramAdd(ps, Menu(o, kTwo, 0));
      ProgramAdd(ps, Computer(o, 1, 2, 2));
      ProgramAdd(ps, Stage());
      g->survivalSide = s + 1;
      g->gameType = 1;
      break;
    case 7:
      ProgramAdd(ps, Pick(s, 0, 1, 0));
      ProgramAdd(ps, Pick(o, 0, 1, 0));
      ProgramAdd(ps, Stage());
      g->gameType = 3;
      break;
    case 8:
      ProgramAdd(ps, Menu(s, kAll, 0));
      ProgramAdd(ps, Pick(s, 0, 1, 0));
      ProgramAdd(ps, Menu(o, kAll, 0));
      ProgramAdd(ps, Pick(o, 0, 1, 0));
      ProgramAdd(ps, Stage());
      g->gameType = 2;
      break;
    default: break;
  }
  (void)po;
}

// ---- Team menu ----

bool EventOf(const SelectRun& r, int32_t player) { return r.in.code != 0 && r.buttons.player == player; }

// Writes the choice into the step that follows the menu. That step reads its team mode and count
// when it starts, so this must happen before the program moves on. The item and its number are
// stored in the layout for the next visit.
void MenuChoose(SelectRun& r, const SelectStep& step, SelectTeamMenuState& m, int32_t side) {
  GameState* g = gGame;
  SelectTeamMenuLayout& layout = Layout().teamMenu[m.menuSide];
  if (!g->continueReselect) Sound(layout.doneSnd);
  const SelectTeamMenuItem& item = m.items[m.cursorItem];
  SelectProgram& p = r.programs[side];
  const int32_t target = step.target;
  // An index outside the program would write the choice past its steps, so a badly built program
  // stops here.
  if (target < 0 || target >= p.stepCount) ErrFatalF("Programmer's fault");
  SelectStep& t = p.steps[target];
  switch (item.mode) {
    case 0:
      t.teamMode = 0;
      t.memberCount = 1;
      break;
    case 1:
      t.teamMode = 1;
      t.secondWord = 0;
      t.memberCount = 2;
      break;
    case 3:
      t.teamMode = 3;
      t.memberCount = item.value;
      break;
    default: ErrFatalF("Programmer's fault");
  }
  layout.rememberedItem = m.cursorItem;
  layout.rememberedValue = item.value;
  m.active = 0;
}

void MenuDemo(SelectTeamMenuState& m, const SelectProgram& p, int32_t side) {
  // Moves during the first 60 frames only, every 8th frame, with side 1 four frames behind: side 0
  // at 0, 8, 16 and side 1 at 4, 12, 20. The item count must be above 1 here, or the remainder
  // below would divide by zero.
  if (p.stepFrames < 60 && ((p.stepFrames + 4 * side) & 7) == 0 && m.itemCount > 1) {
    // Adding 1 to itemCount - 1 before wrapping always lands on another item: with 3 items and the
    // cursor on 2, it goes to 0 or 1.
    m.cursorItem = (UtilRand() % (m.itemCount - 1) + 1 + m.cursorItem) % m.itemCount;
    SelectTeamMenuItem& item = m.items[m.cursorItem];
    item.value = item.minimum <= item.maximum ? UtilRand() % (item.maximum - item.minimum + 1) + item.minimum
                                              : item.maximum;
    Sound(Layout().teamMenu[m.menuSide].moveSnd);
  }
}

// 1 when the menu made its choice (the step is done).
int TeamMenuRun(SelectRun& r, const SelectStep& step, int32_t side, int entered) {
  // Set-up comes before the menu is read, since the one in r.menus may still be that of an earlier
  // step. A step whose bits select no item leaves the count at 0 and stops the program below.
  if (entered) TeamMenuBegin(&step, side);
  SelectTeamMenuState& m = r.menus[side];
  if (m.itemCount == 0) ErrFatalF("Programmer's fault");
  bool chosen = false;
  // When reselecting after a continue, the menu is not offered: the item TeamMenuBegin put the
  // cursor on, normally the remembered one, is taken in the same frame and without a sound.
  if (gGame->continueReselect) {
    chosen = true;
  } else if (EventOf(r, side)) {
    const int32_t bits = r.buttons.bits;
    const int32_t last = m.itemCount - 1;
    const int32_t wrap = Layout().teamMenuMoveWrapping;
    const int32_t before = m.cursorItem;
    if (bits & kScreenUp) m.cursorItem = m.cursorItem > 0 ? m.cursorItem - 1 : (wrap ? last : 0);
    if (bits & kScreenDown) m.cursorItem = m.cursorItem < last ? m.cursorItem + 1 : (wrap ? 0 : last);
    SelectTeamMenuItem& item = m.items[m.cursorItem];
    const int32_t valueBefore = item.value;
    if (item.minimum < item.maximum) {
      int32_t dir = (bits & kScreenForward ? 1 : 0) - (bits & kScreenBack ? 1 : 0);
      // The menu of side 1 is mirrored: Back raises its number and Forward lowers it.
      if (m.menuSide == 1) dir = -dir;
      item.value = Clamp(item.value + dir, item.minimum, item.maximum);
    }
    if (bits & kChoiceButtons) chosen = true;
    const SelectTeamMenuLayout& layout = Layout().teamMenu[m.menuSide];
    if (m.cursorItem != before) {
      Sound(layout.moveSnd);
    } else if (item.value != valueBefore) {
      Sound(layout.valueSnd);
    }
  }
  // Without a player the cursor wanders for a second, rests, and the item under it is taken after
  // 300 frames.
  if (r.demo && !chosen) {
    MenuDemo(m, r.programs[side], side);
    if (r.programs[side].stepFrames >= 300) chosen = true;
  }
  if (!chosen) return 0;
  MenuChoose(r, step, m, side);
  return 1;
}

// ---- Pick ----

int32_t Steering(const SelectPickState& pick, int32_t side) {
  // In a cooperative pair the second member is steered by the other side's player, though the step
  // still runs in this side's program. In all other cases the program's own side steers, even when
  // it fills the opposing team.
  const SelectStep& step = *pick.step;
  const bool coop = step.teamMode == 1 && step.memberCount == 2 && step.secondWord == 1;
  return coop && pick.member == 1 ? 1 - side : side;
}

// Shows changing characters while the cursor stays on the random box, or throughout a demo. The
// shown cell is what a pick takes, so the player gets the character visible at that moment.
void RandomShown(SelectRun& r, SelectPickState& pick, int32_t side) {
  GameState* g = gGame;
  const SelectConfig& s = Layout();
  const SelectCell* shown = CellAt(pick.shownColumn, pick.shownRow);
  int32_t c = shown ? shown->charIndex : -1;
  // The shown cell can hold no character, as when the cursor has just come onto the random box. A
  // first one is then drawn at once instead of waiting for the next switch.
  if (c < 0 || c >= g->charCount) {
    c = UtilRand() % g->charCount;
    CharCell(c, &pick.shownColumn, &pick.shownRow);
  }
  const int32_t t = s.cellRandomSwitchTime;
  // Side 1 switches half a period after side 0: with a period of 6, side 0 changes at frames 0, 6,
  // 12 and side 1 at 3, 9, 15.
  if (r.frame % t == (t / 2) * side) {
    // The same draw as in the menu demo: an offset from 1 to charCount - 1 never gives the same
    // character twice running, and needs at least two characters.
    if (g->charCount > 1) c = (UtilRand() % (g->charCount - 1) + 1 + c) % g->charCount;
    CharCell(c, &pick.shownColumn, &pick.shownRow);
    const SndRef& snd = s.randomMoveSnd[side];
    if (s.randomMoveSndCancel) {
      SndPlayKeyed(kRandomSndKey[side], g->systemSounds, snd.group, snd.number, 0);
    } else {
      Sound(snd);
    }
  }
  if (r.demo) {
    pick.column = pick.shownColumn;
    pick.row = pick.shownRow;
  }
}

void FlashStart(SelectRun& r, int32_t column, int32_t row) {
  // Takes the flash with less time left, or the first on a tie, so two picks in one frame get one
  // each.
  SelectFlash& f = r.flashes[r.flashes[1].timer < r.flashes[0].timer ? 1 : 0];
  // One more than the length, because Flashes counts down later in this same frame, before
  // drawing. With a length of 4 the flash is drawn at 4, 3, 2 and 1.
  f.timer = f.length + 1;
  f.column = column;
  f.row = row;
}

// The member under the shown cell joins the local team; 1 when the team is
// complete.
int MemberPicked(SelectRun& r, SelectPickState& pick, int32_t side, int32_t palette) {
  // The caller must have made sure the shown cell holds a character, as the cell is used without a
  // check.
  GameState* g = gGame;
  SelectConfig& s = Layout();
  const SelectStep& step = *pick.step;
  const int32_t t = pick.team;
  const int32_t c = CellAt(pick.shownColumn, pick.shownRow)->charIndex;
  Sound(s.cursorDoneSnd[side]);
  r.slots[t][pick.member].slotState = 2;
  TeamRecord& team = r.teams[t];
  TeamEntry& entry = team.entries[team.entryCount];
  // Turns entries each hold one member and play as single entries.
  entry.mode = step.teamMode == 3 ? 0 : step.teamMode;
  entry.partnerMode = step.secondWord;
  // Side 0 gets player numbers 1 and 3, side 1 gets 2 and 4. In Turns every pick opens a new
  // entry, so this index is always 0 and each member has its side's first number.
  const int32_t k = entry.memberCount;
  const SelectPickMember& rec = pick.members[pick.member];
  TeamMember& m = entry.members[k];
  m.playerNo = t + 1 + 2 * k;
  m.charIndex = c;
  m.palNo = CharReservePal(palette, c);
  m.sideIndex = rec.keySide;
  m.cpu = rec.cpu;
  // With a human side set, the cell of the character taken is remembered; otherwise the cursor's
  // own. After a pick from the random box, the cursor thus returns to the character in the first
  // case and to the box in the second.
  const bool remembersShown = g->humanSide != 0;
  s.rememberedColumn[t][pick.member] = remembersShown ? pick.shownColumn : pick.column;
  s.rememberedRow[t][pick.member] = remembersShown ? pick.shownRow : pick.row;
  FlashStart(r, pick.shownColumn, pick.shownRow);
  // Only the first entry is loaded ahead: both members of a pair, but only the first member of a
  // Turns team.
  if (g->precache.enabled && team.entryCount == 0) {
    PrecacheAddChar(c);
    PrecacheStart();
  }
  ++entry.memberCount;
  ++pick.member;
  ++team.memberTotal;
  // While members are left, the step stays current and the next cursor starts at its remembered
  // cell, or where this one stood if there is none. Only Turns moves to a new entry here; a pair
  // keeps filling the same one.
  if (pick.member < pick.toPick) {
    const SelectPickMember& next = pick.members[pick.member];
    if (next.rememberedColumn != -1) pick.column = Clamp(next.rememberedColumn, 0, s.columns - 1);
    if (next.rememberedRow != -1) pick.row = Clamp(next.rememberedRow, 0, s.rows - 1);
    pick.shownColumn = pick.column;
    pick.shownRow = pick.row;
    if (step.teamMode == 3) ++team.entryCount;
    return 0;
  }
  ++team.entryCount;
  r.teamComplete[t] = 1;
  return 1;
}

// One frame of a pick: move the cursor, settle which cell is shown, copy both into the member's
// slot for drawing, then take the character if a palette was given. The slot is written before the
// pick, so that it holds the cell taken.
int PickRun(SelectRun& r, const SelectStep& step, int32_t side, int entered) {
  if (entered) SelectSideBegin(&step, side);
  GameState* g = gGame;
  SelectPickState& pick = r.pick[side];
  const int32_t steering = Steering(pick, side);
  // Kept from before the move so that only the player's own moves sound; a demo moves the cursor
  // later, in RandomShown, without the move sound.
  const int32_t column = pick.column, row = pick.row;
  int32_t palette = SelectCursorMove(r.buttons.bits, r.buttons.player, &pick.column, &pick.row, steering);
  if (palette == -1) {
    // The countdown drops once per switch period, not per frame. At 0 a random palette stands in
    // for a button, and 10 to 19 periods are set for the next member, or for another try if the
    // shown cell has no character.
    if (pick.autoPick == 0) {
      palette = UtilRand() % kCharPalMax;
      pick.autoPick = UtilRand() % 10 + 10;
    } else if (pick.autoPick > 0 && r.frame % Layout().cellRandomSwitchTime == 0) {
      --pick.autoPick;
    }
  }
  if (pick.column != column || pick.row != row) Sound(Layout().cursorMoveSnd[side]);
  const SelectCell* cursor = CellAt(pick.column, pick.row);
  if (cursor && g->charCount > 0) {
    if (r.demo || cursor->charIndex == -2) {
      RandomShown(r, pick, side);
    } else {
      pick.shownColumn = pick.column;
      pick.shownRow = pick.row;
    }
  }
  SelectMemberSlot& slot = r.slots[pick.team][pick.member];
  slot.cursorColumn = pick.column;
  slot.cursorRow = pick.row;
  slot.cursorCell = pick.row * Layout().columns + pick.column;
  slot.shownColumn = pick.shownColumn;
  slot.shownRow = pick.shownRow;
  slot.shownCell = pick.shownRow * Layout().columns + pick.shownColumn;
  slot.slotState = 1;
  slot.cursorSide = steering;
  const SelectCell* shown = CellAt(pick.shownColumn, pick.shownRow);
  if (palette == -1 || !shown || shown->charIndex < 0) return 0;
  return MemberPicked(r, pick, side, palette);
}

// ---- Computer team and stage ----

int ComputerRun(SelectRun& r, const SelectStep& step) {
  // Needs no input and finishes in the frame it starts, so the program goes straight on to its
  // next step.
  const int32_t t = step.team & 1;
  TeamRecord& team = r.teams[t];
  if (step.teamMode == 3) {
    TeamMake(&team, t, step.memberCount, 1, 0);
  } else {
    TeamMake(&team, t, 1, step.memberCount, step.teamMode);
    if (step.teamMode == 1 && team.entryCount > 0) team.entries[team.entryCount - 1].partnerMode = step.secondWord;
  }
  r.teamComplete[t] = 1;
  return 1;
}

int StageRun(SelectRun& r, int32_t side, int entered) {
  GameState* g = gGame;
  const SelectConfig& s = Layout();
  if (entered) {
    // Shows the stage line from now on. In a demo, Random is confirmed at once.
    r.stageShown = 1;
    if (r.demo) {
      r.stageIndex = -1;
      r.stageConfirmed = 1;
    }
  }
  // Either side may have confirmed already, and that ends this step too.
  if (r.stageConfirmed) return 1;
  if (!EventOf(r, side)) return 0;
  const int32_t bits = r.buttons.bits;
  const int32_t before = r.stageIndex;
  // Random sits at -1 between the last stage and the first. With 3 stages, Back from -1 gives 2
  // and Forward from 2 gives -1; with none, both stay on -1.
  if (bits & kScreenBack) {
    if (--r.stageIndex < -1) r.stageIndex = g->stageCount - 1;
  }
  if (bits & kScreenForward) {
    if (++r.stageIndex >= g->stageCount) r.stageIndex = -1;
  }
  if (bits & kChoiceButtons) {
    Sound(s.stageDoneSnd);
    r.stageConfirmed = 1;
    return 1;
  }
  if (r.stageIndex != before) Sound(s.stageMoveSnd);
  return 0;
}

// ---- Program run ----

// 1 when the step is done and the program goes on.
int StepRun(SelectRun& r, const SelectStep& step, int32_t side, int entered) {
  if (step.reserved != 0) ErrFatalF("Menu - programmer's fault");
  switch (step.op) {
    case kSelectTeamMenu: return TeamMenuRun(r, step, side, entered);
    case kSelectPick: return PickRun(r, step, side, entered);
    case kSelectComputer: return ComputerRun(r, step);
    case kSelectStage: return StageRun(r, side, entered);
    // An op without a case here counts as done at once.
    default: return 1;
  }
}

void ProgramRun(SelectRun& r, int32_t side) {
  SelectProgram& p = r.programs[side];
  // Steps that finish hand over within the same frame, so a step's set-up runs in the frame its
  // predecessor ended. A step that is not done leaves the loop and is called again next frame with
  // entered at 0.
  while (p.currentStep < p.stepCount) {
    const int entered = p.entered;
    p.entered = 0;
    if (!StepRun(r, p.steps[p.currentStep], side, entered)) break;
    ++p.currentStep;
    p.entered = 1;
    p.stepFrames = 0;
    // An event that ended a step is not read again by the step after it.
    r.in.code = 0;
    // Input is shared by both programs, so an event that ended a step on side 0 is gone for side 1
    // in this frame as well. The raw key is kept, since Frame still has to see Esc.
    r.buttons = {};
  }
  if (p.currentStep >= p.stepCount) r.programDone[side] = 1;
  ++p.stepFrames;
}

// ---- Screen elements ----

// The layout's screen elements, shown for one frame on layer 0 from the
// system definition's graphics.
void ElemShow(const ScreenElemDef& def, int32_t x, int32_t y) { ScreenElemShowSystem(&def, x, y, 0); }

// ---- Drawing ----

Font* SystemFont(int32_t font) { return font >= 0 && font < 10 ? gGame->systemFonts[font] : nullptr; }

void TextDraw(const char* text, int32_t font, int32_t bank, int32_t x, int32_t y, int32_t align) {
  Font* f = SystemFont(font);
  if (f) FontDrawBankAlign(text, f, x, y, align, bank);
}

// Positions on this screen come from content numbers of any size: worked out
// wide and held to a range far beyond any screen, so adding an offset cannot
// wrap. Steps along a row, a menu or an icon strip: pos + index x (size + spacing).
int32_t ScreenCoord(int64_t v) {
  constexpr int64_t kFar = int64_t{1} << 20;
  return static_cast<int32_t>(std::clamp(v, -kFar, kFar));
}
int32_t CellCoord(int32_t pos, int32_t index, int32_t size, int32_t spacing) {
  // With a position of 90, a size of 27 and a spacing of 2, index 3 gives 90 + 3 x 29 = 177.
  return ScreenCoord(int64_t{pos} + int64_t{index} * (int64_t{size} + spacing));
}
int32_t CellX(int32_t column) {
  const SelectConfig& s = Layout();
  return CellCoord(s.posX, column, s.cellSizeX, s.cellSpacing);
}
int32_t CellY(int32_t row) {
  const SelectConfig& s = Layout();
  return CellCoord(s.posY, row, s.cellSizeY, s.cellSpacing);
}

void PortraitDraw(const SelectCell* cell, int32_t image, float x, float y, float kx, float ky) {
  // Empty cells and the random box have negative indices and draw nothing here. Image 0 is used in
  // the grid and image 1 for the big portrait.
  if (!cell || cell->charIndex < 0 || !cell->portraits) return;
  const int32_t slot = SprArchiveFind(cell->portraits, 9000, image);
  if (slot >= 0) SprDrawScaled(cell->portraits, slot, x, y, kx, ky);
}

// Searches from the last slot down, so the big portrait follows the member being picked now, or
// the last one picked.
int32_t ShownMember(const SelectRun& r, int32_t side) {
  for (int32_t m = kSelectMembersMax - 1; m >= 0; --m) {
    if (r.slots[side][m].slotState != 0) return m;
  }
  return -1;
}

void BigPortraitsDraw(const SelectRun& r) {
  const SelectConfig& s = Layout();
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t m = ShownMember(r, side);
    if (m < 0) continue;
    const SelectMemberSlot& slot = r.slots[side][m];
    const SelectFaceLayout& f = s.face[side];
    PortraitDraw(CellAt(slot.shownColumn, slot.shownRow), 1, static_cast<float>(f.faceOffsetX),
                 static_cast<float>(f.faceOffsetY), static_cast<float>(f.faceFacing) * f.faceScaleX, f.faceScaleY);
  }
}

void GridDraw(SelectRun& r) {
  const SelectConfig& s = Layout();
  for (int32_t row = 0; row < s.rows; ++row) {
    for (int32_t column = 0; column < s.columns; ++column) {
      const SelectCell& cell = s.cells[row * s.columns + column];
      const int32_t x = CellX(column), y = CellY(row);
      if (cell.charIndex != -1 || s.showEmptyBoxes) ElemShow(s.cellBg, x, y);
      const int32_t px = ScreenCoord(int64_t{x} + s.portraitOffsetX), py = ScreenCoord(int64_t{y} + s.portraitOffsetY);
      if (cell.charIndex == -2) ElemShow(s.cellRandom, px, py);
      PortraitDraw(&cell, 0, static_cast<float>(px), static_cast<float>(py), s.portraitScaleX, s.portraitScaleY);
    }
  }
}

void FlashesDraw(const SelectRun& r) {
  const SelectConfig& s = Layout();
  for (const SelectFlash& f : r.flashes) {
    if (f.timer <= 0) continue;
    // The 4 is the flash length: values of 4, 3, 2 and 1 give brightness 255, 191, 127 and 63. A
    // longer flash needs a matching divisor here, or the first value would pass 255.
    const int32_t v = f.timer * 255 / 4;
    const int32_t x = CellX(f.column), y = CellY(f.row);
    VBufRectFillAdd(x, y, ScreenCoord(int64_t{x} + s.cellSizeX - 2), ScreenCoord(int64_t{y} + s.cellSizeY - 2),
                    PalPack565(v, v, v));
  }
}

struct CursorRef {
  int32_t side, member;
};

void CursorsDraw(SelectRun& r) {
  const SelectConfig& s = Layout();
  // Room for two sides of four members; kSelectMembersMax must not go above 4 without enlarging
  // these.
  CursorRef picked[8], picking[8];
  int32_t pickedCount = 0, pickingCount = 0;
  for (int32_t side = 0; side < 2; ++side) {
    for (int32_t m = 0; m < kSelectMembersMax; ++m) {
      const SelectMemberSlot& slot = r.slots[side][m];
      if (slot.cursorCell < 0) continue;
      if (slot.slotState == 2) picked[pickedCount++] = {side, m};
      if (slot.slotState == 1) picking[pickingCount++] = {side, m};
    }
  }
  // Finished cursors come first so that the active ones are drawn over them.
  for (int32_t i = 0; i < pickedCount; ++i) {
    const SelectMemberSlot& slot = r.slots[picked[i].side][picked[i].member];
    ElemShow(s.cursorDone[slot.cursorSide & 1], CellX(slot.cursorColumn), CellY(slot.cursorRow));
  }
  // Two active cursors on one cell would hide each other, so they take turns when the layout asks
  // for it: the second in frames 0 to 3 of every eight, the first in 4 to 7.
  const bool blink = pickingCount == 2 && s.p2CursorBlink &&
                     r.slots[picking[0].side][picking[0].member].cursorCell ==
                         r.slots[picking[1].side][picking[1].member].cursorCell;
  for (int32_t i = 0; i < pickingCount; ++i) {
    if (blink && (i == 0) != ((r.frame & 7) >= 4)) continue;
    const SelectMemberSlot& slot = r.slots[picking[i].side][picking[i].member];
    ElemShow(s.cursorActive[slot.cursorSide & 1], CellX(slot.cursorColumn), CellY(slot.cursorRow));
  }
}

void NamesDraw(const SelectRun& r) {
  const SelectConfig& s = Layout();
  for (int32_t side = 0; side < 2; ++side) {
    const SelectFaceLayout& f = s.face[side];
    int32_t shown = 0;
    for (int32_t m = 0; m < kSelectMembersMax; ++m) {
      const SelectMemberSlot& slot = r.slots[side][m];
      if (slot.cursorCell < 0) continue;
      const SelectCell* cell = CellAt(slot.shownColumn, slot.shownRow);
      if (!cell) continue;
      const char* name = cell->charIndex == -2 && !cell->displayName[0] ? "Random" : cell->displayName;
      // The line number counts names drawn, not slots, so a skipped slot leaves no gap; each name
      // is 14 below the one before.
      TextDraw(name, f.nameFont, f.nameFontBank, f.nameOffsetX, CellCoord(f.nameOffsetY, shown++, kNameStep, 0),
               f.nameFontAlign);
    }
  }
}

void StageLineDraw(const SelectRun& r) {
  if (!r.stageShown) return;
  const SelectConfig& s = Layout();
  GameState* g = gGame;
  char line[128];
  // Covers Random and an empty list before the list is indexed.
  if (r.stageIndex < 0 || r.stageIndex >= g->stageCount) {
    std::snprintf(line, sizeof line, "Stage: Random");
  } else {
    std::snprintf(line, sizeof line, "Stage %i: %s", r.stageIndex + 1, g->stageList[r.stageIndex].name);
  }
  // Looks 0 and 1 alternate every two frames while choosing; look 2 stays once the stage is
  // confirmed.
  const int32_t look = r.stageConfirmed ? 2 : (r.frame / 2) & 1;
  TextDraw(line, s.stageFont[look], s.stageBank[look], s.stagePosX, s.stagePosY, s.stageAlign);
}

void TeamMenusDraw(SelectRun& r) {
  const SelectConfig& s = Layout();
  for (int32_t side = 0; side < 2; ++side) {
    const SelectTeamMenuState& m = r.menus[side];
    if (!m.active) continue;
    const SelectTeamMenuLayout& l = s.teamMenu[m.menuSide & 1];
    ElemShow(l.bg, l.posX, l.posY);
    // One side's program can run the menu for the opposing team. That menu gets the enemy title,
    // but only in modes with a human side.
    const bool enemy = gGame->humanSide != 0 && side != m.menuSide;
    ElemShow(enemy ? l.enemyTitle : l.selfTitle, l.posX, l.posY);
    for (int32_t i = 0; i < m.itemCount; ++i) {
      const SelectTeamMenuItem& item = m.items[i];
      const int32_t x = CellCoord(ScreenCoord(int64_t{l.posX} + l.itemOffsetX), i, l.itemSpacingX, 0);
      const int32_t y = CellCoord(ScreenCoord(int64_t{l.posY} + l.itemOffsetY), i, l.itemSpacingY, 0);
      const int32_t look = i == m.cursorItem ? ((r.frame / 2) & 1) + 1 : 0;
      if (i == m.cursorItem) ElemShow(l.itemCursor, x, y);
      TextDraw(item.name, l.itemFont[look], l.itemBank[look], x, y, l.itemAlign);
      // Single has no number and so no icons. The others draw as many icons as their maximum:
      // Turns at 3 shows three full and one empty.
      if (item.minimum > item.maximum) continue;
      for (int32_t j = 0; j < item.maximum; ++j) {
        ElemShow(j < item.value ? l.valueIcon : l.valueEmptyIcon, CellCoord(x, j, l.valueSpacingX, 0),
                 CellCoord(y, j, l.valueSpacingY, 0));
      }
    }
  }
}

void TitleDraw() {
  const SelectConfig& s = Layout();
  const int32_t choice = gGame->menuChoice;
  if (choice < 0 || choice >= kModeCount) return;
  TextDraw(kModeTitles[choice], s.titleFont, s.titleFontBank, s.titleOffsetX, s.titleOffsetY, s.titleFontAlign);
}

void Draw(SelectRun& r) {
  GameState* g = gGame;
  // A skipped frame leaves out this function only; input, programs, fades and the frame count have
  // already run or still run in Frame.
  if (!ScreenFrameDrawn()) return;
  if (g->drawQueue) DrawQueueClear(g->drawQueue);
  BgUpdate(g->selectBg, 0, 0);
  BgCtrlRun(g->selectBg);
  // Without a background nothing would cover the previous frame's picture.
  if (!g->selectBg) VBufClear(0);
  BgDrawLayerNo(g->selectBg, 0);
  BigPortraitsDraw(r);
  if (Layout().cells) {
    GridDraw(r);
    FlashesDraw(r);
    CursorsDraw(r);
  }
  NamesDraw(r);
  if (g->drawQueue) DrawQueueDrawAll(g->drawQueue);
  StageLineDraw(r);
  TeamMenusDraw(r);
  TitleDraw();
  BgDrawLayerNo(g->selectBg, 1);
}

// ---- The frame ----

void InputRead(SelectRun& r) {
  GameState* g = gGame;
  r.in = ScreenInputRead();
  r.buttons = ScreenButtonsFind(r.in.code);
  if (!g->demoMode) return;
  // In demo mode any new key or pad press, or any button, becomes Esc. The event itself is cleared
  // so that the programs do not act on it in the frame in which the screen is left.
  const bool press = (r.in.key && !(r.in.key & 0x100)) || (r.in.pad && !(r.in.pad & 0x100));
  if (press || r.buttons.bits) {
    r.in.key = kKbCodeEsc;
    r.in.code = 0;
    r.buttons = {};
  }
}

void Fades(SelectRun& r) {
  const SelectConfig& s = Layout();
  // The multiplier is 256 for full colour. Fading in starts at 0 and reaches 256 when the frame
  // count equals fadeInTime, which also allows the fade-out to begin.
  if (r.fadePhase == 0) {
    const int32_t v = r.frame * 256 / s.fadeInTime;
    PalGlobalSetMul(v, v, v);
    if (r.frame >= s.fadeInTime) r.fadePhase = 1;
  } else if (r.fadePhase == 2) {
    int32_t v = (r.fadeOutStart - r.frame) * 256 / s.fadeOutTime + 256;
    if (v < 0) v = 0;
    PalGlobalSetMul(v, v, v);
  }
}

void Finish(SelectRun& r) {
  if (!(r.programDone[0] && r.programDone[1])) return;
  // The end goes in stages: both programs done, then the last flashes run out in Flashes, then the
  // fade-out. It also waits for the fade-in, so very quick picks do not cut that short.
  if (r.finishState == 0) r.finishState = 1;
  if (r.finishState == 2 && r.endFrame == -1 && r.fadePhase == 1) {
    r.fadePhase = 2;
    r.fadeOutStart = r.frame;
    r.endFrame = r.frame + Layout().fadeOutTime;
  }
}

void Flashes(SelectRun& r) {
  for (SelectFlash& f : r.flashes) {
    if (f.timer > 0) --f.timer;
  }
  // Runs after Finish in the frame, so even with no flash left the fade-out starts one frame after
  // the programs end.
  if (r.finishState == 1 && r.flashes[0].timer <= 0 && r.flashes[1].timer <= 0) r.finishState = 2;
}

// 1 when the screen is left after this frame.
int Frame(SelectRun& r) {
  GameState* g = gGame;
  BgmTick(&g->mainMusic);
  InputRead(r);
  // Order matters from here to the drawing: programs first, so a step ending now can start the
  // finish; Finish before Fades, so the fade-out begins at full brightness; Flashes before Draw,
  // as FlashStart expects.
  ProgramRun(r, 0);
  ProgramRun(r, 1);
  Finish(r);
  Fades(r);
  Flashes(r);
  if (!g->pausedFlag) ExplodPoolUpdate(g->sysExplods);
  PalGlobalUpdate();
  Draw(r);
  if (g->debug && (!g->demoMode || g->demoDebugInfo) && g->clipboard) {
    TextRingDraw(g->clipboard, g->debugFont[0], 10, 50, 0xFFFF);
  }
  SelectFrameEnd(r.in.key);
  ++r.frame;
  // Tested before endFrame, so one more frame runs after the flag is set. With a fade-out from
  // frame 100 over 20 frames, the flag is set as the count reaches 120, and frame 120 is still
  // drawn, at multiplier 0.
  if (r.endFlag) return 1;
  if (r.endFrame != -1 && r.frame >= r.endFrame) r.endFlag = 1;
  // Reaching the limit counts as Esc, so a limited run returns 0 and leaves the teams in GameState
  // alone.
  if (gFrameLimit > 0 && r.frame >= gFrameLimit) r.in.key = kKbCodeEsc;
  if (r.in.key == kKbCodeEsc) {
    r.escaped = 1;
    return 1;
  }
  return 0;
}

void RunSetUp(SelectRun& r, int32_t mode, int32_t side) {
  GameState* g = gGame;
  r.demo = g->demoMode || g->stressTest;
  r.mode = mode;
  TimerFrameRateSet(60);
  ScreenRepeatSet(0);
  ScreenInputReset();
  LogWrite("Select screen\n");  // a test aid: keys sent from here on are read
  BgReset(g->selectBg);
  ScreenTargetSelect();
  VBufClear(0);
  // Cleared so that modes without a stage step leave the path empty.
  g->nextStagePath[0] = 0;
  g->humanSide = g->survivalSide = g->gameType = 0;
  g->pausedFlag = 0;
  r.stageIndex = -1;
  // The run starts zeroed, and an end frame of 0 would already count as reached.
  r.endFrame = -1;
  r.fadeOutStart = -1;
  ProgramsBuild(r, mode, side & 1);
  for (SelectProgram& p : r.programs) p.entered = 1;
  for (auto& sideSlots : r.slots) {
    for (SelectMemberSlot& slot : sideSlots) {
      // Cells become -1 because 0 is a real cell; drawing skips slots with a negative cell.
      slot = {-1, -1, -1, -1, -1, -1, 0, 0};
    }
  }
  for (SelectFlash& f : r.flashes) f.length = kFlashLength;
  CharPalsReset();
  if (!BgmFilePlay(&g->mainMusic, g->selectBgm.fileName, g->selectBgm.loop, 0)) ErrFatal();
  DispFrameSkipReset(&g->disp);
}

// The stage of the finished run: the one chosen, or a random one of the
// list, or the start stage when the list is empty.
void StageChosen(const SelectRun& r) {
  // Modes without a stage step never set stageConfirmed, and nextStagePath then stays empty.
  GameState* g = gGame;
  if (!r.stageConfirmed) return;
  const char* path = g->startStage;
  if (r.stageIndex >= 0 && r.stageIndex < g->stageCount) {
    path = g->stageList[r.stageIndex].path;
  } else if (g->stageCount > 0) {
    path = g->stageList[UtilRand() % g->stageCount].path;
  }
  StrCopy(g->nextStagePath, sizeof g->nextStagePath, path);
}

// The most members a single entry of the team has: 2 for a pair, 1 for Turns, however many entries
// it has.
int32_t LargestEntry(const TeamRecord& team) {
  int32_t most = 0;
  for (int32_t e = 0; e < team.entryCount && e < kTeamEntryMax; ++e) {
    if (team.entries[e].memberCount > most) most = team.entries[e].memberCount;
  }
  return most;
}

int Leave(SelectRun& r) {
  GameState* g = gGame;
  if (g->palGroupList) PalGroupFree(g->palGroupList);
  // On an escape the team records in GameState are not touched, and any loading started by a pick
  // is waited for before leaving.
  if (r.escaped) {
    if (!g->demoMode) Sound(Layout().cancelSnd);
    PrecacheWait();
    PalGlobalReset();
    return 0;
  }
  if (!r.teamComplete[0] || !r.teamComplete[1]) ErrFatalF("No team: Programmer's fault");
  g->team[0] = r.teams[0];
  g->team[1] = r.teams[1];
  // Entries of a team do not fight together, so only the largest of each side counts: a pair
  // against a Turns team of four needs 2 + 1 = 3 characters.
  const int32_t needed = LargestEntry(r.teams[0]) + LargestEntry(r.teams[1]);
  CharCacheLimitRaise(needed);
  StageChosen(r);
  PalGlobalReset();
  return 1;
}

}  // namespace

void SelectFrameEnd(int32_t key) {
  GameState* g = gGame;
  // These screens keep 60 frames a second under speed-up; only the speed
  // test runs them unpaced.
  const int32_t speedup = g->speedup;
  // Changed for this one call and put back after it, so the rest of the game keeps its own
  // speed-up.
  g->speedup = g->speedTest ? 1 : 0;
  ScreenFrameEnd(key);
  g->speedup = speedup;
}

int32_t SelectScreenFrameLimit() { return gFrameLimit; }

void SelectScreenFrameLimitSet(int32_t frames) { gFrameLimit = frames > 0 ? frames : 0; }

// Moves the cursor and returns the palette chosen, or -1 for no pick. Events of any player but the
// steering one are ignored. Directions are handled columns first, so a diagonal press looks for a
// filled row in the new column.
int32_t SelectCursorMove(int32_t buttons, int32_t player, int32_t* column, int32_t* row, int32_t steering) {
  GameState* g = gGame;
  const SelectConfig& s = Layout();
  if (player != steering || g->charCount <= 0 || !s.cells) return -1;
  struct Dir {
    int32_t bit, dc, dr;
  };
  constexpr Dir kDirs[4] = {{kScreenBack, -1, 0}, {kScreenForward, 1, 0}, {kScreenUp, 0, -1}, {kScreenDown, 0, 1}};
  for (const Dir& d : kDirs) {
    if (!(buttons & d.bit)) continue;
    int32_t* pos = d.dc ? column : row;
    const int32_t count = d.dc ? s.columns : s.rows;
    const int32_t step = d.dc ? d.dc : d.dr;
    const int32_t start = *pos;
    int32_t p = start;
    // Walks on past empty cells, for at most one full round. Take a row of 5 with cells 3 and 4
    // empty and the cursor on 2: Forward wraps to cell 0 if that is filled, but without wrapping
    // it runs off the edge and returns to 2.
    for (int32_t n = 0; n < count; ++n) {
      p += step;
      if (p < 0 || p >= count) {
        if (!s.wrapping) {
          p = start;
          break;
        }
        p = step < 0 ? count - 1 : 0;
      }
      const bool filled = d.dc ? CellFilled(p, *row) : CellFilled(*column, p);
      if (filled || s.moveOverEmptyBoxes) break;
    }
    *pos = p;
  }
  // With moves over empty boxes allowed, the cursor may rest on an empty cell, where a button
  // picks nothing.
  if (!CellFilled(*column, *row)) return -1;
  int32_t palette = -1;
  // If several buttons are down the last one wins. The six give palettes 0 to 5, and holding Start
  // adds 6, giving 6 to 11.
  for (int32_t n = 0; n < 6; ++n) {
    if (buttons & (1 << (kButtonA + n))) palette = n;
  }
  if (palette == -1) return -1;
  const int32_t startKey = g->defaultKeys[steering & 1].key[kStartSlot];
  if (InputHeldGet(startKey)) palette += 6;
  return palette;
}

// Resets the side's pick for a new step. It reads the member count and team mode, so a menu before
// the step must have filled them in, and gameType, which makes every member a computer player in
// watch mode.
void SelectSideBegin(const SelectStep* step, int32_t side) {
  if (!gRun || !step) return;
  SelectRun& r = *gRun;
  GameState* g = gGame;
  SelectConfig& s = Layout();
  SelectPickState& pick = r.pick[side & 1];
  const int32_t t = step->team & 1;
  pick = SelectPickState{};
  pick.team = t;
  pick.step = step;
  pick.toPick = Clamp(step->memberCount, 1, kSelectMembersMax);
  pick.member = 0;
  pick.autoPick = -1;
  if (r.demo) {
    // With the switch time of 6 set below, 20 to 39 periods come to about two to four seconds
    // before the first automatic pick.
    pick.autoPick = UtilRand() % 20 + 20;
    s.cellRandomSwitchTime = 6;
  }
  for (int32_t m = 0; m < pick.toPick; ++m) {
    pick.members[m] = {t, g->gameType == 2 ? 1 : 0, t, s.rememberedColumn[t][m], s.rememberedRow[t][m]};
  }
  const int32_t column = pick.members[0].rememberedColumn, row = pick.members[0].rememberedRow;
  pick.column = Clamp(column == -1 ? s.startColumn[t] : column, 0, s.columns - 1);
  pick.row = Clamp(row == -1 ? s.startRow[t] : row, 0, s.rows - 1);
  pick.shownColumn = pick.column;
  pick.shownRow = pick.row;
  // secondWord decides who plays a pair: with 0 the second member is a computer player, with 1 it
  // belongs to the other side's player, with 2 both are computer players. Steering tests the same
  // value 1, so the two must agree.
  if (step->teamMode == 1 && pick.toPick == 2) {
    if (step->secondWord == 0 || step->secondWord == 2) pick.members[1].cpu = 1;
    if (step->secondWord == 2) pick.members[0].cpu = 1;
    if (step->secondWord == 1) pick.members[1].keySide = 1 - t;
  }
}

// Builds the items from the step's bits, always in the order of kMenuItems. With no bit set the
// menu stays inactive, and TeamMenuRun treats that as an error.
void TeamMenuBegin(const SelectStep* step, int32_t side) {
  if (!gRun || !step) return;
  if (step->reserved != 0) ErrFatalF("Menu - programmer's fault");
  SelectTeamMenuState& m = gRun->menus[side & 1];
  m = SelectTeamMenuState{};
  m.menuSide = step->menuSide & 1;
  for (const MenuItemDef& def : kMenuItems) {
    if (step->modeBits & def.bit) m.items[m.itemCount++] = {def.mode, def.name, def.value, def.minimum, def.maximum};
  }
  if (m.itemCount == 0) return;
  m.cursorItem = Clamp(step->firstItem, 0, m.itemCount - 1);
  const SelectTeamMenuLayout& layout = Layout().teamMenu[m.menuSide];
  // The remembered item is a position in the list, not a mode. Turns, at position 2, is not found
  // in a menu of Single and Simul only, and the step's first item is used.
  if (layout.rememberedItem >= 0 && layout.rememberedItem < m.itemCount) {
    m.cursorItem = layout.rememberedItem;
    SelectTeamMenuItem& item = m.items[m.cursorItem];
    if (item.minimum <= item.maximum) item.value = Clamp(layout.rememberedValue, item.minimum, item.maximum);
  }
  m.active = 1;
}

// Adds computer members to a team without clearing it first, so the caller passes a fresh record.
// entries is read for mode 3 only, which adds that many single entries; any other mode adds one
// entry with the given members.
void TeamMake(TeamRecord* team, int32_t side, int32_t entries, int32_t members, int32_t mode) {
  if (!team) return;
  const int32_t t = side & 1;
  auto add = [&](int32_t entryMode, int32_t count) {
    if (team->entryCount >= kTeamEntryMax) return;
    TeamEntry& e = team->entries[team->entryCount++];
    e = TeamEntry{};
    e.mode = entryMode;
    for (int32_t j = 0; j < count && j < kEntryMemberMax; ++j) {
      // Player numbers follow the same rule as for picked members. The two -1 values leave the
      // character and palette open.
      e.members[j] = {t + 1 + 2 * j, -1, -1, t, 1};
      ++e.memberCount;
      ++team->memberTotal;
    }
  };
  if (mode == 3) {
    for (int32_t i = 0; i < entries; ++i) add(0, 1);
  } else {
    add(mode, members);
  }
}

// Returns 1 when both teams have been stored in GameState and 0 when the screen was left early.
// gRun points at a local record, so it must be cleared before returning.
int SelectScreen(int32_t mode, int32_t side) {
  UTIL_ASSERT(gGame);
  SelectRun r{};
  gRun = &r;
  RunSetUp(r, mode, side);
  while (!Frame(r)) {
  }
  DispFrameSkipReset(&gGame->disp);
  const int result = Leave(r);
  gRun = nullptr;
  return result;
}
