// Start-up and shutdown, and the services beside them: re-installing the
// pads and the key remapping after the key or pad configuration changed,
// the switch between windowed and full-screen graphics, the display switch
// callbacks, and the fight definition with the screen element descriptors
// (init-fight.cpp).
#pragma once
#include <cstdint>
#include <span>

struct Font;
struct TxtFile;
struct ScreenElemDef;
struct FightScreenDef;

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
