// A picture for people: one scene drawn by the engine's own code (a figure
// drawn plain, mirrored, scaled, rotated, added, blended, subtracted and as
// a shadow, primitives, and labels in font bank colours), saved with the
// screenshot writer as build/pictures/render-scene.pcx and as a PNG beside
// it. The test also checks a few pixels so the scene stays meaningful.
#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fnt-write.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/spr-draw.h"
#include "lib/spr-lib.h"
#include "lib/vbuf.h"
#include "support/gfx-fixture.h"
#include "support/temp-dir.h"

namespace {

constexpr int kFigW = 24, kFigH = 40;

// A standing figure: outline 1, skin 2, shirt 3, trousers 4, belt 5, eyes 6.
std::vector<uint8_t> Figure() {
  std::vector<uint8_t> p(kFigW * kFigH, 0);
  auto set = [&](int x, int y, uint8_t c) {
    if (x >= 0 && x < kFigW && y >= 0 && y < kFigH) p[y * kFigW + x] = c;
  };
  for (int y = 0; y < kFigH; ++y)
    for (int x = 0; x < kFigW; ++x) {
      const int dx = x - 12, dy = y - 6;
      if (dx * dx + dy * dy <= 25) set(x, y, 2);                       // head
      if (y >= 12 && y <= 24 && x >= 6 && x <= 17) set(x, y, 3);       // shirt
      if (y >= 12 && y <= 22 && (x == 3 || x == 4 || x == 19 || x == 20)) set(x, y, 2);  // arms
      if (y == 24) set(x, y, x >= 6 && x <= 17 ? 5 : p[y * kFigW + x]);  // belt
      if (y >= 25 && y <= 39 && ((x >= 7 && x <= 10) || (x >= 13 && x <= 16))) set(x, y, 4);  // legs
    }
  set(10, 5, 6), set(14, 5, 6);
  // Outline every shape pixel that touches the background.
  std::vector<uint8_t> out = p;
  for (int y = 0; y < kFigH; ++y)
    for (int x = 0; x < kFigW; ++x) {
      if (!p[y * kFigW + x]) continue;
      const bool edge = x == 0 || y == 0 || x == kFigW - 1 || y == kFigH - 1 || !p[y * kFigW + x - 1] ||
                        !p[y * kFigW + x + 1] || !p[(y - 1) * kFigW + x] || !p[(y + 1) * kFigW + x];
      if (edge) out[y * kFigW + x] = 1;
    }
  return out;
}

std::vector<uint16_t> FigureColours() {
  std::vector<uint16_t> c(256, 0);
  c[1] = Rgb565(4, 8, 6);
  c[2] = Rgb565(30, 50, 20);
  c[3] = Rgb565(26, 10, 4);
  c[4] = Rgb565(4, 16, 22);
  c[5] = Rgb565(28, 52, 4);
  c[6] = Rgb565(2, 4, 10);
  return c;
}

// A 3x5 face for the labels' letters.
const char* const kLetters[][6] = {
    {"A", ".#.", "#.#", "###", "#.#", "#.#"}, {"B", "##.", "#.#", "##.", "#.#", "##."},
    {"C", ".##", "#..", "#..", "#..", ".##"}, {"D", "##.", "#.#", "#.#", "#.#", "##."},
    {"E", "###", "#..", "##.", "#..", "###"}, {"H", "#.#", "#.#", "###", "#.#", "#.#"},
    {"I", "###", ".#.", ".#.", ".#.", "###"}, {"L", "#..", "#..", "#..", "#..", "###"},
    {"M", "#.#", "###", "###", "#.#", "#.#"}, {"N", "#.#", "###", "###", "###", "#.#"},
    {"O", ".#.", "#.#", "#.#", "#.#", ".#."}, {"P", "##.", "#.#", "##.", "#..", "#.."},
    {"R", "##.", "#.#", "##.", "#.#", "#.#"}, {"S", ".##", "#..", ".#.", "..#", "##."},
    {"T", "###", ".#.", ".#.", ".#.", ".#."}, {"U", "#.#", "#.#", "#.#", "#.#", "###"},
    {"W", "#.#", "#.#", "###", "###", "#.#"}, {"X", "#.#", "#.#", ".#.", "#.#", "#.#"},
};

std::string FontSpecText() {
  std::string s = "size = 3,5\nspacing = 1,2\ncolors = 2\n";
  s += "bank = 255,255,255\nbank = 255,220,60\nbank = 120,220,255\nbank = 255,110,110\n";
  s += "blank = 0x20\n";
  for (const auto& g : kLetters) {
    s += std::string("glyph = ") + g[0] + "\n";
    for (int r = 1; r <= 5; ++r) s += std::string(g[r]) + "\n";
  }
  return s;
}

TEST(RenderScene, DrawsAndSavesThePicture) {
  TestAllegroInit();
  ASSERT_EQ(GfxInit(), 1);
  PalGlobalReset();
  SprArchive* screen320 = VBufCreate(320, 240, 16);
  ASSERT_TRUE(VBufSelect(screen320, 0));

  // Background: a sky gradient, a floor, a few primitives.
  for (int y = 0; y < 240; ++y) VBufHLine(0, 319, y, Rgb565(4 + y / 16, 12 + y / 6, 20 - y / 24));
  VBufRectFill(0, 200, 319, 239, Rgb565(10, 18, 6));
  VBufRectFillHalfSub(0, 200, 319, 204, Rgb565(2, 4, 2));
  VBufRect(2, 2, 317, 237, Rgb565(31, 63, 31));
  VBufLine(2, 120, 317, 110, Rgb565(20, 40, 31));
  VBufRectFillAdd(232, 20, 312, 80, Rgb565(6, 10, 2));
  VBufRectFill(120, 150, 200, 196, Rgb565(28, 56, 28));  // a bright panel for the subtractive draw

  SprArchive* figure = TestImageArchive(kFigW, kFigH, 12, 39, Figure(), FigureColours());
  SprDraw(figure, 0, 30, 196);                                      // plain
  SprDrawH(figure, 0, 62, 196);                                     // mirrored
  SprDrawShadowRotPost(figure, 0, 110, 197, 20, 2, 2, 1, -0.35f, Rgb565(7, 14, 5));  // shadow on the floor
  SprDrawScaled(figure, 0, 110, 196, 2, 2);                         // scaled
  SprDrawRot(figure, 0, 190, 140, 30, 1.5f, 1.5f);                  // rotated
  SprDrawAdd(figure, 0, 250, 76);                                   // added over the bright box
  SprDrawAddAlpha(figure, 0, 290, 76, 128, 128);                    // blended
  SprDrawSub(figure, 0, 160, 196);                                  // subtracted from the panel
  SprDrawRotH(figure, 0, 280, 196, 15, 1, 1);                       // rotated and mirrored

  // Labels in bank colours.
  FntSpec spec;
  std::string error;
  ASSERT_TRUE(FntSpecParse(FontSpecText(), &spec, &error)) << error;
  ToolBytes fontBytes;
  ASSERT_TRUE(FntBuild(spec, &fontBytes, &error)) << error;
  TempDir dir;
  const std::string fontPath = dir.Write("scene.fnt", std::string(fontBytes.begin(), fontBytes.end()));
  Font* font = FontLoad(fontPath.c_str());
  ASSERT_NE(font, nullptr);
  FontDrawBankCenter("TAROX RENDERER", font, 160, 14, 1);
  FontDrawBankCenter("PLAIN", font, 30, 214, 0);
  FontDrawBankCenter("MIRROR", font, 62, 222, 0);
  FontDrawBankCenter("SCALED SHADOW", font, 110, 232, 2);
  FontDrawBankCenter("SUB", font, 160, 214, 3);
  FontDrawBankCenter("ROTATED", font, 190, 186, 0);
  FontDrawBankCenter("ADD", font, 250, 92, 2);
  FontDrawBankCenter("BLEND", font, 290, 100, 2);
  FontDrawBankRight("ROT MIRROR", font, 314, 214, 1);
  FontDrawLeft("ONE COLOUR", font, 8, 60, Rgb565(31, 20, 31));

  // A few checks that each draw landed.
  EXPECT_EQ(BufferAt(screen320, 30, 196 - 39 + 20), FigureColours()[3]);  // plain: the shirt
  EXPECT_NE(BufferAt(screen320, 160, 10), BufferAt(screen320, 160, 30));  // the title
  EXPECT_EQ(BufferAt(screen320, 0, 0), Rgb565(4, 12, 20));

  // Saved through the screenshot writer, then renamed.
  const std::string folder = std::string(TAROX_BINARY_DIR) + "/pictures";
  std::system(("mkdir -p '" + folder + "'").c_str());
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  DispState state{};
  state.picture320 = screen320;
  const int32_t n = DispScreenshot(&state);
  ASSERT_EQ(chdir(old), 0);
  ASSERT_GE(n, 0);
  const std::string shot = dir / ("tarox" + std::to_string(n) + ".pcx");
  const std::string pcx = folder + "/render-scene.pcx", png = folder + "/render-scene.png";
  const std::string bytes = FileReadAll(shot);
  FILE* f = std::fopen(pcx.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  const std::vector<uint16_t> pixels = BufferPixels(screen320);
  ASSERT_TRUE(PngWrite565(png, pixels.data(), 320, 240));
  std::printf("scene: %s\n       %s\n", pcx.c_str(), png.c_str());

  FontFree(font);
  SprArchiveFree(figure);
  VBufDestroy(screen320);
}

}  // namespace
