// The training pause menu: while a training match is paused it shows how
// the dummy (the player the human does not control) behaves and lets the
// menu player change it: cooperative with its stance, guard, distance and
// button settings, a normal computer opponent at a level, or manual.
#include <span>

#include "game/cmd-buf.h"
#include "game/config.h"
#include "game/game-state.h"
#include "game/menus.h"
#include "game/p-ai.h"
#include "game/p-make.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

constexpr int32_t kGameTypeTraining = 3;

enum TrainingPage : int32_t { kPageCooperative = 0, kPageAi = 1, kPageManual = 2, kPageCount = 3 };
enum CooperativeRow : int32_t { kRowControl = 0, kRowGuard = 1, kRowStance = 2, kRowDistance = 3, kRowButton = 4 };
constexpr int32_t kRowLevel = 1;

struct TrainingRow {
  const char* label;
  int32_t choiceCount;
  const char* const* choices;
};

constexpr const char* kControlChoices[] = {"Cooperative", "AI", "Manual"};
constexpr const char* kGuardChoices[] = {"None", "Auto"};
constexpr const char* kStanceChoices[] = {"Stand", "Crouch", "Jump", "W Jump"};
constexpr const char* kDistanceChoices[] = {"Any", "Close", "Medium", "Far"};
constexpr const char* kButtonChoices[] = {"None", "A", "B", "C", "X", "Y", "Z", "Start"};
constexpr const char* kLevelChoices[] = {"1", "2", "3", "4", "5", "6", "7", "8"};

template <size_t N>
constexpr TrainingRow Row(const char* label, const char* const (&choices)[N]) {
  return {label, static_cast<int32_t>(N), choices};
}

constexpr TrainingRow kControlRow = Row("Dummy control", kControlChoices);
constexpr TrainingRow kCooperativeRows[] = {kControlRow, Row("Guard mode", kGuardChoices),
                                            Row("Dummy mode", kStanceChoices), Row("Distance", kDistanceChoices),
                                            Row("Button jam", kButtonChoices)};
constexpr TrainingRow kAiRows[] = {kControlRow, Row("AI Level", kLevelChoices)};
constexpr TrainingRow kManualRows[] = {kControlRow};
constexpr std::span<const TrainingRow> kPageRows[kPageCount] = {kCooperativeRows, kAiRows, kManualRows};

// The (dummyNear, dummyFar) pair of each Distance choice.
struct DistancePair {
  int32_t nearLimit, farLimit;
};
constexpr DistancePair kDistances[] = {{0, 0}, {50, 0}, {150, 100}, {0, 280}};
static_assert(std::size(kDistances) == std::size(kDistanceChoices));

constexpr uint16_t kWhite = ScreenColour(31, 63, 31);

TrainingState& State() { return gGame->training; }

// The page shown; a value outside the three pages counts as the first.
int32_t PageNow() {
  const int32_t page = State().trainingPage;
  return page >= 0 && page < kPageCount ? page : kPageCooperative;
}

std::span<int32_t> PageValues(int32_t page) {
  TrainingState& t = State();
  switch (page) {
    case kPageAi:
      return t.aiValues;
    case kPageManual:
      return t.manualValues;
    default:
      return t.cooperativeValues;
  }
}

// The row under the cursor, kept inside the page.
int32_t RowNow(int32_t page) {
  const int32_t row = State().trainingRow;
  return row >= 0 && row < static_cast<int32_t>(kPageRows[page].size()) ? row : 0;
}

// A dummy setting as a choice index: anything the table has no choice for
// shows no choice (-1) or the last one.
int32_t ChoiceOf(int32_t value, int32_t count) { return UtilMax(-1, UtilMin(value, count - 1)); }

// A step through a row's choices, wrapping at both ends.
int32_t ChoiceStep(int32_t value, int32_t step, int32_t count) {
  const int32_t next = value + step;
  if (next >= count) return 0;
  if (next < 0) return count - 1;
  return next;
}

