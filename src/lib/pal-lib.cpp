/*
 * Turns palettes of RGB colours into 5:6:5 lookup tables and keeps the effect terms that tint
 * them. Effect calls only change the terms and set flags; PalTableUpdate later converts a table
 * when its colours, its own terms or the screen-wide terms differ from those last used. A frame
 * sets the screen-wide terms, calls PalGlobalUpdate, updates the palettes and then calls
 * PalGlobalCommit, in that order. Timed effects feed either the screen-wide record or the palettes
 * that a group list selects by flag bits.
 */
#include "lib/pal-lib.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "lib/array.h"
#include "lib/spr-lib.h"
#include "lib/util.h"
#include "lib/vfile.h"
#include "platform/path-resolve.h"

namespace {

// Null until PalGlobalInit succeeds and again after PalGlobalFree; the functions that use it test
// for null, so the order of start-up does not matter to them.
GlobalPalFx* gGlobalFx = nullptr;
int32_t gCombineMode = 0;
// Counts the conversions made through ConvertWith, not those of PalTableRebuild or PalColorMap.
// Relaxed order is enough because no other data depends on it.
std::atomic<int64_t> gConvertCount{0};

constexpr int32_t kGroupListInitial = 64;
constexpr int32_t kGroupListStep = 16;

// Script terms may be anything; keep every stored term inside int32.
int32_t Sat(int64_t v) { return UtilClampInt(v); }

int32_t Clamp255(int64_t v) { return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int32_t>(v)); }

// The weights add up to 16, so the shift by 4 keeps the range: white gives 255 * 16 >> 4 = 255.
int32_t Grey(int32_t r, int32_t g, int32_t b) { return (5 * r + 7 * g + 4 * b) >> 4; }

