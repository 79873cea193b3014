/*
 * Exercises the palette library from converting a single colour up to timed effects and palette
 * files. Effects change a palette's parameters first; the 16-bit table follows when the palette is
 * drawn, and a running conversion count shows whether that work was done or skipped. The PalLib
 * fixture brings up the global effect state and plays frames as update, draw, commit, in that
 * order. PalFxTimeline adds a registered palette and a scene, so that an effect ticks through a
 * group list or the screen-wide state. PalFiles works on temporary files and needs no global
 * state.
 */
#include "lib/pal-lib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "act-write.h"
#include "lib/spr-lib.h"
#include "lib/vfile.h"
#include "support/temp-dir.h"

namespace {

struct Rgb {
  int r, g, b;
};

// The last two arguments are an inclusive index range, so 0, 0 converts exactly one colour into
// one table entry.
uint16_t ConvertOne(PalRgb colour, const PalFxParams& params) {
  uint16_t out = 0;
  PalConvert(&colour, &params, &out, 0, 0);
  return out;
}

// Arguments follow the field order of PalFxParams. For colour and the three multipliers 256 is
// neutral; for the adds and the inversion it is 0.
PalFxParams With(int colour, int ar, int ag, int ab, int mr, int mg, int mb, int invert) {
  return {colour, ar, ag, ab, mr, mg, mb, invert};
}

// The palette's 256 colours: index i is (i, 255 - i, i / 2).
std::vector<PalRgb> Ramp() {
  std::vector<PalRgb> c(256);
  // For example, index 200 is (200, 55, 100). The channels differ at nearly all indices, so
  // swapped channels show up in a comparison.
  for (int i = 0; i < 256; ++i) c[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
  return c;
}

class PalLib : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here skips the test body, so no test runs without the global state.
    ASSERT_EQ(PalGlobalInit(), 1);
    // In mode 0 the screen effect reaches the palettes. Setting it here keeps a test from
    // depending on the mode another one left.
    PalCombineModeSet(0);
  }
  void TearDown() override { PalGlobalFree(); }
  // One screen frame: update, draw (refresh) the given palettes, commit.
  int64_t Frame(std::initializer_list<Palette*> drawn) {
    // The counter keeps running across calls, so the difference leaves out conversions made
    // earlier, such as those of PalInit.
    const int64_t before = PalConvertCount();
    PalGlobalUpdate();
    for (Palette* p : drawn) PalTableUpdate(p);
    PalGlobalCommit();
    return PalConvertCount() - before;
  }
};

