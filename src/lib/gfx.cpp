/*
 * Sets the video mode, chooses the surface a finished frame goes to, doubles small pictures into
 * larger ones and copies the result out. GfxSetMode and GfxSetPageFlip keep gPresent on the screen
 * or on the hidden page; DispPresent gets it from GfxPresentSurface and may run a doubling filter
 * before the copy. DispFrameSkipUpdate has to run before DispPresent, which obeys the skip flag it
 * leaves. Showing a hidden page is a separate step, GfxPageFlip. The shared state is static and
 * has no lock.
 */
#include "lib/gfx.h"

#include <allegro.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "lib/pal-lib.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "platform/driver-map.h"
#include "platform/path-resolve.h"

namespace {

uint8_t* gScratch;
int32_t* gSine;
// Describes the last successful mode set; a failed one leaves the old values standing.
GfxScreenInfo gScreen;
BITMAP* gPresent;
int gPageMode;
int gPageAuto;
BITMAP* gPages[2];
int gPageDrawing;  // index of the page being drawn
int gConvert;
int32_t gShotCounter;
int32_t gSkipRun;  // frames skipped in a row

// Also clears up a half-made pair, and points gPresent back at the screen so that nothing draws
// into a destroyed page. It has to run before a mode change, because video bitmaps belong to the
// mode they were created in.
void DestroyPages() {
  for (BITMAP*& page : gPages) {
    if (page) destroy_bitmap(page);
    page = nullptr;
  }
  gPageMode = 0;
  gPresent = screen;
}

// The filters read rows as uint16_t, so both bitmaps need two bytes per pixel, and they copy
// pixels unconverted, so the depths must match. When this fails, a filter leaves the target
// untouched.
bool Doubleable(BITMAP* source, BITMAP* target) {
  if (!source || !target) return false;
  const int depth = bitmap_color_depth(source);
  return (depth == 15 || depth == 16) && bitmap_color_depth(target) == depth;
}

// Rows and columns of the source that fit twice into the target.
struct DoubleArea {
  int w, h;
};
// Halving rounds down: a target 641 wide takes 320 source columns, so the last column written is
// 639 and no write passes the end of the row.
DoubleArea AreaOf(BITMAP* source, BITMAP* target) {
  return {source->w < target->w / 2 ? source->w : target->w / 2, source->h < target->h / 2 ? source->h : target->h / 2};
}

const uint16_t* SrcRow(BITMAP* b, int y) { return reinterpret_cast<const uint16_t*>(b->line[y]); }
uint16_t* DstRow(BITMAP* b, int y) { return reinterpret_cast<uint16_t*>(b->line[y]); }

// Halves the three 5:6:5 fields at once; the mask drops the bit that each field would shift into
// the one below it. 0xFFFF gives 0x7BEF.
uint16_t Half(uint32_t v) { return static_cast<uint16_t>((v >> 1) & 0x7BEF); }
uint16_t Quarter(uint32_t v) { return static_cast<uint16_t>((v >> 2) & 0x39E7); }

// One corner of the blend filter: a missing neighbour is replaced by the
// other one; with both missing the corner keeps P.
uint16_t BlendCorner(uint16_t p, const uint16_t* a, const uint16_t* b) {
  if (!a && !b) return p;
  const uint16_t qa = Quarter(a ? *a : *b), qb = Quarter(b ? *b : *a);
  // The fields cannot carry into each other: red and blue reach at most 15 + 7 + 7 = 29 of 31,
  // green 31 + 15 + 15 = 61 of 63. Because each part rounds down, flat white 0xFFFF comes out as
  // 0xEFBD.
  return static_cast<uint16_t>(Half(p) + qa + qb);
}

// Engine colours are 5:6:5 with red on top. Allegro sets its 16-bit shifts
// only when it sets a 16-bit mode (from the display); before that, and in
// other depths, they keep a default that may put blue on top, and colours
// packed or saved through them would come out swapped.
void KeepShifts565() {
  _rgb_r_shift_16 = 11;
  _rgb_g_shift_16 = 5;
  _rgb_b_shift_16 = 0;
}

}  // namespace