int32_t DistanceOf(const AiPlayerState& ai) {
  if (ai.dummyNear == 0 && ai.dummyFar == 0) return 0;
  if (ai.dummyNear == kDistances[1].nearLimit) return 1;
  if (ai.dummyNear == kDistances[2].nearLimit) return 2;
  return 3;
}

// The menu player's dummy: player 2 unless the menu player is player 2.
PlayerRec* Dummy() { return gGame->slots[gGame->menuPlayer == 1 ? 1 : 2]; }
const KeyConfig& MenuKeys() { return gGame->defaultKeys[gGame->menuPlayer == 1 ? 1 : 0]; }

bool IsKey(int32_t code, const KeyConfig& keys, int32_t slot) {
  return code != 0 && code != kInputNone && InputKeyToCode(keys.key[slot]) == code;
}

void Refresh(int32_t page, const PlayerRec* dummy) {
  std::span<int32_t> v = PageValues(page);
  v[kRowControl] = page;
  if (!dummy) return;
  const AiPlayerState& ai = dummy->ai;
  const std::span<const TrainingRow> rows = kPageRows[page];
  if (page == kPageCooperative) {
    v[kRowGuard] = ChoiceOf(ai.dummyGuard, rows[kRowGuard].choiceCount);
    v[kRowStance] = ChoiceOf(ai.dummyStance, rows[kRowStance].choiceCount);
    v[kRowDistance] = DistanceOf(ai);
    v[kRowButton] = ChoiceOf(ai.dummyButton, rows[kRowButton].choiceCount);
  } else if (page == kPageAi) {
    v[kRowLevel] = ChoiceOf(ai.level - 1, rows[kRowLevel].choiceCount);
  }
}

// The page's settings onto the dummy, then its "Dummy control" choice.
void Apply(int32_t page, PlayerRec* dummy) {
  const std::span<int32_t> v = PageValues(page);
  const int32_t control = v[kRowControl] >= 0 && v[kRowControl] < kPageCount ? v[kRowControl] : kPageCooperative;
  State().trainingPage = control;
  if (!dummy) return;
  AiPlayerState& ai = dummy->ai;
  if (page == kPageCooperative) {
    ai.dummyGuard = v[kRowGuard];
    ai.dummyStance = v[kRowStance];
    const int32_t distance = UtilMax(0, UtilMin(v[kRowDistance], static_cast<int32_t>(std::size(kDistances)) - 1));
    ai.dummyNear = kDistances[distance].nearLimit;
    ai.dummyFar = kDistances[distance].farLimit;
    ai.dummyButton = v[kRowButton];
  } else if (page == kPageAi) {
    AiLevelSet(&ai, v[kRowLevel] + 1);
  }
  if (control == kPageManual) {
    ai.isAi = 0;
  } else {
    ai.isAi = 1;
    ai.dummyMode = control;
  }
}

// Every button the dummy holds let go. The held flags are kept relative to
// the facing, so they are released as they are stored: a release pushed
// through the facing would swap forward and back of a dummy facing left and
// leave the held one held.
void ReleaseHeld(PlayerRec* dummy) {
  if (!dummy) return;
  CommandBuffer& buffer = dummy->cmdBuf;
  for (int32_t button = kCmdBtnUp; button <= kCmdBtnStart; ++button) {
    if (buffer.held[button]) CmdBufPush(&buffer, button | kCmdEvRelease);
  }
}

// ---- Drawing ----

// Coordinates of the 320x240 picture into the current target: doubled in
// display mode 4, where the paused match draws into the 640x480 picture.
struct Place {
  int32_t scale;
  int32_t operator()(int32_t v) const { return v * scale; }
};

void Text(const Place& at, const char* text, int32_t x, int32_t y, uint16_t colour, bool centred = false) {
  Font* font = gGame->debugFont[1];
  if (centred) {
    FontDrawCenter(text, font, at(x), at(y), colour);
  } else {
    FontDrawLeft(text, font, at(x), at(y), colour);
  }
}

}  // namespace

