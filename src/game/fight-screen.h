// Screen element descriptors and the fight screen layout. The fight
// definition reader (init.h) fills FightScreenDef from a fresh record, so
// the member initialisers below are the defaults of the keys a definition
// leaves out.
#pragma once
#include <cstdint>

struct SprArchive;
struct AnimSet;
struct Font;
struct SndArchive;

// A sound named by group and number; group -1 is none.
struct SndRef {
  int32_t group;
  int32_t number;
};

constexpr int32_t kFightFontCount = 10;
constexpr int32_t kFightRoundTexts = 9;  // round1 .. round9
constexpr int32_t kWinIconKinds = 9;     // the icon kinds of gameloop.h, the perfect marker last
constexpr int32_t kComboTextSize = 32;

struct ScreenElemDef {
  int32_t kind;  // 0 none, 1 animation, 2 sprite, 3 text
  int32_t number;
  int32_t number2;
  int32_t align;
  int32_t displayTime;
  int32_t offsetX, offsetY;
  int32_t layerNo;
  int32_t ownerId;
  int32_t serial;
  int32_t facing;
  int32_t vFacing;
  float scaleX, scaleY;
  char text[48];
};

// A life or power bar: where it sits, the span its fill covers (from above
// to for a bar that empties the other way) and its five elements.
struct FightBarDef {
  int32_t posX, posY;
  int32_t rangeFrom, rangeTo;
  ScreenElemDef bg[3];
  ScreenElemDef mid;
  ScreenElemDef front;
};

// A portrait of [Face], [Simul Face] or [Turns Face].
struct FightFaceDef {
  ScreenElemDef bg;
  ScreenElemDef face;
  int32_t posX, posY;
  int32_t facing;
};

// [Turns Face]: the members still to come, beside the portrait.
struct FightTeammateDef {
  ScreenElemDef bg;
  ScreenElemDef face;
  ScreenElemDef ko;
  int32_t posX, posY;
  int32_t spacingX, spacingY;
};

// One of [Name], [Simul Name] and [Turns Name], for up to four players.
struct FightNameDef {
  ScreenElemDef bg[4];
  ScreenElemDef name[4];
  int32_t posX[4], posY[4];
};

// One side's round-win icons.
struct FightWinIconDef {
  ScreenElemDef counter;
  ScreenElemDef icon[kWinIconKinds];  // n, s, h, c, t, throw, suicide, teammate, perfect
  int32_t posX, posY;
  int32_t offsetX, offsetY;  // iconoffset: from one icon to the next
};

struct FightScreenDef {
  // 1. Handles. A font slot without a file of its own holds debug font 0.
  SprArchive* fightFxSprites;
  AnimSet* fightFxAnims;
  SprArchive* sprites;
  AnimSet* anims;  // the fight definition's own actions
  Font* fonts[kFightFontCount];
  SndArchive* sounds;
  SndArchive* commonSounds;

  // 2. Life bars.
  FightBarDef lifebar[2];
  FightBarDef simulLifebar[4];
  FightBarDef turnsLifebar[2];

  // 3. Power bars and the level sounds (group -1 none).
  FightBarDef powerbar[2];
  ScreenElemDef powerCounter[2];
  int32_t levelSndGroup[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int32_t levelSndNumber[10];

  // 4. Faces.
  FightFaceDef face[2] = {{.facing = 1}, {.facing = -1}};
  FightFaceDef simulFace[4] = {{.facing = 1}, {.facing = -1}, {.facing = 1}, {.facing = -1}};
  FightFaceDef turnsFace[2] = {{.facing = 1}, {.facing = -1}};
  FightTeammateDef turnsTeammate[2];

  // 5. Names.
  FightNameDef name;
  FightNameDef simulName;
  FightNameDef turnsName;

  // 6. Time.
  ScreenElemDef timeBg;
  ScreenElemDef timeCounter;
  int32_t timePosX, timePosY;
  int32_t framesPerCount = 60;  // at least 1: it divides

  // 7. Combo counter. A font outside the ten fight fonts is kept as -1:
  // no counter, no text.
  int32_t comboPosX = 10, comboPosY = 80;
  int32_t comboStartX = -40;
  int32_t comboDisplayTime = 90;
  int32_t comboCounterFont = -1, comboCounterBank;
  int32_t comboCounterShake;
  int32_t comboTextFont, comboTextBank;
  int32_t comboTextOffsetX, comboTextOffsetY;
  char comboText[kComboTextSize] = "%i Hit!";

  // 8. Round ([Round]; times in ticks).
  int32_t matchWins = 2;  // at least 1: it divides
  int32_t matchMaxDrawGames = 1;
  int32_t startWaitTime = 30;  // the intro fade
  int32_t introTime = 70;      // the intro, from the last intro assertion
  int32_t roundPosX, roundPosY;
  ScreenElemDef roundDefault;  // its text is a format of the round number
  int32_t roundTime = 0;       // the round texts appear at intro time + 2
  int32_t roundSndTime;        // the round's sound plays at intro time + 1
  SndRef roundSnd[kFightRoundTexts];
  ScreenElemDef roundText[kFightRoundTexts];
  ScreenElemDef fightText = {.offsetX = 160, .offsetY = 120, .text = "Fight!"};
  int32_t fightTime, fightSndTime;
  SndRef fightSnd;
  int32_t ctrlTime;  // players get control and the timer starts
  ScreenElemDef koText = {.offsetX = 160, .offsetY = 120, .text = "K.O"};
  ScreenElemDef dkoText;
  ScreenElemDef toText;
  int32_t koTime, koSndTime;  // both 10 more than the definition gives
  SndRef koSnd, dkoSnd, toSnd;
  int32_t winTime = 60;
  ScreenElemDef winText = {.offsetX = 160, .offsetY = 120};  // a format of one name
  ScreenElemDef win2Text;                                    // of two names
  ScreenElemDef drawText;
  SndRef winSnd, loseSnd, drawSnd;
  int32_t slowTime = 60;
  int32_t overWaitTime = 0;  // phase-3 time at which commands are disabled
  int32_t overHitTime = 10;  // phase-3 time from which life stays as it is
  int32_t overWinTime = 45;  // phase-4 time of the win poses
  int32_t overTime = 150;    // length of phase 4

  // 9. Win icons.
  FightWinIconDef winIcon[2];
  int32_t useIconUpTo;  // at most 9
};
