// Start-up and shutdown, and the services beside them: re-installing the
// pads and the key remapping after the key or pad configuration changed,
// the switch between windowed and full-screen graphics, the display switch
// callbacks, and the fight definition with the screen element descriptors
// (init-fight.cpp).
#pragma once
#include <cstdint>
#include <span>

#include "lib/timer.h"

struct Font;
struct TxtFile;
struct ScreenElemDef;
struct FightScreenDef;
struct LaunchOptions;

// Start modes of the program (the main loop and shutdown read it).
constexpr int32_t kStartQuickMatch = 0;  // player 2 named on the command line
constexpr int32_t kStartNormal = 1;      // title menu, select screen

// The whole start-up, from the library to the motif with everything it
// names, logging every step; *startMode becomes kStartNormal unless player
// 2 is named. Every failure ends the program through the fatal-error exit
// (code 1); sound that cannot start leaves the game silent. With
// configPlugins it configures the music plug-ins and ends the program with
// code 0.
void GameInit(const LaunchOptions* options, int32_t* startMode);
// The whole shutdown, in the reverse order, with the load-time summary on
// standard output; the library is shut down last.
void GameShutdown(int32_t startMode);
// Stops every music the game holds, removes the module player, then the
// sound library (shutdown's last sound step and the fatal exit's).
void GameSoundRemove();
// Installs the library; a failure (no X display) ends the program with
// "Can't initialize Allegro" and the library's own message when it has one.
// Clears the library error code and both error texts. 1.
int GameLibInit();
// The frame timer's installer start-up uses; null: the library's own.
void GameTimerInstallerSet(TimerInstallFn install);
// How the game carries on while its window is in the background: running
// (kGfxSwitchBackground) unless the configuration asks to pause on losing
// the focus or the driver is a full-screen one.
int GameSwitchModeFor(int32_t pauseOnDefocus, int32_t driver);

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

// ---- Fight definition ----

// Reads the fight definition at path into GameState's fight record, from a
// fresh record (whatever was loaded before is freed first), and makes both
// explod pools. The files [Files] names are looked up from the definition's
// folder; a font slot without a file holds debug font 0. 1 ok; 0 with the
// message in the game error text and nothing kept.
int FightScreenDefLoad(const char* path);
// Frees the fight data and clears its handles: the fonts that are not debug
// font 0 (the game variables free that one), the definition's actions and
// sprites, both sound archives, the fight effects' sprites and actions, and
// both explod pools. Nothing is freed twice.
void FightScreenDefFree();
// The [Round] group, the current group of txt, over d's values (a fresh
// record holds the defaults): match.wins raised to at least 1, each sound
// time following its time when missing, KO.time and KO.sndtime 10 more
// than given, each run of percent signs in round.default's text collapsed
// to one. Always 1.
int FightRoundRead(TxtFile* txt, FightScreenDef* d);

// The ten font slots of a [Files] group (the current group of txt): each
// holds debug font 0 unless its key "font0" .. "font9" names a font file,
// looked up from callerFolder (null: the motif folder and the usual ones).
// 0 with the look-up's message or "Can't read font %s"; the slots filled so
// far stay for FontSlotsFree.
int FontSlotsRead(TxtFile* txt, const char* callerFolder, std::span<Font*, 10> slots);
// Frees the ten slots, each font once (never debug font 0), and clears them.
void FontSlotsFree(std::span<Font*, 10> slots);

// One screen element from the current group of txt, by the keys prefix
// followed by ".spr" (sprite), ".anim" (animation), ".font" and ".text"
// (text), then ".displaytime", ".offset", ".facing", ".vfacing", ".layerno"
// and ".scale". A sprite needs group and image, a text at least font and
// bank; the first kind given so wins, and with none the element is kind 0
// and shows nothing. Missing keys keep def's values. Every call takes the
// next serial. Always 1.
int ScreenElemDefRead(TxtFile* txt, ScreenElemDef* def, const char* prefix);
// 1 and the sprite's group and image for a sprite element, else 0.
int ScreenElemSpriteGet(const ScreenElemDef* def, int32_t* group, int32_t* image);