// Buffers that already exist are kept, so the call can be repeated. A failed call does not free
// what it obtained; GfxShutdown does.
int GfxInit() {
  if (!gScratch) gScratch = static_cast<uint8_t*>(UtilCalloc(kGfxScratchSize, 1));
  if (!gSine) {
    gSine = static_cast<int32_t*>(UtilCalloc(kGfxSineEntries, sizeof(int32_t)));
    if (gSine) GfxSineTableFill(gSine);
  }
  if (!gScratch || !gSine || !PalGlobalInit()) {
    UtilErrorSet(kErrGraphics);
    return 0;
  }
  // In a 16-bit mode the shifts Allegro took from the display stand.
  if (!screen || bitmap_color_depth(screen) != 16) KeepShifts565();
  return 1;
}

int GfxShutdown() {
  DestroyPages();
  PalGlobalFree();
  UtilFree(gScratch);
  UtilFree(gSine);
  gScratch = nullptr;
  gSine = nullptr;
  return 1;
}

// Index 2880 is a full turn. The 720 entries after it let a cosine be read as table[i + 720] for i
// up to 2879 without wrapping. Entry 360 is 45 degrees: 724.08 truncates to 724.
void GfxSineTableFill(int32_t* table) {
  const float step = static_cast<float>(3.14159265358979323846 / 1440.0);
  for (int i = 0; i < kGfxSineEntries; ++i) {
    const float angle = static_cast<float>(i) * step;
    table[i] = static_cast<int32_t>(std::sin(static_cast<double>(angle)) * 1024.0);
  }
  // The rounded angles miss the quarter points slightly, and truncation could then leave 1023
  // where 1024 belongs.
  table[0] = 0, table[720] = 1024, table[1440] = 0, table[2160] = -1024, table[2880] = 0;
}

const int32_t* GfxSineTable() { return gSine; }
uint8_t* GfxScratch() { return gScratch; }

int GfxSetPalFxMode(int32_t mode) {
  if (mode < 0 || mode > 2) return 0;
  PalCombineModeSet(mode);
  return 1;
}

int GfxSetMode(int32_t driverId, int32_t width, int32_t height, int32_t depth) {
  DestroyPages();
  set_color_depth(8);
  if (driverId != kGfxText) set_color_depth(depth);
  const int card = DriverGfxToAllegro(driverId);
  const int failed = driverId == kGfxText ? set_gfx_mode(card, 0, 0, 0, 0) : set_gfx_mode(card, width, height, 0, 0);
  // A mode set replaces or removes Allegro's screen bitmap, so the pointer is fetched again, on
  // failure too.
  gPresent = screen;
  // A mode set drops the red-blue conversion, so GfxSetRedBlueSwap has to be called after it.
  gConvert = 0;
  if (failed) {
    UtilErrorSet(kErrVideoMode);
    return 0;
  }
  // Without a screen bitmap, as in text mode, size and depth become 0, while bytesPerPixel still
  // falls through to 2.
  gScreen.width = screen ? SCREEN_W : 0;
  gScreen.height = screen ? SCREEN_H : 0;
  gScreen.pixelCount = gScreen.width * gScreen.height;
  gScreen.depth = screen ? bitmap_color_depth(screen) : 0;
  gScreen.bytesPerPixel = gScreen.depth == 8 ? 1 : gScreen.depth == 24 ? 3 : gScreen.depth == 32 ? 4 : 2;
  gScreen.driverId = driverId;
  if (gScreen.depth != 16) KeepShifts565();
  VBufConvertTableBuild();
  return 1;
}

// Only the conversion flag: Allegro's 16-bit shifts stay as they are, so
// colours packed with them keep red on top in every mode.
void GfxSetRedBlueSwap(int on) { gConvert = on ? 1 : 0; }
int GfxConvertMode() { return gConvert; }

