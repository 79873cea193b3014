// Rosters and the select screen's data: the character list and its arcade
// order, the select definition's grid cells and stage list, the computer
// teams of arcade and survival play, palette reservation, and the select
// screen's layout read from the system definition's [Select Info].
#pragma once
#include <cstdint>
#include <span>

#include "game/fight-screen.h"
#include "game/system-def.h"

struct SprArchive;
struct TxtFile;
struct TeamRecord;

constexpr int32_t kSelectNameSize = 48;    // a cell's shown name: 47 characters
constexpr int32_t kSelectPathSize = 512;
constexpr int32_t kSelectGridMax = 100;    // rows and columns each
constexpr int32_t kArcadeOrderSpare = 30;  // repeats beyond one place per character
constexpr int32_t kArcadeClassCount = 10;
constexpr int32_t kSelectMembersMax = 4;   // remembered cursors per side
// Places one computer team can take from the arcade order: entries x members.
constexpr int32_t kArcadeTeamMax = 16;

// One box of the select grid.
struct SelectCell {
  int32_t charIndex;  // index into the character list; -1 empty box, -2 random box
  char displayName[kSelectNameSize];
  char defFile[kSelectPathSize];
  char folder[kSelectPathSize];  // character folder, or the zip file itself
  SprArchive* portraits;         // sprites (9000,0) and (9000,1); null when none loaded
};

// One side's big portrait and name.
struct SelectFaceLayout {
  int32_t faceOffsetX, faceOffsetY;
  int32_t faceFacing;  // 1 or -1
  float faceScaleX, faceScaleY;
  int32_t nameFont, nameFontBank, nameFontAlign;  // font -1: no names
  int32_t nameOffsetX, nameOffsetY;
};

// One side's team menu.
struct SelectTeamMenuLayout {
  int32_t posX, posY;
  ScreenElemDef bg, selfTitle, enemyTitle;
  SndRef moveSnd, valueSnd, doneSnd;
  int32_t itemOffsetX, itemOffsetY;
  int32_t itemFont[3];  // item, active item, active item's second look
  int32_t itemBank[3];
  int32_t itemAlign;
  int32_t itemSpacingX, itemSpacingY;
  ScreenElemDef itemCursor;
  ScreenElemDef valueIcon;
  int32_t valueSpacingX, valueSpacingY;
  ScreenElemDef valueEmptyIcon;
  int32_t rememberedItem;  // run-time: the last choice, -1 after a reset
  int32_t rememberedValue;
};

// Select data kept in GameState. Font numbers outside the ten system fonts
// are kept as -1: such a text is not drawn.
struct SelectConfig {
  char selectPath[kSelectPathSize];  // the select definition
  int32_t fadeInTime, fadeOutTime;   // at least 1
  int32_t posX, posY;                // grid origin
  int32_t rows, columns;             // 1..100 each
  int32_t cellSpacing;
  int32_t cellSizeX, cellSizeY;
  int32_t wrapping;
  int32_t showEmptyBoxes;
  int32_t moveOverEmptyBoxes;
  float portraitScaleX, portraitScaleY;
  int32_t portraitOffsetX, portraitOffsetY;
  int32_t startRow[2];  // inside the grid
  int32_t startColumn[2];
  int32_t rememberedRow[2][kSelectMembersMax];  // run-time: -1 after a reset
  int32_t rememberedColumn[2][kSelectMembersMax];
  int32_t p2CursorBlink;
  SndRef cursorMoveSnd[2], cursorDoneSnd[2], randomMoveSnd[2];
  int32_t randomMoveSndCancel;
  SndRef stageMoveSnd, stageDoneSnd, cancelSnd;
  int32_t titleOffsetX, titleOffsetY;
  int32_t titleFont, titleFontBank, titleFontAlign;
  ScreenElemDef cellBg;
  ScreenElemDef cellRandom;
  int32_t cellRandomSwitchTime;  // at least 1
  ScreenElemDef cursorActive[2];
  ScreenElemDef cursorDone[2];
  int32_t stagePosX, stagePosY;
  int32_t stageFont[3];  // active, active's second look, done
  int32_t stageBank[3];
  int32_t stageAlign;
  SelectFaceLayout face[2];
  int32_t teamMenuMoveWrapping;
  SelectTeamMenuLayout teamMenu[2];
  SelectCell* cells;  // rows x columns
};

// One stage of the select definition's stage list.
struct StageEntry {
  char path[512];
  char name[80];
  int32_t includeStage;  // the character's value; 0 for extra stages
};

// ---- Character list ----

// The character list (255 entries) and the arcade order array; then the
// pre-loading worker's set-up with the configuration's precache flag.
// 1 ok; 0 with "Out of memory" in the game error text.
int CharListCreate();
void CharListFree();
void StageListFree();

// ---- Select definition ----

// Finds and parses the select definition and keeps it for SelectDefLoad;
// 0 with the reason in the game error text.
int SelectDefOpen(const char* path);
// Reads the kept definition into the cells, the character list and the
// stage list, and closes it. 0 with the reason in the game error text.
int SelectDefLoad();