TEST(PalConvert, EffectPerColourTable) {
  // The wanted channels are packed before the comparison, so differences lost in 5 or 6 bits do
  // not count.
  struct Case {
    const char* what;
    PalRgb in;
    PalFxParams params;
    Rgb want;  // channels before packing
  };
  const PalFxParams id = kPalFxIdentity;
  // Grey is (5r + 7g + 4b) >> 4, so pure red gives 1275 >> 4 = 79. At colour 128 half of the
  // original stays: red is (128 * 255 + 128 * 79) >> 8 = 167, and green is 128 * 79 >> 8 = 39.
  // Inversion comes before the add: 250 turns into 5, then 15, while 0 turns into 255 and stays
  // there because 265 saturates.
  const Case cases[] = {
      {"identity white", {255, 255, 255, 0}, id, {255, 255, 255}},
      {"identity dark", {8, 4, 8, 0}, id, {8, 4, 8}},
      {"colour 0 greys red", {255, 0, 0, 0}, With(0, 0, 0, 0, 256, 256, 256, 0), {79, 79, 79}},
      {"colour 128 half grey", {255, 0, 0, 0}, With(128, 0, 0, 0, 256, 256, 256, 0), {167, 39, 39}},
      {"saturating adds", {10, 100, 200, 0}, With(256, 300, 0, -300, 256, 256, 256, 0), {255, 100, 0}},
      {"mul 512 saturates", {200, 200, 200, 0}, With(256, 0, 0, 0, 512, 256, 128, 0), {255, 200, 100}},
      {"invert then add 10", {0, 250, 128, 0}, With(256, 10, 10, 10, 256, 256, 256, 1), {255, 15, 137}},
      {"invert on the mul path", {0, 250, 128, 0}, With(256, 10, 10, 10, 256, 256, 255, 1), {255, 15, 136}},
      {"negative mul is 0", {200, 200, 200, 0}, With(256, 0, 0, 0, -256, 256, 256, 0), {0, 200, 200}},
      {"huge terms saturate", {1, 1, 1, 0},
       With(256, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 0,
            std::numeric_limits<int32_t>::max(), 256, std::numeric_limits<int32_t>::min(), 0),
       {255, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ConvertOne(c.in, c.params), PalPack565(c.want.r, c.want.g, c.want.b));
  }
  EXPECT_EQ(ConvertOne({255, 255, 255, 0}, id), 0xFFFF);
  // Packing keeps 5, 6 and 5 bits: 8 >> 3 = 1, 4 >> 2 = 1 and 8 >> 3 = 1 give 0x0800 + 0x0020 +
  // 0x0001.
  EXPECT_EQ(ConvertOne({8, 4, 8, 0}, id), 0x0821);
}

TEST(PalConvert, WritesOnlyTheTableRange) {
  std::vector<PalRgb> colours = Ramp();
  // One guard word lies on each side of the 256 entries. Passing data() + 1 lets a write at index
  // -1 or 256 show up as a changed guard.
  std::vector<uint16_t> table(258, 0xABCD);
  // The range -5 to 400 is clamped to 0 to 255, so both ends of the table are still filled.
  PalConvert(colours.data(), &kPalFxIdentity, table.data() + 1, -5, 400);
  EXPECT_EQ(table[0], 0xABCD);
  EXPECT_EQ(table[257], 0xABCD);
  EXPECT_EQ(table[1 + 255], PalPack565(255, 0, 127));

  // A palette announcing more than 256 colours fills exactly its table.
  std::vector<PalRgb> many(300, PalRgb{255, 255, 255, 0});
  Palette pal;
  ASSERT_EQ(PalInit(&pal, 300, many.data(), 0), 1);
  EXPECT_EQ(pal.table[255], 0xFFFF);
}

TEST(PalRgbOps, PerChannelOperations) {
  // The fourth bytes are nonzero so that the test can tell a carried-over byte from a cleared one.
  const PalRgb src[2] = {{200, 10, 0, 7}, {100, 255, 50, 9}};
  PalRgb out[2];
  // 256 stands for a factor of 1: 200 * 512 >> 8 = 400 is cut to 255, and 10 * 128 >> 8 = 5.
  PalRgbMul(src, out, 512, 128, -256, 0, 1);
  EXPECT_EQ(out[0].r, 255);
  EXPECT_EQ(out[0].g, 5);
  EXPECT_EQ(out[0].b, 0);
  EXPECT_EQ(out[1].b, 0);  // 50 x -256 clamps at 0
  EXPECT_EQ(out[0].x, 7);
  // Sums are clamped at both ends: 200 + 100 gives 255, 10 - 20 gives 0 and 50 + 300 gives 255.
  PalRgbAdd(src, out, 100, -20, 300, 0, 1);
  EXPECT_EQ(out[0].r, 255);
  EXPECT_EQ(out[0].g, 0);
  EXPECT_EQ(out[1].b, 255);
  // Factor 0 leaves pure grey: (1000 + 70 + 0) >> 4 = 66 in the channels.
  PalRgbColor(src, out, 0, 0, 0);
  const int grey = (5 * 200 + 7 * 10 + 4 * 0) >> 4;
  EXPECT_EQ(out[0].r, grey);
  EXPECT_EQ(out[0].g, grey);
  // Half strength mixes the colour with its own grey: the second colour's grey is 2485 >> 4 = 155,
  // so green becomes (128 * 255 + 128 * 155) >> 8 = 205.
  PalRgbColor(src, out, 128, 1, 1);
  const int grey1 = (5 * 100 + 7 * 255 + 4 * 50) >> 4;
  EXPECT_EQ(out[1].g, (128 * 255 + 128 * grey1) >> 8);
  // A factor above 256 acts as no greying. The output still holds earlier results, so the call has
  // to write both colours for the comparison to succeed.
  PalRgbColor(src, out, 300, 0, 1);
  EXPECT_EQ(std::memcmp(src, out, sizeof src), 0);
  PalRgbInvert(src, out, 0, 1);
  EXPECT_EQ(out[0].r, 55);
  EXPECT_EQ(out[1].g, 0);
}

TEST_F(PalLib, InitCopiesOrRefersAndRebuildsTheTable) {
  std::vector<PalRgb> colours = Ramp();
  Palette owned, shared;
  // With 1 as the last argument the palette takes its own copy of the colours; with 0 it points at
  // the caller's array, which must then outlive it.
  ASSERT_EQ(PalInit(&owned, 256, colours.data(), 1), 1);
  ASSERT_EQ(PalInit(&shared, 256, colours.data(), 0), 1);
  EXPECT_EQ(owned.ownsColors, 1);
  EXPECT_NE(owned.colors, colours.data());
  EXPECT_EQ(shared.colors, colours.data());
  // PalInit itself builds the table, before any frame is drawn: index 10 is (10, 245, 5).
  EXPECT_EQ(owned.table[10], PalPack565(10, 245, 5));
  EXPECT_EQ(PalSetColors(&owned, 256, colours.data()), 0);  // owns its colours
  Palette copy;
  // The copy borrows the colour pointer without ownership, so it is usable only while the owner's
  // colours live. That is why the owner is released last.
  PalCopy(&copy, &owned);
  EXPECT_EQ(copy.ownsColors, 0);
  EXPECT_EQ(copy.colors, owned.colors);
  PalRelease(&copy);  // frees nothing
  PalRelease(&owned);
  EXPECT_EQ(owned.colors, nullptr);
}

TEST_F(PalLib, ConvertsLazilyOncePerChange) {
  std::vector<PalRgb> colours = Ramp();
  Palette a, b;
  PalInit(&a, 256, colours.data(), 0);
  PalInit(&b, 256, colours.data(), 0);
  EXPECT_EQ(Frame({&a, &b}), 0) << "nothing changed since init";

  // The call alters the parameters alone; the conversion it causes falls inside the next Frame,
  // where it is counted.
  PalEffectAdd(&a, 10, 0, 0);
  EXPECT_EQ(Frame({&a, &b}), 1) << "exactly one conversion for one change";
  EXPECT_EQ(a.table[0], PalPack565(10, 255, 0));
  EXPECT_EQ(Frame({&a, &b}), 0);

  // The frame loop resets and re-applies the same effect: no conversion.
  PalEffectReset(&a);
  PalEffectAdd(&a, 10, 0, 0);
  // What matters is the state at draw time: after the reset and the same add, the parameters match
  // those the table was built from.
  EXPECT_EQ(Frame({&a}), 0);

  // New colours are one conversion.
  std::vector<PalRgb> other(256, PalRgb{0, 0, 0, 0});
  // A count of -1 keeps the palette's present count, here 256.
  EXPECT_EQ(PalSetColors(&b, -1, other.data()), 1);
  EXPECT_EQ(b.count, 256);
  EXPECT_EQ(Frame({&b}), 1);
  EXPECT_EQ(b.table[200], 0);
  // Neither the colour pointer nor the parameters differ here, so without the mark this frame
  // would convert nothing.
  PalMarkChanged(&b);
  EXPECT_EQ(Frame({&b}), 1);

  // A screen-wide change converts every drawn palette once.
  PalGlobalSetAdd(0, 0, 100);
  EXPECT_EQ(Frame({&a, &b}), 2);
  EXPECT_EQ(Frame({&a, &b}), 0);
  // Own and screen effects add up: palette a keeps its red 10 and gains blue 100, while b has only
  // black colours to tint.
  EXPECT_EQ(a.table[0], PalPack565(10, 255, 100));
  EXPECT_EQ(b.table[0], PalPack565(0, 0, 100));
}

TEST_F(PalLib, OwnChangeUnderASteadyScreenTintKeepsTheTint) {
  std::vector<PalRgb> colours = Ramp();
  Palette pal;
  PalInit(&pal, 256, colours.data(), 0);
  PalGlobalSetAdd(0, 0, 100);
  // This frame absorbs the tint, so the single conversion counted later comes from the palette's
  // own change.
  Frame({&pal});
  EXPECT_EQ(pal.table[0], PalPack565(0, 255, 100));
  // Red at index 200 becomes 200 * 128 >> 8 = 100. Blue is 100 + 100 = 200; building the table
  // from the palette's own terms alone would leave it at 100.
  PalEffectMul(&pal, 128, 256, 256);
  EXPECT_EQ(Frame({&pal}), 1);
  // Own mul on red, the screen's blue still there.
  EXPECT_EQ(pal.table[200], PalPack565(100, 55, 200));
}

TEST_F(PalLib, CombineModeOtherThanZeroIgnoresTheScreenEffect) {
  std::vector<PalRgb> colours = Ramp();
  Palette pal;
  PalInit(&pal, 256, colours.data(), 0);
  PalCombineModeSet(1);
  PalGlobalSetAdd(0, 0, 100);
  // Outside mode 0 a screen change does not make the table stale, so the one built at init stays
  // in use.
  EXPECT_EQ(Frame({&pal}), 0);
  EXPECT_EQ(pal.table[0], PalPack565(0, 255, 0));
  PalCombineModeSet(0);
}

TEST_F(PalLib, ColourMapAndGlobalLifecycle) {
  EXPECT_EQ(PalColorMap(0x1234), 0x1234) << "identity maps unchanged";
  // The setter takes effect at once for PalColorMap and the identity flag, without waiting for
  // PalGlobalUpdate.
  PalGlobalSetAdd(0, 0, 100);
  EXPECT_EQ(PalGlobalGet()->identity, 0);
  // 0xF800 is pure red: blue gains 100.
  EXPECT_EQ(PalColorMap(0xF800), PalPack565(0xF8, 0, 100));
  const int32_t generation = PalGlobalGet()->generation;
  PalGlobalUpdate();
  // The update turns a pending change into one step of the generation; the commit then clears the
  // changed flag.
  EXPECT_EQ(PalGlobalGet()->generation, generation + 1);
  PalGlobalCommit();
  EXPECT_EQ(PalGlobalGet()->changed, 0);
  // Setting the same terms again is no change.
  PalGlobalSetAdd(0, 0, 100);
  EXPECT_EQ(PalGlobalGet()->changed, 0);
  // A change undone within the frame advances nothing.
  PalGlobalSetInvert(1);
  // The update judges the net result, so terms that are back where they were neither raise the
  // generation nor leave the frame marked as changed.
  PalGlobalSetInvert(0);
  PalGlobalUpdate();
  EXPECT_EQ(PalGlobalGet()->generation, generation + 1);
  EXPECT_EQ(PalGlobalGet()->changed, 0);
  PalGlobalReset();
  EXPECT_EQ(PalGlobalGet()->identity, 1);
  EXPECT_EQ(PalColorMap(0xF800), 0xF800);
}

TEST_F(PalLib, EffectOperations) {
  std::vector<PalRgb> colours = Ramp();
  Palette pal;
  PalInit(&pal, 256, colours.data(), 0);
  PalEffectAdd(&pal, 0, 0, 0);
  PalEffectMul(&pal, 256, 256, 256);
  PalEffectInvert(&pal, 0);
  PalEffectColor(&pal, 256);
  // Comparing the whole flag word, not just the identity bit, also proves that no other flag was
  // set by neutral calls.
  EXPECT_EQ(pal.flags, kPalParamsIdentity) << "neutral values change nothing";
  PalEffectInvert(&pal, 1);
  PalEffectInvert(&pal, 1);
  EXPECT_EQ(pal.params.invert, 0) << "two inversions cancel";
  // Repeated multiplications compound as a * b >> 8: red goes 256, 128, 64. Green goes 256, 512
  // and stays at 512, since intermediate factors above 256 are kept.
  PalEffectMul(&pal, 128, 512, 256);
  PalEffectMul(&pal, 128, 256, 256);
  EXPECT_EQ(pal.params.mulR, 64);
  EXPECT_EQ(pal.params.mulG, 512);
  PalEffectColor(&pal, 128);
  EXPECT_EQ(pal.params.colour, 128);
  PalEffectAdd(&pal, std::numeric_limits<int32_t>::max(), 0, 0);
  // The second add would overflow 32 bits, so the sum stops at the largest value.
  PalEffectAdd(&pal, std::numeric_limits<int32_t>::max(), 0, 0);
  EXPECT_EQ(pal.params.addR, std::numeric_limits<int32_t>::max());
  PalEffectReset(&pal);
  EXPECT_EQ(std::memcmp(&pal.params, &kPalFxIdentity, sizeof kPalFxIdentity), 0);
  EXPECT_TRUE(pal.flags & kPalParamsIdentity);
}

// Groups.

PalGroupFlag Word0(uint32_t bits) {
  // The other words must be zero: the player slots have their bits there, and a stray one would
  // match players.
  PalGroupFlag f = {};
  f.words[0] = bits;
  return f;
}

TEST_F(PalLib, GroupsSelectByMask) {
  std::vector<PalRgb> colours(256, PalRgb{200, 200, 200, 0});
  Palette stage, fight, font, fx, player;
  for (Palette* p : {&stage, &fight, &font, &fx, &player}) PalInit(p, 256, colours.data(), 0);
  PalGroupList list = {};
  PalGroupClearAndReserve(&list);
  EXPECT_EQ(list.capacity, 64);
  ASSERT_EQ(PalGroupRegister(&list, &stage, Word0(kPalGroupStage)), 1);
  // A repeated registration reports success although it adds nothing.
  ASSERT_EQ(PalGroupRegister(&list, &stage, Word0(kPalGroupStage)), 1);
  EXPECT_EQ(list.count, 1) << "same palette and flag: one entry";
  PalGroupRegister(&list, &fight, Word0(kPalGroupFight));
  PalGroupRegister(&list, &font, Word0(kPalGroupFightFont));
  PalGroupRegister(&list, &fx, Word0(kPalGroupFightFx));
  PalGroupRegister(&list, &player, PalGroupFlagForSlot(2));
  PalGroupRegister(&list, &player, Word0(kPalGroupFight));
  EXPECT_EQ(list.count, 6) << "one palette under two flags: two entries";
  EXPECT_EQ(list.stageCount, 1);
  EXPECT_EQ(PalGroupRegister(&list, nullptr, Word0(1)), 0);

  // The mask covers stage, fight and font but not fx. With fight taken out, the player stays
  // untouched too, as its entries carry slot 2 and fight.
  PalGroupMul(&list, Word0(0xB00 & ~kPalGroupFight), 80, 80, 128);
  EXPECT_EQ(stage.params.mulR, 80);
  EXPECT_EQ(font.params.mulB, 128);
  EXPECT_EQ(fight.params.mulR, 256);
  EXPECT_EQ(fx.params.mulR, 256);
  EXPECT_EQ(player.params.mulR, 256);
  // Multipliers compound, so without this reset the next call would take the stage from 80 to 80 *
  // 80 >> 8 = 25.
  PalGroupResetAll(&list);

  PalGroupMul(&list, Word0(0xB00), 80, 80, 128);
  EXPECT_EQ(fight.params.mulR, 80);
  // Only one of the player's two entries matches, so the factor is applied once.
  EXPECT_EQ(player.params.mulR, 80) << "registered under the fight flag too";
  PalGroupResetAll(&list);

  PalGroupAdd(&list, PalGroupFlagForSlot(2), 5, 0, 0);
  EXPECT_EQ(player.params.addR, 5);
  EXPECT_EQ(stage.params.addR, 0);
  PalGroupReset(&list, PalGroupFlagForSlot(2));
  EXPECT_EQ(player.params.addR, 0);

  // Removal goes by flag, not by palette: the fight palette and the player's second entry go, the
  // player's slot entry stays, and the remaining entries keep their order.
  PalGroupUnregister(&list, Word0(kPalGroupFight));
  ASSERT_EQ(list.count, 4);
  EXPECT_EQ(list.entries[0].palette, &stage);
  EXPECT_EQ(list.entries[1].palette, &font);
  EXPECT_EQ(list.entries[2].palette, &fx);
  EXPECT_EQ(list.entries[3].palette, &player);
  PalGroupFree(&list);
  EXPECT_EQ(list.entries, nullptr);
}

TEST_F(PalLib, GroupListGrowsBySixteen) {
  // The vector gets its full size up front because the list stores pointers to its elements;
  // growing it later would leave them dangling.
  std::vector<Palette> pals(70);
  std::vector<PalRgb> colours = Ramp();
  PalGroupList list = {};
  for (Palette& p : pals) {
    PalInit(&p, 256, colours.data(), 0);
    ASSERT_EQ(PalGroupRegister(&list, &p, Word0(1)), 1);
  }
  EXPECT_EQ(list.count, 70);
  // 80 is the smallest multiple of 16 that holds 70 entries.
  EXPECT_EQ(list.capacity, 80);
  PalGroupClearAndReserve(&list);
  EXPECT_EQ(list.count, 0);
  // Clearing also brings the capacity back to 64, so a list that grew once does not stay large.
  EXPECT_EQ(list.capacity, 64);
  PalGroupFree(&list);
}

TEST(PalGroupFlag, PlayerBitsComeFromTheSlot) {
  struct Case {
    int32_t slot;
    int word;
    uint32_t bits;
  };
  // Slots 1 to 32 use word 1 and slots 33 to 64 use word 2, at bit (slot - 1) % 32: slot 60 is bit
  // 27 of word 2.
  const Case cases[] = {{1, 1, 1u}, {32, 1, 1u << 31}, {33, 2, 1u}, {60, 2, 1u << 27}, {64, 2, 1u << 31}};
  for (const Case& c : cases) {
    const PalGroupFlag f = PalGroupFlagForSlot(c.slot);
    for (int w = 0; w < 5; ++w) EXPECT_EQ(f.words[w], w == c.word ? c.bits : 0u) << "slot " << c.slot;
  }
  // Slots outside 1 to 64 give an empty flag, not one that wraps into another slot's bit.
  EXPECT_EQ(PalGroupFlagAny(PalGroupFlagForSlot(0)), 0);
  EXPECT_EQ(PalGroupFlagAny(PalGroupFlagForSlot(65)), 0);
  const PalGroupFlag a = PalGroupFlagForSlot(1), b = PalGroupFlagForSlot(33);
  const PalGroupFlag both = PalGroupFlagOr(a, b);
  EXPECT_EQ(both.words[1], 1u);
  EXPECT_EQ(both.words[2], 1u);
  EXPECT_EQ(PalGroupFlagXor(both, a).words[1], 0u);
  EXPECT_EQ(PalGroupFlagMatch(both, b), 1);
  EXPECT_EQ(PalGroupFlagMatch(a, b), 0);
}

TEST_F(PalLib, RegisterArchivePalettes) {
  SprArchive* archive = SprArchiveNew(0, 2);
  std::vector<PalRgb> colours = Ramp();
  Palette pal;
  PalInit(&pal, 256, colours.data(), 0);
  SprArchiveAddPal(archive, &pal, 0, 0);
  SprArchiveAddPal(archive, &pal, 0, 1);
  PalGroupList list = {};
  EXPECT_EQ(PalGroupRegisterArchive(&list, archive, Word0(kPalGroupStage)), 1);
  // Registering one palette twice under one flag would give a single entry, so a count of 2 shows
  // that the archive keeps a separate palette for each add.
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.stageCount, 2);
  EXPECT_EQ(list.entries[1].palette, SprArchivePal(archive, 1));
  // The entries point at the archive's palettes, so the list goes first.
  PalGroupFree(&list);
  SprArchiveFree(archive);
}

