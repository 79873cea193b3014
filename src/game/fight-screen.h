// Screen element descriptors and the fight screen layout. The fight
// definition reader fills FightScreenDef; until it exists the record holds
// the handles and the match values other modules already use.
#pragma once
#include <cstdint>

struct SprArchive;
struct AnimSet;
struct Font;
struct SndArchive;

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

struct FightScreenDef {
  SprArchive* fightFxSprites;
  AnimSet* fightFxAnims;
  SprArchive* sprites;
  AnimSet* anims;
  Font* fonts[10];
  SndArchive* sounds;
  SndArchive* commonSounds;
  int32_t matchWins;          // [Round] match.wins
  int32_t matchMaxDrawGames;  // [Round] match.maxdrawgames
  int32_t roundTime = 0;      // [Round] round.time: the round texts appear at intro time + 2
  int32_t overWinTime = 45;   // [Round] over.wintime: phase-4 time of the win poses
  int32_t overHitTime = 10;   // [Round] over.hittime: from this phase-3 time on, life stays as it is
};
