// The fight screen over the demo fight definition: what each step shows
// where and under which clip (life and power fills, reversed bars, a
// maximum of 0, counters, the timer, names, faces, simul and turns blocks,
// win icons with their perfect markers and the counter), the bar
// animation frame by frame (the 30-of-1000 hit, the recovery rise, the
// power levels with their sounds), the combo counter on both sides, and
// pictures of it all for people (build/<preset>/pictures/fightscreen-*).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/fight-screen.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/init.h"
#include "game/pal.h"
#include "game/screen-elem.h"
#include "lib/array.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/spr-draw.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "support/gfx-fixture.h"
#include "support/motif-fixture.h"
#include "support/picture-save.h"
#include "support/snd-fake.h"

namespace {

// The content folder lies beside the build directory, one step up and into game/. The trailing
// slash has to stay, since file names are appended directly, as in kRun + "data/fight.def".
const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";

// ---- Pure geometry ----

TEST(FightBarGeometry, SpansAndFills) {
  // A bar runs from pos + from to pos + to, both multiplied by m, and comes back with its ends in
  // rising order. Going 278 to 178 therefore gives x1 178, x2 278 and reversed 1, while m = 2
  // turns 42 and 142 into 84 and 284. An empty range (5 to 5) counts as not reversed.
  struct SpanCase {
    int32_t pos, from, to, m;
    BarSpan want;
  };
  for (const SpanCase& c : {SpanCase{42, 0, 100, 1, {42, 142, 0}}, SpanCase{278, 0, -100, 1, {178, 278, 1}},
                            SpanCase{42, 0, 100, 2, {84, 284, 0}}, SpanCase{10, 5, 5, 1, {15, 15, 0}}}) {
    FightBarDef bar{};
    bar.posX = c.pos, bar.rangeFrom = c.from, bar.rangeTo = c.to;
    const BarSpan s = FightBarSpan(bar, c.m);
    EXPECT_EQ(s.x1, c.want.x1) << c.pos << " " << c.from << ".." << c.to;
    EXPECT_EQ(s.x2, c.want.x2);
    EXPECT_EQ(s.reversed, c.want.reversed);
  }
  // The wanted values are in the order red, life, end. Red and life are value * w / max, so 700 of
  // 1000 over 100 gives 70. End is where the red part begins: one past the life (71), but at most
  // red, and 0 when no life is shown.
  struct FillCase {
    int32_t shown, red, max, w;
    LifeBarFill want;
  };
  const FillCase fills[] = {
      {1000, 1000, 1000, 100, {100, 100, 100}},
      {700, 1000, 1000, 100, {100, 70, 71}},   // a red part pending
      {300, 300, 1000, 100, {30, 30, 30}},     // end at most red
      {0, 0, 1000, 100, {0, 0, 0}},            // nothing shown: the red part starts at 0
      {0, 500, 1000, 100, {50, 0, 0}},
      {500, 500, 0, 100, {0, 0, 0}},           // no maximum: nothing, and no division
      {500, 500, -5, 100, {0, 0, 0}},
      {2000000000, 2000000000, 2000000000, 300, {300, 300, 300}},  // products past 32 bits
  };
  // The last case multiplies 2000000000 by 300 before dividing, which is 600000000000 and needs 64
  // bits. The cases with a maximum of 0 or below have to return before the division is reached.
  for (const FillCase& c : fills) {
    const LifeBarFill f = LifeBarFillOf(c.shown, c.red, c.max, c.w);
    EXPECT_EQ(f.red, c.want.red) << c.shown << "/" << c.red << "/" << c.max;
    EXPECT_EQ(f.life, c.want.life);
    EXPECT_EQ(f.end, c.want.end);
  }
}

// ---- Over the demo fight definition ----

class FightScreenTest : public ::testing::Test {
 protected:
  // Builds a fight screen without a match: the definition and its explods are loaded, a drawing
  // surface is selected, and the two character records are named. The tests then add players
  // themselves through Player.
  void SetUp() override {
    if (!std::filesystem::exists(kRun + "data/fight.def")) GTEST_SKIP() << "no built content in " << kRun;
    // The later paths (font/, data/, chars/) are relative to the content folder, so the working
    // directory has to change before the first load.
    std::filesystem::current_path(kRun);
    run_ = std::make_unique<MotifRun>();
    run_->DebugFontLoad("font/f-4x6.fnt");
    run_->MotifDirSet("data/");
    // The explod limits are set before the definition is loaded, and sysExplods must exist
    // afterwards, because the fight screen's elements are drawn by explods.
    gGame->explodMax = gGame->sysExplodMax = 64;
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on a loaded
    // definition, a selected surface and face sprites.
    ASSERT_EQ(FightScreenDefLoad("data/fight.def"), 1) << ErrGameText();
    ASSERT_NE(gGame->sysExplods, nullptr);
    ASSERT_EQ(GfxInit(), 1);
    PalGlobalReset();
    // The surface has 16 bits per pixel, which is what lets the tests compare its pixels as
    // uint16_t and build colours with Rgb565.
    screen_ = VBufCreate(320, 240, 16);
    ASSERT_TRUE(VBufSelect(screen_, 0));
    faces_ = SprReadFile("chars/brakka/brakka.sff");
    ASSERT_NE(faces_, nullptr);
    chars_[0] = CharData{};
    chars_[1] = CharData{};
    StrCopy(chars_[0].displayName, sizeof chars_[0].displayName, "Brakka");
    StrCopy(chars_[1].displayName, sizeof chars_[1].displayName, "Liora");
    // The timer counts ticks, not displayed units: 99 * 60 ticks is what the timer test later
    // reads back as "99".
    gGame->roundTimer = 99 * 60;
    // Raises the limit to at least 4, so that four wins still show as icons and not as the
    // counter, whatever the loaded definition asks for.
    gGame->fight.useIconUpTo = std::max(gGame->fight.useIconUpTo, 4);
    ScreenElemCallLogClear();
  }
  // The game state holds raw pointers into the fixture: the slots point at the records in players_
  // and the portraits at faces_. Both are cleared before those objects go away, and the values the
  // tests change are put back for the next one.
  void TearDown() override {
    for (int s = 1; s <= 4; ++s) gGame->slots[s] = nullptr;
    for (auto& side : gGame->portraits)
      for (SprArchive*& p : side) p = nullptr;
    for (auto& t : gGame->team) t = TeamRecord{};
    for (auto& row : gGame->winIcons)
      for (int32_t& v : row) v = 0;
    // Rounds won and combos are indexed by side number, 1 and 2, while team, portraits and the
    // icon rows count from 0.
    gGame->roundsWon[1] = gGame->roundsWon[2] = 0;
    gGame->debugShow = 0;
    gGame->roundPhase = 0;
    gGame->firstSlot = gGame->lastSlot = -1;
    gGame->survivalSide = 0;
    gGame->pausedFlag = gGame->slowAcc = 0;
    gGame->combo[1] = gGame->combo[2] = ComboRecord{};
    SprArchiveFree(faces_);
    // GoogleTest calls TearDown even when SetUp stopped early, so the surface and the run may not
    // exist yet.
    if (screen_) VBufDestroy(screen_);
    if (run_) GfxShutdown();
    run_.reset();
  }

