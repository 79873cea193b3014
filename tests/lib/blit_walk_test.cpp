// The walk engine against a naive reference renderer that follows the
// placement rules step by step (per pixel, row by row, no closed forms),
// over tables of images, axes, sizes, angles and positions partly outside
// the clip. A canary border around the clip must never be written.
#include "lib/blit-walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "lib/blit-pixel.h"

namespace {

constexpr uint8_t kGuard = 255;  // source bytes past a row's end
// Added to the width to form each row's pitch, so an overrun of up to 16 bytes past a row lands on
// kGuard rather than on the next row's pixels.
constexpr int kGuardBytes = 16;
constexpr uint16_t kCanary = 0xBEEF;

// An 8-bit image whose rows are followed by guard bytes, so a read past a
// row's end is seen by the operation; reads past the block are AddressSanitizer's.
struct TestImage {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> rows;
  // Holds raw pointers into bytes and rows. Both may be edited in place, but a resize that
  // reallocates, or a copy of the whole TestImage, would leave img pointing at the wrong storage.
  BlitImage img{};
  TestImage(int w, int h, int ax, int ay, uint32_t seed) {
    const int pitch = w + kGuardBytes;
    // Everything starts as guard, then the loop overwrites only the first w bytes of each row.
    // Pixels stay in 0..253, so a 255 seen by CountingOp can only have come from the guard bytes.
    bytes.assign(static_cast<size_t>(pitch) * h, kGuard);
    rows.resize(h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
      // Row entries are byte offsets from the start of bytes, not pointers. The layout test relies
      // on this when it rewrites the table.
      rows[y] = y * pitch;
      for (int x = 0; x < w; ++x) bytes[y * pitch + x] = static_cast<uint8_t>(rng() % 254);  // 0..253
    }
    img = {bytes.data(), rows.data(), w, h, ax, ay};
  }
  uint8_t At(int x, int y) const { return bytes[rows[y] + x]; }
};

struct TestTarget {
  int w, h;
  std::vector<uint16_t> px;
  std::vector<int32_t> rows;
  BlitSurface surf{};
  // Fills the whole target with kCanary, then zeroes the clip, whose bounds are inclusive. Row
  // offsets are in bytes at two bytes a pixel, so with a width of 64 row 1 starts at 128. An empty
  // clip zeroes nothing and leaves every pixel a canary.
  TestTarget(int width, int height, BlitClip clip) : w(width), h(height), px(width * height, kCanary), rows(height) {
    for (int y = 0; y < h; ++y) rows[y] = y * w * 2;
    for (int y = clip.y1; y <= clip.y2; ++y)
      for (int x = clip.x1; x <= clip.x2; ++x) px[y * w + x] = 0;
    surf = {reinterpret_cast<uint8_t*>(px.data()), rows.data(), clip};
  }
  uint16_t& At(int x, int y) { return px[y * w + x]; }
  // Judges by the current surf.clip, not by the clip given to the constructor. A write through
  // CountingOp raises the high byte, turning 0xBEEF into 0xBFxx, so even one stray write of any
  // index shows.
  bool CanaryIntact() const {
    const BlitClip& c = surf.clip;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inClip = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
        if (!inClip && px[y * w + x] != kCanary) return false;
      }
    return true;
  }
};

// Every pixel written (index 0 too) with a value that names the index and
// counts the writes, and a read of a guard byte is remembered.
struct CountingOp {
  static constexpr bool kLookup = false;
  const uint16_t* colours = nullptr;
  // Points at a flag owned by the caller, which lets the const operators report a guard read. It
  // must outlive the op.
  bool* sawGuard;
  // The high byte counts writes and the low byte keeps the last index: 0 written with 0x2A gives
  // 0x012A, and a second write of 0x10 gives 0x0210. A pixel written twice or skipped therefore
  // differs from the reference even when its final index is right. Index 0 gives 0x0100, which
  // still differs from an untouched 0.
  uint16_t operator()(uint16_t d, uint8_t s) const {
    if (s == kGuard) *sawGuard = true;
    return static_cast<uint16_t>(((d >> 8) + 1) << 8 | s);
  }
  // The run form goes through the single-pixel form, so a target looks the same whichever of the
  // two was used on a pixel, and guard bytes are noticed in both.
  void Combine(uint16_t* d, const uint8_t* s, const uint16_t*, int32_t n) const {
    for (int32_t i = 0; i < n; ++i) d[i] = (*this)(d[i], s[i]);
  }
};

// Sine table from its formula: i x s in single precision, sin and x 1024 in
// double, truncated; the quarter points exact.
std::vector<int32_t> SineTable() {
  // One turn is 2880 entries, an eighth of a degree each. The further 720 let a cosine be read a
  // quarter turn ahead of any step below 2880 without wrapping, the highest index being 3599.
  std::vector<int32_t> t(3600);
  const float step = static_cast<float>(3.14159265358979323846 / 1440.0);
  for (int i = 0; i < 3600; ++i) {
    // The product must be rounded to single precision before the sine is taken. Since the result
    // is truncated to an integer, a more exact angle could change an entry by one.
    const float a = static_cast<float>(i) * step;
    t[i] = static_cast<int32_t>(std::sin(static_cast<double>(a)) * 1024.0);
  }
  // Truncation would turn a value just short of 1024 into 1023, so the quarter points are set by
  // hand.
  t[0] = 0, t[720] = 1024, t[1440] = 0, t[2160] = -1024, t[2880] = 0;
  return t;
}

const std::vector<int32_t>& Sine() {
  static const std::vector<int32_t> table = SineTable();
  return table;
}

// ---- the reference renderer ----

