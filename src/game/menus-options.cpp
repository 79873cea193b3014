// The options screen: the main page with the player's options, the team
// mode page and the input page with both players' pads and the way into the
// key configuration; loading, saving and default values.
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "game/config.h"
#include "game/game-state.h"
#include "game/menus.h"
#include "lib/bg.h"
#include "lib/bgm.h"
#include "lib/draw-queue.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "lib/snd-lib.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

// The values index kPages, so the order of both must stay the same. The two subpages are entered
// from the main page and lead back to it, which is why one set of saved cursors is enough.
enum Page : int32_t { kPageMain = 0, kPageTeam = 1, kPageInput = 2 };

// The values are row numbers, indexes into kMainLabels and the base of the arithmetic in
// MainValue, so a new row has to be added in all of these and in the item count of kPages. The
// rows from kInputConfig on have no option of their own name behind them.
enum MainItem : int32_t {
  kDifficulty = 0,
  kLife = 1,
  kTimeLimit = 2,
  kGameSpeed = 3,
  kWavVolume = 4,
  kMidiVolume = 5,
  kInputConfig = 6,
  kTeamConfig = 7,
  kLoadSave = 8,
  kMainDefaults = 9,
  kReturnToMain = 10,
};
enum TeamItem : int32_t { kTeamAdvantage = 0, kTeamKo = 1, kTeamDefaults = 2, kTeamReturn = 3 };
// Besides naming the rows, these values index GameOptions::input[player], where kJoyType is the
// entry that holds the player's joystick type.
enum InputItem : int32_t { kKeyConfig = 0, kJoyType = 1, kJoyConfig = 2, kInputDefaults = 3, kInputReturn = 4 };

constexpr int32_t kLoadSaveValue = 2;  // GameOptions::menuValues index of Load/Save
constexpr int32_t kRowHeight = 13;
constexpr int32_t kScreenW = 320;

// Geometry of one page in pixels of the 320-wide picture. The panel is drawn a little larger than
// x, y, w and h, and valueOffset is the distance from a column's left edge to the right edge of
// its values. The item count is also the modulus for the cursor's wrap-around, so it must equal
// the number of labels.
struct PageLayout {
  const char* title;
  int32_t items;
  int32_t x, y, w, h;
  int32_t valueOffset;
  int32_t columns;
  uint32_t blankBefore;  // bit i: a blank row before item i
};

constexpr PageLayout kPages[3] = {
    {"OPTIONS", 11, 69, 50, 180, 169, 180, 1, 1u << 8 | 1u << 10},
    {"TEAM MODE CONFIG", 4, 49, 50, 220, 80, 220, 1, 1u << 3},
    {"INPUT CONFIG", 5, 29, 50, 260, 105, 130, 2, 1u << 0 | 1u << 1 | 1u << 3},
};

constexpr const char* kMainLabels[11] = {"Difficulty",   "Life",         "Time Limit",       "Game Speed",
                                         "Wav Volume",   "Midi Volume",  "Input Config",     "Team Mode Config",
                                         "Load/Save",    "Default Values", "Return to Main Menu"};
constexpr const char* kTeamLabels[4] = {"1P VS Team Advantage", "If player KOed", "Default Values",
                                        "Return to Options"};
constexpr const char* kInputLabels[5] = {"Key Config", "Joystick Type", "Joystick Config", "Default Values",
                                         "Return to Options"};

constexpr uint16_t kWhite = ScreenColour(31, 63, 31);
constexpr uint16_t kGrey = ScreenColour(24, 48, 24);
constexpr uint16_t kHint = ScreenColour(16, 63, 31);
constexpr uint16_t kUnusable = ScreenColour(16, 32, 18);

// ---- Values ----

// A step inside lo..hi; a step that would leave the range changes nothing.
void StepWithin(int32_t* v, int32_t dir, int32_t lo, int32_t hi) {
  const int32_t next = *v + dir;
  if (next >= lo && next <= hi) *v = next;
}