  // A player of the slot with full life and no power.
  PlayerRec* Player(int32_t slot, int32_t life = 1000) {
    // The slot indexes players_ directly, so it has to be 1 to 4. Calling this again for the same
    // slot destroys the earlier record, and a pointer kept from the first call must not be used
    // any more.
    auto& p = players_[slot];
    p = std::make_unique<PlayerRec>();
    p->slot = slot;
    p->enabled = 1;
    // Odd slots belong to side 1 and even ones to side 2: slot 3 gives (3 - 1) % 2 + 1 = 1, the
    // partner of slot 1.
    p->teamSide = (slot - 1) % 2 + 1;
    p->lifeMax = 1000;
    // The real, the shown and the red life start out equal, so no bar has a red part pending until
    // a test pulls them apart.
    p->life = p->lifeShown = p->lifeRed = life;
    p->powerMax = 3000;
    // Partners share the character record of their side, so slot 3 carries the same name as slot
    // 1.
    p->charData = &chars_[(slot - 1) % 2];
    p->sprites = faces_;
    gGame->slots[slot] = p.get();
    return p.get();
  }

  // The noted calls of one frame of every layer.
  std::vector<ScreenElemCall> Frame() {
    // The log is emptied first, so what it holds afterwards belongs to this frame alone, in
    // drawing order over layers 0, 1 and 2. The result is a copy and stays valid after the next
    // call clears the log again.
    ScreenElemCallLogClear();
    for (int32_t layer = 0; layer < 3; ++layer) FightScreenDraw(layer);
    const ScreenElemCallLog& log = ScreenElemCallLogGet();
    return {log.calls, log.calls + log.count};
  }
  // Picks the calls of one element, keeping their order. They are matched by serial because a call
  // carries its own copy of the definition, in which the text may have been replaced, for example
  // "3" where the definition says "0".
  static std::vector<ScreenElemCall> Of(const std::vector<ScreenElemCall>& calls, const ScreenElemDef& def) {
    std::vector<ScreenElemCall> out;
    for (const ScreenElemCall& c : calls)
      if (c.def.serial == def.serial) out.push_back(c);
    return out;
  }

  // Draws what the frame showed by hand: each element at its place plus its
  // offset, mirrored by its facing, under the clip it had (the explods'
  // own drawing checked against the same calls).
  void Paint(const std::vector<ScreenElemCall>& calls) {
    // The clip in force is kept here and set again at the end, since each call below sets its own.
    VBufClipRect full{};
    VBufClipGetRect(&full);
    for (const ScreenElemCall& c : calls) {
      VBufClipSetRect(&c.clip);
      const int32_t x = c.x + c.def.offsetX, y = c.y + c.def.offsetY;
      // Kind 2 is a sprite and kind 3 a text. Calls of another kind are passed over, so if one of
      // them did put pixels on the screen, the comparison in Picture would fail.
      if (c.def.kind == 2) {
        const int32_t slot = SprArchiveFind(c.sprites, c.def.number, c.def.number2);
        // A scaled sprite is mirrored by a negative x scale, an unscaled one by the separate
        // mirrored draw. SprDrawScaled takes the sprite's slot in the archive, so that is looked
        // up first; the other two take the key itself.
        if (c.def.scaleX != 1.0f || c.def.scaleY != 1.0f) {
          SprDrawScaled(c.sprites, slot, x, y, c.def.scaleX * (c.def.facing == -1 ? -1 : 1), c.def.scaleY);
        } else if (c.def.facing == -1) {
          SprDrawByKeyH(c.sprites, c.def.number, c.def.number2, x, y);
        } else {
          SprDrawByKey(c.sprites, c.def.number, c.def.number2, x, y);
        }
      } else if (c.def.kind == 3) {
        FontDrawBankAlign(c.def.text, c.font, x, y, c.def.align, c.def.number2);
      }
    }
    VBufClipSetRect(&full);
  }
  // Draws the same frame twice on the same background, once by the fight screen and once by Paint
  // from the noted calls, and requires equal pixels. The saved picture is the one Paint made.
  void Picture(const std::string& name, bool combo = false) {
    BufferFill(screen_, Rgb565(4, 12, 10));
    const std::vector<ScreenElemCall> calls = Frame();
    const std::vector<uint16_t> drawn = BufferPixels(screen_);
    // The second fill has to match the first exactly, or the bare background alone would make the
    // two pictures differ.
    BufferFill(screen_, Rgb565(4, 12, 10));
    Paint(calls);
    EXPECT_TRUE(BufferPixels(screen_) == drawn) << name << ": the explods draw what was asked";
    // The combo counters come after the comparison, because Paint replays just the calls that
    // Frame noted before them.
    if (combo) {
      ComboDraw(1);
      ComboDraw(2);
    }
    EXPECT_NE(PictureSave(screen_, PictureFolder(), "fightscreen-" + name), "");
  }

