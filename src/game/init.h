// Start-up and shutdown, and the services beside them: re-installing the
// pads and the key remapping after the key or pad configuration changed,
// the switch between windowed and full-screen graphics, and the display
// switch callbacks.
#pragma once
#include <cstdint>

// Writes the built-in keys into the two default KeyConfigs (player 1 the
// arrows with , . / L ; " and Enter, player 2 the numeric pad).
void KeyDefaultsSet();

// Builds the input remap table from the players' own keys and pad buttons,
// each turned into the input code of that player's default key for the slot,
// installs it and restarts the input engine. 1 ok, 0 failed.
int KeyRemapBuild();

// Copies the file's pad buttons into the active pad configuration, installs
// the pad driver again for the players that use a pad (both players' pad
// flags are cleared when that fails) and restarts the input engine; a
// restart that fails ends the program with "Can't init input".
void InputPadsReinit();

// Switches between windowed and full-screen graphics at the given size and
// depth, leaving full screen when the flag is 1. When the new mode cannot be
// set the configured mode is set again and the result is 0; when that also
// fails the program ends with the library's video-mode message.
int GfxSwitchMode(int32_t width, int32_t height, int32_t depth, int32_t leaveFullScreen);

// Display switch callbacks, run on Allegro's thread: losing the window
// marks it inactive and detaches the keyboard callback; getting it back
// attaches it again and brings the key and held-key states up to date.
void GameSwitchOut();
void GameSwitchIn();
// Registers the switch-out callback, then the switch-in one (a refused
// second one removes the first again). 1 both registered; a refusal is
// logged and not fatal.
int GameDisplayCallbacksInstall();
void GameDisplayCallbacksRemove();