// The stops going up are 20, 40, 60, 80, 99 and then -1, which is shown as "None". The last steps
// are uneven and so have cases of their own: 80 goes to 99 and not 100, and back from 99 to 80.
// There is no wrap: forward on -1 and back on 20 change nothing.
void TimeStep(int32_t* v, int32_t dir) {
  if (dir < 0) {
    if (*v == 99) {
      *v = 80;
    } else if (*v == -1) {
      *v = 99;
    } else if (*v > 20) {
      *v -= 20;
    }
  } else if (*v == 80) {
    *v = 99;
  } else if (*v == 99) {
    *v = -1;
  } else if (*v != -1 && *v <= 79) {
    *v += 20;
  }
}

// Returns a pointer into the options, so a step made through it takes effect at once. Rows without
// a named option share menuValues, counted from kInputConfig: Load/Save is row 8, and 8 - 6 gives
// index 2, which is kLoadSaveValue.
int32_t* MainValue(GameOptions& o, int32_t item) {
  switch (item) {
    case kDifficulty: return &o.Difficulty;
    case kLife: return &o.Life;
    case kTimeLimit: return &o.Time;
    case kGameSpeed: return &o.GameSpeed;
    case kWavVolume: return &o.WavVolume;
    case kMidiVolume: return &o.MidiVolume;
    default: return &o.menuValues[item - kInputConfig];
  }
}

// The last two rows have no option, but Look reads a value for every row, so they need a valid
// place to point to: teamValues[0] and teamValues[1].
int32_t* TeamValue(GameOptions& o, int32_t item) {
  switch (item) {
    case kTeamAdvantage: return &o.Team1VS2Life;
    case kTeamKo: return &o.TeamLoseOnKO;
    default: return &o.teamValues[item - kTeamDefaults];
  }
}

// Applies one back (-1) or forward (1) press to the value of the given row. Rows that merely open
// or trigger something fall to the default case and ignore the press.
void MainStep(int32_t item, int32_t* v, int32_t dir) {
  switch (item) {
    case kDifficulty: StepWithin(v, dir, 1, 8); break;
    // Life moves in tens between 30 and 300 percent, so from 100 three presses forward give 130.
    case kLife:
      if (dir < 0 && *v > 30) *v -= 10;
      if (dir > 0 && *v < 300) *v += 10;
      break;
    case kTimeLimit: TimeStep(v, dir); break;
    case kGameSpeed: StepWithin(v, dir, -9, 9); break;
    case kWavVolume:
    case kMidiVolume: StepWithin(v, dir, 0, 100); break;
    // Not a step but a choice: back selects Load (0) and forward selects Save (1), whatever was
    // selected before.
    case kLoadSave: *v = dir > 0 ? 1 : 0; break;
    default: break;
  }
}

void TeamStep(int32_t item, int32_t* v, int32_t dir) {
  if (item == kTeamAdvantage) {
    if (dir < 0 && *v > 100) *v -= 10;
    if (dir > 0 && *v < 300) *v += 10;
  } else if (item == kTeamKo) {
    // Forward leads from 0 to 1 and no further. The value 2 has a text in TeamText and can be
    // stepped back to 1, but forward does not reach it from here.
    if (dir < 0 && *v > 0) *v -= 1;
    if (dir > 0 && *v <= 0) *v += 1;
  }
}

// The row switches between 0 (disabled) and 1 (auto). A specific type such as 22 survives a
// forward press, but a back press turns it into 0, and the next forward press then gives 1, not
// 22.
void JoyTypeStep(int32_t* v, int32_t dir) {
  if (dir < 0) *v = 0;
  if (dir > 0 && *v == 0) *v = 1;
}

// A row's value as drawn, held by value so that no shared buffer is needed. An empty text leaves
// the value side blank, and hint marks a shortcut key, which Look draws in its own colour.
struct ValueText {
  char text[32] = "";
  bool hint = false;
};

ValueText Text(const char* text, bool hint = false) {
  ValueText out;
  StrCopy(out.text, sizeof out.text, text);
  out.hint = hint;
  return out;
}

// Formatted text is cut to the 31 characters that fit before the terminator. The compiler can't
// check the format against the arguments here, so callers must pass matching types.
template <typename... Args>
ValueText TextF(const char* format, Args... args) {
  ValueText out;
  std::snprintf(out.text, sizeof out.text, format, args...);
  return out;
}