// Timed effects.

class PalFxTimeline : public PalLib {
 protected:
  void SetUp() override {
    // The base fixture must run first: it brings up the global state before a palette is set up.
    PalLib::SetUp();
    colours_ = Ramp();
    PalInit(&pal_, 256, colours_.data(), 0);
    PalGroupRegister(&list_, &pal_, Word0(kPalGroupStage));
    scene_ = {&list_, 0, 0};
  }
  void TearDown() override {
    PalGroupFree(&list_);
    PalLib::TearDown();
  }
  // One match frame: reset every registered palette, then tick the effect.
  void Tick(PalFx* fx) {
    // Effects add to what a palette already holds, so without the reset an add of 30 would read 60
    // on the second frame.
    PalGroupResetAll(&list_);
    PalFxTick(fx, Word0(kPalGroupStage), 0, 1, &scene_);
  }
  std::vector<PalRgb> colours_;
  Palette pal_;
  PalGroupList list_ = {};
  PalFxScene scene_;
};

TEST_F(PalFxTimeline, TimedEffectRunsItsTimeThenResets) {
  PalFx fx;
  PalFxInit(&fx);
  EXPECT_EQ(fx.colour, 256);
  EXPECT_EQ(fx.resetPending, 1);
  fx.time = 10;
  fx.addR = 30;
  fx.resetPending = 0;
  for (int t = 0; t < 10; ++t) {
    // Only the add is cleared by hand. Tick would reset the palette itself and hide the reset that
    // the effect has to make at the end.
    pal_.params.addR = 0;
    PalFxTick(&fx, Word0(kPalGroupStage), 0, 1, &scene_);
    EXPECT_EQ(pal_.params.addR, 30) << "tick " << t;
  }
  EXPECT_EQ(fx.elapsed, 10);
  // Stands for what the last active tick left behind, so that it shows which later tick clears it.
  pal_.params.addR = 30;
  PalFxTick(&fx, Word0(kPalGroupStage), 0, 1, &scene_);
  EXPECT_EQ(fx.time, 0) << "the eleventh tick ends it";
  EXPECT_EQ(fx.resetPending, 1);
  EXPECT_EQ(pal_.params.addR, 30) << "not reset yet";
  PalFxTick(&fx, Word0(kPalGroupStage), 0, 1, &scene_);
  EXPECT_EQ(pal_.params.addR, 0) << "reset on the tick after";
}