  std::unique_ptr<MotifRun> run_;
  SprArchive* screen_ = nullptr;
  SprArchive* faces_ = nullptr;
  CharData chars_[2];
  // Indexed by slot number, so entry 0 stays empty. The records live until the fixture is
  // destroyed, which is after TearDown has emptied the slots that point at them.
  std::unique_ptr<PlayerRec> players_[5];
};

TEST_F(FightScreenTest, LifeFillsClipToTheLifeAndTheRedPart) {
  const FightScreenDef& f = gGame->fight;
  PlayerRec* p1 = Player(1);
  PlayerRec* p2 = Player(2);
  // Life 700 with the red part left at 1000 gives fills of 70, 71 and 100 over the bar's 100
  // pixels, the same numbers as the second case of the geometry test.
  p1->life = p1->lifeShown = 700;  // red still at 1000
  p2->life = p2->lifeShown = p2->lifeRed = 300;
  std::vector<ScreenElemCall> calls = Frame();

  const auto mid1 = Of(calls, f.lifebar[0].mid), front1 = Of(calls, f.lifebar[0].front);
  ASSERT_EQ(mid1.size(), 1u);
  // The clips include both ends: the life covers columns 42 to 112 and the red part 113 to 142.
  // They touch without sharing a column, which is why the red part begins at 71 and not at 70.
  EXPECT_EQ(mid1[0].clip.x1, 42 + 71);
  EXPECT_EQ(mid1[0].clip.x2, 142);
  ASSERT_EQ(front1.size(), 1u);
  EXPECT_EQ(front1[0].clip.x1, 42);
  EXPECT_EQ(front1[0].clip.x2, 42 + 70);
  EXPECT_EQ(front1[0].x, 42);
  EXPECT_EQ(front1[0].y, 8);
  EXPECT_EQ(front1[0].clip.y1, 0) << "the vertical clip stays";
  EXPECT_EQ(front1[0].clip.y2, 239);

  // Side 2's bar runs from 278 leftward: it empties toward its right end.
  EXPECT_TRUE(Of(calls, f.lifebar[1].mid).empty()) << "no red part at 300 of 300";
  const auto front2 = Of(calls, f.lifebar[1].front);
  ASSERT_EQ(front2.size(), 1u);
  // A reversed bar is measured from its right end: 300 of 1000 over 100 pixels is 30, so the fill
  // covers 248 to 278.
  EXPECT_EQ(front2[0].clip.x1, 278 - 30);
  EXPECT_EQ(front2[0].clip.x2, 278);

  VBufClipRect after{};
  VBufClipGetRect(&after);
  EXPECT_EQ(after.x1, 0) << "the clip is given back";
  EXPECT_EQ(after.x2, 319);

  // Side 1 loses all three values, because a red part left above 0 would still be drawn. Side 2
  // keeps its life of 300 and loses the maximum, so nothing but the guard against a division by 0
  // can empty its bar.
  p1->life = p1->lifeShown = 0;
  p1->lifeRed = 0;
  p2->lifeMax = 0;
  calls = Frame();
  EXPECT_TRUE(Of(calls, f.lifebar[0].front).empty()) << "nothing at 0";
  EXPECT_TRUE(Of(calls, f.lifebar[0].mid).empty());
  EXPECT_TRUE(Of(calls, f.lifebar[1].front).empty()) << "a maximum of 0 fills nothing";
  EXPECT_EQ(Of(calls, f.lifebar[1].bg[0]).size(), 1u) << "its background still shows";
}

TEST_F(FightScreenTest, PowerFillsCountersTimerAndNames) {
  const FightScreenDef& f = gGame->fight;
  // fillTo is the last column filled. For 999 the width is 999 * 101 / 3000 = 33 with the fraction
  // dropped, hence 30 + 33 - 1 = 62; for 1000 it is 33 as well, so there the counter is what tells
  // the two apart.
  struct Case {
    int32_t power;
    int32_t fillTo;  // -1 none
    const char* counter;
  };
  // The demo bar: pos 30, range 0..100, so 101 pixels for 3000.
  for (const Case& c : {Case{0, -1, "0"}, Case{999, 30 + 33 - 1, "0"}, Case{1000, 30 + 33 - 1, "1"},
                        Case{3000, 30 + 101 - 1, "3"}}) {
    // A new record per case starts with no power shown and no level reached, so no case depends on
    // the one before it.
    PlayerRec* p1 = Player(1);
    Player(2);
    p1->power = p1->powerShown = c.power;
    const std::vector<ScreenElemCall> calls = Frame();
    const auto fill = Of(calls, f.powerbar[0].front);
    if (c.fillTo < 0) {
      EXPECT_TRUE(fill.empty()) << c.power;
    } else {
      ASSERT_EQ(fill.size(), 1u) << c.power;
      EXPECT_EQ(fill[0].clip.x1, 30);
      EXPECT_EQ(fill[0].clip.x2, c.fillTo) << c.power;
    }
    const auto counter = Of(calls, f.powerCounter[0]);
    ASSERT_EQ(counter.size(), 1u);
    // The counter shows full thousands: 999 is still "0" and 1000 is "1".
    EXPECT_STREQ(counter[0].def.text, c.counter) << c.power;
  }
  EXPECT_STREQ(f.powerCounter[0].text, "0") << "the definition's own text stays";

  auto timer = Of(Frame(), f.timeCounter);
  ASSERT_EQ(timer.size(), 1u);
  EXPECT_STREQ(timer[0].def.text, "99");
  // A round timer of -1 means a round without a time limit, and the counter then shows the letter
  // "o" instead of a number.
  gGame->roundTimer = -1;
  timer = Of(Frame(), f.timeCounter);
  ASSERT_EQ(timer.size(), 1u);
  EXPECT_STREQ(timer[0].def.text, "o");

  const std::string long47(47, 'N');
  // 51 characters go in and the first 47 come out. The name is changed after the players were
  // made, which works because each player points at the character record.
  StrCopy(chars_[0].displayName, sizeof chars_[0].displayName, (long47 + "more").c_str());
  const auto names = Of(Frame(), f.name.name[0]);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(std::string(names[0].def.text), long47);
  EXPECT_EQ(Of(Frame(), f.name.name[1]).at(0).def.text, std::string("Liora"));
}

TEST_F(FightScreenTest, SimulAndTurnsBlocks) {
  const FightScreenDef& f = gGame->fight;
  Player(1);
  Player(2);
  Player(3);  // side 1 in simul
  // Team and portrait records count sides from 0, so index 1 is side 2. With three entries and the
  // current one at index 1, entry 0 is already beaten and entry 2 still waits.
  gGame->team[1].entryCount = 3;  // side 2 in turns, its second member fighting
  gGame->team[1].currentEntryIndex = 1;
  for (int e = 0; e < 3; ++e) gGame->portraits[1][e] = faces_;
  std::vector<ScreenElemCall> calls = Frame();
  EXPECT_EQ(Of(calls, f.simulLifebar[0].bg[0]).size(), 1u);
  // The simul bars are indexed by slot minus 1, so index 2 is slot 3, the partner on side 1. Once
  // a side uses its simul or turns bar, the ordinary bar of that side must not be drawn as well.
  EXPECT_EQ(Of(calls, f.simulLifebar[2].front).size(), 1u) << "the partner's bar";
  EXPECT_TRUE(Of(calls, f.lifebar[0].front).empty());
  EXPECT_EQ(Of(calls, f.turnsLifebar[1].front).size(), 1u);
  EXPECT_TRUE(Of(calls, f.lifebar[1].front).empty());

  // Faces from the partner back to the leader, each with its own sprites.
  std::vector<int32_t> faceOrder;
  for (const ScreenElemCall& c : calls)
    if (c.def.serial == f.simulFace[0].face.serial || c.def.serial == f.simulFace[2].face.serial)
      faceOrder.push_back(c.def.serial);
  EXPECT_EQ(faceOrder, (std::vector<int32_t>{f.simulFace[2].face.serial, f.simulFace[0].face.serial}));

  const FightTeammateDef& t = f.turnsTeammate[1];
  const auto waiting = Of(calls, t.bg), faces = Of(calls, t.face), kos = Of(calls, t.ko);
  ASSERT_EQ(waiting.size(), 2u) << "entries - 1 backgrounds";
  // Teammate blocks are laid out as position plus index times spacing, so the second one stands
  // one spacing further on.
  EXPECT_EQ(waiting[1].x, t.posX + t.spacingX);
  // Entries 0 and 2 get a face and the current entry 1 does not; of those two, just entry 0 has
  // been beaten and gets the KO mark.
  ASSERT_EQ(faces.size(), 2u) << "every entry but the current one";
  EXPECT_EQ(faces[1].x, t.posX + t.spacingX);
  EXPECT_EQ(kos.size(), 1u) << "one member before the current one";

  gGame->survivalSide = 1;  // side 2 faces a survival run: no waiting members
  calls = Frame();
  EXPECT_TRUE(Of(calls, t.bg).empty());
  EXPECT_TRUE(Of(calls, t.face).empty());
  EXPECT_EQ(Of(calls, t.ko).size(), 1u) << "defeated members still show";
  // Set back before the picture is made, so that the waiting members are in it.
  gGame->survivalSide = 0;
  Picture("simul-turns");
}

TEST_F(FightScreenTest, WinIconsWithPerfectMarkersAndTheCounter) {
  const FightScreenDef& f = gGame->fight;
  Player(1);
  Player(2);
  const int32_t kinds[] = {kIconNormal, kIconSpecial, kIconHyper, kIconThrow};
  gGame->roundsWon[1] = 4;
  gGame->fight.useIconUpTo = 4;
  // Row 0 holds the icons of side 1's wins and row 2 the perfect marker belonging to each of them
  // at the same index. The odd indexes 1 and 3 are perfect here.
  for (int i = 0; i < 4; ++i) {
    gGame->winIcons[0][i] = kinds[i];
    gGame->winIcons[2][i] = i % 2 ? kIconPerfect : kIconNotPerfect;
  }
  std::vector<ScreenElemCall> calls = Frame();
  const FightWinIconDef& w = f.winIcon[0];
  for (int i = 0; i < 4; ++i) {
    const auto shown = Of(calls, w.icon[kinds[i]]);
    ASSERT_EQ(shown.size(), 1u) << i;
    // Icon i stands i offsets away from the first. The four kinds differ, so each lookup by kind
    // finds exactly one call and ties it to its place in the row.
    EXPECT_EQ(shown[0].x, w.posX + i * w.offsetX);
    EXPECT_EQ(shown[0].y, w.posY + i * w.offsetY);
  }
  const auto perfect = Of(calls, w.icon[kIconPerfect]);
  ASSERT_EQ(perfect.size(), 2u);
  EXPECT_EQ(perfect[0].x, w.posX + 1 * w.offsetX) << "at the icon's own place";
  EXPECT_EQ(perfect[1].x, w.posX + 3 * w.offsetX);
  // Every other kind on side 2, one each.
  const int32_t others[] = {kIconCheese, kIconTimeOver, kIconSuicide, kIconTeammate};
  gGame->roundsWon[2] = 4;
  for (int i = 0; i < 4; ++i) gGame->winIcons[1][i] = others[i];
  Picture("win-icons");
  // Five wins against a limit of 4 is the first count that switches side 1 from icons to the
  // counter.
  gGame->roundsWon[1] = 5;
  calls = Frame();
  EXPECT_TRUE(Of(calls, w.icon[kIconNormal]).empty()) << "past useiconupto the counter shows instead";
  const auto counter = Of(calls, w.counter);
  // A definition may leave the counter out, which shows as kind 0; there is then no text to check.
  if (w.counter.kind != 0) {
    ASSERT_EQ(counter.size(), 1u);
    EXPECT_STREQ(counter[0].def.text, "5");
  }
  Picture("win-counter");
}

TEST_F(FightScreenTest, DebugOverlayPrintsTheLifeInTheBar) {
  PlayerRec* p1 = Player(1);
  Player(2);
  p1->life = p1->lifeShown = 700;
  // The second draw goes over the first without a fill between them, so the pixels that differ are
  // what the debug overlay added.
  BufferFill(screen_, 0);
  FightScreenDraw(2);
  const std::vector<uint16_t> off = BufferPixels(screen_);
  gGame->debugShow = 1;
  FightScreenDraw(2);
  const std::vector<uint16_t> on = BufferPixels(screen_);
  int changedInBar = 0, changedInBar2 = 0, changedOutside = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      // The two ranges are the columns of the life bars, 42 to 142 and 178 to 278, ends included.
      // Only columns are checked, so the numbers may sit at any height.
      if (on[y * 320 + x] == off[y * 320 + x]) continue;
      (x >= 42 && x <= 142 ? changedInBar : x >= 178 && x <= 278 ? changedInBar2 : changedOutside)++;
    }
  EXPECT_GT(changedInBar, 0) << "700 and 300 in the debug font";
  EXPECT_GT(changedInBar2, 0) << "side 2's 1000";
  EXPECT_EQ(changedOutside, 0) << "clipped to the bar's columns";
  gGame->debugShow = 0;
}