ValueText VolumeText(int32_t v) { return v == 0 ? Text("Off") : v == 100 ? Text("Max") : TextF("%i", v); }

ValueText MainText(int32_t item, int32_t v) {
  switch (item) {
    // Difficulty 1 and 2 read "Easy", 3 to 5 "Medium" and 6 to 8 "Hard", followed by the number,
    // so 5 gives "Medium 5".
    case kDifficulty: return TextF("%s %i", v <= 2 ? "Easy" : v <= 5 ? "Medium" : "Hard", v);
    case kLife: return TextF("%i%%", v);
    case kTimeLimit: return v == -1 ? Text("None") : TextF("%i", v);
    // The sign is carried by the word, so -3 is shown as "Slow 3" and 3 as "Fast 3".
    case kGameSpeed: return v == 0 ? Text("Normal") : v > 0 ? TextF("Fast %i", v) : TextF("Slow %i", -v);
    case kWavVolume:
    case kMidiVolume: return VolumeText(v);
    // These hints name the shortcuts that MainPage passes to Acted; change both together.
    case kInputConfig: return Text("(F1)", true);
    case kTeamConfig: return Text("(F2)", true);
    case kLoadSave: return Text(v == 1 ? "Save" : "Load");
    case kReturnToMain: return Text("(Esc)", true);
    default: return {};
  }
}

ValueText TeamText(int32_t item, int32_t v) {
  constexpr const char* kKo[3] = {"Team loses", "AI keeps fighting", "Control AI"};
  switch (item) {
    case kTeamAdvantage: return TextF("%i%%", v);
    // The range test guards the array index; a value outside 0 to 2 gives a blank text.
    case kTeamKo: return v >= 0 && v <= 2 ? Text(kKo[v]) : ValueText{};
    case kTeamReturn: return Text("(Esc)", true);
    default: return {};
  }
}

ValueText JoyTypeText(int32_t v) {
  switch (v) {
    case 0: return Text("Disabled");
    case 1: return Text("Auto");
    case 20: return Text("Sidewinder");
    case 21: return Text("SNESKey");
    case 22: return Text("PSX Pad");
    case 23: return Text("N64 Pad");
    default: return v >= 4 && v <= 8 ? TextF("%i button", v) : ValueText{};
  }
}

ValueText InputText(int32_t item, int32_t v) {
  switch (item) {
    case kKeyConfig: return Text("(F1)", true);
    case kJoyType: return JoyTypeText(v);
    case kJoyConfig: return Text("(F2)", true);
    case kInputReturn: return Text("(Esc)", true);
    default: return {};
  }
}

// ---- Screen state ----

struct Keys {
  int32_t player = 0;
  bool up = false, down = false, back = false, forward = false, button = false;
  bool esc = false, f1 = false, f2 = false;
};

// State that lives as long as the screen runs. On one-column pages both entries of cursor are kept
// equal, while on the input page each player has his own. closeRequest is set by DialogAnswer and
// used up by MainPage in the same frame, and flush makes the next frame drop its input.
struct OptionsScreen {
  int32_t page = kPageMain;
  int32_t cursor[2] = {0, 0};
  int32_t savedCursor[2] = {0, 0};
  bool dialog = false;
  int32_t choice = 0;  // 0 "No", 1 "Yes"
  bool closeRequest = false;
  bool flush = false;
  int32_t frame = 0;
  bool done = false;
};

GameOptions& Options() { return gGame->options; }

void Sound(const SndRef& snd) { SndPlay(snd.group, snd.number, 0, gGame->systemSounds); }
void SoundMove() { Sound(gGame->optionInfo.cursorMoveSnd); }
void SoundDone() { Sound(gGame->optionInfo.cursorDoneSnd); }
void SoundCancel() { Sound(gGame->optionInfo.cancelSnd); }

bool AnyPadUsed() { return gGame->p1PadUsed || gGame->p2PadUsed; }
// Returns a reference so that PadsSetUp can assign the flag or type of either player in one loop.
int32_t& PadUsed(int32_t player) { return player == 0 ? gGame->p1PadUsed : gGame->p2PadUsed; }
int32_t& PadType(int32_t player) { return player == 0 ? gGame->p1PadType : gGame->p2PadType; }