TEST_F(PalFxTimeline, SineAddFollowsElapsedTicks) {
  PalFx fx;
  PalFxInit(&fx);
  // A negative time runs without an end.
  fx.time = -1;
  fx.period = 60;
  fx.sinaddR = 60;
  const struct {
    int elapsed;
    int add;
  } cases[] = {{0, 0}, {15, 59}, {30, 0}, {45, -59}};
  // The sine completes one turn in 60 ticks, so 15 is its peak and 45 its trough. The scaled peak
  // comes out as 59, not 60. Elapsed is set before each tick because the tick uses it first and
  // counts it up afterwards.
  for (const auto& c : cases) {
    fx.elapsed = c.elapsed;
    Tick(&fx);
    EXPECT_EQ(pal_.params.addR, c.add) << "elapsed " << c.elapsed;
    EXPECT_EQ(fx.elapsed, c.elapsed + 1);
  }
  // A huge amplitude saturates instead of overflowing.
  fx.elapsed = 15;
  fx.sinaddR = std::numeric_limits<int32_t>::max();
  fx.addR = std::numeric_limits<int32_t>::max();
  Tick(&fx);
  EXPECT_EQ(pal_.params.addR, std::numeric_limits<int32_t>::max());
}

TEST_F(PalFxTimeline, PauseAndSlowMotion) {
  PalFx fx;
  PalFxInit(&fx);
  fx.time = 5;
  fx.mulG = 128;
  Tick(&fx);
  EXPECT_EQ(fx.elapsed, 1);
  // Slow motion still applies the effect, since the palettes are reset each frame, but holds its
  // clock; a pause skips both.
  scene_.slowMotion = 1;
  Tick(&fx);
  EXPECT_EQ(pal_.params.mulG, 128) << "applied in slow motion";
  EXPECT_EQ(fx.elapsed, 1) << "but not counted";
  scene_.slowMotion = 0;
  scene_.paused = 1;
  Tick(&fx);
  EXPECT_EQ(pal_.params.mulG, 256) << "paused: nothing applied";
  EXPECT_EQ(fx.elapsed, 1);
  scene_.paused = 0;
  PalGroupResetAll(&list_);
  // Called directly because Tick passes 1 as the advance.
  PalFxTick(&fx, Word0(kPalGroupStage), 0, 0, &scene_);
  EXPECT_EQ(fx.elapsed, 1) << "advance 0 does not count";
}

