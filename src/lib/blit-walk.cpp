/*
 * Works out, once per draw, which target rows and columns an image covers and which source
 * position each begins at, so that the walks in blit-walk.h need no test per pixel. Each planner
 * places the image by its axis, cuts the result to the clip and fills a plan, whose fields count
 * only when the planner reports something to draw. The unscaled and sized plans are then complete,
 * while a rotated plan is finished row by row: the walk calls BlitRotRow for each row from
 * rowFirst to rowLast and gathers the span it returns. No state is kept between calls.
 */
#include "lib/blit-walk.h"

#include <cmath>
#include <cstdlib>

namespace {

// Images and extents the 16.16 arithmetic can hold.
constexpr double kMaxExtent = 32767.0;
constexpr double kI32Min = -2147483648.0, kI32Max = 2147483647.0;

// Truncation toward zero that refuses what does not fit an int32.
bool ToI32(double v, int32_t* out) {
  // The range is tested before the cast because converting a double that does not fit is undefined
  // behaviour.
  if (!(v >= kI32Min && v <= kI32Max)) return false;  // also NaN
  *out = static_cast<int32_t>(v);
  return true;
}

bool FitsI32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

bool Finite(double v) { return std::isfinite(v); }

// The largest extent keeps positions in an int32: 32767 << 16 is 2147418112, while 32768 << 16
// would be one past the maximum. The rotated gather also relies on row and column numbers fitting
// signed 16 bits.
bool ImageFits(const BlitImage& img) {
  return img.width > 0 && img.height > 0 && img.width <= kMaxExtent && img.height <= kMaxExtent;
}

// First row (or column) and accumulator of one axis of the sized walk.
struct SizedAxis {
  int64_t first, last;
  // acc is the 16.16 source position sampled at first, and step is what each further target pixel
  // adds to it.
  int64_t acc, step;
};

// Mirroring is unknown here: the caller has already put it into start, and the walk counts the
// samples from the far edge.
bool PlanSizedAxis(double start, double size, int32_t imageSize, int32_t clipLo, int32_t clipHi, SizedAxis* out) {
  const double ratio = imageSize / size;
  double first = std::floor(start);
  double acc = 0;
  // A fractional start goes to the nearest pixel, a half going down, and acc takes up the
  // difference: 10.75 starts at 11 with a positive acc, 10.25 at 10 with a negative one.
  if (first < start) {
    if (start - 0.5 > first) first += 1;
    acc = std::trunc((first - start) * ratio * 65536);
  }
  // Pixels cut off by the clip still advance the source position, so clipping does not shift the
  // picture.
  if (first < clipLo) {
    acc += std::trunc((clipLo - first) * ratio * 65536);
    first = clipLo;
  }
  double last = std::floor(start + size - 0.5);
  if (last > clipHi) last = clipHi;
  const double step = std::trunc(imageSize * 65536.0 / size);
  // A step of at least 1 keeps the divisions below valid; the negated tests also refuse NaN.
  if (!(step >= 1 && step <= kI32Max) || !(std::fabs(acc) <= kI32Max)) return false;
  out->first = static_cast<int64_t>(first);
  out->last = static_cast<int64_t>(last);
  out->acc = static_cast<int64_t>(acc);
  out->step = static_cast<int64_t>(step);
  // Move past a rounded-down start.
  if (out->acc < 0 && out->first <= out->last) {
    // The fewest steps that bring acc to 0 or above. With start 10.25 at native size, acc is
    // -16384 and step 65536, so k is 1: the walk starts at 11 with acc 49152. The cap on k leaves
    // an empty range when no pixel gets that far.
    int64_t k = (-out->acc + out->step - 1) / out->step;
    if (k > out->last - out->first + 1) k = out->last - out->first + 1;
    out->acc += k * out->step;
    out->first += k;
  }
  if (out->last < out->first) return false;
  // Never sample past the image's last row or column, whatever the rounding.
  const int64_t limit = (static_cast<int64_t>(imageSize) << 16) - 1;
  if (out->acc > limit) return false;
  const int64_t lastSample = out->first + (limit - out->acc) / out->step;
  if (out->last > lastSample) out->last = lastSample;
  return true;
}

// An image corner after scaling and rotation, relative to the anchor; its row is already rounded
// and includes the post y scale.
struct Corner {
  double x;     // target column offset before the post x scale
  int64_t row;  // target row offset
};

}  // namespace