// Directions and buttons come from the translated input code and belong to a player, while Esc and
// the function keys are taken from the raw key or pad press and work for the screen as a whole.
Keys KeysRead(const ScreenInput& in) {
  const ScreenButtons found = ScreenButtonsFind(in.code);
  Keys k;
  k.player = found.player;
  k.up = found.bits & kScreenUp;
  k.forward = found.bits & kScreenForward;
  k.down = found.bits & kScreenDown;
  k.back = found.bits & kScreenBack;
  k.button = found.bits & kScreenButtonsAtoStart;
  k.esc = in.key == kKbCodeEsc || ScreenPadIsEsc(in.pad);
  k.f1 = in.key == kKbCodeF1;
  k.f2 = in.key == kKbCodeF2;
  return k;
}

void CursorMove(OptionsScreen& s, const Keys& k) {
  if (!k.up && !k.down) return;
  // The Load/Save notice may be left by moving on, which closes it below. The question about
  // default values holds the cursor until it is answered.
  if (s.dialog && !(s.page == kPageMain && s.cursor[k.player] == kLoadSave)) return;
  const int32_t count = kPages[s.page].items;
  int32_t& c = s.cursor[k.player];
  // Adding count before subtracting keeps the left side of the modulus from going negative: up
  // from row 0 of 11 gives (0 + 11 - 1) % 11 = 10, the last row.
  c = k.up ? (c + count - 1) % count : (c + 1) % count;
  SoundMove();
  s.dialog = false;
  // With one column both players share a cursor, so the other entry follows. MainPage and
  // DialogDraw rely on this when they look at one player's entry.
  if (kPages[s.page].columns == 1) s.cursor[1 - k.player] = c;
}

// With a dialog open the keys only answer it.
void DialogAnswer(OptionsScreen& s, Keys& k) {
  if (!s.dialog) return;
  // Esc counts as "No" and closes in one press, whereas back merely moves the choice and waits for
  // a button.
  if (k.back || k.esc) s.choice = 0;
  if (k.forward) s.choice = 1;
  if (k.button || k.esc) s.closeRequest = true;
  // Clearing the keys keeps the press that answers the dialog from also changing a value, opening
  // the dialog again or leaving the screen when the page handles the same frame.
  k.back = k.forward = k.button = k.esc = false;
}

void PageOpen(OptionsScreen& s, int32_t page) {
  SoundDone();
  // The cursors must be saved before they are reset. After a shortcut they already stand on the
  // item it names, so returning from the page puts the cursor there and not on the row it was on
  // before.
  s.savedCursor[0] = s.cursor[0];
  s.savedCursor[1] = s.cursor[1];
  s.page = page;
  s.cursor[0] = s.cursor[1] = 0;
}

void PageReturn(OptionsScreen& s) {
  SoundCancel();
  s.cursor[0] = s.savedCursor[0];
  s.cursor[1] = s.savedCursor[1];
  s.page = kPageMain;
}

// The item a key acts on: a shortcut puts the cursors on its item first.
int32_t Acted(OptionsScreen& s, const Keys& k, std::initializer_list<std::pair<bool, int32_t>> shortcuts) {
  for (const auto& [pressed, item] : shortcuts) {
    if (!pressed) continue;
    s.cursor[0] = s.cursor[1] = item;
    return item;
  }
  // Without a shortcut, a button acts on the row of the player who pressed it. -1 matches no item,
  // so the callers' switches do nothing. The first pressed entry in the list wins, so Esc goes
  // before F1 and F2.
  return k.button ? s.cursor[k.player] : -1;
}

