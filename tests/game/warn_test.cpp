// Script warnings from player records into the warnings ring.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/common.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "lib/text-ring.h"
#include "support/game-fixture.h"

namespace {

std::unique_ptr<PlayerRec> Fixture(const char* name, int32_t id, int32_t stateNo) {
  auto p = std::make_unique<PlayerRec>();
  // The copy stops one byte short of the field, so a long name can't overwrite the last byte,
  // which the new record leaves for the terminator.
  std::strncpy(p->name, name, sizeof p->name - 1);
  p->id = id;
  p->stateNo = stateNo;
  return p;
}

TEST(Warn, PlayerRecordsWriteTheirLinesAndNullWritesNothing) {
  GameFixture game;
  // The tick is padded to four places, which gives the two leading spaces in the expected lines.
  gGame->gameTick = 42;
  // The percent sign in the name shows that a name is printed as data and never read as a format.
  auto kfm = Fixture("Kung 100% Man", 7, 200);
  auto foe = Fixture("Foe", 9, 5010);
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; both records are
    // passed in, and a case ignores what it doesn't need.
    void (*write)(const PlayerRec* a, const PlayerRec* b);
    const char* expected;
  } cases[] = {
      {"plain", [](const PlayerRec* a, const PlayerRec*) { WarnPlayer(a, "illegal anim number"); },
       "  42: Warning: Player Kung 100% Man (7) in state 200:\nillegal anim number"},
      {"percent stays literal", [](const PlayerRec* a, const PlayerRec*) { WarnPlayer(a, "50%d %s %n done"); },
       "  42: Warning: Player Kung 100% Man (7) in state 200:\n50%d %s %n done"},
      {"formatted", [](const PlayerRec* a, const PlayerRec*) {
         // An inserted text is not scanned again, so the %s inside "100%s" comes out as written.
         WarnPlayerF(a, "var(%i) out of range: %s", {FmtArg::Int(61), FmtArg::Text("100%s")});
       },
       "  42: Warning: Player Kung 100% Man (7) in state 200:\nvar(61) out of range: 100%s"},
      {"content format", [](const PlayerRec* a, const PlayerRec*) { WarnPlayerF(a, "%s%n %f %i", {FmtArg::Int(3)}); },
       "  42: Warning: Player Kung 100% Man (7) in state 200:\n%s%n %f 3"},
      {"redirected", [](const PlayerRec* a, const PlayerRec* b) { WarnRedirected(b, a, "divide by 0%"); },
       "  42: Warning: Player Foe (9) in state 5010:\nin redirected trigger from player Kung 100% Man (7) in "
       "state 200:\ndivide by 0%"},
      {"null player", [](const PlayerRec*, const PlayerRec*) { WarnPlayer(nullptr, "x"); }, ""},
      {"null formatted", [](const PlayerRec*, const PlayerRec*) { WarnPlayerF(nullptr, "%i", {FmtArg::Int(1)}); },
       ""},
      {"null reached", [](const PlayerRec* a, const PlayerRec*) { WarnRedirected(nullptr, a, "x"); }, ""},
      {"null caller", [](const PlayerRec* a, const PlayerRec*) { WarnRedirected(a, nullptr, "x"); }, ""},
  };
  for (const Case& c : cases) {
    // Without this, a case would also see the warnings before it, and the null cases, which expect
    // an empty text, would fail.
    TextRingClear(gGame->clipboard);
    c.write(kfm.get(), foe.get());
    EXPECT_EQ(game.Warnings(), c.expected) << c.what;
  }
}

TEST(Warn, LongMessagesAreCutToTheRingNotOverrun) {
  GameFixture game;
  auto p = Fixture("P", 1, 0);
  const std::string huge(5000, 'x');
  WarnPlayer(p.get(), huge.c_str());
  // The same long text goes through the formatting path too, with no arguments. The checks look
  // for the heading and some of the text, not an exact length, so they don't depend on the ring's
  // size.
  WarnPlayerF(p.get(), huge.c_str(), {});
  const std::string shown = game.Warnings();
  EXPECT_NE(shown.find("Warning: Player P (1) in state 0:"), std::string::npos);
  EXPECT_NE(shown.find("xxxx"), std::string::npos);
}

}  // namespace