TEST_F(FightScreenTest, Pictures) {
  PlayerRec* p1 = Player(1);
  PlayerRec* p2 = Player(2);
  struct Shot {
    const char* name;
    int32_t life1, red1, life2, power1, power2;
  };
  // Side 2's shown and red life move together, so a pending red part appears on side 1 alone. Each
  // shot also goes through the pixel comparison in Picture.
  for (const Shot& s : {Shot{"full", 1000, 1000, 1000, 0, 3000}, Shot{"red-pending", 700, 1000, 300, 999, 1000},
                        Shot{"empty", 0, 0, 0, 3000, 0}}) {
    p1->life = p1->lifeShown = s.life1;
    p1->lifeRed = s.red1;
    p2->life = p2->lifeShown = p2->lifeRed = s.life2;
    p1->power = p1->powerShown = s.power1;
    p2->power = p2->powerShown = s.power2;
    Picture(s.name);
  }
  gGame->roundTimer = -1;
  p2->lifeMax = 0;
  Picture("infinite-time-lifemax-0");
}

// Icons recorded by the KOs of a match, each round's before its win is
// counted, then drawn: a teammate KO, a victim of side 0, a throw, a throw
// that is also special or hyper, and a time-over draw for both sides.
TEST_F(FightScreenTest, IconsFromKosAndATimeOverDraw) {
  const FightScreenDef& f = gGame->fight;
  PlayerRec* p1 = Player(1);
  Player(2);
  gGame->firstSlot = 1, gGame->lastSlot = 2;
  // Side 1 ends with five wins, so the limit is raised to keep its icons on screen instead of the
  // counter.
  gGame->fight.useIconUpTo = 9;
  struct Ko {
    int32_t victim, attacker, attr;
    int32_t side, kind;  // credited
    int32_t life1;       // side 1's life at the KO
  };
  // The first KO has victim and attacker on side 1, so side 2 gets the credit with a teammate
  // icon. The third is a plain throw (0x40) won at 600 life and is the one that is not perfect. In
  // the last two, the bits 0x10 and 0x20 outrank the throw bits, giving a special and a hyper
  // icon.
  const Ko kos[] = {
      {1, 1, 0, 2, kIconTeammate, 1000}, {0, 2, 0, 1, kIconNormal, 1000}, {2, 1, 0x40, 1, kIconThrow, 600},
      {2, 1, 0x40 | 0x10, 1, kIconSpecial, 1000}, {2, 1, 0x80 | 0x20, 1, kIconHyper, 1000},
  };
  for (const Ko& k : kos) {
    // The life has to be set before the icon is recorded, because whether the win was perfect is
    // judged from it at that moment.
    p1->life = k.life1;
    RoundWinIconFromKo(k.victim, k.attacker, k.attr);
    // The number of wins so far is the index the next icon goes to. Counting the win first would
    // leave index 0 empty and shift the whole row.
    ++gGame->roundsWon[k.side];
  }
  gGame->roundPhase = 3;  // once the round is over nothing more is recorded
  RoundWinIconSet(1, 0, kIconSuicide);
  gGame->roundPhase = 2;
  p1->life = 1000;
  RoundWinIconSet(1, 0, kIconTimeOver);  // a time-over draw credits both sides
  RoundWinIconSet(2, 0, kIconTimeOver);
  // Both icons are recorded before either win is counted, for the same reason as in the loop
  // above.
  ++gGame->roundsWon[1], ++gGame->roundsWon[2];
  EXPECT_EQ(std::vector<int32_t>(gGame->winIcons[0], gGame->winIcons[0] + 5),
            (std::vector<int32_t>{kIconNormal, kIconThrow, kIconSpecial, kIconHyper, kIconTimeOver}));
  EXPECT_EQ(std::vector<int32_t>(gGame->winIcons[2], gGame->winIcons[2] + 5),
            (std::vector<int32_t>{kIconPerfect, kIconNotPerfect, kIconPerfect, kIconPerfect, kIconPerfect}));
  EXPECT_EQ(gGame->winIcons[1][0], kIconTeammate);
  EXPECT_EQ(gGame->winIcons[1][1], kIconTimeOver);

  const std::vector<ScreenElemCall> calls = Frame();
  const FightWinIconDef& w1 = f.winIcon[0];
  const auto timeOver = Of(calls, w1.icon[kIconTimeOver]);
  ASSERT_EQ(timeOver.size(), 1u);
  EXPECT_EQ(timeOver[0].x, w1.posX + 4 * w1.offsetX);
  // Four of side 1's five wins are perfect; the throw won at 600 life is not.
  EXPECT_EQ(Of(calls, w1.icon[kIconPerfect]).size(), 4u);
  EXPECT_EQ(Of(calls, f.winIcon[1].icon[kIconTeammate]).size(), 1u);
  EXPECT_EQ(Of(calls, f.winIcon[1].icon[kIconTimeOver]).size(), 1u);
  Picture("icons-from-kos");
}

