// Screen elements: which descriptors can show and where, checked before
// any explod is asked for: the layer, the kind, a sprite's image, an
// animation's action, a text's font slot and text; the fight element
// without keys shows nothing though it carries a default text.
#include <gtest/gtest.h>

#include <string>

#include "game/fight-screen.h"
#include "game/screen-elem.h"
#include "lib/anim-lib.h"
#include "lib/font.h"
#include "lib/spr-lib.h"
#include "support/gfx-fixture.h"
#include "support/txt-text.h"

namespace {

class ScreenElemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sprites_ = TestImageArchive(4, 4, 0, 0, TestPattern(4, 4), TestColours());
    anims_ = AnimTextParse("[Begin Action 5]\n0,0, 0,0, 10\n");
    ASSERT_NE(anims_, nullptr);
    fonts_[1] = &font_;
    ScreenElemCallLogClear();
  }
  void TearDown() override {
    AnimFree(anims_);
    SprArchiveFree(sprites_);
  }
  // Whether the element was noted as shown by one ScreenElemShow.
  bool Shows(const ScreenElemDef& def, int32_t layer = -1) {
    ScreenElemCallLogClear();
    ScreenElemShow(nullptr, &def, sprites_, anims_, fonts_, 7, 9, layer);
    return ScreenElemCallLogGet().count == 1;
  }

  SprArchive* sprites_ = nullptr;
  AnimSet* anims_ = nullptr;
  Font font_{};
  Font* fonts_[kFightFontCount] = {};
};

TEST_F(ScreenElemTest, WhatAnElementNeedsToShow) {
  struct Case {
    const char* what;
    ScreenElemDef def;
    int32_t layer;
    bool shows;
  };
  const Case cases[] = {
      {"sprite", {.kind = 2, .number = 0, .number2 = 0}, -1, true},
      {"sprite without its image", {.kind = 2, .number = 0, .number2 = 1}, -1, false},
      {"animation", {.kind = 1, .number = 5}, -1, true},
      {"animation without its action", {.kind = 1, .number = 6}, -1, false},
      {"text", {.kind = 3, .number = 1, .text = "Hi"}, -1, true},
      {"text with an empty text", {.kind = 3, .number = 1}, -1, false},
      {"text in an empty font slot", {.kind = 3, .number = 2, .text = "Hi"}, -1, false},
      {"text in font 10", {.kind = 3, .number = 10, .text = "Hi"}, -1, false},
      {"text in font -1", {.kind = 3, .number = -1, .text = "Hi"}, -1, false},
      {"keyless fight element", {.offsetX = 160, .offsetY = 120, .text = "Fight!"}, -1, false},
      {"its own layer", {.kind = 2, .layerNo = 2}, 2, true},
      {"another layer", {.kind = 2, .layerNo = 2}, 1, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Shows(c.def, c.layer), c.shows) << c.what;

  ScreenElemDef text{.kind = 3, .number = 1, .number2 = 2, .text = "Hi"};
  ASSERT_TRUE(Shows(text, -1));
  const ScreenElemCall& call = ScreenElemCallLogGet().calls[0];
  EXPECT_EQ(call.font, &font_);
  EXPECT_EQ(call.x, 7);
  EXPECT_EQ(call.y, 9);
  EXPECT_EQ(call.shown, 1);

  ScreenElemCallLogClear();
  EXPECT_EQ(ScreenElemSpawn(nullptr, nullptr, sprites_, anims_, fonts_, 0, 0), -1);
  EXPECT_EQ(ScreenElemSpawn(nullptr, &text, sprites_, anims_, fonts_, 0, 0), -1) << "no pool, no slot";
  ASSERT_EQ(ScreenElemCallLogGet().count, 1);
  EXPECT_EQ(ScreenElemCallLogGet().calls[0].shown, 0);
}

}  // namespace