struct Ref {
  TestTarget& t;
  const TestImage& src;
  bool outside = false;  // a sample the rules would take outside the image
  // A sample outside the image is flagged and not read, and the target pixel is left alone. Tests
  // that assert outside is false thereby check the placement rules themselves, not just the
  // engine.
  void Put(int x, int y, int sx, int sy) {
    if (sx < 0 || sy < 0 || sx >= src.img.width || sy >= src.img.height) {
      outside = true;
      return;
    }
    // The guard flag is thrown away here, because the range check above already keeps At within
    // the row's real pixels.
    bool unused = false;
    t.At(x, y) = CountingOp{nullptr, &unused}(t.At(x, y), src.At(sx, sy));
  }
};

void RefUnscaled(Ref& ref, int x, int y, bool mh, bool mv) {
  const BlitImage& im = ref.src.img;
  const BlitClip& c = ref.t.surf.clip;
  // Both forms put the axis pixel on x. With width 30, axis 10 and x = 50, the plain left edge is
  // 40. The mirrored one is 50 + 10 - 30 + 1 = 31, and target column 50 then reads source column
  // 29 - 19 = 10, the axis again.
  const int left = mh ? x + im.axisX - im.width + 1 : x - im.axisX;
  const int top = mv ? y + im.axisY - im.height + 1 : y - im.axisY;
  for (int ty = c.y1; ty <= c.y2; ++ty)
    for (int tx = c.x1; tx <= c.x2; ++tx) {
      int sx = tx - left, sy = ty - top;
      if (sx < 0 || sy < 0 || sx >= im.width || sy >= im.height) continue;
      // Flipping after the bounds test is enough, since a flipped index in range stays in range.
      if (mh) sx = im.width - 1 - sx;
      if (mv) sy = im.height - 1 - sy;
      ref.Put(tx, ty, sx, sy);
    }
}

void RefSized(Ref& ref, float xf, float yf, float Wf, float Hf, bool mh, bool mv) {
  const BlitImage& im = ref.src.img;
  const BlitClip& c = ref.t.surf.clip;
  const double x = xf, y = yf, W = Wf, H = Hf, w = im.width, h = im.height;
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(W > 0) || !(H > 0)) return;
  // The axis offset is scaled with the image, and mirroring measures it from the other side. For w
  // = 10, W = 20, axis 2 and x = 50 the left edge is 46 plain and 50 - 7 * 2 = 36 mirrored.
  const double left = mh ? x - (w - im.axisX - 1) * W / w : x - im.axisX * W / w;
  const double top = mv ? y - (h - im.axisY - 1) * H / h : y - im.axisY * H / h;
  if (c.y2 < top || top + H - 0.5 <= c.y1 || c.x2 < left || left + W - 0.5 <= c.x1) return;
  double r0 = std::floor(top);
  int64_t accY = 0;
  // A fraction above one half moves the start to the next row, with a positive source position.
  // Otherwise the start row lies above top and accY is negative, and the loop further down steps
  // past it. With H twice h, top = 10.3 starts at row 10 with -9830, and one step of 32768 makes
  // it row 11 with 22938.
  if (r0 < top) {
    if (top - 0.5 > r0) r0 += 1;
    accY = static_cast<int64_t>(std::trunc((r0 - top) * h / H * 65536));
  }
  // Jumps to the clip's first row by advancing the source position over the rows cut off. This
  // part is truncated separately from the one above, so merging the two into one expression could
  // change the result by one unit.
  if (r0 < c.y1) {
    accY += static_cast<int64_t>(std::trunc((c.y1 - r0) * h / H * 65536));
    r0 = c.y1;
  }
  // The last row whose centre is not past the bottom edge: top = 10 and H = 4 give floor(13.5) =
  // 13, four rows in all.
  int64_t r1 = static_cast<int64_t>(std::floor(top + H - 0.5));
  if (r1 > c.y2) r1 = c.y2;
  int64_t row0 = static_cast<int64_t>(r0);
  if (r1 < row0) return;
  double c0d = std::floor(left);
  int64_t accX = 0;
  if (c0d < left) {
    if (left - 0.5 > c0d) c0d += 1;
    accX = static_cast<int64_t>(std::trunc((c0d - left) * w / W * 65536));
  }
  // This tests left where the row code tests r0, with the same outcome: if rounding up has already
  // brought c0d to the clip's edge, the distance added is 0.
  if (left < c.x1) {
    accX += static_cast<int64_t>(std::trunc((c.x1 - c0d) * w / W * 65536));
    c0d = c.x1;
  }
  int64_t col0 = static_cast<int64_t>(c0d);
  int64_t c1 = static_cast<int64_t>(std::floor(left + W - 0.5));
  if (c1 > c.x2) c1 = c.x2;
  // Steps are 16.16 source pixels per target pixel, truncated towards zero, so 10 columns drawn 20
  // wide step by 32768. Truncation makes positions lag slightly rather than run ahead, which helps
  // the last sample stay in the image.
  const int64_t stepX = static_cast<int64_t>(std::trunc(w * 65536 / W));
  const int64_t stepY = static_cast<int64_t>(std::trunc(h * 65536 / H));
  while (accX < 0 && col0 <= c1) accX += stepX, ++col0;
  while (accY < 0 && row0 <= r1) accY += stepY, ++row0;
  // Stepping past negative positions may have used up the whole range, as with an image squeezed
  // into less than one target pixel.
  if (c1 < col0 || r1 < row0) return;
  for (int64_t k = 0; row0 + k <= r1; ++k) {
    int sy = static_cast<int>((accY + k * stepY) >> 16);
    // Only the source index is flipped. The target rows are already right, because top was
    // computed for the mirrored placement.
    if (mv) sy = im.height - 1 - sy;
    for (int64_t n = 0; col0 + n <= c1; ++n) {
      int sx = static_cast<int>((accX + n * stepX) >> 16);
      if (mh) sx = im.width - 1 - sx;
      ref.Put(static_cast<int>(col0 + n), static_cast<int>(row0 + k), sx, sy);
    }
  }
}

