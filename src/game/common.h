// Game-side services: the game error text, the fatal-error exit, data file
// look-up, quoted values and script warnings.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "lib/fmt.h"

struct TxtFile;
struct TextRing;
struct Font;
struct PlayerRec;

// The game error text (GameState's, or a start-up fallback before it exists).
char* ErrGameText();
void ErrGameTextSet(const char* text);  // bounded copy
void ErrGameTextSetF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends a context line; the chain is cut at 1,023 characters, never overrun.
void ErrGameTextAppend(const char* text);
void ErrGameTextAppendF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Fatal-error exit; runs once (a second caller waits). On a thread other than
// the game thread it only logs, writes the message and leaves with code 1,
// unless that thread has set a hook (below).
[[noreturn]] void ErrFatal();
[[noreturn]] void ErrFatalF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The fatal-error exit with a message composed elsewhere: a worker's, raised
// on the game thread.
[[noreturn]] void ErrFatalRaise(const char* message);
constexpr size_t kErrFatalMessageSize = 4096;
// A thread that must leave the process to the game thread sets a hook: the
// fatal exit then composes its message from that thread's own texts and
// hands it to the hook, which never returns. From then on the thread's game
// error text is its own, so its loads never touch the game thread's.
using ErrFatalThreadHook = void (*)(const char* message);
void ErrFatalThreadHookSet(ErrFatalThreadHook hook);
// Marks the calling thread as the game thread (start-up does this first).
void ErrGameThreadSet();
// Builds the fatal message from the error texts, code and flag (tests read it).
void ErrFatalMessage(char* out, size_t size);
// Shutdown steps of later modules that the fatal exit runs, in this order;
// null skips a step. At program start keyboardDetach is KbUnhook, cdClose
// BgmCdClose (the drive stopped and closed), pluginsShutdown
// BgmPluginShutdown (the plug-in stopped and unloaded, before sound goes)
// and the rest are null; start-up registers each step as its service comes
// up.
struct ErrFatalHooks {
  void (*keyboardDetach)();
  void (*textMode)();
  void (*cdClose)();
  void (*pluginsShutdown)();
  void (*soundRemove)();
  void (*displaySwitchRemove)();
  void (*libraryExit)();
};
void ErrFatalHooksSet(const ErrFatalHooks& hooks);
ErrFatalHooks ErrFatalHooksGet();
// Sets one step, keeping the others: ErrFatalHookSet(&ErrFatalHooks::textMode, f).
void ErrFatalHookSet(void (*ErrFatalHooks::*step)(), void (*function)());

// Data file look-up along the caller folder, the motif folder, "./", "data/".
int FileFindIn(const char* path, char* fullPath, char* folder, const char* callerFolder, size_t outSize = 512);
int FileFind(const char* path, char* fullPath, char* folder, size_t outSize = 512);

// Copies the text between a value's double quotes, at most maxLength
// characters plus a NUL; 0 (out untouched) when the value is not quoted.
int QuotedValueCopy(const char* value, char* out, int32_t maxLength);

// Double-quoted string value of the current group; at most maxLength
// characters go into out (which holds maxLength + 1).
int TxtParseQuotedGet(TxtFile* txt, const char* key, char* out, int32_t maxLength, const char* context);

// Script warnings into the warnings ring, from a player's name, id and state
// (the player record's own WarnPlayer forms call these). Names and messages
// are arguments, never formats.
void WarnPlayerText(const char* name, int32_t id, int32_t stateNo, const char* message);
void WarnRedirectedText(const char* name, int32_t id, int32_t stateNo, const char* fromName, int32_t fromId,
                        int32_t fromStateNo, const char* message);

// The same from player records (the game tick, name, id and state number of
// each); a null player writes nothing.
void WarnPlayer(const PlayerRec* p, const char* message);
// The message is first formatted with the content formatter (at most 2,047
// characters): only the conversions that match args are filled, anything
// else, a '%' in content text included, prints as it stands.
void WarnPlayerF(const PlayerRec* p, const char* format, std::initializer_list<FmtArg> args);
// `reached` is the player a redirected trigger reached, `from` the player
// whose state runs the trigger.
void WarnRedirected(const PlayerRec* reached, const PlayerRec* from, const char* message);

// Alt+Enter, for each key press of a screen loop: with an Alt key held and
// the key Enter, tries the switch between window and full screen. 1 when the
// switch was made (the key is consumed: *scancode becomes 0), 0 otherwise
// (no Alt key, another key, or a switch that failed). Frame skipping is reset
// whenever the switch was tried.
int GfxAltEnterHandle(int32_t* scancode);

// Draws a text ring's shown lines, oldest at y, one line height apart (the
// font's line height plus its vertical spacing). Broken ring indexes end the
// program with "%i %i %i" (index, line length, line count).
void TextRingDraw(TextRing* ring, Font* font, int32_t x, int32_t y, uint16_t colour);
