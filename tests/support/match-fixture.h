// A small match of fixture characters, for the tests of triggers and
// controllers and for their benchmarks and fuzz targets (no test framework
// here). Two characters are written with the character writer into a
// temporary folder and loaded through the character cache:
//
//   slot 1  p1     Kestrel, side 1, the player whose scripts usually run
//   slot 2  p2     Marten, side 2, p1's nearest enemy
//   slot 3  p3     Kestrel, side 1, p1's partner
//   slot 4  p4     Marten, side 2
//   slot 5  helper a helper of p1 (parent and root p1), helper ID 11
//   slot 6  sub    a helper of that helper (parent the helper, root p1), ID 12
//
// Arrange() puts every player and the round into the known state below; a
// test changes what its case needs afterwards. The numbers are chosen so
// that no two triggers read the same value by accident.
//
// Round: game tick 100, round 2 in phase 2 (phase time 50), run match 1, no
// result yet, human side 1, roundsToWin 2 and maxDrawGames 1 on both sides,
// both sides simul with one entry; camera (10, -5), stage z offset 200,
// screen margins 15; frame rate 60; the "v" gametype rule.
//
// p1: pos (100, 0, 0) facing right, state 200 (standing, attacking) at time
//     3, previous state 0, life 900 of 1000, side power 1500 of 3000, no
//     control, HitDef attr S/NA, action 200 at time 4 (its second element
//     started at time 3), its move hit (moveContactTime 3), hitCount 2,
//     uniqHitCount 1, command "x" active, the last projectile contact a hit of projid 3
//     6 ticks ago, two flying projectiles of projid 3 and a removing one of
//     projid 4 (at x 150 facing right, guard distance 0), three explods (ID 50 twice, ID 51), targets p2 (hit ID 5)
//     and p4 (hit ID 7), palette 1 (palno 2), var(1) 7, fvar(2) 2.5,
//     sysvar(0) 3, sysfvar(1) -1.5, one round existed.
// p2: pos (180, 0, 0) facing left, state 0 (standing, idle), life 750,
//     control, got hit by hit ID 5 (hit time 9, shake time 2, xvel -3.5).
// p3: pos (60, 0, 0) facing right, state 0, full life, control.
// p4: pos (250, -30, 0) facing left, state 50 (in the air) at time 8, life
//     600, got hit by hit ID 7.
// helper: pos (130, 0, 0) facing right, state 1000 (crouching, idle) at time
//     5, life 440, var(1) 31.
// sub:    pos (140, -10, 0) facing right, state 1001 (in the air, idle) at
//     time 1, life 420.
// Nearest enemies: p2 for side 1 and the helpers, p1 for side 2.
#pragma once
#include <cstdint>
#include <string>

#include "game/cmd-file.h"
#include "game/expr.h"
#include "game/explod.h"
#include "support/game-fixture.h"

struct CharData;
struct PlayerRec;

class FixtureMatch {
 public:
  FixtureMatch();
  ~FixtureMatch();
  FixtureMatch(const FixtureMatch&) = delete;
  FixtureMatch& operator=(const FixtureMatch&) = delete;

  // The known state described above; also empties the warnings ring.
  void Arrange();

  // Compiles an expression as the fixture characters' loader would (their
  // command labels); false with the compiler's messages in *error.
  bool Compile(const std::string& text, CompiledExpr* expr, std::string* error = nullptr) const;
  // The command number of a label of the fixture characters, -1 none.
  int32_t Command(const char* label) const;

  // The warnings ring's lines, oldest first, joined with '\n'; Take also
  // empties the ring.
  std::string Warnings() const;
  std::string TakeWarnings();

  PlayerRec* p1 = nullptr;
  PlayerRec* p2 = nullptr;
  PlayerRec* p3 = nullptr;
  PlayerRec* p4 = nullptr;
  PlayerRec* helper = nullptr;
  PlayerRec* sub = nullptr;
  CharData* kestrel = nullptr;
  CharData* marten = nullptr;

 private:
  PlayerRec* Make(CharData* cd, int32_t slot, int32_t side);

  GameFixture game_;
  int32_t charIndex_[2] = {-1, -1};
  // The characters' command file read again with its labels, which the
  // loaded characters no longer keep (both share one file).
  CommandList commands_ = {};
  ExplodRec explods_[8] = {};
  ExplodPool explodPool_ = {};
};
