/*
 * Translates configured driver ids into the ones Allegro takes on this platform. Ids of Windows
 * drivers become an automatic choice, with graphics ids keeping only whether they were full screen
 * or windowed. Sound and MIDI ids that aren't recognised pass through unchanged.
 */
#include "platform/driver-map.h"

#include <allegro.h>

namespace {

struct GfxMap {
  int32_t configured;
  bool fullScreen;
};

constexpr GfxMap kGfxTable[] = {
    {kGfxDXAC, true}, {kGfxDXSO, true}, {kGfxDXSA, true},
    {kGfxDXWN, false}, {kGfxGDIB, false}, {kGfxDXOV, false},
};

bool IsWindowsDigi(int32_t id) {
  for (int n = 0; n < 10; ++n) {
    if (id == DigiDirectX(n) || id == DigiDirectAmx(n)) return true;
  }
  return id == DigiWaveOut(0) || id == DigiWaveOut(1);
}

bool IsWindowsMidi(int32_t id) {
  if (id == kMidiWin32Mapper) return true;
  for (int n = 0; n < 10; ++n) {
    if (id == MidiWin32(n)) return true;
  }
  return false;
}

}  // namespace

int DriverGfxIsFullScreen(int32_t id) {
  for (const GfxMap& m : kGfxTable) {
    if (m.configured == id) return m.fullScreen ? 1 : 0;
  }
  return 0;
}

// Not the opposite of DriverGfxIsFullScreen: an id outside the table gets 0 from both.
int DriverGfxIsWindowed(int32_t id) {
  for (const GfxMap& m : kGfxTable) {
    if (m.configured == id) return m.fullScreen ? 0 : 1;
  }
  return 0;
}

int32_t DriverGfxToAllegro(int32_t id) {
  // Text mode is tested first because every other id missing from the table falls through to a
  // windowed mode.
  if (id == kGfxText) return GFX_TEXT;
  return DriverGfxIsFullScreen(id) ? GFX_AUTODETECT_FULLSCREEN : GFX_AUTODETECT_WINDOWED;
}

int32_t DriverDigiToAllegro(int32_t id) {
  if (id == kDigiNone) return DIGI_NONE;
  if (id == kDigiAuto || IsWindowsDigi(id)) return DIGI_AUTODETECT;
  return id;
}

int32_t DriverMidiToAllegro(int32_t id) {
  if (id == kMidiNone) return MIDI_NONE;
  if (id == kMidiDigmid) return MIDI_DIGMID;
  if (id == kMidiAuto || IsWindowsMidi(id)) return MIDI_AUTODETECT;
  return id;
}

// Takes an id already converted for Allegro, not a configured one.
const char* DriverDigiName(int32_t allegroId) {
  if (allegroId == DIGI_NONE) return "0";
  return "";
}

const char* DriverMidiName(int32_t allegroId) {
  if (allegroId == MIDI_NONE) return "0";
  if (allegroId == MIDI_DIGMID) return "DIGI";
  return "";
}

int DriverDesktopColorDepth() {
  // Allegro has no system driver before it is initialised, so the depth is reported as 0, the same
  // as when it is unknown.
  if (!system_driver) return 0;
  int depth = desktop_color_depth();
  return depth > 0 ? depth : 0;
}