int GfxSetPageFlip(int mode, int autoFlip) {
  if (mode == gPageMode) return 1;
  if (mode != 0 && mode != 1) return 0;
  DestroyPages();
  gPageAuto = autoFlip;
  if (mode == 0) return 1;
  if (!screen) return 0;
  gPages[0] = create_video_bitmap(SCREEN_W, SCREEN_H);
  gPages[1] = gPages[0] ? create_video_bitmap(SCREEN_W, SCREEN_H) : nullptr;
  if (!gPages[1]) {
    // Unflipped presentation goes on working on the screen.
    DestroyPages();
    return 0;
  }
  clear_bitmap(gPages[0]);
  clear_bitmap(gPages[1]);
  gPageMode = 1;
  // Allegro's first video bitmap usually shares its memory with the visible screen, so drawing
  // starts on page 1, the hidden one.
  gPageDrawing = 1;
  gPresent = gPages[1];
  return 1;
}

// With page 1 just drawn, page 1 goes on display and gPresent becomes page 0. A surface pointer
// fetched before the flip then refers to the visible page, so fetch it again.
void GfxPageFlip() {
  if (!gPageMode) return;
  show_video_bitmap(gPages[gPageDrawing]);
  gPageDrawing ^= 1;
  gPresent = gPages[gPageDrawing];
}

int GfxPageFlipMode() { return gPageMode; }
int GfxPageFlipAuto() { return gPageAuto; }
void GfxRetraceWait() {
  // vsync works through the graphics driver, which is null until a mode is set.
  if (gfx_driver) vsync();
}
const GfxScreenInfo& GfxScreen() { return gScreen; }
BITMAP* GfxPresentSurface() { return gPresent ? gPresent : screen; }

// The weights are written for add1 alone; with other names the caller's values stay, so preset
// them. Either pointer may be null.
int32_t GfxTransParse(const char* name, int32_t* sourceWeight, int32_t* destWeight) {
  const char* n = name ? name : "";
  auto is = [n](const char* word) { return StrEqualNoCase(n, word) == 1; };
  if (!*n || is("default")) return -1;
  if (is("none")) return 0;
  if (is("add")) return 1;
  if (is("sub")) return 2;
  if (is("addalpha")) return 3;
  if (is("add1")) {
    if (sourceWeight) *sourceWeight = 256;
    if (destWeight) *destWeight = 128;
    return 3;
  }
  return -2;
}

// Doubling filters.

void GfxDoublePlain(BITMAP* source, BITMAP* target) {
  if (!Doubleable(source, target)) return;
  const DoubleArea a = AreaOf(source, target);
  for (int y = 0; y < a.h; ++y) {
    const uint16_t* s = SrcRow(source, y);
    uint16_t* d0 = DstRow(target, 2 * y);
    uint16_t* d1 = DstRow(target, 2 * y + 1);
    for (int x = 0; x < a.w; ++x) d0[2 * x] = d0[2 * x + 1] = d1[2 * x] = d1[2 * x + 1] = s[x];
  }
}

// The odd target rows are not written, so the gaps show whatever the target held before.
void GfxDoubleScanline(BITMAP* source, BITMAP* target) {
  if (!Doubleable(source, target)) return;
  const DoubleArea a = AreaOf(source, target);
  for (int y = 0; y < a.h; ++y) {
    const uint16_t* s = SrcRow(source, y);
    uint16_t* d = DstRow(target, 2 * y);
    for (int x = 0; x < a.w; ++x) d[2 * x] = d[2 * x + 1] = s[x];
  }
}

