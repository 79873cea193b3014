// The one table from the driver ids the configuration names (written for
// Windows) to the Allegro drivers of this platform. The configured ids are
// kept as read and saved back unchanged; they are mapped only when a mode is
// set or sound is installed.
#pragma once
#include <cstdint>

constexpr int32_t DriverId(char a, char b, char c, char d) {
  return (static_cast<int32_t>(a) << 24) | (static_cast<int32_t>(b) << 16) | (static_cast<int32_t>(c) << 8) |
         static_cast<int32_t>(d);
}

// Graphics driver ids of the configuration.
constexpr int32_t kGfxDXAC = DriverId('D', 'X', 'A', 'C');  // full screen
constexpr int32_t kGfxDXSO = DriverId('D', 'X', 'S', 'O');  // full screen
constexpr int32_t kGfxDXSA = DriverId('D', 'X', 'S', 'A');  // full screen
constexpr int32_t kGfxDXWN = DriverId('D', 'X', 'W', 'N');  // windowed
constexpr int32_t kGfxGDIB = DriverId('G', 'D', 'I', 'B');  // windowed
constexpr int32_t kGfxDXOV = DriverId('D', 'X', 'O', 'V');  // windowed
constexpr int32_t kGfxText = -1;

// Sound driver ids of the configuration, with the same four-character codes.
constexpr int32_t kDigiNone = 0, kDigiAuto = -1;
constexpr int32_t DigiDirectX(int n) { return DriverId('D', 'X', 'A', static_cast<char>('A' + n)); }
constexpr int32_t DigiDirectAmx(int n) { return DriverId('A', 'X', 'A', static_cast<char>('A' + n)); }
constexpr int32_t DigiWaveOut(int n) { return DriverId('W', 'O', 'A', static_cast<char>('A' + n)); }
constexpr int32_t kMidiNone = 0, kMidiAuto = -1;
constexpr int32_t kMidiDigmid = DriverId('D', 'I', 'G', 'I');
constexpr int32_t kMidiWin32Mapper = DriverId('W', '3', '2', 'M');
constexpr int32_t MidiWin32(int n) { return DriverId('W', '3', '2', static_cast<char>('A' + n)); }

// 1 for the ids that mean full screen (DXAC, DXSO, DXSA).
int DriverGfxIsFullScreen(int32_t id);
// 1 for the ids that mean a window (DXWN, GDIB, DXOV).
int DriverGfxIsWindowed(int32_t id);
// The Allegro graphics driver for a configured id: the X11 full-screen or
// windowed driver, GFX_TEXT for -1; unknown ids go to the windowed one.
int32_t DriverGfxToAllegro(int32_t id);
// The Allegro digital and MIDI drivers for a configured id: every Windows id
// goes to autodetection; none, auto and DIGMID stay as they are.
int32_t DriverDigiToAllegro(int32_t id);
int32_t DriverMidiToAllegro(int32_t id);
// Allegro's configuration name of a mapped driver ("" for autodetection).
const char* DriverDigiName(int32_t allegroId);
const char* DriverMidiName(int32_t allegroId);
// The desktop's colour depth as the system driver reports it; 0 when no
// system driver is up or it does not tell.
int DriverDesktopColorDepth();