// Returns false when the rules hand the draw to the scaled fall-back, with
// its scales in *sx, *sy.
bool RefRotated(Ref& ref, float xf, float yf, float angf, float kxf, float kyf, float pxf, float pyf, bool mirror,
                float* fsx, float* fsy) {
  const BlitImage& im = ref.src.img;
  const BlitClip& clip = ref.t.surf.clip;
  const double kx = kxf, ky = kyf, px = pxf, py = pyf;
  // Rounds halves upwards, also for negatives: 31.5 becomes 32 and -3.4 becomes -3. From here on
  // rows and columns are counted relative to (xi, yi).
  const int64_t xi = static_cast<int64_t>(std::floor(double{xf} + 0.5));
  const int64_t yi = static_cast<int64_t>(std::floor(double{yf} + 0.5));
  // Scales become integers in 1/1024 units. Anything smaller truncates to 0, such as 0.0005 giving
  // 0.512, and must be refused here because A and D are divisors below. Returning true means
  // nothing is drawn and there is no fall-back either.
  const int64_t A = static_cast<int64_t>(std::trunc(kx * 1024)), D = static_cast<int64_t>(std::trunc(ky * 1024));
  if (A == 0 || D == 0 || px == 0 || py == 0) return true;
  float angle = angf;
  if (angle < 0) {
    // Adds the whole turns back and one more: -400 has k = 1 and becomes 320, while -30 has k = 0
    // and becomes 330.
    const int k = static_cast<int>(angle * -0.0027777778f);
    angle = angle + 360 + 360.0f * k;
  }
  // Eighths of a degree, truncated. So 89.9 becomes step 719, 0.1 becomes 0 and takes the
  // fall-back, and 725 becomes 5800 % 2880 = 40, the same as 5 degrees.
  const int E = static_cast<int>(angle * 8) % 2880;
  // A half turn negates both scales and a mirror negates the horizontal one again. A mirrored half
  // turn thus keeps a positive horizontal scale and a negative vertical one.
  if (E == 0 || E == 1440) {
    *fsx = static_cast<float>((E == 0) != mirror ? kx * px : -kx * px);
    *fsy = static_cast<float>(E == 0 ? ky * py : -ky * py);
    return false;
  }
  const int64_t cosv = Sine()[(E + 720) % 2880], sinv = Sine()[E % 2880];
  const double c = cosv / 1024.0, s = sinv / 1024.0;
  // Source movement in 16.16 for one target column to the right. The integer division truncates
  // first and the division by px truncates again, so the order affects the last bit. At 90 degrees
  // with all scales 1, dU is 0 and dV is 65536: moving right on the target moves down the source.
  const int64_t qU = cosv * 65536 / A, qV = sinv * 65536 / D;
  const int64_t dU = static_cast<int64_t>(std::trunc(qU / px)), dV = static_cast<int64_t>(std::trunc(qV / px));
  const double ax = im.axisX, ay = im.axisY, w = im.width, h = im.height;
  struct C {
    double u, v, X;
    int64_t row;
  };
  // Turns an offset from the axis into target space with y pointing down, which makes positive
  // angles counter-clockwise: at 90 degrees (1, 0) goes to (0, -1). The row already includes py
  // and is rounded, whereas X is kept unrounded and without px, which is applied where the edges
  // are built.
  auto corner = [&](double u, double v) {
    return C{u, v, u * kx * c + v * ky * s, static_cast<int64_t>(std::floor((v * ky * c - u * kx * s) * py + 0.5))};
  };
  // The far corners are the centres of the last pixels, hence the -1, not the outer edges of the
  // image.
  const C TL = corner(-ax, -ay), TR = corner(w - ax - 1, -ay), BL = corner(-ax, h - ay - 1),
          BR = corner(w - ax - 1, h - ay - 1);
  C top, lft, rgt, bot;
  // Names the corners by where they land on the target, one case per quarter turn. At 45 degrees,
  // E = 360, the image's top right corner is the highest and its top left the leftmost.
  if (E <= 719) top = TR, lft = TL, rgt = BR, bot = BL;
  else if (E <= 1439) top = BR, lft = TR, rgt = BL, bot = TL;
  else if (E <= 2159) top = BL, lft = BR, rgt = TL, bot = TR;
  else top = TL, lft = BL, rgt = TR, bot = BR;
  int64_t slopeL = 0, slopeR = 0, leftE, rightE;
  // Edges start at the top corner and spread by a 16.16 slope per row. If the top corner shares a
  // row with a side corner, that division would be by zero. The edges then start at the side
  // corners with slope 0, and the span is cut to the image by the trims below.
  if (top.row != lft.row && top.row != rgt.row) {
    slopeL = std::llabs(static_cast<int64_t>(std::trunc((top.X - lft.X) * px * 65536 / double(top.row - lft.row))));
    slopeR = std::llabs(static_cast<int64_t>(std::trunc((rgt.X - top.X) * px * 65536 / double(top.row - rgt.row))));
    leftE = rightE = static_cast<int64_t>(std::trunc(top.X * px * 65536));
  } else {
    leftE = static_cast<int64_t>(std::trunc(lft.X * px * 65536));
    rightE = static_cast<int64_t>(std::trunc(rgt.X * px * 65536));
  }
  int64_t lastRow = bot.row;
  if (lastRow > clip.y2 - yi) lastRow = clip.y2 - yi;
  // Starts at the top corner even when that lies above the clip, because leftE and rightE are
  // carried from row to row and must be stepped through the hidden rows too.
  for (int64_t r = top.row; r <= lastRow; ++r) {
    if (r >= clip.y1 - yi) {
      int64_t first = leftE >> 16, last = rightE >> 16;
      // Mirrored columns land on xi - col, so the clip's two sides change places. With xi = 32 and
      // a clip of 8..55 the range is -24..23 plain and -23..24 mirrored.
      const int64_t lo = mirror ? xi - clip.x2 : clip.x1 - xi;
      const int64_t hi = mirror ? xi - clip.x1 : clip.x2 - xi;
      if (first < lo) first = lo;
      if (last > hi) last = hi;
      if (first <= last) {
        const double q = static_cast<double>(first);
        // Inverse rotation for the row's first column: the post scales are divided out, then the
        // angle, then the scales in A and D. The axis is added as its own truncated term. The
        // columns that follow are reached by adding dU and dV, not by repeating this formula.
        const int64_t U = static_cast<int64_t>(ax * 65536) +
                          static_cast<int64_t>(std::trunc((q / px * cosv - r / py * sinv) * 65536 / A));
        const int64_t V = static_cast<int64_t>(ay * 65536) +
                          static_cast<int64_t>(std::trunc((q / px * sinv + r / py * cosv) * 65536 / D));
        // The column U and V belong to. It needs its own copy, since the trim moves first while
        // pos goes on counting from here.
        const int64_t start = first;
        auto pos = [&](int64_t col, int64_t* u, int64_t* v) {
          *u = U, *v = V;
          for (int64_t k = start; k < col; ++k) *u += dU, *v += dV;
        };
        // The two trims use this differently. The right one asks about the column after last, so a
        // column whose right neighbour is outside goes even when it is inside itself. The left one
        // asks about first directly. Either can empty the row.
        auto inside = [&](int64_t col) {
          int64_t u, v;
          pos(col, &u, &v);
          return u >= 0 && (u >> 16) < im.width && v >= 0 && (v >> 16) < im.height;
        };
        while (last >= first && !inside(last + 1)) --last;
        while (first <= last && !inside(first)) ++first;
        for (int64_t col = first; col <= last; ++col) {
          int64_t u, v;
          pos(col, &u, &v);
          const int64_t tx = mirror ? xi - col : xi + col;
          ref.Put(static_cast<int>(tx), static_cast<int>(yi + r), static_cast<int>(u >> 16),
                  static_cast<int>(v >> 16));
        }
      }
    }
    // Opposite sides of the turned image are parallel. Below the left corner the left edge
    // therefore runs along the slope of the top right side, and below the right corner the right
    // edge turns back with the slope of the top left side.
    leftE += r < lft.row ? -slopeL : slopeR;
    rightE += r < rgt.row ? slopeR : -slopeL;
  }
  return true;
}

