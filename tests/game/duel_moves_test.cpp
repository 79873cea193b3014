// The demo characters' moves as short scripted exchanges through the duel
// driver: each normal attack of both characters against a defender standing
// idle, guarding standing, guarding crouched, jumping and guarding in the
// air, with the reaction the content's design gives it (the jab is guarded
// high and low, the overhead only standing, the sweep only crouching and it
// trips otherwise, the air attack standing or in the air); the throw grabs
// a standing or crouching defender but not one being hit; a fall bounces,
// lies down and gets up; a KO lies in 5150.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/common.h"
#include "lib/util.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "support/duel-driver.h"

namespace {

// The defender's first reaction to the move, by the state it enters.
enum Reaction : int32_t {
  kMiss = 0,
  kHitStanding = 5000,
  kHitCrouching = 5010,
  kHitInAir = 5020,
  kTrip = 5070,
  kGuardStanding = 150,
  kGuardCrouching = 152,
  kGuardInAir = 154,
  kGrabbed = 820,
};

bool IsReaction(int32_t state) {
  switch (state) {
    case kHitStanding: case kHitCrouching: case kHitInAir: case kTrip:
    case kGuardStanding: case kGuardCrouching: case kGuardInAir: case kGrabbed:
      return true;
    default:
      return false;
  }
}

struct Press {
  int32_t tick;
  int32_t player;
  bool press;
  int32_t button;
};

constexpr int32_t kUp = 1, kRight = 2, kDown = 3, kX = 8, kY = 9;

std::vector<DuelInput> Events(const std::vector<Press>& presses) {
  std::vector<DuelInput> out;
  for (const Press& p : presses) out.push_back({p.tick, p.player, p.button | (p.press ? 0 : 0x10)});
  return out;
}

// A button pressed at tick t and released two ticks later.
void Tap(std::vector<Press>* out, int32_t player, int32_t button, int32_t t) {
  out->push_back({t, player, true, button});
  out->push_back({t + 2, player, false, button});
}

// The attacker (player 1, facing right) and the defender (player 2, facing
// left) stand gap pixels apart at the middle of the stage.
class Exchange {
 public:
  Exchange(const char* attacker, const char* defender, float gap) : duel(Options(attacker, defender)) {
    ok = duel.ready();
    error = duel.error();
    if (!ok) return;
    duel.p1->pos[0] = 160.0f - gap / 2;
    duel.p2->pos[0] = 160.0f + gap / 2;
  }
  // Runs the ticks; the defender's first reaction and the states it passed.
  Reaction Run(const std::vector<Press>& presses, int32_t ticks) {
    duel.SetScript(Events(presses));
    Reaction first = kMiss;
    for (int32_t t = 0; t < ticks; ++t) {
      if (before) before(t, duel);
      duel.Tick();
      const int32_t s = duel.p2->stateNo;
      if (states.empty() || states.back() != s) states.push_back(s);
      if (first == kMiss && IsReaction(s)) first = static_cast<Reaction>(s);
    }
    return first;
  }
  bool Passed(std::initializer_list<int32_t> sequence) const {
    size_t at = 0;
    for (int32_t s : states) {
      if (at < sequence.size() && s == sequence.begin()[at]) ++at;
    }
    return at == sequence.size();
  }
  std::string StatesText() const {
    std::string text;
    for (int32_t s : states) text += std::to_string(s) + " ";
    return text;
  }

  static DuelOptions Options(const std::string& a, const std::string& d) {
    DuelOptions options;
    options.first = {"chars/" + a + "/", a + ".def"};
    options.second = {"chars/" + d + "/", d + ".def"};
    options.fightFromStart = true;
    return options;
  }