void MainPage(OptionsScreen& s, const Keys& k) {
  GameOptions& o = Options();
  const int32_t item = s.cursor[k.player];
  if (k.back || k.forward) MainStep(item, MainValue(o, item), k.back ? -1 : 1);
  // The cursor still stands on the row that opened the dialog, so the row tells which dialog is
  // being answered. The defaults are applied only if "Yes" was chosen.
  if (s.closeRequest) {
    s.closeRequest = false;
    if (item == kLoadSave || item == kMainDefaults) s.dialog = false;
    if (item == kMainDefaults && s.choice == 1) OptionsDefaults();
  }
  // DialogAnswer leaves F1 and F2 set, so this return is what stops them from opening a page
  // behind an open dialog.
  if (s.dialog) return;
  switch (Acted(s, k, {{k.esc, kReturnToMain}, {k.f1, kInputConfig}, {k.f2, kTeamConfig}})) {
    case kInputConfig: PageOpen(s, kPageInput); break;
    case kTeamConfig: PageOpen(s, kPageTeam); break;
    case kLoadSave:
      SoundDone();
      if (o.menuValues[kLoadSaveValue] == 1) {
        OptionsSave();
      } else {
        OptionsRead();
      }
      s.dialog = true;
      // The next frame's input is thrown away, so that a press already waiting doesn't close the
      // notice at once.
      s.flush = true;
      break;
    case kMainDefaults:
      SoundDone();
      s.dialog = true;
      // "No" is preselected each time, so pressing the button twice in a row changes no options.
      s.choice = 0;
      break;
    case kReturnToMain: s.done = true; break;
    default: break;
  }
}

void TeamPage(OptionsScreen& s, const Keys& k) {
  GameOptions& o = Options();
  const int32_t item = s.cursor[k.player];
  if (k.back || k.forward) TeamStep(item, TeamValue(o, item), k.back ? -1 : 1);
  switch (Acted(s, k, {{k.esc, kTeamReturn}})) {
    case kTeamDefaults:
      SoundDone();
      // These defaults apply at once, without the question that the main page asks.
      o.Team1VS2Life = 200;
      o.TeamLoseOnKO = 0;
      break;
    case kTeamReturn: PageReturn(s); break;
    default: break;
  }
}

// After a joystick type changed: each player's pad flag, pad buttons and
// pad type follow his type, and the pad layer is removed or installed.
void PadsSetUp() {
  GameState* g = gGame;
  const GameOptions& o = Options();
  for (int32_t q = 0; q < 2; ++q) {
    const int32_t type = o.input[q][kJoyType];
    PadUsed(q) = type != 0;
    if (type != 0) {
      // padKeys holds the buttons in effect and filePadKeys the configured ones. Disabling a pad
      // empties the former alone, so the configured buttons come back when the pad is enabled
      // again.
      g->padKeys[q] = g->filePadKeys[q];
      PadType(q) = type;
    } else {
      g->padKeys[q] = KeyConfig{};
      KeyConfigFillEmpty(&g->padKeys[q], kPadNone);
      PadType(q) = 0;
    }
  }
  if (!AnyPadUsed()) {
    if (JoyIsInstalled()) JoyRemove();
    return;
  }
  // An installed pad layer is kept as it is, so changing the second player's type while the first
  // pad is in use neither reinstalls it nor rebuilds the remapping.
  if (g->noJoy || JoyIsInstalled()) return;
  // One type is passed to the installation: player 2's if his pad is used, otherwise player 1's.
  const int32_t q = g->p2PadUsed ? 1 : 0;
  if (JoyInstall(PadType(q), q)) {
    LogWrite("Setting up input\n");
    MenusRemapBuildOrExit();
  } else {
    // The chosen types stay in the options although no pad works. Look sees the cleared flags and
    // draws such a type and "Joystick Config" in the unusable colour.
    g->p1PadUsed = g->p2PadUsed = 0;
  }
}

void ConfigScreenRun(OptionsScreen& s, int32_t mode) {
  const bool pads = mode == kKeyConfigPads;
  SoundDone();
  LogWrite(pads ? "Config pads menu\n" : "Config keys menu\n");
  // Runs the other screen's whole loop before returning. The frame counter goes in and comes back
  // advanced, so the pulsing bar carries on without a jump.
  s.frame = KeyConfigScreen(mode, s.frame);
  LogWrite(pads ? "Return from config pads menu\n" : "Return from config keys menu\n");
  SoundCancel();
}