// ---- the engine through the same interface ----

struct Eng {
  TestTarget& t;
  const TestImage& src;
  // Collects guard reads from every draw made through this Eng, so one check after several draws
  // covers them all.
  bool sawGuard = false;
  void Unscaled(int x, int y, bool mh, bool mv) {
    BlitUnscaledPlan p;
    // The plan gets the mirror flags as values and the run gets them as template arguments. The
    // two must agree, which is why the branches below test the same mh and mv.
    if (!BlitPlanUnscaled(src.img, t.surf.clip, x, y, mh, mv, &p)) return;
    const CountingOp op{nullptr, &sawGuard};
    if (mh && mv) BlitRunUnscaled<true, true>(p, src.img, t.surf, op);
    else if (mh) BlitRunUnscaled<true, false>(p, src.img, t.surf, op);
    else if (mv) BlitRunUnscaled<false, true>(p, src.img, t.surf, op);
    else BlitRunUnscaled<false, false>(p, src.img, t.surf, op);
  }
  void Sized(float x, float y, float w, float h, bool mh, bool mv) {
    BlitSizedPlan p;
    if (!BlitPlanSized(src.img, t.surf.clip, x, y, w, h, mh, mv, &p)) return;
    const CountingOp op{nullptr, &sawGuard};
    if (mh && mv) BlitRunSized<true, true>(p, src.img, t.surf, op);
    else if (mh) BlitRunSized<true, false>(p, src.img, t.surf, op);
    else if (mv) BlitRunSized<false, true>(p, src.img, t.surf, op);
    else BlitRunSized<false, false>(p, src.img, t.surf, op);
  }
  BlitRotKind Rotated(float x, float y, float a, float kx, float ky, float px, float py, bool mirror, float* sx,
                      float* sy) {
    BlitRotPlan p;
    // Only kWalk leads to a draw. For kScaled the target stays untouched and the caller compares
    // *sx and *sy with the reference.
    const BlitRotKind kind = BlitPlanRotated(src.img, t.surf.clip, Sine().data(), x, y, a, kx, ky, px, py, mirror, &p,
                                             sx, sy);
    if (kind != BlitRotKind::kWalk) return kind;
    const CountingOp op{nullptr, &sawGuard};
    if (mirror) BlitRunRotated<true>(p, src.img, t.surf, op);
    else BlitRunRotated<false>(p, src.img, t.surf, op);
    return kind;
  }
};

// Inclusive bounds, 48 by 36 pixels, leaving a border 8 wide and 6 high on each side of the 64 by
// 48 target for canaries.
constexpr BlitClip kClip{8, 6, 55, 41};
constexpr int kTW = 64, kTH = 48;

struct ImageCase {
  int w, h, ax, ay;
};
// Includes a single pixel, axes inside the image and at its corner, and one axis outside it, at
// -3, 30.
constexpr ImageCase kImages[] = {{1, 1, 0, 0}, {5, 3, 2, 1}, {16, 9, 0, 0}, {13, 20, -3, 30}, {40, 25, 20, 24}};

::testing::AssertionResult SameTargets(const TestTarget& a, const TestTarget& b) {
  // Compares the border as well as the clip, for targets of equal size, and stops at the first
  // difference. In the hex values the high byte is the write count and the low byte the source
  // index.
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x)
      if (a.px[y * a.w + x] != b.px[y * b.w + x])
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << "): engine " << std::hex
                                             << a.px[y * a.w + x] << " reference " << b.px[y * b.w + x];
  return ::testing::AssertionSuccess();
}

