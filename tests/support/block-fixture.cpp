/*
 * Gives a case fresh game variables, a compile context and one player, and frees them afterwards.
 * Text handed to Group becomes a parsed file the fixture owns until the next Group or TearDown,
 * and TakeWarnings drains the ring that SetUp swapped in.
 */
#include "support/block-fixture.h"

#include "game/game-state.h"
#include "lib/text-ring.h"
#include "lib/txt-parse.h"
#include "support/fixture-player.h"
#include "support/game-fixture.h"
#include "support/txt-text.h"

void BlockFixture::SetUp() {
  TestAllegroInit();
  ASSERT_TRUE(GameVarsInit());
  // A taller warnings ring than the game's, so a case's warnings never scroll.
  TextRingFree(gGame->clipboard);
  gGame->clipboard = TextRingCreate(256, 64);
  CompileContextInit(&ctx, nullptr, nullptr);
  FixturePlayerInit(&player, "Tester", 7, 200);
}

void BlockFixture::TearDown() {
  // An empty expression stack has top -1, so a case that leaves an unpopped value behind fails
  // here.
  EXPECT_EQ(gExprStack.top, -1);
  TxtParseClose(txt_);
  txt_ = nullptr;
  GameVarsFree();
}

TxtFile* BlockFixture::Group(const std::string& body) {
  TxtParseClose(txt_);
  txt_ = TxtTextOpen("[Block]\n" + body);
  EXPECT_NE(txt_, nullptr);
  if (txt_) {
    EXPECT_GE(TxtParseGroupFind(txt_, "Block"), 0);
  }
  CompileContextInit(&ctx, nullptr, nullptr);
  return txt_;
}

std::string BlockFixture::TakeWarnings() {
  std::string all;
  TextRingVisit(
      gGame->clipboard,
      [](const char* line, void* user) {
        auto* text = static_cast<std::string*>(user);
        if (!text->empty()) *text += '\n';
        *text += line;
      },
      &all);
  TextRingClear(gGame->clipboard);
  return all;
}