// A byte comparison works because the struct is eight int32 fields with no padding; a field that
// brought padding in would break it.
bool ParamsEqual(const PalFxParams& a, const PalFxParams& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// An empty palette gives -1, which makes the conversion loop run zero times.
int32_t TableLast(const Palette* pal) { return UtilMin(pal->count, kPalTableSize) - 1; }

// The palette's own effect on top of the screen-wide one.
PalFxParams Combine(const PalFxParams& p, const PalFxParams& g) {
  PalFxParams c;
  // Colour and the muls are fractions of 256, so they multiply and shift: 128 with 128 gives 64, a
  // quarter. The adds simply sum.
  c.colour = Sat((static_cast<int64_t>(g.colour) * p.colour) >> 8);
  c.addR = Sat(static_cast<int64_t>(p.addR) + g.addR);
  c.addG = Sat(static_cast<int64_t>(p.addG) + g.addG);
  c.addB = Sat(static_cast<int64_t>(p.addB) + g.addB);
  c.mulR = Sat((static_cast<int64_t>(g.mulR) * p.mulR) >> 8);
  c.mulG = Sat((static_cast<int64_t>(g.mulG) * p.mulG) >> 8);
  c.mulB = Sat((static_cast<int64_t>(g.mulB) * p.mulB) >> 8);
  // Either side inverting is enough, so two inversions do not cancel here, unlike two calls of
  // PalEffectInvert on one palette.
  c.invert = (p.invert || g.invert) ? 1 : 0;
  return c;
}

// Drops the identity flag along with setting the change mark; PalTableUpdate still compares the
// terms before it converts.
void MarkParamsChanged(Palette* pal) {
  pal->flags |= kPalParamsChanged;
  pal->flags &= ~kPalParamsIdentity;
}

void ConvertWith(Palette* pal, const PalFxParams& params) {
  PalConvert(pal->colors, &params, pal->table, 0, TableLast(pal));
  gConvertCount.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

// Expects channels already in 0..255, since a larger value would spill into its neighbour's bits.
// For example 255, 128, 8 packs as 31, 32, 1, which is 0xFC01.
uint16_t PalPack565(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Writes only entries first..last, held inside the table. The order of the terms is fixed here,
// whatever order they were set in: grey mix, inversion, add, then mul.
void PalConvert(const PalRgb* colors, const PalFxParams* params, uint16_t* table, int32_t first, int32_t last) {
  if (!colors || !params || !table) return;
  first = UtilMax(first, 0);
  last = UtilMin(last, kPalTableSize - 1);
  const PalFxParams& p = *params;
  // For a value in 0..255, XOR with 255 equals 255 minus it, and XOR with 0 leaves it alone, so
  // the loops need no branch for inversion.
  const int32_t mask = p.invert ? 255 : 0;
  // With full colour and neutral muls the general formula reduces to an add, so this shorter loop
  // gives the same result.
  if (p.mulR == 256 && p.mulG == 256 && p.mulB == 256 && p.colour == 256) {
    for (int32_t i = first; i <= last; ++i) {
      const PalRgb& c = colors[i];
      table[i] = PalPack565(Clamp255(static_cast<int64_t>(p.addR) + (c.r ^ mask)),
                            Clamp255(static_cast<int64_t>(p.addG) + (c.g ^ mask)),
                            Clamp255(static_cast<int64_t>(p.addB) + (c.b ^ mask)));
    }
    return;
  }
  const int64_t cterm = p.colour;
  auto channel = [&](int64_t source, int32_t add, int32_t mul) {
    // The add comes before the mul: source 100, add 50, mul 128 gives 150 * 128 >> 8 = 75. The
    // 64-bit product holds even saturated terms.
    const int64_t v = ((static_cast<int64_t>(add) + source) * mul) >> 8;
    return Clamp255(v);
  };
  for (int32_t i = first; i <= last; ++i) {
    const PalRgb& c = colors[i];
    const int64_t grey = Grey(c.r, c.g, c.b);
    int64_t r, g, b;
    if (cterm == 0) {
      r = g = b = grey ^ mask;
    } else if (cterm >= 256) {
      r = c.r ^ mask;
      g = c.g ^ mask;
      b = c.b ^ mask;
    } else {
      // A weighted mean of channel and grey: colour 128, channel 200 and grey 100 give (25600 +
      // 12800) >> 8 = 150.
      r = ((cterm * c.r + (256 - cterm) * grey) >> 8) ^ mask;
      g = ((cterm * c.g + (256 - cterm) * grey) >> 8) ^ mask;
      b = ((cterm * c.b + (256 - cterm) * grey) >> 8) ^ mask;
    }
    table[i] = PalPack565(channel(r, p.addR, p.mulR), channel(g, p.addG, p.mulG), channel(b, p.addB, p.mulB));
  }
}

// Palette records.

int PalInit(Palette* pal, int32_t count, PalRgb* colors, int copy) {
  std::memset(pal, 0, sizeof *pal);
  pal->count = UtilMax(count, 0);
  pal->params = kPalFxIdentity;
  pal->lastParams = kPalFxIdentity;
  pal->flags = kPalParamsIdentity;
  if (copy) {
    // At least one entry is requested, so an empty palette still gets a real block and a null
    // result means failure.
    auto* own = static_cast<PalRgb*>(UtilCalloc(pal->count ? pal->count : 1, sizeof(PalRgb)));
    if (!own) return 0;
    if (colors && pal->count) std::memcpy(own, colors, sizeof(PalRgb) * pal->count);
    pal->colors = own;
    pal->ownsColors = 1;
  } else {
    pal->colors = colors;
  }
  PalTableRebuild(pal);
  return 1;
}

// Borrowed colours are left to their owner. The pointer and ownership are cleared, so a second
// release frees nothing.
void PalRelease(Palette* pal) {
  if (!pal) return;
  if (pal->ownsColors) UtilFree(pal->colors);
  pal->ownsColors = 0;
  pal->colors = nullptr;
}

// The copy shares the source's colour array and takes over its table, terms and flags. It never
// owns the array, or both records would free it; the source's colours must therefore outlive the
// copy.
void PalCopy(Palette* target, const Palette* source) {
  std::memcpy(target, source, sizeof *target);
  target->ownsColors = 0;
}

// Converts the plain colours, leaving out both the palette's own effect and the screen-wide one.
void PalTableRebuild(Palette* pal) {
  PalConvert(pal->colors, &kPalFxIdentity, pal->table, 0, TableLast(pal));
  pal->flags &= ~kPalParamsChanged;
}

void PalTableUpdate(Palette* pal) {
  const GlobalPalFx* global = gGlobalFx;
  const bool combine = gCombineMode == 0 && global;
  const int32_t generation = global ? global->generation : 0;
  const bool paramsMarked = (pal->flags & kPalParamsChanged) != 0;
  // Each palette remembers the generation it was last updated at, so one screen-wide change
  // reaches every palette as it is next updated, without a list of them.
  bool due = combine && pal->generation != generation;
  if (!due) {
    // A mark alone is not enough: an effect that is reset and applied again with the same terms
    // each frame matches lastParams and costs no conversion.
    due = (pal->flags & kPalColorsChanged) || (paramsMarked && !ParamsEqual(pal->params, pal->lastParams));
  }
  // With the screen-wide effect on, every conversion takes it, or a palette
  // whose own effect changes during a steady screen tint would lose the tint.
  if (due) ConvertWith(pal, combine ? Combine(pal->params, global->current) : pal->params);
  // Marked terms that turned out equal also lose their mark here, so the comparison is not
  // repeated on the next call.
  if (due || paramsMarked) {
    pal->lastParams = pal->params;
    pal->flags &= ~(kPalParamsChanged | kPalColorsChanged);
    pal->generation = generation;
  }
}

// Refused for a palette that owns its colours, as replacing the pointer would lose the block and
// later free the caller's. A negative count keeps the present one. Colours edited in place under
// the same pointer need PalMarkChanged.
int PalSetColors(Palette* pal, int32_t count, PalRgb* colors) {
  if (pal->ownsColors) return 0;
  if (count >= 0) pal->count = count;
  if (colors != pal->colors) {
    pal->colors = colors;
    pal->flags |= kPalColorsChanged;
  }
  return 1;
}

PalRgb* PalGetColors(Palette* pal) { return pal->colors; }
int32_t PalGetCount(const Palette* pal) { return pal->count; }
void PalMarkChanged(Palette* pal) { pal->flags |= kPalColorsChanged; }

// Leaves lastParams alone, so the next PalTableUpdate can tell whether the terms applied after the
// reset really differ.
void PalEffectReset(Palette* pal) {
  if (ParamsEqual(pal->params, kPalFxIdentity)) return;
  pal->params = kPalFxIdentity;
  pal->flags |= kPalParamsChanged | kPalParamsIdentity;
}

// Adds to the terms already there: two calls with 10 give 20. The neutral value returns early so
// that the palette stays unmarked.
void PalEffectAdd(Palette* pal, int32_t r, int32_t g, int32_t b) {
  if (r == 0 && g == 0 && b == 0) return;
  pal->params.addR = Sat(static_cast<int64_t>(pal->params.addR) + r);
  pal->params.addG = Sat(static_cast<int64_t>(pal->params.addG) + g);
  pal->params.addB = Sat(static_cast<int64_t>(pal->params.addB) + b);
  MarkParamsChanged(pal);
}

// Scales the present terms, where 256 is neutral: 128 applied twice leaves 64.
void PalEffectMul(Palette* pal, int32_t r, int32_t g, int32_t b) {
  if (r == 256 && g == 256 && b == 256) return;
  pal->params.mulR = Sat((static_cast<int64_t>(pal->params.mulR) * r) >> 8);
  pal->params.mulG = Sat((static_cast<int64_t>(pal->params.mulG) * g) >> 8);
  pal->params.mulB = Sat((static_cast<int64_t>(pal->params.mulB) * b) >> 8);
  MarkParamsChanged(pal);
}

// Toggles, so a second inversion before a reset undoes the first.
void PalEffectInvert(Palette* pal, int32_t flag) {
  if (flag == 0) return;
  pal->params.invert = pal->params.invert ? 0 : 1;
  MarkParamsChanged(pal);
}

void PalEffectColor(Palette* pal, int32_t c) {
  if (c == 256) return;
  pal->params.colour = Sat((static_cast<int64_t>(c) * pal->params.colour) >> 8);
  MarkParamsChanged(pal);
}

// Screen-wide effect.

int PalGlobalInit() {
  if (!gGlobalFx) {
    gGlobalFx = static_cast<GlobalPalFx*>(UtilCalloc(1, sizeof(GlobalPalFx)));
    if (!gGlobalFx) return 0;
  }
  gGlobalFx->current = kPalFxIdentity;
  gGlobalFx->lastFrame = kPalFxIdentity;
  gGlobalFx->identity = 1;
  return 1;
}

void PalGlobalFree() {
  UtilFree(gGlobalFx);
  gGlobalFx = nullptr;
}

const GlobalPalFx* PalGlobalGet() { return gGlobalFx; }

void PalGlobalReset() {
  if (!gGlobalFx) return;
  gGlobalFx->current = kPalFxIdentity;
  // Set even when the terms were neutral already; PalGlobalUpdate compares them with the last
  // frame and drops a change that is none.
  gGlobalFx->changed = 1;
  gGlobalFx->identity = 1;
}

namespace {
// terms points at the first of three neighbouring fields, addR or mulR, so the red, green, blue
// order in PalFxParams must stay. The values replace the old ones, where the palettes' own effects
// accumulate.
void GlobalSet3(int32_t* terms, int32_t r, int32_t g, int32_t b) {
  if (terms[0] == r && terms[1] == g && terms[2] == b) return;
  terms[0] = r;
  terms[1] = g;
  terms[2] = b;
  gGlobalFx->changed = 1;
  // Cleared for any new value, even one that brings the terms back to neutral; PalGlobalInit and
  // PalGlobalReset are what set it again.
  gGlobalFx->identity = 0;
}
void GlobalSet1(int32_t* term, int32_t value) {
  if (*term == value) return;
  *term = value;
  gGlobalFx->changed = 1;
  gGlobalFx->identity = 0;
}
}  // namespace

void PalGlobalSetAdd(int32_t r, int32_t g, int32_t b) {
  if (gGlobalFx) GlobalSet3(&gGlobalFx->current.addR, r, g, b);
}
void PalGlobalSetMul(int32_t r, int32_t g, int32_t b) {
  if (gGlobalFx) GlobalSet3(&gGlobalFx->current.mulR, r, g, b);
}
void PalGlobalSetInvert(int32_t value) {
  if (gGlobalFx) GlobalSet1(&gGlobalFx->current.invert, value);
}
void PalGlobalSetColor(int32_t value) {
  if (gGlobalFx) GlobalSet1(&gGlobalFx->current.colour, value);
}

// Raises the generation when the terms differ from the last committed frame, which makes palettes
// convert again. The changed mark stays up for PalGlobalCommit, so call this once per frame,
// before the palettes are updated.
void PalGlobalUpdate() {
  if (!gGlobalFx || !gGlobalFx->changed) return;
  if (ParamsEqual(gGlobalFx->current, gGlobalFx->lastFrame)) {
    gGlobalFx->changed = 0;
  } else {
    ++gGlobalFx->generation;
  }
}

// Must follow PalGlobalUpdate: committing first would clear the mark, and the palettes would not
// learn of the new terms.
void PalGlobalCommit() {
  if (!gGlobalFx || !gGlobalFx->changed) return;
  gGlobalFx->lastFrame = gGlobalFx->current;
  gGlobalFx->changed = 0;
}

// Passes one packed colour through the screen-wide effect, whatever the combine mode.
uint16_t PalColorMap(uint16_t colour) {
  if (!gGlobalFx || gGlobalFx->identity) return colour;
  // The low bits lost in packing come back as zero, so white 0xFFFF expands to 248, 252, 248.
  PalRgb c = {static_cast<uint8_t>((colour >> 8) & 0xF8), static_cast<uint8_t>((colour >> 3) & 0xFC),
              static_cast<uint8_t>((colour << 3) & 0xFF), 0};
  uint16_t out = colour;
  PalConvert(&c, &gGlobalFx->current, &out, 0, 0);
  return out;
}

void PalCombineModeSet(int32_t mode) { gCombineMode = mode; }
int32_t PalCombineMode() { return gCombineMode; }
int64_t PalConvertCount() { return gConvertCount.load(std::memory_order_relaxed); }

// Colour operations.

void PalRgbMul(const PalRgb* source, PalRgb* target, int32_t r, int32_t g, int32_t b, int32_t first, int32_t last) {
  first = UtilMax(first, 0);
  const bool plain = r == 256 && g == 256 && b == 256;
  auto mul = [](int32_t v, int32_t m) {
    const int64_t p = static_cast<int64_t>(v) * m;
    // 65536 is 256 * 256, the first product whose shifted value no longer fits a byte: 200 * 320
    // gives 250, while 200 * 384 is held at 255.
    return static_cast<uint8_t>(p >= 65536 ? 255 : (p < 0 ? 0 : p >> 8));
  };
  for (int32_t i = first; i <= last; ++i) {
    PalRgb c = source[i];
    if (!plain) {
      c.r = mul(c.r, r);
      c.g = mul(c.g, g);
      c.b = mul(c.b, b);
    }
    target[i] = c;
  }
}

void PalRgbAdd(const PalRgb* source, PalRgb* target, int32_t r, int32_t g, int32_t b, int32_t first, int32_t last) {
  first = UtilMax(first, 0);
  const bool plain = r == 0 && g == 0 && b == 0;
  for (int32_t i = first; i <= last; ++i) {
    PalRgb c = source[i];
    if (!plain) {
      c.r = static_cast<uint8_t>(Clamp255(static_cast<int64_t>(c.r) + r));
      c.g = static_cast<uint8_t>(Clamp255(static_cast<int64_t>(c.g) + g));
      c.b = static_cast<uint8_t>(Clamp255(static_cast<int64_t>(c.b) + b));
    }
    target[i] = c;
  }
}

// Zero gives grey and 1..255 mixes; anything else copies the colour unchanged.
void PalRgbColor(const PalRgb* source, PalRgb* target, int32_t c, int32_t first, int32_t last) {
  first = UtilMax(first, 0);
  for (int32_t i = first; i <= last; ++i) {
    PalRgb v = source[i];
    const int32_t grey = Grey(v.r, v.g, v.b);
    if (c == 0) {
      v.r = v.g = v.b = static_cast<uint8_t>(grey);
    } else if (c > 0 && c < 256) {
      auto mix = [&](int32_t ch) {
        // The weights sum to 256, so the total is at most 256 * 255 = 65280 and fits the 16-bit
        // cast.
        return static_cast<uint8_t>(static_cast<uint16_t>(c * ch + (256 - c) * grey) >> 8);
      };
      v.r = mix(v.r);
      v.g = mix(v.g);
      v.b = mix(v.b);
    }
    target[i] = v;
  }
}

void PalRgbInvert(const PalRgb* source, PalRgb* target, int32_t first, int32_t last) {
  first = UtilMax(first, 0);
  for (int32_t i = first; i <= last; ++i) {
    PalRgb v = source[i];
    v.r = static_cast<uint8_t>(255 - v.r);
    v.g = static_cast<uint8_t>(255 - v.g);
    v.b = static_cast<uint8_t>(255 - v.b);
    target[i] = v;
  }
}

// Palette files: 256 RGB triples, the first in the file is colour 255.

int PalLoadFile(PalRgb* colors, const char* path) {
  FILE* f = PathOpen(path, "rb");
  if (!f) return 0;
  uint8_t rgb[3];
  int ok = 1;
  for (int i = 255; i >= 0; --i) {
    if (std::fread(rgb, 1, 3, f) != 3) {
      ok = 0;
      break;
    }
    colors[i].r = rgb[0];
    colors[i].g = rgb[1];
    colors[i].b = rgb[2];
  }
  std::fclose(f);
  return ok;
}

int PalLoadVFile(PalRgb* colors, VFile* file) {
  int ok = 1;
  for (int i = 255; i >= 0 && ok; --i) {
    int rgb[3];
    for (int k = 0; k < 3; ++k) {
      rgb[k] = VFileGetc(file);
      // Only the last triple may be cut short; its missing bytes read as 255.
      if (rgb[k] < 0) {
        // Entry 0 is read last. A file of 766 bytes still loads, with colour 0 keeping its red and
        // taking 255 for green and blue.
        if (i != 0) ok = 0;
        rgb[k] = 255;
      }
    }
    if (!ok) break;
    colors[i].r = static_cast<uint8_t>(rgb[0]);
    colors[i].g = static_cast<uint8_t>(rgb[1]);
    colors[i].b = static_cast<uint8_t>(rgb[2]);
  }
  // The file is closed here on failure too, so the caller must not close it again; one of the zip
  // kind stays open.
  if (file->kind != kVFileZip) VFileClose(file);
  return ok;
}

// Group flags.

PalGroupFlag PalGroupFlagOr(PalGroupFlag a, PalGroupFlag b) {
  for (int i = 0; i < 5; ++i) a.words[i] |= b.words[i];
  return a;
}

PalGroupFlag PalGroupFlagXor(PalGroupFlag a, PalGroupFlag b) {
  for (int i = 0; i < 5; ++i) a.words[i] ^= b.words[i];
  return a;
}

int PalGroupFlagAny(PalGroupFlag flag) {
  for (uint32_t w : flag.words) {
    if (w) return 1;
  }
  return 0;
}

int PalGroupFlagMatch(PalGroupFlag a, PalGroupFlag b) {
  for (int i = 0; i < 5; ++i) {
    if (a.words[i] & b.words[i]) return 1;
  }
  return 0;
}

PalGroupFlag PalGroupFlagForSlot(int32_t slot) {
  PalGroupFlag flag = {};
  if (slot >= 1 && slot <= 32) {
    flag.words[1] = 1u << (slot - 1);
  } else if (slot >= 33 && slot <= 64) {
    flag.words[2] = 1u << (slot - 33);
  }
  return flag;
}

// Group list.

namespace {
// Exact equality of all five words, used for registering and unregistering; effects select by
// PalGroupFlagMatch, where one shared bit is enough.
bool FlagEqual(const PalGroupFlag& a, const PalGroupFlag& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool IsStageFlag(const PalGroupFlag& f) {
  return f.words[0] == kPalGroupStage && !f.words[1] && !f.words[2] && !f.words[3] && !f.words[4];
}

template <typename Op>
void ForEachMatching(PalGroupList* list, PalGroupFlag flag, Op op) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) {
    if (PalGroupFlagMatch(list->entries[i].flag, flag)) op(list->entries[i].palette);
  }
}
}  // namespace

// The same palette under the same flag is kept once and reported as success; under another flag it
// gets an entry of its own.
int PalGroupRegister(PalGroupList* list, Palette* pal, PalGroupFlag flag) {
  if (!list || !pal) return 0;
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->entries[i].palette == pal && FlagEqual(list->entries[i].flag, flag)) return 1;
  }
  if (list->count >= list->capacity) {
    const int32_t capacity = list->capacity + kGroupListStep;
    auto* grown = static_cast<PalGroupEntry*>(UtilCalloc(capacity, sizeof(PalGroupEntry)));
    // The old array is freed only after the new one exists, so a failed growth leaves the list
    // intact.
    if (!grown) return 0;
    if (list->count) std::memcpy(grown, list->entries, sizeof(PalGroupEntry) * list->count);
    UtilFree(list->entries);
    list->entries = grown;
    list->capacity = capacity;
  }
  list->entries[list->count++] = {pal, flag};
  if (IsStageFlag(flag)) ++list->stageCount;
  return 1;
}