TEST(BlitWalk, UnscaledMatchesReferenceForEveryMirror) {
  int drawn = 0;
  for (const ImageCase& ic : kImages) {
    const TestImage src(ic.w, ic.h, ic.ax, ic.ay, 7);
    // Bit 0 of mirror is the horizontal flip and bit 1 the vertical one, here and in the sized
    // test.
    for (int mirror = 0; mirror < 4; ++mirror)
      for (int y = -30; y <= 75; y += 9)
        for (int x = -45; x <= 100; x += 7) {
          TestTarget te(kTW, kTH, kClip), tr(kTW, kTH, kClip);
          Eng eng{te, src};
          Ref ref{tr, src};
          eng.Unscaled(x, y, mirror & 1, mirror & 2);
          RefUnscaled(ref, x, y, mirror & 1, mirror & 2);
          ASSERT_TRUE(SameTargets(te, tr)) << ic.w << "x" << ic.h << " at " << x << "," << y << " mirror " << mirror;
          ASSERT_TRUE(te.CanaryIntact());
          ASSERT_FALSE(eng.sawGuard);
          // Counts the draws that changed anything against a fresh target. Without it the test
          // would pass if both sides drew nothing.
          drawn += te.px != std::vector<uint16_t>(TestTarget(kTW, kTH, kClip).px);
        }
  }
  EXPECT_GT(drawn, 500);  // the table is not all misses
}

TEST(BlitWalk, SizedMatchesReferenceForEveryMirror) {
  const float sizes[] = {1.5f, 3.3f, 7.0f, 10.5f, 33.7f, 80.2f};
  const float fractions[] = {0.0f, 0.3f, 0.5f, 0.6f};
  for (const ImageCase& ic : kImages) {
    const TestImage src(ic.w, ic.h, ic.ax, ic.ay, 11);
    for (int mirror = 0; mirror < 4; ++mirror)
      for (float W : sizes)
        for (float H : sizes)
          for (int i = 0; i < 12; ++i) {
            const float x = -40.0f + 13.0f * i + fractions[i % 4];
            // The fraction is taken one place further on than for x, so the two coordinates never
            // share a fraction in one draw. The values 0.5 and 0.6 sit on either side of the start
            // rule's threshold.
            const float y = -25.0f + 9.0f * i + fractions[(i + 1) % 4];
            TestTarget te(kTW, kTH, kClip), tr(kTW, kTH, kClip);
            Eng eng{te, src};
            Ref ref{tr, src};
            eng.Sized(x, y, W, H, mirror & 1, mirror & 2);
            RefSized(ref, x, y, W, H, mirror & 1, mirror & 2);
            ASSERT_TRUE(SameTargets(te, tr)) << ic.w << "x" << ic.h << " size " << W << "x" << H << " at " << x << ","
                                             << y << " mirror " << mirror;
            ASSERT_TRUE(te.CanaryIntact());
            ASSERT_FALSE(eng.sawGuard);
            ASSERT_FALSE(ref.outside);
          }
  }
}

struct RotScales {
  float kx, ky, px, py;
};

TEST(BlitWalk, RotatedMatchesReferenceAndItsMirror) {
  const float angles[] = {1, 10, 30, 45, 89.9f, 90, 91, 135, 179, 180, 181, 200, 269, 270, 300, 359, 0, 360, -30,
                          -400, 725, 0.1f};
  const RotScales scales[] = {{1, 1, 1, 1}, {0.5f, 2.3f, 1, 1}, {2, 2, 1, 0.7f}, {1, 1, 1.6f, 1}, {1.3f, 0.8f, 0.6f, 1.4f}};
  const float positions[][2] = {{31.5f, 24.2f}, {8.0f, 6.0f}, {-3.4f, 20.0f}, {60.0f, 45.0f}, {30.0f, -8.0f}};
  int walked = 0;
  for (const ImageCase& ic : kImages) {
    const TestImage src(ic.w, ic.h, ic.ax, ic.ay, 13);
    for (float a : angles)
      for (const RotScales& s : scales)
        for (const auto& pos : positions)
          for (int mirror = 0; mirror < 2; ++mirror) {
            TestTarget te(kTW, kTH, kClip), tr(kTW, kTH, kClip);
            Eng eng{te, src};
            Ref ref{tr, src};
            float esx = 0, esy = 0, rsx = 0, rsy = 0;
            const BlitRotKind kind = eng.Rotated(pos[0], pos[1], a, s.kx, s.ky, s.px, s.py, mirror, &esx, &esy);
            const bool walks = RefRotated(ref, pos[0], pos[1], a, s.kx, s.ky, s.px, s.py, mirror, &rsx, &rsy);
            // At whole and half turns neither side draws, so the scales are the only result to
            // compare. They are expected to be equal to the bit.
            if (!walks) {
              ASSERT_EQ(kind, BlitRotKind::kScaled) << "angle " << a;
              EXPECT_EQ(esx, rsx);
              EXPECT_EQ(esy, rsy);
              continue;
            }
            // kNone is accepted here, because the engine may find out early that nothing is
            // visible. SameTargets then requires the reference to have drawn nothing.
            ASSERT_NE(kind, BlitRotKind::kScaled) << "angle " << a;
            walked += kind == BlitRotKind::kWalk;
            ASSERT_TRUE(SameTargets(te, tr)) << ic.w << "x" << ic.h << " angle " << a << " scales " << s.kx << ","
                                             << s.ky << "," << s.px << "," << s.py << " at " << pos[0] << ","
                                             << pos[1] << " mirror " << mirror;
            ASSERT_TRUE(te.CanaryIntact());
            ASSERT_FALSE(eng.sawGuard);
            ASSERT_FALSE(ref.outside);
          }
  }
  EXPECT_GT(walked, 1000);
}