// A corner takes the colour of the two neighbours touching it when they agree, which fills the
// steps of a diagonal: with P 5 and left and upper both 9, the top left corner becomes 9. At a
// border the missing neighbour leaves P. Colours are copied whole, so no new ones appear.
void GfxDoubleEdge(BITMAP* source, BITMAP* target) {
  if (!Doubleable(source, target)) return;
  const DoubleArea a = AreaOf(source, target);
  for (int y = 0; y < a.h; ++y) {
    const uint16_t* s = SrcRow(source, y);
    const uint16_t* up = y > 0 ? SrcRow(source, y - 1) : nullptr;
    // Bounded by the doubled area, not by the source height, so a row that is cut off does not
    // influence the last visible one.
    const uint16_t* down = y + 1 < a.h ? SrcRow(source, y + 1) : nullptr;
    uint16_t* d0 = DstRow(target, 2 * y);
    uint16_t* d1 = DstRow(target, 2 * y + 1);
    for (int x = 0; x < a.w; ++x) {
      const uint16_t p = s[x];
      const bool hasL = x > 0, hasR = x + 1 < a.w;
      const uint16_t L = hasL ? s[x - 1] : p, R = hasR ? s[x + 1] : p;
      const uint16_t U = up ? up[x] : p, D = down ? down[x] : p;
      d0[2 * x] = hasL && up && L == U ? L : p;
      d0[2 * x + 1] = hasR && up && R == U ? R : p;
      d1[2 * x] = hasL && down && L == D ? L : p;
      d1[2 * x + 1] = hasR && down && R == D ? R : p;
    }
  }
}

// At pixel (0, 0) the top left corner has no neighbour and stays P, while the top right one has
// just R and becomes half of P plus twice a quarter of R.
void GfxDoubleBlend(BITMAP* source, BITMAP* target) {
  if (!Doubleable(source, target)) return;
  const DoubleArea a = AreaOf(source, target);
  for (int y = 0; y < a.h; ++y) {
    const uint16_t* s = SrcRow(source, y);
    const uint16_t* up = y > 0 ? SrcRow(source, y - 1) : nullptr;
    const uint16_t* down = y + 1 < a.h ? SrcRow(source, y + 1) : nullptr;
    uint16_t* d0 = DstRow(target, 2 * y);
    uint16_t* d1 = DstRow(target, 2 * y + 1);
    for (int x = 0; x < a.w; ++x) {
      const uint16_t p = s[x];
      const uint16_t* L = x > 0 ? &s[x - 1] : nullptr;
      const uint16_t* R = x + 1 < a.w ? &s[x + 1] : nullptr;
      const uint16_t* U = up ? &up[x] : nullptr;
      const uint16_t* D = down ? &down[x] : nullptr;
      d0[2 * x] = BlendCorner(p, L, U);
      d0[2 * x + 1] = BlendCorner(p, U, R);
      d1[2 * x] = BlendCorner(p, L, D);
      d1[2 * x + 1] = BlendCorner(p, D, R);
    }
  }
}

// Display switching.

namespace {

const GfxDisplaySwitchBackend kAllegroSwitch = {
    .setMode = set_display_switch_mode,
    .setCallback = set_display_switch_callback,
    .removeCallback = remove_display_switch_callback,
};
const GfxDisplaySwitchBackend* gSwitch = &kAllegroSwitch;

}  // namespace

void GfxDisplaySwitchBackendSet(const GfxDisplaySwitchBackend* backend) {
  gSwitch = backend ? backend : &kAllegroSwitch;
}

// A refused pause falls back to background, and any other refused mode to pause. Register
// callbacks after this call, and rely on the mode returned, not the one asked for.
int GfxDisplaySwitchModeSet(int mode) {
  if (gSwitch->setMode(mode) == 0) return mode;
  const int other = mode == kGfxSwitchPause ? kGfxSwitchBackground : kGfxSwitchPause;
  return gSwitch->setMode(other) == 0 ? other : 0;
}

int GfxDisplaySwitchCallbackSet(int direction, void (*callback)()) {
  return gSwitch->setCallback(direction, callback) == 0 ? 1 : 0;
}

void GfxDisplaySwitchCallbackRemove(void (*callback)()) { gSwitch->removeCallback(callback); }

// Frames.

void DispFrameSkipReset(DispState* state) {
  state->skipCounter = 0;
  state->skipThisFrame = 0;
  TimerResync();
}