void InputPage(OptionsScreen& s, const Keys& k) {
  GameOptions& o = Options();
  const int32_t p = k.player;
  if (s.cursor[p] == kJoyType && (k.back || k.forward)) {
    int32_t& type = o.input[p][kJoyType];
    const int32_t before = type;
    JoyTypeStep(&type, k.back ? -1 : 1);
    // Setting up the pads may install or remove the pad layer, so it is done only for a real
    // change, not when forward is pressed on a type that is already set.
    if (type != before) PadsSetUp();
  }
  switch (Acted(s, k, {{k.esc, kInputReturn}, {k.f1, kKeyConfig}, {k.f2, kJoyConfig}})) {
    case kKeyConfig: ConfigScreenRun(s, kKeyConfigKeys); break;
    case kJoyConfig:
      // Without a pad in use the row does nothing and makes no sound.
      if (AnyPadUsed()) ConfigScreenRun(s, kKeyConfigPads);
      break;
    case kInputDefaults:
      SoundDone();
      o.input[p][kJoyType] = 0;
      break;
    case kInputReturn: PageReturn(s); break;
    default: break;
  }
}

// ---- Drawing ----

int32_t ItemLine(const PageLayout& layout, int32_t item) {
  int32_t line = item;
  for (int32_t i = 0; i <= item; ++i) line += (layout.blankBefore >> i) & 1u;
  return line;
}

uint16_t PulseColour(int32_t frame) {
  const int32_t v = ScreenPulse(frame);
  // The pulse runs between 32 and 95. Green gets twice the share of red and blue because its
  // channel goes to 63 where theirs go to 31, which keeps the bar grey: 32 gives (4, 8, 4).
  return ScreenColour(v >> 3, v >> 2, v >> 3);
}

struct ItemLook {
  const char* label;
  ValueText value;
  uint16_t labelColour, valueColour;
};

ItemLook Look(const OptionsScreen& s, int32_t column, int32_t item) {
  GameOptions& o = Options();
  const bool current = s.cursor[column] == item;
  const uint16_t colour = current ? kWhite : kGrey;
  ItemLook look{nullptr, {}, colour, colour};
  switch (s.page) {
    case kPageMain:
      look.label = kMainLabels[item];
      look.value = MainText(item, *MainValue(o, item));
      break;
    case kPageTeam:
      look.label = kTeamLabels[item];
      look.value = TeamText(item, *TeamValue(o, item));
      break;
    default: {
      look.label = kInputLabels[item];
      const int32_t v = o.input[column][item];
      look.value = InputText(item, v);
      // Hints stand once, in player 2's column.
      if (look.value.hint && column == 0) look.value = {};
      if (item == kJoyConfig && !AnyPadUsed()) look.labelColour = kUnusable;
      // A type is set but the player's pad isn't in use, as after a failed installation.
      if (item == kJoyType && v != 0 && !PadUsed(column)) look.valueColour = kUnusable;
      break;
    }
  }
  // This comes after the switch so that a hint blanked for column 0 isn't coloured, and it
  // overrides the white of the current row.
  if (look.value.hint) look.valueColour = kHint;
  return look;
}

void ItemsDraw(const OptionsScreen& s, const PageLayout& layout, int32_t column) {
  Font* font = gGame->debugFont[1];
  // On the input page the columns start at 29 - 7 = 22 and 29 + 130 + 7 = 166. With a value offset
  // of 130 the values end at 152 and 296.
  const int32_t left = layout.columns == 1 ? layout.x : column == 0 ? layout.x - 7 : layout.x + layout.w / 2 + 7;
  for (int32_t item = 0; item < layout.items; ++item) {
    const int32_t y = layout.y + kRowHeight * ItemLine(layout, item);
    if (s.cursor[column] == item) {
      VBufRectFillAdd(left - 5, y - 10, left + layout.w / layout.columns + 4, y + 3, PulseColour(s.frame));
    }
    const ItemLook look = Look(s, column, item);
    FontDrawLeft(look.label, font, left, y, look.labelColour);
    FontDrawRight(look.value.text, font, left + layout.valueOffset, y, look.valueColour);
  }
}