// The rotated walk reads evenly spaced rows without the row table: rows
// stored bottom-up (an even, negative spacing) and a table with two rows
// swapped (uneven, read through the table) give the reference's pixels.
TEST(BlitWalk, RotatedFollowsAnyRowTable) {
  for (int layout = 0; layout < 2; ++layout) {
    TestImage src(17, 11, 8, 5, 29);
    // A copy of the original block, so that rows can be written in reverse without overwriting
    // ones still to be read. Whole pitches are copied, which keeps guard bytes after every row.
    std::vector<uint8_t> bytes = src.bytes;
    const int pitch = 17 + kGuardBytes;
    if (layout == 0) {
      for (int y = 0; y < 11; ++y) {
        src.rows[y] = (10 - y) * pitch;
        std::copy_n(&bytes[y * pitch], pitch, &src.bytes[(10 - y) * pitch]);
      }
    } else {
      // Only the table changes, so the image itself now has rows 3 and 7 exchanged. Engine and
      // reference both read through the same table and must still agree.
      std::swap(src.rows[3], src.rows[7]);
    }
    int32_t spacing = 0;
    // Makes sure each layout really is the even or uneven case it is meant to be, before any
    // pixels are compared.
    ASSERT_EQ(BlitRowsEven(src.img, &spacing), layout == 0 ? 1 : 0);
    for (float a : {20.0f, 75.0f, 160.0f, 300.0f})
      for (int mirror = 0; mirror < 2; ++mirror) {
        TestTarget te(kTW, kTH, kClip), tr(kTW, kTH, kClip);
        Eng eng{te, src};
        Ref ref{tr, src};
        float sx, sy;
        ASSERT_EQ(eng.Rotated(30.5f, 22, a, 1.7f, 1.2f, 1, 0.9f, mirror, &sx, &sy), BlitRotKind::kWalk);
        ASSERT_TRUE(RefRotated(ref, 30.5f, 22, a, 1.7f, 1.2f, 1, 0.9f, mirror, &sx, &sy));
        ASSERT_TRUE(SameTargets(te, tr)) << "layout " << layout << " angle " << a << " mirror " << mirror;
        ASSERT_FALSE(eng.sawGuard);
      }
  }
}

// ---- placements worked out by hand ----

// Target coordinates of the pixels written, as (x, y) -> source index.
std::vector<std::pair<int, int>> Written(const TestTarget& t) {
  // Filled row by row from the top, so front() is the leftmost pixel of the highest row written.
  std::vector<std::pair<int, int>> out;
  for (int y = 0; y < t.h; ++y)
    for (int x = 0; x < t.w; ++x)
      if (t.px[y * t.w + x] != 0 && t.px[y * t.w + x] != kCanary) out.push_back({x, y});
  return out;
}

TEST(BlitWalk, AxisLandsOnThePositionAndMirrorsAboutIt) {
  const BlitClip clip{0, 0, 99, 99};
  const TestImage src(30, 40, 10, 20, 3);
  TestTarget t(100, 100, clip);
  Eng eng{t, src};
  eng.Unscaled(50, 50, true, false);
  // Source column 0 at x + 10, column width - 1 at x + 10 - width + 1.
  EXPECT_EQ(t.At(60, 50) & 0xFF, src.At(0, 20));
  EXPECT_EQ(t.At(60 - 29, 50) & 0xFF, src.At(29, 20));
  // The axis pixel lands on (x, y) for every mirror.
  for (int m = 0; m < 4; ++m) {
    TestTarget u(100, 100, clip);
    Eng e{u, src};
    e.Unscaled(50, 50, m & 1, m & 2);
    EXPECT_EQ(u.At(50, 50) & 0xFF, src.At(10, 20)) << "mirror " << m;
  }
  const TestImage origin(4, 4, 0, 0, 5);
  TestTarget v(100, 100, clip);
  Eng e{v, origin};
  e.Unscaled(7, 9, false, false);
  EXPECT_EQ(Written(v).front(), std::make_pair(7, 9));
}

TEST(BlitWalk, SizedStartsAtTheFirstWholeColumn) {
  const BlitClip clip{0, 0, 99, 99};
  const TestImage src(10, 4, 0, 0, 3);
  // By the rules in RefSized, 10.6 rounds up to column 11 at once, while 10.3 and 10.5 start at
  // column 10 with a negative position and step past it.
  for (auto [x, firstCol] : {std::pair{10.0f, 10}, {10.5f, 11}, {10.6f, 11}, {10.3f, 11}}) {
    TestTarget t(100, 100, clip);
    Eng eng{t, src};
    eng.Sized(x, 0, 20.2f, 4.0f, false, false);
    int minX = 100;
    for (auto [px, py] : Written(t)) minX = std::min(minX, px);
    EXPECT_EQ(minX, firstCol) << x;
    EXPECT_EQ(t.At(firstCol, 0) & 0xFF, src.At(0, 0)) << x;
  }
  // Twice as wide: every source column twice, step 32768.
  BlitSizedPlan plan;
  ASSERT_TRUE(BlitPlanSized(src.img, clip, 0, 0, 20, 4, false, false, &plan));
  EXPECT_EQ(plan.stepX, 32768);
  EXPECT_EQ(plan.stepY, 65536);
  EXPECT_FALSE(BlitPlanSized(src.img, clip, 0, 0, 0, 4, false, false, &plan));
  EXPECT_FALSE(BlitPlanSized(src.img, clip, 0, 0, -3, 4, false, false, &plan));
  EXPECT_FALSE(BlitPlanSized(src.img, clip, NAN, 0, 20, 4, false, false, &plan));
  EXPECT_FALSE(BlitPlanSized(src.img, clip, 0, 0, 20, INFINITY, false, false, &plan));
  EXPECT_FALSE(BlitPlanSized(src.img, clip, 0, 0, 20, 1e-6f, false, false, &plan));  // step beyond 16.16
}