// Positions, ranges and offsets are content: at the ends of the int range
// the layout saturates instead of overflowing (the sanitizer ends the test
// on an overflow).
TEST_F(FightScreenTest, HostileLayoutValuesSaturate) {
  // Taken by reference without const, since this test writes into the loaded definition. The
  // changes do not reach other tests, because SetUp loads the definition again.
  FightScreenDef& f = gGame->fight;
  PlayerRec* p1 = Player(1);
  PlayerRec* p2 = Player(2);
  p1->life = p1->lifeShown = 700;
  p2->power = p2->powerShown = 3000;
  // The sum 2147483637 + 100 lies 90 past the largest int.
  f.lifebar[0].posX = 2147483647 - 10, f.lifebar[0].rangeTo = 100;
  f.lifebar[0].posY = 2147483647;
  // The smallest int has to be written as -2147483647 - 1, because the literal 2147483648 does not
  // fit an int. Adding the bar's rangeTo, which leads to the left, goes below the range.
  f.lifebar[1].posX = -2147483647 - 1, f.lifebar[1].rangeFrom = 2147483647;
  f.powerbar[1].posX = 2147483647, f.powerbar[1].rangeTo = -2147483647 - 1;
  f.comboPosY = 2147483647, f.comboTextOffsetX = 2147483647, f.comboTextOffsetY = 2147483647;
  gGame->disp.displayMode = 4;
  gGame->debugShow = 1;
  for (int layer = 0; layer < 3; ++layer) FightScreenDraw(layer);
  // The two sides get opposite extremes because side 2's counter is mirrored at the right edge, so
  // its place is computed in the other direction.
  gGame->combo[1] = ComboRecord{.displayTicks = 1, .hits = 5, .shownHits = 5, .slideX = 2147483647};
  gGame->combo[2] = ComboRecord{.displayTicks = 1, .hits = 5, .shownHits = 5, .slideX = -2147483647 - 1};
  ComboDraw(1);
  ComboDraw(2);
  // TearDown does not put the display mode back, so that is done here.
  gGame->disp.displayMode = 0;
  // Here 2147483647 times 2147483647 is about 4.6e18, which still fits 64 bits; divided by a
  // maximum of 1 it has to be cut down to the int range.
  const LifeBarFill fill = LifeBarFillOf(2147483647, 2147483647, 1, 2147483647);
  EXPECT_EQ(fill.life, 2147483647);
  EXPECT_EQ(fill.end, 2147483647);
}