// Removes entries whose flag is exactly this one, closing the gaps in place and keeping the order.
// The palettes keep whatever effect they have.
void PalGroupUnregister(PalGroupList* list, PalGroupFlag flag) {
  if (!list) return;
  int32_t kept = 0;
  for (int32_t i = 0; i < list->count; ++i) {
    if (!FlagEqual(list->entries[i].flag, flag)) list->entries[kept++] = list->entries[i];
  }
  list->count = kept;
}

int PalGroupRegisterArchive(PalGroupList* list, SprArchive* archive, PalGroupFlag flag) {
  if (!archive) return 0;
  const int32_t n = SprArchivePalCount(archive);
  int ok = 1;
  for (int32_t slot = 0; slot < n; ++slot) {
    // A failed entry does not stop the loop: the remaining palettes are still registered and the
    // result is 0.
    if (!PalGroupRegister(list, SprArchivePal(archive, slot), flag)) ok = 0;
  }
  return ok;
}

void PalGroupResetAll(PalGroupList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; ++i) PalEffectReset(list->entries[i].palette);
}

void PalGroupClearAndReserve(PalGroupList* list) {
  if (!list) return;
  // The reset comes before the entries are dropped, since afterwards the list no longer reaches
  // those palettes. Their pointers must still be valid here.
  PalGroupResetAll(list);
  UtilFree(list->entries);
  list->entries = static_cast<PalGroupEntry*>(UtilCalloc(kGroupListInitial, sizeof(PalGroupEntry)));
  list->capacity = list->entries ? kGroupListInitial : 0;
  list->count = 0;
  list->stageCount = 0;
}