TEST_F(PalFxTimeline, ScreenWideTarget) {
  PalFx fx;
  PalFxInit(&fx);
  fx.time = -1;
  fx.addB = 100;
  fx.invertAll = 1;
  // The 1 after the flag sends the effect to the screen-wide state, so the empty group flag does
  // no harm and the registered palette keeps its terms.
  PalFxTick(&fx, Word0(0), 1, 1, &scene_);
  const GlobalPalFx* g = PalGlobalGet();
  EXPECT_EQ(g->current.addB, 100);
  EXPECT_EQ(g->current.invert, 1);
  EXPECT_EQ(pal_.params.addB, 0);
  // A finished effect with its reset pending clears the target it is ticked with, here the global
  // state.
  fx.resetPending = 1;
  fx.time = 0;
  PalFxTick(&fx, Word0(0), 1, 1, &scene_);
  EXPECT_EQ(g->identity, 1);
  EXPECT_EQ(g->current.addB, 0);
}

TEST_F(PalFxTimeline, TwoEffectsInOneFrameCombine) {
  PalFx a, b;
  PalFxInit(&a);
  PalFxInit(&b);
  a.time = b.time = -1;
  a.addR = 10;
  b.addR = 5;
  a.mulR = b.mulR = 128;
  a.invertAll = b.invertAll = 1;
  a.resetPending = b.resetPending = 0;
  PalGroupResetAll(&list_);
  // Both ticks follow a single reset, so they stack: 10 + 5 = 15, 128 * 128 >> 8 = 64, and the two
  // inversions cancel.
  PalFxTick(&a, Word0(kPalGroupStage), 0, 1, &scene_);
  PalFxTick(&b, Word0(kPalGroupStage), 0, 1, &scene_);
  EXPECT_EQ(pal_.params.addR, 15);
  EXPECT_EQ(pal_.params.mulR, 64);
  EXPECT_EQ(pal_.params.invert, 0);
}