  Duel duel;
  bool ok = false;
  std::string error;
  std::vector<int32_t> states;
  void (*before)(int32_t tick, Duel& duel) = nullptr;
};

// The attacks: the presses of the attacker, the tick its move starts and
// the tick it hits an idle defender, and the gap it is tried from.
struct Attack {
  const char* name;
  std::vector<Press> presses;
  int32_t start, hit;
  float gap;
};

Attack Jab() { return {"jab", {{5, 1, true, kX}, {7, 1, false, kX}}, 6, 9, 44.0f}; }
Attack Overhead() { return {"overhead", {{5, 1, true, kY}, {7, 1, false, kY}}, 6, 20, 44.0f}; }
Attack Sweep() {
  return {"sweep", {{2, 1, true, kDown}, {5, 1, true, kX}, {7, 1, false, kX}, {40, 1, false, kDown}}, 6, 10, 44.0f};
}
// A jump forward with the attack on its way down.
Attack AirAttack(float gap) {
  return {"air attack",
          {{2, 1, true, kUp}, {2, 1, true, kRight}, {4, 1, false, kUp}, {4, 1, false, kRight}, {18, 1, true, kX},
           {20, 1, false, kX}},
          19, 28, gap};
}

// The defender's part: nothing, holding back (the right key) from the start
// of the attack, crouching with it, jumping so that it is rising at the hit,
// and jumping while holding back.
enum Posture { kIdle, kGuard, kCrouchGuard, kJump, kJumpGuard, kPostureCount };
const char* const kPostureNames[] = {"idle", "guarding standing", "guarding crouched", "jumping",
                                     "guarding in the air"};

std::vector<Press> Defend(Posture posture, const Attack& a) {
  std::vector<Press> out;
  switch (posture) {
    case kIdle: break;
    case kGuard: out.push_back({a.start, 2, true, kRight}); break;
    case kCrouchGuard:
      out.push_back({0, 2, true, kDown});
      out.push_back({a.start, 2, true, kRight});
      break;
    case kJump: Tap(&out, 2, kUp, a.hit - 7); break;
    case kJumpGuard:
      Tap(&out, 2, kUp, a.hit - 7);
      out.push_back({a.hit - 5, 2, true, kRight});
      break;
    default: break;
  }
  return out;
}

struct MoveCase {
  const char* attacker;
  const char* defender;
  Attack attack;
  Reaction want[kPostureCount];
};

class DuelMoves : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FileExists((DuelRunDir() + "/data/common.cns").c_str())) {
      GTEST_SKIP() << "no built content in " << DuelRunDir() << " (configure with TAROX_CONTENT on)";
    }
  }
};

TEST_F(DuelMoves, EachNormalAttackHitsOrIsGuardedAsItsGuardflagSays) {
  const std::vector<MoveCase> cases = {
      {"brakka", "liora", Jab(), {kHitStanding, kGuardStanding, kGuardCrouching, kHitInAir, kGuardInAir}},
      {"brakka", "liora", Overhead(), {kHitStanding, kGuardStanding, kHitCrouching, kHitInAir, kGuardInAir}},
      // The sweep passes under a jump.
      {"brakka", "liora", Sweep(), {kTrip, kTrip, kGuardCrouching, kMiss, kMiss}},
      {"brakka", "liora", AirAttack(80.0f), {kHitStanding, kGuardStanding, kHitCrouching, kHitInAir, kGuardInAir}},
      {"liora", "brakka", Jab(), {kHitStanding, kGuardStanding, kGuardCrouching, kHitInAir, kGuardInAir}},
      {"liora", "brakka", Overhead(), {kHitStanding, kGuardStanding, kHitCrouching, kHitInAir, kGuardInAir}},
      // Hers reaches a jump that has just left the floor, and trips it.
      {"liora", "brakka", Sweep(), {kTrip, kTrip, kGuardCrouching, kTrip, kTrip}},
      {"liora", "brakka", AirAttack(100.0f), {kHitStanding, kGuardStanding, kHitCrouching, kHitInAir, kGuardInAir}},
  };
  for (const MoveCase& c : cases) {
    for (int posture = 0; posture < kPostureCount; ++posture) {
      SCOPED_TRACE(std::string(c.attacker) + " " + c.attack.name + " against " + c.defender + " " +
                   kPostureNames[posture]);
      Exchange x(c.attacker, c.defender, c.attack.gap);
      ASSERT_TRUE(x.ok) << x.error;
      std::vector<Press> presses = c.attack.presses;
      for (const Press& p : Defend(static_cast<Posture>(posture), c.attack)) presses.push_back(p);
      const int32_t life = x.duel.p2->life;
      const Reaction got = x.Run(presses, 60);
      EXPECT_EQ(got, c.want[posture]) << x.StatesText();
      const bool hit = got != kMiss && got != kGuardStanding && got != kGuardCrouching && got != kGuardInAir;
      if (hit) {
        EXPECT_LT(x.duel.p2->life, life);
      }
      EXPECT_EQ(x.duel.Warnings(), "");
    }
  }
}