// Frees the entries but not the list itself, which can be used again: the next registration grows
// it from zero.
void PalGroupFree(PalGroupList* list) {
  if (!list) return;
  PalGroupResetAll(list);
  UtilFree(list->entries);
  list->entries = nullptr;
  list->capacity = 0;
  list->count = 0;
  list->stageCount = 0;
}

void PalGroupAdd(PalGroupList* list, PalGroupFlag flag, int32_t r, int32_t g, int32_t b) {
  if (r == 0 && g == 0 && b == 0) return;
  ForEachMatching(list, flag, [&](Palette* p) { PalEffectAdd(p, r, g, b); });
}

void PalGroupMul(PalGroupList* list, PalGroupFlag flag, int32_t r, int32_t g, int32_t b) {
  if (r == 256 && g == 256 && b == 256) return;
  ForEachMatching(list, flag, [&](Palette* p) { PalEffectMul(p, r, g, b); });
}

void PalGroupInvert(PalGroupList* list, PalGroupFlag flag, int32_t invert) {
  if (invert == 0) return;
  ForEachMatching(list, flag, [&](Palette* p) { PalEffectInvert(p, invert); });
}

void PalGroupColor(PalGroupList* list, PalGroupFlag flag, int32_t c) {
  if (c == 256) return;
  ForEachMatching(list, flag, [&](Palette* p) { PalEffectColor(p, c); });
}