void TrainingStateInit() {
  UTIL_ASSERT(gGame);
  TrainingState& t = State();
  t.trainingRow = 0;
  t.trainingValue = 0;
  t.trainingMenuShown = gGame->gameType == kGameTypeTraining ? 1 : 0;
}

int TrainingMenuInput(int32_t code) {
  UTIL_ASSERT(gGame);
  GameState& g = *gGame;
  TrainingState& t = State();
  if (!g.pausedFlag) return 0;
  const KeyConfig& keys = MenuKeys();
  if (IsKey(code, keys, kCmdBtnZ) && g.gameType == kGameTypeTraining) {
    t.trainingMenuShown = t.trainingMenuShown ? 0 : 1;
    return 0;
  }
  if (!t.trainingMenuShown) return 0;

  PlayerRec* dummy = Dummy();
  const int32_t page = PageNow();
  const std::span<const TrainingRow> rows = kPageRows[page];
  const int32_t rowCount = static_cast<int32_t>(rows.size());
  const std::span<int32_t> values = PageValues(page);
  Refresh(page, dummy);
  t.trainingRow = RowNow(page);

  int result = 0;
  bool changed = false;
  const int32_t choices = rows[t.trainingRow].choiceCount;
  if (IsKey(code, keys, kCmdBtnBack)) {
    t.trainingValue = ChoiceStep(t.trainingValue, -1, choices);
    changed = true;
  } else if (IsKey(code, keys, kCmdBtnForward)) {
    t.trainingValue = ChoiceStep(t.trainingValue, 1, choices);
    changed = true;
  } else if (IsKey(code, keys, kCmdBtnUp)) {
    t.trainingRow = ChoiceStep(t.trainingRow, -1, rowCount);
    t.trainingValue = values[t.trainingRow];
  } else if (IsKey(code, keys, kCmdBtnDown)) {
    t.trainingRow = ChoiceStep(t.trainingRow, 1, rowCount);
    t.trainingValue = values[t.trainingRow];
  } else {
    for (int32_t slot = kCmdBtnA; slot <= kCmdBtnStart && !result; ++slot) result = IsKey(code, keys, slot) ? 1 : 0;
    if (code == kKbCodeEsc) result = 1;
  }

  values[t.trainingRow] = t.trainingValue;
  Apply(page, dummy);
  if (changed) ReleaseHeld(dummy);
  return result;
}

void TrainingMenuDraw() {
  UTIL_ASSERT(gGame);
  const Place at{gGame->disp.displayMode == 4 ? 2 : 1};
  VBufRect(at(79), at(29), at(241), at(151), ScreenColour(16, 20, 10));
  VBufRect(at(80), at(30), at(240), at(150), ScreenColour(30, 48, 24));
  VBufRectFillHalfAdd(at(80), at(30), at(240), at(150), ScreenColour(3, 0, 0));
  Text(at, "Training Menu", 160, 41, 0, true);
  Text(at, "Training Menu", 159, 40, kWhite, true);

  TrainingState& t = State();
  const int32_t page = PageNow();
  const std::span<int32_t> values = PageValues(page);
  values[kRowControl] = page;
  const std::span<const TrainingRow> rows = kPageRows[page];
  for (int32_t i = 0; i < static_cast<int32_t>(rows.size()); ++i) {
    const TrainingRow& row = rows[i];
    const int32_t y = 60 + 20 * i;
    const int32_t value = values[i];
    Text(at, row.label, 91, y + 1, 0);
    if (value < 0 || value >= row.choiceCount) {
      Text(at, row.label, 90, y + 1, ScreenColour(12, 25, 12));
      continue;
    }
    const char* choice = row.choices[value];
    Text(at, choice, 181, y + 1, 0);
    const bool cursor = i == t.trainingRow;
    Text(at, row.label, 90, y, cursor ? kWhite : ScreenColour(16, 32, 16));
    Text(at, choice, 180, y, cursor ? ScreenColour(25, 63, 31) : ScreenColour(0, 63, 31));
  }
}