// The palette groups of a match hold the fight definition's graphics: its
// sprites under the fight screen's group, each fight font's glyph image
// under the fonts' group.
TEST_F(FightScreenTest, PaletteGroupsHoldTheFightSpritesAndFonts) {
  const FightScreenDef& f = gGame->fight;
  PalGroupRebuild();
  const PalGroupList& list = *gGame->palGroupList;
  // True when every palette of the archive has a list entry with that same pointer and one of the
  // wanted bits. An archive without palettes fails, so an empty one cannot pass unnoticed.
  auto registered = [&](SprArchive* archive, uint32_t bits) {
    int palettes = 0, found = 0;
    // ArrayNext gets no position, so the array keeps the cursor itself; a second walk over the
    // same array inside this loop would disturb it.
    for (void* pal = ArrayFirst(archive->palettes); pal; pal = ArrayNext(archive->palettes)) {
      ++palettes;
      for (int32_t i = 0; i < list.count; ++i) {
        if (list.entries[i].palette == pal && (list.entries[i].flag.words[0] & bits)) {
          ++found;
          break;
        }
      }
    }
    return palettes > 0 && found == palettes;
  };
  EXPECT_TRUE(registered(f.sprites, kPalGroupFight));
  for (int n = 0; n < 3; ++n) EXPECT_TRUE(registered(f.fonts[n]->image, kPalGroupFightFont)) << "font " << n;
  // The empty slots all hold one debug font: its palettes are listed once.
  for (int32_t i = 0; i < list.count; ++i) {
    for (int32_t j = i + 1; j < list.count; ++j) EXPECT_NE(list.entries[i].palette, list.entries[j].palette);
  }
}

