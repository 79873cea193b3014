// Megapixels per second of each blitter family drawing one 8-bit image into
// a 16-bit 320x240 buffer, beside Allegro 4's own routines on the same image
// and the same bitmap. Allegro draws the 8-bit image itself where it can
// (draw_sprite converts through the selected palette); its flipped,
// stretched, rotated and translucent draws need an image of the target's
// depth, so they get the image converted once, outside the timing.
//
// MP/s counts the nominal destination area of a draw (the image's area
// times the scales), the same for both sides of a pair.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/blit.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/vbuf.h"

namespace {

// Times single draw calls: each benchmark passes one draw as a lambda to Engine or Allegro, which
// run it in the timed loop and leave the throughput figure to Rate. Both get the same Scene from
// Setup, which builds it on the first call, before that benchmark's loop starts. The two sides
// write to one bitmap, the engine through the selected buffer and Allegro through a direct
// pointer. Nothing clears it between draws, so a blended draw works on the pixels left by the
// draws before it.
constexpr int kW = 96, kH = 128;
// 96x128 becomes 144x192. Drawn at (80, 30) it ends at (224, 222), inside the 320x240 target, so
// the sized draws are not clipped.
constexpr float kStretch = 1.5f;
constexpr float kAngle = 30.0f, kRotScale = 1.2f;

struct Scene {
  SprArchive* target = nullptr;
  SprArchive* image = nullptr;
  BITMAP* screen16 = nullptr;
  BITMAP* image8 = nullptr;
  BITMAP* image16 = nullptr;
};

// A sprite-like image: an opaque body with a transparent border and holes.
std::vector<uint8_t> Pixels() {
  std::vector<uint8_t> p(kW * kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int dx = x - kW / 2, dy = y - kH / 2;
      // An ellipse cut off by the top and bottom edges: in the middle row dx must stay within 47
      // of the centre, in row 0 (dy = -64) within 15.
      const bool body = dx * dx * 4 + dy * dy * 2 < kW * kW;
      // Index 0 is the transparent one, so body colours run from 1 to 250. In each row every
      // eleventh pixel is a hole, which keeps opaque runs to ten pixels at most.
      p[y * kW + x] = body && ((x * 7 + y * 3) % 11) ? static_cast<uint8_t>(1 + (x + y * 5) % 250) : 0;
    }
  return p;
}

Scene& Setup() {
  // The static initialiser runs once; later calls return the same scene, so the benchmarks share
  // its bitmaps and palette.
  static Scene scene = [] {
    Scene s;
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(16);
    GfxInit();
    PALETTE allegroPal;
    PalRgb rgb[256];
    for (int i = 0; i < 256; ++i) {
      // The casts wrap modulo 256: index 10 gives 114, 142, 18. Allegro's palette takes 6-bit
      // channels, hence the shifts below, which make that 28, 35, 4.
      rgb[i] = {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(i * 91), static_cast<uint8_t>(i * 53), 255};
      allegroPal[i] = {static_cast<unsigned char>(rgb[i].r >> 2), static_cast<unsigned char>(rgb[i].g >> 2),
                       static_cast<unsigned char>(rgb[i].b >> 2), 0};
    }
    // Must come before the draw_sprite calls below, which look up the 8-bit image's colours in the
    // selected palette.
    select_palette(allegroPal);
    const std::vector<uint8_t> px = Pixels();

    s.image = SprArchiveNew(1, 1);
    Palette pal;
    PalInit(&pal, 256, rgb, 1);
    SprArchiveAddPal(s.image, &pal, 0, 0);
    Sprite spr;
    SpriteInit(&spr, kSpriteRaw, const_cast<uint8_t*>(px.data()), kW * kH, 1, kW, kH, 8, 0, 0);
    SpriteBindPal(&spr, s.image, 0, 0);
    SprArchiveAddSprite(s.image, &spr, 0, 0);

    s.target = VBufCreate(320, 240, 16);
    // The engine's draw calls name no target; they draw into the buffer selected here.
    VBufSelect(s.target, 0);
    s.screen16 = VBufGetBitmap(s.target, 0);
    clear_to_color(s.screen16, 0x4208);

    s.image8 = create_bitmap_ex(8, kW, kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) s.image8->line[y][x] = px[y * kW + x];
    s.image16 = create_bitmap_ex(16, kW, kH);
    // draw_sprite skips index 0, so those pixels keep the mask colour, which Allegro's 16-bit
    // sprite draws skip in turn. Without this fill they would hold whatever the new bitmap
    // contained.
    clear_to_color(s.image16, bitmap_mask_color(s.image16));
    draw_sprite(s.image16, s.image8, 0, 0);

    // Both sides draw the same picture: compare one unscaled draw each.
    clear_to_color(s.screen16, 0x4208);
    Blit16Masked(s.image, 0, 100, 60);
    std::vector<uint16_t> ours(320 * 240);
    // 640 bytes are 320 pixels of two bytes. Rows are copied through line[] because their
    // addresses come from the bitmap.
    for (int y = 0; y < 240; ++y) std::memcpy(&ours[y * 320], s.screen16->line[y], 640);
    // Back to the same background, or pixels Allegro leaves out would still show the engine's
    // picture and pass as equal.
    clear_to_color(s.screen16, 0x4208);
    draw_sprite(s.screen16, s.image8, 100, 60);
    int differ = 0;
    // Counts rows, not pixels: a row adds 1 however many of its pixels differ. A difference only
    // prints a warning, and the benchmarks still run.
    for (int y = 0; y < 240; ++y) differ += std::memcmp(&ours[y * 320], s.screen16->line[y], 640) != 0;
    if (differ) std::fprintf(stderr, "warning: the engine and Allegro draw different pictures (%d rows)\n", differ);
    return s;
  }();
  return scene;
}

// Call it after the loop, when the iteration count is final. kIsRate divides by the measured time:
// 1,000 draws of 12,288 pixels are 12.288 megapixels, and in 0.01 s that gives 1,228.8 MP/s.
void Rate(benchmark::State& state, double pixelsPerDraw) {
  state.counters["MP/s"] =
      benchmark::Counter(pixelsPerDraw * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

constexpr double kUnscaledArea = kW * kH;
// 12,288 pixels times 2.25 is 27,648; the rotated area below is about 17,695. Transparent pixels
// count too.
constexpr double kSizedArea = kW * kH * kStretch * kStretch;
constexpr double kRotatedArea = kW * kH * kRotScale * kRotScale;

// ---- the engine ----

template <class Draw>
void Engine(benchmark::State& state, double area, Draw draw) {
  Scene& s = Setup();
  VBufSelect(s.target, 0);
  for (auto _ : state) {
    draw(s);
    // Makes the compiler treat the pixels as read, so it cannot drop or merge the stores of
    // repeated draws.
    benchmark::ClobberMemory();
  }
  Rate(state, area);
}

void BM_Masked(benchmark::State& st) { Engine(st, kUnscaledArea, [](Scene& s) { Blit16Masked(s.image, 0, 100, 60); }); }
void BM_MaskedH(benchmark::State& st) {
  Engine(st, kUnscaledArea, [](Scene& s) { Blit16MaskedH(s.image, 0, 100, 60); });
}
void BM_Opaque(benchmark::State& st) { Engine(st, kUnscaledArea, [](Scene& s) { Blit16Opaque(s.image, 0, 100, 60); }); }
void BM_Sized(benchmark::State& st) {
  Engine(st, kSizedArea, [](Scene& s) { Blit16Sized(s.image, 0, 80, 30, kW * kStretch, kH * kStretch); });
}
void BM_Rotated(benchmark::State& st) {
  Engine(st, kRotatedArea,
         [](Scene& s) { Blit16Rotated(s.image, 0, 160 + 0.0f, 120, kAngle, kRotScale, kRotScale, 1, 1); });
}
void BM_Add(benchmark::State& st) { Engine(st, kUnscaledArea, [](Scene& s) { Blit16Add(s.image, 0, 100, 60); }); }
void BM_AddSized(benchmark::State& st) {
  Engine(st, kSizedArea, [](Scene& s) { Blit16AddSized(s.image, 0, 80, 30, kW * kStretch, kH * kStretch); });
}
void BM_AddRotated(benchmark::State& st) {
  Engine(st, kRotatedArea, [](Scene& s) { Blit16AddRotated(s.image, 0, 160, 120, kAngle, kRotScale, kRotScale, 1, 1); });
}
void BM_Blend(benchmark::State& st) {
  Engine(st, kUnscaledArea, [](Scene& s) { Blit16AddAlpha(s.image, 0, 100, 60, 128, 128); });
}
void BM_BlendSaturating(benchmark::State& st) {
  // The last two arguments add up to 380, against 256 in BM_Blend; the call is otherwise the same.
  Engine(st, kUnscaledArea, [](Scene& s) { Blit16AddAlpha(s.image, 0, 100, 60, 200, 180); });
}
void BM_BlendSized(benchmark::State& st) {
  Engine(st, kSizedArea,
         [](Scene& s) { Blit16AddAlphaSized(s.image, 0, 80, 30, kW * kStretch, kH * kStretch, 128, 128); });
}
void BM_BlendRotated(benchmark::State& st) {
  Engine(st, kRotatedArea,
         [](Scene& s) { Blit16AddAlphaRotated(s.image, 0, 160, 120, kAngle, kRotScale, kRotScale, 1, 1, 128, 128); });
}
void BM_Sub(benchmark::State& st) { Engine(st, kUnscaledArea, [](Scene& s) { Blit16Sub(s.image, 0, 100, 60); }); }
void BM_SubSized(benchmark::State& st) {
  Engine(st, kSizedArea, [](Scene& s) { Blit16SubSized(s.image, 0, 80, 30, kW * kStretch, kH * kStretch); });
}
void BM_ShadowSized(benchmark::State& st) {
  Engine(st, kSizedArea,
         [](Scene& s) { Blit16ShadowSized(s.image, 0, 80, 30, kW * kStretch, kH * kStretch, 0x2104); });
}
void BM_ShadowRotated(benchmark::State& st) {
  // The factor goes with the 0.5f in the draw below. Change both together, or MP/s counts the
  // wrong area.
  Engine(st, kRotatedArea * 0.5,  // flattened to half height
         [](Scene& s) { Blit16ShadowRotated(s.image, 0, 160, 120, kAngle, kRotScale, kRotScale, 1, 0.5f, 0x2104); });
}

// ---- Allegro on the same bitmap ----

template <class Draw>
void Allegro(benchmark::State& state, double area, Draw draw) {
  // No buffer is selected here, since each Allegro draw names screen16 itself.
  Scene& s = Setup();
  for (auto _ : state) {
    draw(s);
    benchmark::ClobberMemory();
  }
  Rate(state, area);
}

void BM_Allegro_DrawSprite8(benchmark::State& st) {
  Allegro(st, kUnscaledArea, [](Scene& s) { draw_sprite(s.screen16, s.image8, 100, 60); });
}
void BM_Allegro_DrawSpriteHFlip(benchmark::State& st) {
  Allegro(st, kUnscaledArea, [](Scene& s) { draw_sprite_h_flip(s.screen16, s.image16, 100, 60); });
}
void BM_Allegro_StretchSprite(benchmark::State& st) {
  Allegro(st, kSizedArea, [](Scene& s) {
    stretch_sprite(s.screen16, s.image16, 80, 30, static_cast<int>(kW * kStretch), static_cast<int>(kH * kStretch));
  });
}
void BM_Allegro_RotateScaledSprite(benchmark::State& st) {
  Allegro(st, kRotatedArea, [](Scene& s) {
    // Allegro positions by the top left corner, so half the unscaled size comes off: (112, 56).
    // Its full turn is 256 units, which makes 30 degrees about 21.33.
    rotate_scaled_sprite(s.screen16, s.image16, 160 - kW / 2, 120 - kH / 2, ftofix(kAngle * 256.0 / 360.0),
                         ftofix(kRotScale));
  });
}
void BM_Allegro_TransAdd(benchmark::State& st) {
  // The blender is global Allegro state that draw_trans_sprite reads, so each translucent
  // benchmark sets its own before the loop.
  set_add_blender(0, 0, 0, 255);
  Allegro(st, kUnscaledArea, [](Scene& s) { draw_trans_sprite(s.screen16, s.image16, 100, 60); });
}
void BM_Allegro_TransBlend(benchmark::State& st) {
  // 128 of 255 mixes image and target about half and half.
  set_trans_blender(0, 0, 0, 128);
  Allegro(st, kUnscaledArea, [](Scene& s) { draw_trans_sprite(s.screen16, s.image16, 100, 60); });
}

}  // namespace

// Pairs side by side: the engine first, Allegro's routine after it.
BENCHMARK(BM_Masked);
BENCHMARK(BM_Allegro_DrawSprite8);
BENCHMARK(BM_MaskedH);
BENCHMARK(BM_Allegro_DrawSpriteHFlip);
BENCHMARK(BM_Sized);
BENCHMARK(BM_Allegro_StretchSprite);
BENCHMARK(BM_Rotated);
BENCHMARK(BM_Allegro_RotateScaledSprite);
BENCHMARK(BM_Add);
BENCHMARK(BM_Allegro_TransAdd);
BENCHMARK(BM_Blend);
BENCHMARK(BM_BlendSaturating);
// Stands beside both blend runs above.
BENCHMARK(BM_Allegro_TransBlend);
// Families and walks Allegro has no routine for.
BENCHMARK(BM_Opaque);
BENCHMARK(BM_AddSized);
BENCHMARK(BM_AddRotated);
BENCHMARK(BM_BlendSized);
BENCHMARK(BM_BlendRotated);
BENCHMARK(BM_Sub);
BENCHMARK(BM_SubSized);
BENCHMARK(BM_ShadowSized);
BENCHMARK(BM_ShadowRotated);

// Setup is left to the first benchmark that runs, so merely listing the benchmarks does not start
// Allegro.
BENCHMARK_MAIN();
