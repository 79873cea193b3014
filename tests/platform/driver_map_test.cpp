/*
 * Pins how driver ids turn into Allegro's constants. Graphics ids split into full screen, windowed
 * and text, Windows sound and MIDI ids fall back to autodetection, and the "none" values and
 * DIGMID keep constants of their own.
 */
#include "platform/driver-map.h"

#include <allegro.h>
#include <gtest/gtest.h>

namespace {

TEST(DriverMap, GraphicsIdsGoToTheFullScreenOrWindowedDriver) {
  struct Case {
    int32_t id;
    int32_t allegro;
    int fullScreen;
    int windowed;
  };
  const Case cases[] = {
      {kGfxDXAC, GFX_AUTODETECT_FULLSCREEN, 1, 0},
      {kGfxDXSO, GFX_AUTODETECT_FULLSCREEN, 1, 0},
      {kGfxDXSA, GFX_AUTODETECT_FULLSCREEN, 1, 0},
      {kGfxDXWN, GFX_AUTODETECT_WINDOWED, 0, 1},
      {kGfxGDIB, GFX_AUTODETECT_WINDOWED, 0, 1},
      {kGfxDXOV, GFX_AUTODETECT_WINDOWED, 0, 1},
      {kGfxText, GFX_TEXT, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The two flags are separate questions, not opposites: kGfxText answers 0 to both, so "not
    // full screen" must not be read as windowed.
    EXPECT_EQ(DriverGfxToAllegro(c.id), c.allegro);
    EXPECT_EQ(DriverGfxIsFullScreen(c.id), c.fullScreen);
    EXPECT_EQ(DriverGfxIsWindowed(c.id), c.windowed);
  }
}

TEST(DriverMap, TheIdsAreTheFourLetterCodes) {
  // AL_ID packs four characters into one integer with the first in the highest byte, so a swapped
  // letter gives a different id.
  EXPECT_EQ(kGfxDXAC, AL_ID('D', 'X', 'A', 'C'));
  EXPECT_EQ(kGfxDXWN, AL_ID('D', 'X', 'W', 'N'));
  EXPECT_EQ(kGfxGDIB, AL_ID('G', 'D', 'I', 'B'));
  EXPECT_EQ(kMidiWin32Mapper, AL_ID('W', '3', '2', 'M'));
}

TEST(DriverMap, WindowsSoundIdsGoToAutodetection) {
  for (int n = 0; n < 10; ++n) {
    EXPECT_EQ(DriverDigiToAllegro(DigiDirectX(n)), DIGI_AUTODETECT) << n;
    EXPECT_EQ(DriverDigiToAllegro(DigiDirectAmx(n)), DIGI_AUTODETECT) << n;
    EXPECT_EQ(DriverMidiToAllegro(MidiWin32(n)), MIDI_AUTODETECT) << n;
  }
  EXPECT_EQ(DriverDigiToAllegro(DigiWaveOut(0)), DIGI_AUTODETECT);
  EXPECT_EQ(DriverDigiToAllegro(DigiWaveOut(1)), DIGI_AUTODETECT);
  EXPECT_EQ(DriverMidiToAllegro(kMidiWin32Mapper), MIDI_AUTODETECT);
  EXPECT_EQ(DriverDigiToAllegro(kDigiAuto), DIGI_AUTODETECT);
  EXPECT_EQ(DriverMidiToAllegro(kMidiAuto), MIDI_AUTODETECT);
  EXPECT_EQ(DriverDigiToAllegro(kDigiNone), DIGI_NONE);
  EXPECT_EQ(DriverMidiToAllegro(kMidiNone), MIDI_NONE);
  EXPECT_EQ(DriverMidiToAllegro(kMidiDigmid), MIDI_DIGMID);
}

// Nothing in this file initialises Allegro, and 0 stands for a depth that is not known.
TEST(DriverMap, NoDesktopDepthWithoutTheLibrary) { EXPECT_EQ(DriverDesktopColorDepth(), 0); }

}  // namespace