// ---- Bar animation ----

TEST_F(FightScreenTest, AThirtyPointHitFrameByFrame) {
  // The record starts with 1000 shown and 1000 red. Lowering life alone is the hit, and the ticks
  // then let the other two follow.
  PlayerRec* p = Player(1);
  p->life = 970;
  p->moveType = 2;  // still being hit
  std::vector<int32_t> shown, red;
  // The first step is 3 + 9 = 12, giving 988. With 18 left it is 1.8 + 9 = 10.8, giving 977 once
  // the fraction is dropped. The third would pass 970 and stops there.
  for (int i = 0; i < 6; ++i) {
    LifeBarTick(p);
    shown.push_back(p->lifeShown);
    red.push_back(p->lifeRed);
  }
  // 10 % of the difference plus 9 a frame, never below life.
  EXPECT_EQ(shown, (std::vector<int32_t>{988, 977, 970, 970, 970, 970}));
  EXPECT_EQ(red, (std::vector<int32_t>(6, 1000))) << "the red part waits while the player is hit";
  p->moveType = 0;
  red.clear();
  for (int i = 0; i < 4; ++i) {
    LifeBarTick(p);
    red.push_back(p->lifeRed);
  }
  // The red part moves by a tenth of its distance to the life: 3 of 30, then 2.7 of 27. Dropping
  // the fraction of the result makes each of these steps 3, and it also makes a remaining distance
  // of 1 still close.
  EXPECT_EQ(red, (std::vector<int32_t>{997, 994, 991, 988}));
  for (int i = 0; i < 200; ++i) LifeBarTick(p);
  EXPECT_EQ(p->lifeRed, 970) << "it drains all the way";

  // KO'd and lying for more than 60 ticks: the red part moves though hit.
  p->life = 0;
  p->lifeShown = 0;
  p->lifeRed = 500;
  p->moveType = 2;
  p->stateNo = 5150;
  // The limit is strict: at 60 ticks in the state the red part still waits, at 61 it moves by a
  // tenth of 500, to 450.
  p->stateTime = 60;
  LifeBarTick(p);
  EXPECT_EQ(p->lifeRed, 500);
  p->stateTime = 61;
  LifeBarTick(p);
  EXPECT_EQ(p->lifeRed, 450);

  // Paused or in slow motion nothing moves.
  p->lifeRed = 500;
  gGame->pausedFlag = 1;
  LifeBarTick(p);
  gGame->pausedFlag = 0;
  gGame->slowAcc = 1;
  LifeBarTick(p);
  EXPECT_EQ(p->lifeRed, 500);
}

TEST_F(FightScreenTest, RecoveryRisesByFourPercentAFrame) {
  PlayerRec* p = Player(1);
  p->life = 1000;
  p->lifeShown = 500;
  p->lifeRed = 400;
  std::vector<int32_t> shown;
  for (int i = 0; i < 14; ++i) {
    LifeBarTick(p);
    shown.push_back(p->lifeShown);
  }
  EXPECT_EQ(shown.front(), 540);
  // Each frame adds 40, which is 4 percent of the maximum of 1000. After 12 frames 500 has become
  // 980, and the 13th adds just the 20 that are left.
  EXPECT_EQ(shown[11], 980);
  EXPECT_EQ(shown[12], 1000) << "the last step only what is left";
  EXPECT_EQ(p->lifeRed, 1000) << "pulled up once the life is reached";
  // 4 percent of 10 is 0.4, which would drop to 0 and leave the bar stuck without the lower limit
  // of 1.
  p->lifeMax = 10;  // a tiny maximum still moves by at least 1
  p->life = 10;
  p->lifeShown = 5;
  LifeBarTick(p);
  EXPECT_EQ(p->lifeShown, 6);
}