TEST(BlitWalk, NativeSizeWithinOneThousandth) {
  const TestImage src(100, 50, 0, 0, 1);
  EXPECT_TRUE(BlitSizedIsNative(src.img, 100.0005f, 50));
  EXPECT_FALSE(BlitSizedIsNative(src.img, 100.01f, 50));
  // Being off in one dimension is enough to lose native size.
  EXPECT_FALSE(BlitSizedIsNative(src.img, 100, 49.99f));
}

TEST(BlitWalk, QuarterTurnIsCounterClockwise) {
  const BlitClip clip{0, 0, 99, 99};
  const TestImage src(9, 5, 3, 2, 9);
  TestTarget t(100, 100, clip);
  Eng eng{t, src};
  float sx, sy;
  ASSERT_EQ(eng.Rotated(50, 50, 90, 1, 1, 1, 1, false, &sx, &sy), BlitRotKind::kWalk);
  // Screen x = v, screen y = -u for (u, v) relative to the axis: the image's
  // right side points up. Every written pixel follows that map; at most the
  // last column of a row is trimmed.
  int count = 0;
  for (auto [x, y] : Written(t)) {
    // Undoes the quarter turn: 3 and 2 are the image's axis, added back to get source coordinates.
    const int u = -(y - 50), v = x - 50;
    ASSERT_EQ(t.At(x, y) & 0xFF, src.At(u + 3, v + 2)) << x << "," << y;
    ++count;
  }
  // The turned image has 9 rows of 5 pixels, and losing one in each leaves 36.
  EXPECT_GE(count, 9 * 5 - 9);
  EXPECT_EQ(t.At(50, 50) & 0xFF, src.At(3, 2));
}

TEST(BlitWalk, RotationFallsBackAtWholeAndHalfTurns) {
  const BlitClip clip{0, 0, 99, 99};
  const TestImage src(9, 5, 3, 2, 9);
  TestTarget t(100, 100, clip);
  Eng eng{t, src};
  float sx = 0, sy = 0;
  for (float a : {0.0f, 360.0f, -360.0f, 720.0f}) {
    ASSERT_EQ(eng.Rotated(50, 50, a, 1.5f, 2, 1, 0.5f, false, &sx, &sy), BlitRotKind::kScaled) << a;
    EXPECT_FLOAT_EQ(sx, 1.5f);
    EXPECT_FLOAT_EQ(sy, 1.0f);
    ASSERT_EQ(eng.Rotated(50, 50, a, 1.5f, 2, 1, 0.5f, true, &sx, &sy), BlitRotKind::kScaled) << a;
    EXPECT_FLOAT_EQ(sx, -1.5f);
    EXPECT_FLOAT_EQ(sy, 1.0f);
  }
  ASSERT_EQ(eng.Rotated(50, 50, 180, 1.5f, 2, 1, 0.5f, false, &sx, &sy), BlitRotKind::kScaled);
  EXPECT_FLOAT_EQ(sx, -1.5f);
  EXPECT_FLOAT_EQ(sy, -1.0f);
  ASSERT_EQ(eng.Rotated(50, 50, -180, 1.5f, 2, 1, 0.5f, true, &sx, &sy), BlitRotKind::kScaled);
  EXPECT_FLOAT_EQ(sx, 1.5f);
  EXPECT_FLOAT_EQ(sy, -1.0f);
  // Nothing for a scale below 1/1024, a post scale of 0 or non-finite input.
  EXPECT_EQ(eng.Rotated(50, 50, 30, 0.0005f, 1, 1, 1, false, &sx, &sy), BlitRotKind::kNone);
  EXPECT_EQ(eng.Rotated(50, 50, 30, 1, 1, 1, 0, false, &sx, &sy), BlitRotKind::kNone);
  // Even at angle 0 a post scale of 0 gives kNone, not a fall-back with a scale of 0.
  EXPECT_EQ(eng.Rotated(50, 50, 0, 1, 1, 1, 0, false, &sx, &sy), BlitRotKind::kNone);
  EXPECT_EQ(eng.Rotated(50, 50, NAN, 1, 1, 1, 1, false, &sx, &sy), BlitRotKind::kNone);
  EXPECT_EQ(eng.Rotated(50, 50, 30, INFINITY, 1, 1, 1, false, &sx, &sy), BlitRotKind::kNone);
  EXPECT_EQ(eng.Rotated(NAN, 50, 30, 1, 1, 1, 1, false, &sx, &sy), BlitRotKind::kNone);
  EXPECT_EQ(Written(t).size(), 0u);
}

TEST(BlitWalk, AngleStepsReduceAnyAngle) {
  EXPECT_EQ(BlitAngleStep(0), 0);
  EXPECT_EQ(BlitAngleStep(360), 0);
  EXPECT_EQ(BlitAngleStep(-360), 0);
  EXPECT_EQ(BlitAngleStep(90), 720);
  EXPECT_EQ(BlitAngleStep(-90), 2160);
  EXPECT_EQ(BlitAngleStep(-1e30), BlitAngleStep(std::fmod(-1e30, 360.0) + 360));
  // Adding 360 to -1e-30 gives exactly 360 in double precision, which would be step 2880 if it
  // were not wrapped to 0. The huge values are far beyond what an int can hold.
  for (double a : {-1e30, -7e9, -1e-30, 1e-30, 7e9, 1e30}) {
    const int32_t e = BlitAngleStep(a);
    EXPECT_GE(e, 0) << a;
    EXPECT_LT(e, 2880) << a;
  }
}