int BlitPlanUnscaled(const BlitImage& img, const BlitClip& clip, int32_t x, int32_t y, bool mirrorH, bool mirrorV,
                     BlitUnscaledPlan* plan) {
  if (img.width <= 0 || img.height <= 0) return 0;
  // Mirrored, the axis column still lands on x, but the image extends the other way. With width
  // 10, axis 3 and x 100 the image covers 97 to 106, mirrored 94 to 103. The sums are 64-bit
  // because x and the axis together can exceed an int32.
  const int64_t left = mirrorH ? int64_t{x} + img.axisX - img.width + 1 : int64_t{x} - img.axisX;
  const int64_t top = mirrorV ? int64_t{y} + img.axisY - img.height + 1 : int64_t{y} - img.axisY;
  const int64_t r0 = top > clip.y1 ? top : clip.y1;
  const int64_t r1 = top + img.height - 1 < clip.y2 ? top + img.height - 1 : clip.y2;
  const int64_t c0 = left > clip.x1 ? left : clip.x1;
  const int64_t c1 = left + img.width - 1 < clip.x2 ? left + img.width - 1 : clip.x2;
  if (r1 < r0 || c1 < c0) return 0;
  plan->r0 = static_cast<int32_t>(r0);
  plan->r1 = static_cast<int32_t>(r1);
  plan->c0 = static_cast<int32_t>(c0);
  plan->c1 = static_cast<int32_t>(c1);
  // A mirrored walk starts from the far end and counts down. In the example above, a clip starting
  // at 96 cuts two columns, so the first source column is 9 - 2 = 7.
  plan->srcRow0 = static_cast<int32_t>(mirrorV ? img.height - 1 - (r0 - top) : r0 - top);
  plan->srcCol0 = static_cast<int32_t>(mirrorH ? img.width - 1 - (c0 - left) : c0 - left);
  return 1;
}

int BlitSizedIsNative(const BlitImage& img, float w, float h) {
  return std::fabs(img.width - double{w}) < 0.001 && std::fabs(img.height - double{h}) < 0.001;
}

int BlitPlanSized(const BlitImage& img, const BlitClip& clip, float xf, float yf, float wf, float hf, bool mirrorH,
                  bool mirrorV, BlitSizedPlan* plan) {
  const double x = xf, y = yf, W = wf, H = hf;
  if (!Finite(x) || !Finite(y) || !(W > 0) || !(H > 0) || !Finite(W) || !Finite(H)) return 0;
  if (!ImageFits(img) || W > kMaxExtent || H > kMaxExtent) return 0;
  const double w = img.width, h = img.height;
  // The axis distance is scaled with the image; mirrored, it is measured from the other side.
  // Width 10, axis 3 and W 20 give x - 6, or x - 12 when mirrored.
  const double left = mirrorH ? x - (w - img.axisX - 1) * W / w : x - img.axisX * W / w;
  const double top = mirrorV ? y - (h - img.axisY - 1) * H / h : y - img.axisY * H / h;
  // An axis may lie far outside the image, so the placement is bounded before it is floored and
  // multiplied.
  if (!(std::fabs(left) < 1e9 && std::fabs(top) < 1e9)) return 0;
  if (clip.y2 < top || top + H - 0.5 <= clip.y1 || clip.x2 < left || left + W - 0.5 <= clip.x1) return 0;
  SizedAxis cols, rows;
  if (!PlanSizedAxis(left, W, img.width, clip.x1, clip.x2, &cols)) return 0;
  if (!PlanSizedAxis(top, H, img.height, clip.y1, clip.y2, &rows)) return 0;
  plan->c0 = static_cast<int32_t>(cols.first);
  plan->c1 = static_cast<int32_t>(cols.last);
  plan->accX = static_cast<int32_t>(cols.acc);
  plan->stepX = static_cast<int32_t>(cols.step);
  plan->r0 = static_cast<int32_t>(rows.first);
  plan->r1 = static_cast<int32_t>(rows.last);
  plan->accY = static_cast<int32_t>(rows.acc);
  plan->stepY = static_cast<int32_t>(rows.step);
  return 1;
}