// Palette files.

class PalFiles : public ::testing::Test {
 protected:
  ToolPalette Colours() {
    ToolPalette p{};
    // The channels follow different patterns, so a swapped channel or a wrong colour order cannot
    // pass unnoticed.
    for (int i = 0; i < 256; ++i) {
      p[i * 3] = uint8_t(i);
      p[i * 3 + 1] = uint8_t(i ^ 0x55);
      p[i * 3 + 2] = uint8_t(i / 2 + 1);
    }
    return p;
  }
  TempDir dir_;
};

TEST_F(PalFiles, ActOf768BytesLoadsReversed) {
  const ToolBytes act = ActWrite(Colours());
  ASSERT_EQ(act.size(), 768u);
  const std::string path = dir_.Write("pal.act", std::string(act.begin(), act.end()));
  PalRgb colours[256] = {};
  colours[0].x = 99;
  ASSERT_EQ(PalLoadFile(colours, path.c_str()), 1);
  // Steps of 51 reach both ends, 0 and 255, where a reversal that is off by one would show.
  for (int i = 0; i < 256; i += 51) {
    EXPECT_EQ(colours[i].r, i);
    EXPECT_EQ(colours[i].g, i ^ 0x55);
    EXPECT_EQ(colours[i].b, i / 2 + 1);
  }
  EXPECT_EQ(colours[0].x, 99) << "the fourth bytes are left alone";
  // The raw file order: its first triple is colour 255.
  EXPECT_EQ(act[0], 255);

  PalRgb viaV[256] = {};
  // The same marker as above, because the comparison below covers the fourth bytes as well.
  viaV[0].x = 99;
  VFile* f = VFileOpen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(PalLoadVFile(viaV, f), 1);  // closes the file
  EXPECT_EQ(std::memcmp(viaV, colours, sizeof viaV), 0);
}