TEST_F(FightScreenTest, PowerRisesAndEachNewLevelSounds) {
  // While this object lives, sounds go to a fake that records the calls, so a sound played shows
  // up as one more voice_start.
  SndFakeInstalled sound;
  SndArchive* levels = SndArchiveCreate(4);
  for (int n = 0; n < 3; ++n) SndArchiveAdd(levels, SndFake::MakeSample(100, 11025), 5, n);
  SndArchive* own = gGame->fight.sounds;
  // The definition's own archive is swapped for one the test owns. It has to be put back before
  // the test's archive is freed, or the definition would point at freed memory.
  gGame->fight.sounds = levels;
  PlayerRec* p = Player(1);
  p->power = 1000;
  std::vector<int32_t> shown;
  for (int i = 0; i < 4; ++i) {
    PowerBarTick(p);
    shown.push_back(p->powerShown);
  }
  // The step is a tenth of the distance plus 15: 100 + 15 = 115, then 88.5 + 15 on top of that
  // gives 218 without the fraction.
  EXPECT_EQ(shown, (std::vector<int32_t>{115, 218, 311, 394}));
  // The sound already came on the first tick, when the bar showed 115. The level is taken from the
  // power, and powerShownPrev remembers it so that the following ticks stay silent.
  EXPECT_EQ(sound.fake.Count("voice_start"), 1) << "level 1 once, from power itself";
  EXPECT_EQ(p->powerShownPrev, 1);
  for (int i = 0; i < 100; ++i) PowerBarTick(p);
  EXPECT_EQ(p->powerShown, 1000);
  EXPECT_EQ(sound.fake.Count("voice_start"), 1);
  p->power = 3000;
  PowerBarTick(p);
  EXPECT_EQ(sound.fake.Count("voice_start"), 2) << "level 3 sounds; the levels skipped do not";
  p->power = 999;
  PowerBarTick(p);
  EXPECT_EQ(p->powerShown, 999) << "falls at once";
  EXPECT_EQ(sound.fake.Count("voice_start"), 2) << "going down plays nothing";
  p->power = 2000;
  // Power had fallen to level 0, so reaching level 2 is a rise again and sounds, although level 3
  // had been reached before.
  PowerBarTick(p);
  EXPECT_EQ(sound.fake.Count("voice_start"), 3);
  gGame->fight.sounds = own;
  SndArchiveFree(levels);
}

// ComboAdd over a run of hits: one hit never shows; the second starts the
// counter at start.x for displaytime ticks; 1000 hits show as 999.
TEST_F(FightScreenTest, ComboAddStartsTheCounterFromTheSecondHit) {
  const FightScreenDef& f = gGame->fight;
  ComboRecord& c = gGame->combo[1];
  ComboAdd(1, 1);
  EXPECT_EQ(c.hits, 1);
  EXPECT_EQ(c.displayTicks, 0);
  EXPECT_EQ(c.shownHits, 0);
  ComboAdd(1, 1);
  EXPECT_EQ(c.displayTicks, f.comboDisplayTime);
  EXPECT_EQ(c.shownHits, 2);
  EXPECT_EQ(c.slideX, f.comboStartX);
  // Both values are moved away from what a fresh start would set, so the next hits show which of
  // them is renewed: the time is, the slide is not.
  c.slideX = f.comboPosX;  // slid in
  c.displayTicks = 5;
  // The total becomes 2 + 998 = 1000 hits, the first number the three-digit limit has to hold
  // back.
  ComboAdd(1, 998);
  EXPECT_EQ(c.shownHits, 999);
  EXPECT_EQ(c.displayTicks, f.comboDisplayTime);
  EXPECT_EQ(c.slideX, f.comboPosX) << "a showing counter does not slide in again";
  ComboAdd(3, 5);
  ComboAdd(0, 5);
  EXPECT_EQ(gGame->combo[0].hits, 0) << "other sides do nothing";
}

// ---- Combo counter ----

TEST_F(FightScreenTest, ComboCounterOnBothSides) {
  const FightScreenDef& f = gGame->fight;
  // Draws one side's counter on black and returns the leftmost and rightmost coloured column. If
  // nothing was drawn the result is 320 and -1, which is what the one-hit check relies on.
  auto drawn = [&](int side) {
    BufferFill(screen_, 0);
    ComboDraw(side);
    int minX = 320, maxX = -1;
    const std::vector<uint16_t> px = BufferPixels(screen_);
    for (int i = 0; i < 320 * 240; ++i)
      if (px[i]) minX = std::min(minX, i % 320), maxX = std::max(maxX, i % 320);
    return std::pair{minX, maxX};
  };
  ComboRecord& c1 = gGame->combo[1];
  c1 = {.displayTicks = f.comboDisplayTime, .hits = 1, .shownHits = 1, .slideX = f.comboPosX};
  EXPECT_EQ(drawn(1).second, -1) << "one hit never shows";
  // Only shownHits changes while hits stays at 1, so the counter draws from the shown number.
  c1.shownHits = 12;
  const auto left = drawn(1);
  EXPECT_GE(left.first, f.comboPosX);
  EXPECT_LT(left.second, 160);
  gGame->combo[2] = c1;
  const auto right = drawn(2);
  EXPECT_GT(right.first, 160);
  // A place x on side 1 mirrors to 320 - x - 1 on side 2, so the text has to end at or before that
  // column.
  EXPECT_LE(right.second, 320 - f.comboPosX - 1) << "mirrored at the right edge";
  c1.shownHits = 1000;  // the count shows at most 999
  gGame->combo[2].shownHits = 5;
  gGame->combo[2].slideX = f.comboPosX / 2;  // sliding in
  BufferFill(screen_, Rgb565(4, 12, 10));
  ComboDraw(1);
  ComboDraw(2);
  EXPECT_NE(PictureSave(screen_, PictureFolder(), "fightscreen-combo"), "");
}

}  // namespace