int32_t BlitAngleStep(double angle) {
  double a = std::fmod(angle, 360.0);
  if (a < 0) a += 360.0;
  // The remainder is needed because a tiny negative angle plus 360 can round to exactly 360, which
  // would give step 2880, one past the last.
  int32_t e = static_cast<int32_t>(a * 8) % 2880;
  if (e < 0) e += 2880;
  return e;
}

BlitRotKind BlitPlanRotated(const BlitImage& img, const BlitClip& clip, const int32_t* sine, float xf, float yf,
                            float anglef, float kxf, float kyf, float pxf, float pyf, bool mirror, BlitRotPlan* p,
                            float* scaleX, float* scaleY) {
  double x = xf, y = yf, angle = anglef, kx = kxf, ky = kyf;
  const double px = pxf, py = pyf;
  if (!Finite(x) || !Finite(y) || !Finite(angle) || !Finite(kx) || !Finite(ky) || !Finite(px) || !Finite(py)) {
    return BlitRotKind::kNone;
  }
  if (!ImageFits(img)) return BlitRotKind::kNone;
  int32_t a, d;
  if (!ToI32(kx * 1024, &a) || !ToI32(ky * 1024, &d)) return BlitRotKind::kNone;
  // A negative scale is replaced by its magnitude and a half turn; two of them add a full turn,
  // which BlitAngleStep removes.
  if (a < 0) {
    a = -a, kx = -kx;
    angle += 180;
  }
  if (d < 0) {
    d = -d, ky = -ky;
    angle += 180;
  }
  // a and d are divisors from here on, and a scale below 1/1024 has been truncated to 0.
  if (a == 0 || d == 0 || !(px > 0) || !(py > 0)) return BlitRotKind::kNone;
  const int32_t e = BlitAngleStep(angle);
  if (e == 0 || e == 1440) {
    // At 0 and 180 degrees the sides stay parallel to the axes, so a scaled draw is enough. A half
    // turn negates both scales and a mirror negates x again, so together they leave x positive and
    // y negative.
    const bool half = e == 1440;
    const double sx = kx * px, sy = ky * py;
    *scaleX = static_cast<float>(mirror != half ? -sx : sx);
    *scaleY = static_cast<float>(half ? -sy : sy);
    return BlitRotKind::kScaled;
  }
  int32_t xi, yi;
  if (!ToI32(std::floor(x + 0.5), &xi) || !ToI32(std::floor(y + 0.5), &yi)) return BlitRotKind::kNone;
  // Cosine is the sine a quarter turn, 720 steps, further on.
  const int32_t cosv = sine[(e + 720) % 2880], sinv = sine[e];
  const double c = cosv / 1024.0, s = sinv / 1024.0;
  // Source movement per target column in 16.16; the factor 1024 cancels out. At 60 degrees with kx
  // 2, 512 * 65536 / 2048 is 16384, a quarter of a source column.
  const int64_t qU = int64_t{cosv} * 65536 / a, qV = int64_t{sinv} * 65536 / d;
  int32_t dU, dV;
  if (!ToI32(std::trunc(qU / px), &dU) || !ToI32(std::trunc(qV / px), &dV)) return BlitRotKind::kNone;

  const double ax = img.axisX, ay = img.axisY;
  const double u0 = -ax, u1 = img.width - ax - 1, v0 = -ay, v1 = img.height - ay - 1;
  Corner corner[4];  // top-left, top-right, bottom-left, bottom-right
  const double us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    const double row = std::floor((vs[i] * ky * c - us[i] * kx * s) * py + 0.5);
    corner[i].x = us[i] * kx * c + vs[i] * ky * s;
    // Keeps the edges and rows well within the integer types they are converted to; written
    // negated so that NaN is refused too.
    if (!(std::fabs(row) <= kMaxExtent) || !(std::fabs(corner[i].x * px) < kMaxExtent)) return BlitRotKind::kNone;
    corner[i].row = static_cast<int64_t>(row);
  }
  enum { kTL, kTR, kBL, kBR };
  int top, lft, rgt, bot;
  // Rows grow downward and a positive angle turns anticlockwise, so in the first quarter turn the
  // top-right corner is the highest. Each later quarter moves every role on by one corner.
  if (e < 720) {
    top = kTR, lft = kTL, rgt = kBR, bot = kBL;
  } else if (e < 1440) {
    top = kBR, lft = kTR, rgt = kBL, bot = kTL;
  } else if (e < 2160) {
    top = kBL, lft = kBR, rgt = kTL, bot = kTR;
  } else {
    top = kTL, lft = kBL, rgt = kTR, bot = kBR;
  }
  const Corner& T = corner[top];
  const Corner& L = corner[lft];
  const Corner& R = corner[rgt];
  // When the top corner shares its row with a neighbour, as at 90 degrees, a slope would divide by
  // zero. The span then runs between the left and right corners with upright edges, and BlitRotRow
  // trims the excess.
  if (T.row != L.row && T.row != R.row) {
    // Slopes are stored as magnitudes, and BlitRotRow supplies the signs. Two are enough for four
    // sides because opposite sides are parallel.
    p->slopeL = static_cast<int64_t>(std::fabs(std::trunc((T.x - L.x) * px * 65536 / double(T.row - L.row))));
    p->slopeR = static_cast<int64_t>(std::fabs(std::trunc((R.x - T.x) * px * 65536 / double(T.row - R.row))));
    p->left = p->right = static_cast<int64_t>(std::trunc(T.x * px * 65536));
  } else {
    p->slopeL = p->slopeR = 0;
    p->left = static_cast<int64_t>(std::trunc(L.x * px * 65536));
    p->right = static_cast<int64_t>(std::trunc(R.x * px * 65536));
  }
  const int64_t rowFirst = T.row > int64_t{clip.y1} - yi ? T.row : int64_t{clip.y1} - yi;
  const int64_t rowLast = corner[bot].row < int64_t{clip.y2} - yi ? corner[bot].row : int64_t{clip.y2} - yi;
  // The mirrored walk draws q at xi - q, so the clip limits swap. With xi 100 and a clip of 90 to
  // 130, q runs from -10 to 30, or mirrored from -30 to 10.
  const int64_t qMin = mirror ? int64_t{xi} - clip.x2 : int64_t{clip.x1} - xi;
  const int64_t qMax = mirror ? int64_t{xi} - clip.x1 : int64_t{clip.x2} - xi;
  if (rowFirst > rowLast || qMin > qMax || !FitsI32(qMin) || !FitsI32(qMax)) return BlitRotKind::kNone;
  p->xi = xi, p->yi = yi;
  p->rowFirst = static_cast<int32_t>(rowFirst);
  p->rowLast = static_cast<int32_t>(rowLast);
  p->rowTop = static_cast<int32_t>(T.row);
  p->rowLeft = static_cast<int32_t>(L.row);
  p->rowRight = static_cast<int32_t>(R.row);
  p->qMin = static_cast<int32_t>(qMin);
  p->qMax = static_cast<int32_t>(qMax);
  p->width = img.width, p->height = img.height, p->axisX = img.axisX, p->axisY = img.axisY;
  p->dU = dU, p->dV = dV;
  p->sinv = sinv, p->cosv = cosv;
  p->a = a, p->d = d, p->px = px, p->py = py;
  return BlitRotKind::kWalk;
}