// ---- Arcade order and computer teams ----

// Builds the arcade order for the computer side of the current teams (only
// with a human side).
void ArcadeOrderBuild();
// Shuffles the character list into an arcade order taking, per order class,
// membersPerMatch x maxMatches[class] characters (ten classes).
void ArcadeOrderMake(int32_t membersPerMatch, const int32_t* maxMatches);
// Fills the computer team from the order at arcadeOrderPos; the last
// character set, -1 when none. The position is the caller's to advance.
int32_t ArcadeNextTeamFill();
// Order places the computer team takes from arcadeOrderPos.
int32_t ArcadeNextTeamSize();
// The character indices of the next team (which 0) or of the team after it
// (which 1); the count copied, 0 when the order has none left.
int32_t ArcadeNextTeamGet(std::span<int32_t, kArcadeTeamMax> out, int32_t which);
int32_t ArcadeRemaining();
// The next random survival opponents: two entries of the first entry's
// member count (1 or 2). side is the side index, 0 or 1.
void SurvivalTeamNext(TeamRecord* team, int32_t side, int32_t first);

// ---- Palettes ----

// Reserves a palette of character c near n (0-11; other values ask for 0):
// n when free (a held one of 6-11 asks for n - 6 instead), else the next
// free one of 0-5 round from it, else the first free one of 6-11, else 0,
// shared. Every reservation counts one holder of the palette taken; a
// palette is free when it is defined and no one holds it.
int32_t CharReservePal(int32_t n, int32_t c);
// Drops one holder of palette n of character c; n outside 0-11 is ignored.
void CharReleasePal(int32_t n, int32_t c);
// Every character: no palette held. The only way to clear reservations:
// palFree is checked against the holder counts.
void CharPalsReset();

// ---- Select screen layout ----

// Reads [Select Info] from the current group of an open system definition
// and allocates the grid's cells, then resets the remembered cursors and
// team-menu choices. 0 with the reason in the game error text (rows or
// columns outside 1..100, no memory), nothing allocated.
int SelectInfoRead(TxtFile* txt);
// Frees the grid's cells with their portraits.
void SelectCellsFree();
void SelectMemoryReset();
void TeamMenuMemoryReset();

// ---- Select screen ----

// One step of a side's select program.
enum SelectOp : int32_t {
  kSelectPass = 0,
  kSelectTeamMenu = 1,
  kSelectPick = 2,
  kSelectComputer = 3,
  kSelectStage = 4,
};
constexpr int32_t kSelectStepMax = 10;
struct SelectStep {
  int32_t op;           // SelectOp; 5 and 6 pass as 0 does
  int32_t team;         // side index of the team concerned
  int32_t teamMode;     // 0 single, 1 simul, 3 turns
  int32_t memberCount;
  int32_t secondWord;   // the entry's partner word: 0 computer, 1 the other player, 2 generated
  int32_t reserved;     // always 0
  int32_t modeBits;     // team menu items: bit 0 Single, bit 1 Simul, bit 3 Turns
  int32_t firstItem;    // team menu item under the cursor at the start
  int32_t menuSide;     // whose menu layout and remembered choice the menu uses
  int32_t target;       // the step the menu's choice fills
};

// Runs the select screen of a game mode (0 Arcade .. 8 Watch) chosen by the
// player of side `side` (0 or 1). 1 when both teams are complete (written
// into GameState's teams, with the stage in nextStagePath when one was
// chosen); 0 after Esc, the teams left as they were.
int SelectScreen(int32_t mode, int32_t side);
// Moves a grid cursor by the direction bits of an event of `player` when
// that player steers it, and reads the palette its buttons ask for: the
// highest of A..Z pressed (0-5), 6 more while the steering player's Start is
// held; -1 for no choice, another player, an empty cell or no characters.
int32_t SelectCursorMove(int32_t buttons, int32_t player, int32_t* column, int32_t* row, int32_t steering);
// Set-up of a pick step and of a team menu step for the program of `side`,
// inside a running select screen (nothing outside one).
void SelectSideBegin(const SelectStep* step, int32_t side);
void TeamMenuBegin(const SelectStep* step, int32_t side);
// Fills a team with computer members that have no character yet: turns
// (mode 3) gives `entries` entries of one member each in mode 0, any other
// mode one entry of `members` members in that mode. side is the side index.
void TeamMake(TeamRecord* team, int32_t side, int32_t entries, int32_t members, int32_t mode);

// ---- Versus screen ----

// Shows both teams' first entries until the configured time or a button's
// fade-out ends it: 1; 0 when left with Esc (or any key in demo mode).
int VersusScreen();

// ---- Test seams ----

// After this many frames the select and versus screens leave as with Esc
// (0: never). Lets a fuzz target or a benchmark run frames without a keyboard.
void SelectScreenFrameLimitSet(int32_t frames);