void DialogDraw(const OptionsScreen& s) {
  Font* font = gGame->debugFont[1];
  const uint16_t line = ScreenColour(12, 14, 7);
  VBufHLine(100, kScreenW - 100, 99, line);
  VBufHLine(100, kScreenW - 100, 131, line);
  VBufVLine(99, 100, 130, line);
  VBufVLine(kScreenW - 99, 100, 130, line);
  VBufRectFill(100, 100, kScreenW - 100, 130, ScreenColour(17, 21, 10));
  // Dialogs open on the main page alone, where both cursors are equal, so player 1's entry is
  // enough to tell which one to draw.
  if (s.cursor[0] == kMainDefaults) {
    FontDrawCenter("Confirm", font, 159, 112, kWhite);
    if (s.choice == 1) {
      VBufRectFillAdd(162, 115, 180, 127, PulseColour(s.frame));
    } else {
      VBufRectFillAdd(142, 115, 157, 127, PulseColour(s.frame));
    }
    FontDrawRight("No", font, 154, 125, s.choice == 0 ? kWhite : kGrey);
    FontDrawLeft("Yes", font, 164, 125, s.choice == 1 ? kWhite : kGrey);
  } else if (s.cursor[0] == kLoadSave) {
    const char* text = Options().menuValues[kLoadSaveValue] == 1 ? "Options Saved" : "Options Loaded";
    FontDrawCenter(text, font, 159, 118, kWhite);
  }
}

void Draw(const OptionsScreen& s) {
  Background* bg = gGame->optionBg;
  // Called before the skip test because it also advances the background's animation, which must go
  // on in frames that aren't drawn.
  ScreenBgBack(bg);
  if (!ScreenFrameDrawn()) return;
  const PageLayout& layout = kPages[s.page];
  Font* font = gGame->debugFont[1];
  ScreenPanelDraw(layout.x - 15, layout.y - 14, layout.x + layout.w + 14, layout.y + layout.h - 1);
  FontDrawCenter(layout.title, font, kScreenW / 2, 20, kWhite);
  if (s.page == kPageInput) {
    FontDrawCenter("PLAYER 1", font, layout.x + layout.w / 4, layout.y - 3, ScreenColour(31, 63, 16));
    FontDrawCenter("PLAYER 2", font, layout.x + 3 * layout.w / 4, layout.y - 3, ScreenColour(16, 32, 31));
  }
  for (int32_t column = 0; column < layout.columns; ++column) ItemsDraw(s, layout, column);
  // Drawn after the items so that its filled box covers them; the front background layer then goes
  // over both.
  if (s.dialog) DialogDraw(s);
  ScreenBgFront(bg);
}

void Frame(OptionsScreen& s) {
  GameState* g = gGame;
  BgmTick(&g->mainMusic);
  ScreenInput in = ScreenInputRead();
  if (s.flush) {
    in = {};
    s.flush = false;
  }
  Keys k = KeysRead(in);
  if (g->drawQueue) DrawQueueClear(g->drawQueue);
  CursorMove(s, k);
  DialogAnswer(s, k);
  // The page is chosen before its keys are handled, so a page opened here is drawn in this frame
  // but gets its first input in the next.
  switch (s.page) {
    case kPageMain: MainPage(s, k); break;
    case kPageTeam: TeamPage(s, k); break;
    default: InputPage(s, k); break;
  }
  Draw(s);
  ScreenFrameEnd(in.key);
  ++s.frame;
}

}  // namespace

void OptionsScreenRun() {
  UTIL_ASSERT(gGame);
  GameState* g = gGame;
  ScreenTargetSelect();
  TimerFrameRateSet(60);
  ScreenRepeatSet(1);
  ScreenInputReset();
  BgReset(g->optionBg);
  // The Load/Save row starts on "Load" each time the screen is entered, so a first press there
  // doesn't overwrite the saved options.
  g->options.menuValues[kLoadSaveValue] = 0;
  DispFrameSkipReset(&g->disp);
  OptionsScreen s;
  while (!s.done) Frame(s);
  DispFrameSkipReset(&g->disp);
  SoundCancel();
  // Key repeat is switched off on leaving, not put back to what it was on entry, so a caller that
  // wants repeat has to turn it on again.
  ScreenRepeatSet(0);
}