int BlitRowsEven(const BlitImage& img, int32_t* pitch) {
  // A single row gets pitch 0, which is enough because only row 0 is read. A negative step, rows
  // stored bottom up, is accepted.
  const int64_t step = img.height > 1 ? int64_t{img.rows[1]} - img.rows[0] : 0;
  if (step < INT16_MIN || step > INT16_MAX) return 0;
  for (int32_t y = 2; y < img.height; ++y) {
    if (int64_t{img.rows[y]} - img.rows[y - 1] != step) return 0;
  }
  *pitch = static_cast<int32_t>(step);
  return 1;
}

int BlitRotRow(const BlitRotPlan& p, int32_t r, int32_t* firstOut, int32_t* lastOut, int32_t* uOut, int32_t* vOut) {
  // The edges after the rows above: each follows its corner's two sides.
  const int64_t n = int64_t{r} - p.rowTop;
  const auto below = [n](int64_t rows) { return rows < 0 ? 0 : rows > n ? n : rows; };
  const int64_t nL = below(int64_t{p.rowLeft} - p.rowTop);
  const int64_t nR = below(int64_t{p.rowRight} - p.rowTop);
  // Moves outward as far as the left corner, then back inward along the side parallel to the top
  // right one. With the top at row -5 and the left corner at -2, row 2 has n 7 and nL 3: three
  // rows out, four back.
  const int64_t leftEdge = p.left - p.slopeL * nL + p.slopeR * (n - nL);
  const int64_t rightEdge = p.right + p.slopeR * nR - p.slopeL * (n - nR);
  int64_t first = leftEdge >> 16, last = rightEdge >> 16;
  if (first < p.qMin) first = p.qMin;
  if (last > p.qMax) last = p.qMax;
  if (first > last) return 0;

  // Dividing by a post scale of exactly 1 changes nothing, so it is skipped.
  const double q = static_cast<double>(first);
  const double rr = r;
  const double qx = p.px == 1.0 ? q : q / p.px, ry = p.py == 1.0 ? rr : rr / p.py;
  // Computed afresh for each row, so the truncation in dU and dV adds up only along one row, not
  // down the image.
  const double uf = std::trunc((qx * p.cosv - ry * p.sinv) * 65536 / p.a);
  const double vf = std::trunc((qx * p.sinv + ry * p.cosv) * 65536 / p.d);
  if (!(std::fabs(uf) < 4e15 && std::fabs(vf) < 4e15)) return 0;
  const int64_t u0 = int64_t{p.axisX} * 65536 + static_cast<int64_t>(uf);
  const int64_t v0 = int64_t{p.axisY} * 65536 + static_cast<int64_t>(vf);
  const int64_t start = first;
  // Exactly the positions the inner loop will use.
  const auto inside = [&](int64_t col) {
    // u0 and v0 belong to column start, which therefore stays fixed while first moves.
    const int64_t u = u0 + (col - start) * p.dU, v = v0 + (col - start) * p.dV;
    return u >= 0 && (u >> 16) < p.width && v >= 0 && (v >> 16) < p.height;
  };
  while (last >= first && !inside(last + 1)) --last;
  while (first <= last && !inside(first)) ++first;
  // Here first and last + 1 both sample inside the image. Positions move along a straight line and
  // the image is a rectangle, so every column between is inside too, and the gathers can read
  // without testing. The position stepped to after the last sample is also still in range.
  if (first > last) return 0;
  *firstOut = static_cast<int32_t>(first);
  *lastOut = static_cast<int32_t>(last);
  *uOut = static_cast<int32_t>(u0 + (first - start) * p.dU);
  *vOut = static_cast<int32_t>(v0 + (first - start) * p.dV);
  return 1;
}