void DispFrameSkipUpdate(DispState* state) {
  state->skipThisFrame = 0;
  if (state->frameSkip < 0) {
    state->skipCounter = 0;
    // At most four late frames are skipped in a row, so the picture still moves when the program
    // cannot keep up. Once four have been skipped, the next frame is drawn and TimerResync called.
    if (TimerFrameLate() && !state->speedUp && gSkipRun < 4) {
      state->skipCounter = 1;
      ++gSkipRun;
    } else {
      if (gSkipRun == 4) TimerResync();
      gSkipRun = 0;
    }
  } else {
    // A setting of 2 makes the counter run 1, 2, 0: two frames skipped, then one drawn. With 0 it
    // returns to 0 at once and no frame is skipped.
    if (++state->skipCounter > state->frameSkip) state->skipCounter = 0;
  }
  if (state->skipCounter != 0) state->skipThisFrame = 1;
}

void DispPresent(const DispState* state) {
  if (state->skipThisFrame) return;
  BITMAP* surface = GfxPresentSurface();
  if (!surface) return;
  const int mode = state->displayMode;
  if (mode >= 1 && mode <= 4) {
    BITMAP* small = VBufGetBitmap(state->picture320, 0);
    BITMAP* big = VBufGetBitmap(state->picture640, 0);
    if (!big) return;
    // Without the small picture no filter runs and the large one is presented as it stands. In
    // mode 4 a frame drawn straight into the large picture must not be doubled over.
    if (small) {
      if (mode == 1) GfxDoubleEdge(small, big);
      if (mode == 2) GfxDoubleBlend(small, big);
      if (mode == 3) GfxDoubleScanline(small, big);
      if (mode == 4 && !state->direct640) GfxDoublePlain(small, big);
    }
    if (state->stretch && (surface->w != big->w || surface->h != big->h)) {
      VBufPresentStretch(state->picture640, 0);
    } else {
      // Centres the picture: 640 wide on a surface 800 wide starts at x 80. A picture larger than
      // the surface gets a negative offset.
      VBufPresentAt(state->picture640, 0, (surface->w - big->w) / 2, (surface->h - big->h) / 2);
    }
    return;
  }
  BITMAP* buffer = VBufGetBitmap(state->target, 0);
  if (!buffer) return;
  if (state->stretch) {
    VBufPresentStretch(state->target, 0);
  } else {
    VBufPresentAt(state->target, 0, (surface->w - buffer->w) / 2, (surface->h - buffer->h) / 2);
  }
}

// The counter lasts as long as the program, so a later shot goes on after the last number instead
// of searching from 0. A number is used up even when saving fails.
int32_t DispScreenshot(const DispState* state) {
  BITMAP* picture = VBufGetBitmap(state->picture640, 0);
  if (!picture) picture = VBufGetBitmap(state->picture320, 0);
  if (!picture) return -1;
  char name[32];
  int32_t number;
  for (;;) {
    number = gShotCounter++;
    std::snprintf(name, sizeof name, "tarox%i.pcx", number);
    FILE* existing = PathOpen(name, "rb");
    if (!existing) break;
    std::fclose(existing);
  }
  const std::string path = PathResolveForWrite(name);
  return save_pcx(path.c_str(), picture, nullptr) == 0 ? number : -1;
}

// The library.

int GfxLibraryInit(const char** error) {
  // Passing atexit lets Allegro shut itself down at program end even without GfxLibraryExit. The
  // message returned points into Allegro's own buffer, so a later error can overwrite it.
  const int failed = install_allegro(SYSTEM_AUTODETECT, &errno, atexit);
  if (error) *error = failed ? allegro_error : "";
  return failed ? 0 : 1;
}

int GfxLibraryIsUp() { return system_driver ? 1 : 0; }

void GfxLibraryExit() { allegro_exit(); }

void GfxWindowTitleSet(const char* title) {
  // The title is set through a function pointer of the system driver, which a driver may leave
  // null.
  if (system_driver && system_driver->set_window_title) set_window_title(title ? title : "");
}

int32_t GfxDirectXVersion() { return 0x700; }