TEST_F(PalFiles, ShortFiles) {
  ToolBytes act = ActWrite(Colours());
  // Colours are stored last to first, so the byte dropped is the blue of colour 0.
  act.pop_back();
  const std::string short767 = dir_.Write("767.act", std::string(act.begin(), act.end()));
  PalRgb colours[256] = {};
  // Loading by path insists on the full 768 bytes and reports 0, just as for a file that does not
  // exist.
  EXPECT_EQ(PalLoadFile(colours, short767.c_str()), 0);
  EXPECT_EQ(PalLoadFile(colours, (dir_ / "missing.act").c_str()), 0);

  // Through a virtual file only the last triple may be cut short.
  VFile* mem = VFileMemOpen(act.data(), act.size(), "rb");
  ASSERT_EQ(PalLoadVFile(colours, mem), 1);
  EXPECT_EQ(colours[0].r, 0);
  EXPECT_EQ(colours[0].g, 0x55);
  EXPECT_EQ(colours[0].b, 255) << "the missing byte reads as 255";

  // 765 bytes are 255 whole triples: colour 0 is missing entirely and the load still succeeds. At
  // 764 the cut reaches colour 1, and it fails.
  act.resize(765);
  mem = VFileMemOpen(act.data(), act.size(), "rb");
  EXPECT_EQ(PalLoadVFile(colours, mem), 1);
  act.resize(764);
  mem = VFileMemOpen(act.data(), act.size(), "rb");
  EXPECT_EQ(PalLoadVFile(colours, mem), 0);
}

}  // namespace