// The right-hand trim tests the column after the last one: where that column
// falls outside the image, the last column is dropped although it is inside.
TEST(BlitWalk, RightTrimTestsTheNextColumn) {
  const BlitClip clip{0, 0, 99, 99};
  const TestImage src(8, 8, 0, 0, 21);
  BlitRotPlan p;
  float sx, sy;
  ASSERT_EQ(BlitPlanRotated(src.img, clip, Sine().data(), 40, 40, 30, 1, 1, 1, 1, false, &p, &sx, &sy),
            BlitRotKind::kWalk);
  int dropped = 0;
  // Asks the plan for each row's span and checks the positions without drawing. The 8 by 8 image
  // at (40, 40) is well inside the clip, so the image alone ends the rows.
  for (int r = p.rowFirst; r <= p.rowLast; ++r) {
    int32_t first, last, u, v;
    if (!BlitRotRow(p, r, &first, &last, &u, &v)) continue;
    // Worked out in 64 bits so that the product of span and step cannot overflow.
    const int64_t ul = u + int64_t{last - first} * p.dU, vl = v + int64_t{last - first} * p.dV;
    ASSERT_TRUE(ul >= 0 && (ul >> 16) < 8 && vl >= 0 && (vl >> 16) < 8);
    const int64_t un = ul + p.dU, vn = vl + p.dV;
    ASSERT_TRUE(un >= 0 && (un >> 16) < 8 && vn >= 0 && (vn >> 16) < 8) << "row " << r;
    // The column after the last drawn is inside too, unless it is beyond the clip.
    const int64_t u2 = un + p.dU, v2 = vn + p.dV;
    // The first column not drawn is inside the image, as just asserted. If the one after it is
    // outside, the trim gave up a usable column in this row.
    dropped += !(u2 >= 0 && (u2 >> 16) < 8 && v2 >= 0 && (v2 >> 16) < 8);
  }
  EXPECT_GT(dropped, 0);
}

TEST(BlitWalk, EmptyAndReversedClipsDrawNothing) {
  const TestImage src(16, 9, 4, 4, 2);
  for (BlitClip clip : {BlitClip{30, 10, 29, 40}, BlitClip{10, 30, 40, 29}, BlitClip{400, 0, 319, 10}}) {
    // An empty clip for the constructor, so every pixel is a canary. The clip under test is set
    // afterwards, and as no pixel can lie within it, CanaryIntact demands that the whole target is
    // unchanged.
    const BlitClip canvas{0, 0, -1, -1};
    TestTarget t(64, 48, canvas);
    t.surf.clip = clip;
    Eng eng{t, src};
    float sx, sy;
    eng.Unscaled(32, 20, false, false);
    eng.Sized(32, 20, 30, 20, true, false);
    eng.Rotated(32, 20, 33, 2, 2, 1, 1, false, &sx, &sy);
    eng.Rotated(32, 20, 33, 2, 2, 1, 1, true, &sx, &sy);
    EXPECT_TRUE(t.CanaryIntact());
  }
}

// Angles anywhere, scales from tiny to 50, positions on and beyond the clip's
// edges: no write outside the clip, no read outside the image, and the same
// pixels as the reference.
TEST(BlitWalk, RandomisedDrawsStayInsideClipAndImage) {
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto pick = [&](float lo, float hi) { return lo + (hi - lo) * unit(rng); };
  auto scale = [&]() {
    // One draw in ten is tiny, down to scales that truncate to 0 in 1/1024 units, seven in ten are
    // ordinary and two in ten are large.
    const float r = unit(rng);
    return r < 0.1f ? pick(0.0005f, 0.05f) : r < 0.8f ? pick(0.05f, 3.0f) : pick(3.0f, 50.0f);
  };
  auto edge = [&](int lo, int hi) {
    // A third of the positions lie around the low edge, a third around the high edge and a third
    // between them.
    const int k = static_cast<int>(rng() % 3);
    return k == 0 ? pick(lo - 60.0f, lo + 3.0f) : k == 1 ? pick(hi - 3.0f, hi + 60.0f) : pick(lo, hi);
  };
  for (int iter = 0; iter < 3000; ++iter) {
    const int w = 1 + static_cast<int>(rng() % 24), h = 1 + static_cast<int>(rng() % 24);
    const int ax = static_cast<int>(rng() % 40) - 8, ay = static_cast<int>(rng() % 40) - 8;
    const TestImage src(w, h, ax, ay, static_cast<uint32_t>(iter));
    TestTarget te(kTW, kTH, kClip), tr(kTW, kTH, kClip);
    Eng eng{te, src};
    Ref ref{tr, src};
    const float x = edge(kClip.x1, kClip.x2), y = edge(kClip.y1, kClip.y2);
    const int kind = static_cast<int>(rng() % 3);
    const bool mh = rng() & 1, mv = rng() & 1;
    if (kind == 0) {
      eng.Unscaled(static_cast<int>(x), static_cast<int>(y), mh, mv);
      RefUnscaled(ref, static_cast<int>(x), static_cast<int>(y), mh, mv);
    } else if (kind == 1) {
      const float W = w * scale(), H = h * scale();
      eng.Sized(x, y, W, H, mh, mv);
      RefSized(ref, x, y, W, H, mh, mv);
    } else {
      // Each random value has its own declarator, which fixes the order of the draws. As arguments
      // of one call their order would be unspecified and could differ between compilers.
      const float a = pick(-720, 720), kx = scale(), ky = scale(), px = pick(0.2f, 2), py = pick(0.2f, 2);
      float sx, sy, rx, ry;
      const BlitRotKind k = eng.Rotated(x, y, a, kx, ky, px, py, mh, &sx, &sy);
      if (!RefRotated(ref, x, y, a, kx, ky, px, py, mh, &rx, &ry)) {
        ASSERT_EQ(k, BlitRotKind::kScaled);
      }
    }
    // The iteration number reproduces the image, which uses it as seed. Sizes, positions and
    // scales come from the shared generator, so repeating one case means running the loop up to
    // it.
    ASSERT_TRUE(te.CanaryIntact()) << "iteration " << iter;
    ASSERT_FALSE(eng.sawGuard) << "iteration " << iter;
    ASSERT_TRUE(SameTargets(te, tr)) << "iteration " << iter << " kind " << kind;
  }
}

}  // namespace