// The throw at close range: a standing or crouching defender is grabbed and
// slammed; one in the air is not (the move is not even started), nor one
// being hit when the throw's hit comes.
TEST_F(DuelMoves, TheThrowGrabsStandingOrCrouchingNotOneBeingHit) {
  for (const char* attacker : {"brakka", "liora"}) {
    const char* defender = attacker[0] == 'b' ? "liora" : "brakka";
    std::vector<Press> throwing = {{2, 1, true, kRight}, {5, 1, true, kY}, {7, 1, false, kY}, {9, 1, false, kRight}};
    for (int posture : {kIdle, kGuard, kCrouchGuard, kJump}) {
      SCOPED_TRACE(std::string(attacker) + " throws " + defender + " " + kPostureNames[posture]);
      Exchange x(attacker, defender, 30.0f);
      ASSERT_TRUE(x.ok) << x.error;
      std::vector<Press> presses = throwing;
      Attack timing{"throw", {}, 6, 11, 30.0f};
      for (const Press& p : Defend(static_cast<Posture>(posture), timing)) presses.push_back(p);
      const int32_t life = x.duel.p2->life;
      const Reaction got = x.Run(presses, 60);
      if (posture == kJump) {
        EXPECT_EQ(got, kMiss) << x.StatesText();
        EXPECT_EQ(x.duel.p2->life, life);
      } else {
        EXPECT_EQ(got, kGrabbed) << x.StatesText();
        EXPECT_TRUE(x.Passed({820, 821, 5100})) << x.StatesText();
        EXPECT_LT(x.duel.p2->life, life);
      }
    }
    // The throw started by force while the defender reels from a jab.
    SCOPED_TRACE(std::string(attacker) + " throws " + defender + " being hit");
    Exchange x(attacker, defender, 40.0f);
    ASSERT_TRUE(x.ok) << x.error;
    x.before = [](int32_t tick, Duel& d) {
      if (tick == 13) PlayerStateSet(d.p1, 800);
    };
    const Reaction got = x.Run(Jab().presses, 60);
    EXPECT_NE(got, kMiss) << "the jab hit first";
    EXPECT_FALSE(x.Passed({820})) << x.StatesText();
    EXPECT_EQ(x.duel.p1->stateNo, 0) << "the throw ran and missed";
  }
}

// A trip falls, bounces, lies down and gets up; a KO falls and lies in
// 5150 for good.
TEST_F(DuelMoves, FallsBounceLieDownAndGetUpAndAKoLiesIn5150) {
  for (const char* attacker : {"brakka", "liora"}) {
    const char* defender = attacker[0] == 'b' ? "liora" : "brakka";
    {
      SCOPED_TRACE(std::string(attacker) + " trips " + defender);
      Exchange x(attacker, defender, 44.0f);
      ASSERT_TRUE(x.ok) << x.error;
      EXPECT_EQ(x.Run(Sweep().presses, 220), kTrip);
      EXPECT_TRUE(x.Passed({5070, 5071, 5100, 5101, 5102, 5110, 5120, 0})) << x.StatesText();
      EXPECT_EQ(x.duel.p2->stateNo, 0);
      EXPECT_EQ(x.duel.p2->ctrl, 1);
      EXPECT_EQ(x.duel.p2->alive, 1);
    }
    SCOPED_TRACE(std::string(attacker) + " knocks " + defender + " out");
    Exchange x(attacker, defender, 44.0f);
    ASSERT_TRUE(x.ok) << x.error;
    x.duel.p2->life = 10;
    // The KO's slow motion holds ticks back: more passes than ticks.
    EXPECT_EQ(x.Run(Jab().presses, 300), kHitStanding);
    EXPECT_EQ(x.duel.p2->alive, 0);
    EXPECT_EQ(x.duel.p2->life, 0);
    EXPECT_TRUE(x.Passed({5000, 5030, 5050, 5100, 5101, 5102, 5150})) << x.StatesText();
    EXPECT_EQ(x.duel.p2->stateNo, 5150);
    EXPECT_GT(x.duel.p2->stateTime, 30) << "and stays there";
  }
}

}  // namespace