void PalGroupReset(PalGroupList* list, PalGroupFlag flag) {
  ForEachMatching(list, flag, [](Palette* p) { PalEffectReset(p); });
}

// Timed effects.

void PalFxInit(PalFx* fx) {
  std::memset(fx, 0, sizeof *fx);
  fx->colour = 256;
  fx->mulR = fx->mulG = fx->mulB = 256;
  fx->resetPending = 1;
}

namespace {
int32_t SineAdd(double s, int32_t amplitude, int32_t add) { return UtilFloatToInt(s * amplitude + add); }
}  // namespace

// For target 1 the terms replace the screen-wide ones. Otherwise they accumulate on the matching
// palettes, so those must be reset between ticks or the effect compounds: an add of 10 would reach
// 30 after three ticks.
void PalFxTick(PalFx* fx, PalGroupFlag flag, int32_t target, int32_t advance, const PalFxScene* scene) {
  PalGroupList* groups = scene ? scene->groups : nullptr;
  // Comes before the test for time 0, so an effect that has just ended is still cleaned up.
  if (fx->resetPending) {
    if (target == 1) {
      PalGlobalReset();
    } else {
      PalGroupReset(groups, flag);
    }
    fx->resetPending = 0;
  }
  if (fx->time == 0) return;
  // A slow-motion frame applies the effect without ageing it, whereas a paused one returns before
  // applying anything.
  if (scene && scene->slowMotion) advance = 0;
  if (scene && scene->paused) return;
  // With time 3 and advance set, three ticks apply the effect, the fourth ends it here and the
  // fifth carries out the reset.
  if (fx->time != -1 && fx->elapsed >= fx->time) {
    PalFxInit(fx);
    return;
  }
  int32_t addR = fx->addR, addG = fx->addG, addB = fx->addB;
  if (fx->period != 0) {
    // One full wave per period, with the cast avoiding integer division. Period 60 at elapsed 15
    // gives a sine near 1, so an add of 10 with amplitude 40 peaks at about 50.
    const double s = std::sin(static_cast<double>(fx->elapsed) / fx->period * 6.28318);
    addR = SineAdd(s, fx->sinaddR, fx->addR);
    addG = SineAdd(s, fx->sinaddG, fx->addG);
    addB = SineAdd(s, fx->sinaddB, fx->addB);
  }
  if (target == 1) {
    PalGlobalSetAdd(addR, addG, addB);
    PalGlobalSetMul(fx->mulR, fx->mulG, fx->mulB);
    PalGlobalSetInvert(fx->invertAll);
    PalGlobalSetColor(fx->colour);
  } else {
    PalGroupAdd(groups, flag, addR, addG, addB);
    PalGroupMul(groups, flag, fx->mulR, fx->mulG, fx->mulB);
    PalGroupInvert(groups, flag, fx->invertAll);
    PalGroupColor(groups, flag, fx->colour);
  }
  // Advance is only a yes or no; the step is always one. Stopping at the largest int32 keeps an
  // endless effect from overflowing.
  if (advance && fx->elapsed < std::numeric_limits<int32_t>::max()) ++fx->elapsed;
}
