// The screen: graphics start-up and shutdown (scratch buffer, the sine table
// of the rotated blitters, the screen-wide palette effect), the video mode
// through Allegro's X11 drivers, page flipping, the 16-to-32-bit conversion
// mode, the per-frame skip decision, presentation through the doubling
// filters, and numbered screenshots.
#pragma once
#include <cstdint>

struct BITMAP;
struct SprArchive;

constexpr int32_t kGfxScratchSize = 4096;
constexpr int32_t kGfxSineEntries = 3600;  // a turn and a quarter in 1/8 degree steps

struct GfxScreenInfo {
  int32_t width;
  int32_t height;
  int32_t pixelCount;
  int32_t depth;
  int32_t bytesPerPixel;
  int32_t driverId;  // the configured id the mode was set with
};

// What presentation reads from the game: the frame-skip setting and state,
// the display options and the buffers. The game keeps one.
struct DispState {
  int32_t frameSkip;      // -1 automatic, n >= 0 draws one frame in n + 1
  int32_t skipCounter;
  int32_t skipThisFrame;  // 1: the next frame is neither drawn nor presented
  int32_t displayMode;    // 0 plain; 1 edge, 2 blend, 3 scanline, 4 plain doubling
  int32_t stretch;
  int32_t speedUp;
  int32_t direct640;      // mode 4: the frame was drawn straight into the 640x480 picture
  SprArchive* picture320;
  SprArchive* picture640;
  SprArchive* target;     // the buffer presented in display mode 0
};

int GfxInit();
int GfxShutdown();
int GfxSetPalFxMode(int32_t mode);
int GfxSetMode(int32_t driverId, int32_t width, int32_t height, int32_t depth);
void GfxSetRedBlueSwap(int on);
int GfxConvertMode();
int GfxSetPageFlip(int mode, int autoFlip);
void GfxPageFlip();
int GfxPageFlipMode();
int GfxPageFlipAuto();
// Waits for the vertical retrace of the mode set; nothing without one.
void GfxRetraceWait();
const GfxScreenInfo& GfxScreen();
// Where presentation copies to: the screen, or the hidden page.
BITMAP* GfxPresentSurface();
uint8_t* GfxScratch();
// Null before GfxInit.
const int32_t* GfxSineTable();
// Fills kGfxSineEntries entries: i x s in single precision (s the float
// nearest pi / 1440), sin and x 1024 in double, truncated; the quarter
// points exact.
void GfxSineTableFill(int32_t* table);

// Transparency name to code: none 0, add 1, sub 2, addalpha 3, add1 3 with
// weights 256 and 128, default or empty -1, unknown -2.
int32_t GfxTransParse(const char* name, int32_t* sourceWeight, int32_t* destWeight);

// Doubling filters of display modes 4, 1, 2 and 3 (15- or 16-bit bitmaps of
// one depth; the target at least twice the source).
void GfxDoublePlain(BITMAP* source, BITMAP* target);
void GfxDoubleEdge(BITMAP* source, BITMAP* target);
void GfxDoubleBlend(BITMAP* source, BITMAP* target);
void GfxDoubleScanline(BITMAP* source, BITMAP* target);

// Display switching: how the program carries on while its window is in the
// background, and the callbacks told when it leaves and comes back.
constexpr int kGfxSwitchPause = 1;       // SWITCH_PAUSE
constexpr int kGfxSwitchBackground = 3;  // SWITCH_BACKGROUND
constexpr int kGfxSwitchIn = 0;
constexpr int kGfxSwitchOut = 1;
// Sets the mode, or the other of the two when the platform refuses it (X11
// windows only run in the background). The mode in force, 0 when both are
// refused. Setting a mode drops every callback.
int GfxDisplaySwitchModeSet(int mode);
// 1 registered, 0 refused by the platform.
int GfxDisplaySwitchCallbackSet(int direction, void (*callback)());
void GfxDisplaySwitchCallbackRemove(void (*callback)());

void DispFrameSkipReset(DispState* state);
void DispFrameSkipUpdate(DispState* state);
void DispPresent(const DispState* state);
// Saves under the first free "tarox%i.pcx" in the working folder; the
// number used, or -1.
int32_t DispScreenshot(const DispState* state);

// The library itself: Allegro with its system driver (on this platform the
// X display), which everything above needs. 1 ok; 0 with Allegro's message,
// which may be empty, in *error.
int GfxLibraryInit(const char** error);
// 1 while a system driver is installed.
int GfxLibraryIsUp();
// Shuts the library down; harmless when it is not up.
void GfxLibraryExit();
// The window's title, when the system driver has one.
void GfxWindowTitleSet(const char* title);
// The DirectX version of the display: Windows only. Every driver of this
// platform works without it, so the version reported is 7.0 (0x700).
int32_t GfxDirectXVersion();

// The display switch calls, with Allegro's conventions (0 ok), so tests can
// refuse a mode or a callback.
struct GfxDisplaySwitchBackend {
  int (*setMode)(int mode);
  int (*setCallback)(int direction, void (*callback)());
  void (*removeCallback)(void (*callback)());
};
// Null restores Allegro's.
void GfxDisplaySwitchBackendSet(const GfxDisplaySwitchBackend* backend);
