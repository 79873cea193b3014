/*
 * Serves the rest of the game with error reporting, data file look-up, script warnings, the
 * Alt+Enter switch and text ring drawing. Error text gathers in a buffer picked by ErrGameText for
 * the calling thread. ErrFatal turns it into a message and hands that to the thread's hook if one
 * is set; otherwise FatalExit logs it, shuts the services down through gHooks and ends the
 * process. ErrGameThreadSet has to run on the game thread early, because FatalExit compares
 * against that id to decide who may touch screen and sound.
 */
#include "game/common.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "game/game-state.h"
#include "game/init.h"
#include "game/p-make.h"
#include "lib/bgm.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "lib/text-ring.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "platform/driver-map.h"
#include "platform/msgbox.h"
#include "platform/sys.h"

namespace {

// Before GameState exists (command line, early start-up) errors still need a
// home; it is never used once the record is allocated.
char gEarlyErrorText[kGameErrorTextSize];
// The game error text of a thread with a fatal hook.
thread_local char tOwnErrorText[kGameErrorTextSize];
// Non-null also switches ErrGameText to the thread's own buffer, so the hook decides both where
// errors are written and how a fatal one leaves.
thread_local ErrFatalThreadHook tFatalHook = nullptr;
// Goes from 0 to 1 once and is never reset; exchange hands the old 0 to a single caller even when
// several threads fail at the same moment.
std::atomic<int> gFatalLatch{0};
std::thread::id gGameThread;
ErrFatalHooks gHooks{.keyboardDetach = KbUnhook, .cdClose = BgmCdClose, .pluginsShutdown = BgmPluginShutdown};

void Call(void (*step)()) {
  if (step) step();
}

}  // namespace

// The buffer can change between calls, when a hook is set or gGame appears. Ask again rather than
// keep the pointer, and don't expect text written before such a change to show up after it.
char* ErrGameText() {
  if (tFatalHook) return tOwnErrorText;
  return gGame ? gGame->errorText : gEarlyErrorText;
}

void ErrGameTextSet(const char* text) { StrCopy(ErrGameText(), kGameErrorTextSize, text ? text : ""); }

void ErrGameTextSetF(const char* format, ...) {
  char text[kGameErrorTextSize];  // callers may pass the error text itself as an argument
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ErrGameTextSet(text);
}

void ErrGameTextAppend(const char* text) { StrAppend(ErrGameText(), kGameErrorTextSize, text ? text : ""); }

void ErrGameTextAppendF(const char* format, ...) {
  char text[kGameErrorTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ErrGameTextAppend(text);
}

void ErrGameThreadSet() { gGameThread = std::this_thread::get_id(); }

void ErrFatalHooksSet(const ErrFatalHooks& hooks) { gHooks = hooks; }
ErrFatalHooks ErrFatalHooksGet() { return gHooks; }
void ErrFatalHookSet(void (*ErrFatalHooks::*step)(), void (*function)()) { gHooks.*step = function; }

// The thread's text is emptied only on the step from no hook to a hook. Replacing one hook with
// another keeps the text gathered so far, and null sends the thread back to the shared text.
void ErrFatalThreadHookSet(ErrFatalThreadHook hook) {
  if (hook && !tFatalHook) tOwnErrorText[0] = '\0';
  tFatalHook = hook;
}

// Pieces appear in a fixed order: library error code, game text or "Error detected.", library
// text, out of memory. With only the game text "Bad stage" set, the result is "Error message: Bad
// stage" and an empty line. The string grows freely and is cut to size only at the end.
void ErrFatalMessage(char* out, size_t size) {
  std::string text;
  char piece[kGameErrorTextSize + 64];
  if (UtilErrorGet()) {
    std::snprintf(piece, sizeof piece, "Library (built in) message: %s.\n\n", UtilErrorName(UtilErrorGet()));
    text += piece;
  }
  const char* game = ErrGameText();
  if (game[0]) {
    text += "Error message: ";
    text += game;
    text += "\n\n";
  } else {
    text += "Error detected.\n\n";
  }
  if (UtilErrorText()[0]) {
    text += "Library error message: ";
    text += UtilErrorText();
    text += "\n\n";
  }
  if (UtilOutOfMemory()) text += "Out of memory error.\n\n";
  StrCopy(out, size, text.c_str());
}

namespace {

// The exit itself; composed is the message, or null to compose it here.
[[noreturn]] void FatalExit(const char* composed) {
  // A default-constructed id means no thread has been marked yet; the caller then counts as the
  // game thread and gets the full shutdown.
  bool gameThread = gGameThread == std::thread::id() || gGameThread == std::this_thread::get_id();
  if (gFatalLatch.exchange(1) != 0) {
    // Another thread is already on its way out; never run the shutdown twice.
    SysWaitForever();
  }
  LogWrite("Exit with an error.\n");
  char message[kErrFatalMessageSize];
  if (composed) {
    StrCopy(message, sizeof message, composed);
  } else {
    // Composed before any shutdown step runs, so the steps can't change the texts that are
    // reported.
    ErrFatalMessage(message, sizeof message);
  }
  if (!gameThread) {
    // The game thread still owns the screen and the sound: leave them alone.
    LogWrite("%s", message);
    LogWrite("close log");
    std::fprintf(stderr, "T.A.R.O.X Error: %s\n", message);
    SysExit(1);
  }
  LogWrite("close log");
  // The message box waits until these steps are done, and libraryExit runs only after the box has
  // been closed.
  Call(gHooks.keyboardDetach);
  Call(gHooks.textMode);
  Call(gHooks.cdClose);
  Call(gHooks.pluginsShutdown);
  Call(gHooks.soundRemove);
  Call(gHooks.displaySwitchRemove);
  PlatformMessageBox("T.A.R.O.X Error", message);
  Call(gHooks.libraryExit);
  SysExit(1);
}

}  // namespace

void ErrFatal() {
  // A hooked thread never reaches the latch in FatalExit, which leaves it free for the game thread
  // to raise the message through ErrFatalRaise. The wait keeps this function from returning even
  // if the hook does.
  if (tFatalHook) {
    char message[kErrFatalMessageSize];
    ErrFatalMessage(message, sizeof message);
    tFatalHook(message);
    SysWaitForever();
  }
  FatalExit(nullptr);
}

// Null becomes an empty message here, because FatalExit takes null as the order to compose one
// from the calling thread's texts.
void ErrFatalRaise(const char* message) { FatalExit(message ? message : ""); }

void ErrFatalF(const char* format, ...) {
  char text[kGameErrorTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ErrGameTextSet(text);
  ErrFatal();
}

// Tries prefix + folder + name for each prefix and takes the first file that exists. With
// callerFolder "chars/k/", the path "snd/a.snd" is tried as "chars/k/snd/a.snd", then under the
// motif folder, "./" and "data/". Prefixes are joined as they stand, so callerFolder must end in a
// separator. On failure both outputs keep their contents and the error text names the path.
int FileFindIn(const char* path, char* fullPath, char* folder, const char* callerFolder, size_t outSize) {
  if (!path) path = "";
  const char* rest = path;
  // Drops a drive prefix, so "c:data/x.def" is looked up as "data/x.def". Testing rest[0] first
  // keeps an empty path from being read past its end.
  if (rest[0] && rest[1] == ':') rest += 2;
  char pathFolder[kPathMax], name[kPathMax];
  if (!PathSplit(rest, pathFolder, name)) {
    ErrGameTextSetF("Can't find file %s", rest);
    return 0;
  }
  // Four is enough because a rooted path and a caller folder exclude each other: one of them at
  // most, plus the three fixed prefixes.
  const char* prefixes[4];
  int count = 0;
  bool rooted = pathFolder[0] == '/' || pathFolder[0] == '\\';
  if (rooted) {
    prefixes[count++] = "";
  } else if (callerFolder) {
    prefixes[count++] = callerFolder;
  }
  prefixes[count++] = gGame ? gGame->motifDir : "data/";
  prefixes[count++] = "./";
  prefixes[count++] = "data/";
  for (int i = 0; i < count; ++i) {
    std::string candidate = std::string(prefixes[i]) + pathFolder + name;
    if (!FileExists(candidate.c_str())) continue;
    std::string where = std::string(prefixes[i]) + pathFolder;
    // A result that wouldn't fit with its NUL is passed over rather than cut, since a shortened
    // path would name another file.
    if (candidate.size() >= outSize || where.size() >= outSize) continue;
    // Both results were built in local strings first, so fullPath may be the same buffer as path.
    if (fullPath) StrCopy(fullPath, outSize, candidate.c_str());
    if (folder) StrCopy(folder, outSize, where.c_str());
    return 1;
  }
  ErrGameTextSetF("Can't find file %s", rest);
  return 0;
}

int FileFind(const char* path, char* fullPath, char* folder, size_t outSize) {
  return FileFindIn(path, fullPath, folder, nullptr, outSize);
}

// A missing key and an unquoted value both give 0 with the game error text set and out unchanged.
// When context is given it replaces the message naming the key, or follows the one about quotes.
int TxtParseQuotedGet(TxtFile* txt, const char* key, char* out, int32_t maxLength, const char* context) {
  const char* value = TxtParseGetValue(txt, key);
  if (!value) {
    if (context) {
      ErrGameTextSet(context);
    } else {
      ErrGameTextSetF("Cannot find parameter: %s", key);
    }
    return 0;
  }
  if (!QuotedValueCopy(value, out, maxLength)) {
    if (context) {
      ErrGameTextSetF("String must be in quotes\n%s", context);
    } else {
      ErrGameTextSetF("String value for %s must be in quotes", key);
    }
    return 0;
  }
  return 1;
}

int QuotedValueCopy(const char* value, char* out, int32_t maxLength) {
  size_t n = value ? std::strlen(value) : 0;
  // At least two characters are needed, or a lone quote would count as both the opening and the
  // closing one. A value of two quotes passes and gives an empty string; "Ryu" in quotes has n = 5
  // and inner = 3.
  if (n < 2 || value[0] != '"' || value[n - 1] != '"') return 0;
  size_t inner = n - 2;
  if (maxLength < 0) maxLength = 0;
  if (inner > static_cast<size_t>(maxLength)) inner = static_cast<size_t>(maxLength);
  std::memcpy(out, value + 1, inner);
  out[inner] = '\0';
  return 1;
}

void WarnPlayerText(const char* name, int32_t id, int32_t stateNo, const char* message) {
  if (!gGame || !gGame->clipboard) return;
  // Room for a full 2,047 character message from WarnPlayerF plus 256 for the heading; a longer
  // line is cut by snprintf.
  char line[2048 + 256];
  std::snprintf(line, sizeof line, "%4i: Warning: Player %s (%i) in state %i:\n%s", gGame->gameTick,
                name ? name : "", id, stateNo, message ? message : "");
  TextRingPut(gGame->clipboard, line);
}

void WarnRedirectedText(const char* name, int32_t id, int32_t stateNo, const char* fromName, int32_t fromId,
                        int32_t fromStateNo, const char* message) {
  if (!gGame || !gGame->clipboard) return;
  char line[2048 + 256];
  std::snprintf(line, sizeof line,
                "%4i: Warning: Player %s (%i) in state %i:\nin redirected trigger from player %s (%i) in state "
                "%i:\n%s",
                gGame->gameTick, name ? name : "", id, stateNo, fromName ? fromName : "", fromId, fromStateNo,
                message ? message : "");
  TextRingPut(gGame->clipboard, line);
}

void WarnPlayer(const PlayerRec* p, const char* message) {
  if (!p) return;
  WarnPlayerText(p->name, p->id, p->stateNo, message);
}

void WarnPlayerF(const PlayerRec* p, const char* format, std::initializer_list<FmtArg> args) {
  if (!p) return;
  char message[2048];
  // The finished text travels on as a "%s" argument, so a '%' left in it isn't interpreted a
  // second time.
  FmtContent(message, sizeof message, format ? format : "", args);
  WarnPlayerText(p->name, p->id, p->stateNo, message);
}

void WarnRedirected(const PlayerRec* reached, const PlayerRec* from, const char* message) {
  if (!reached || !from) return;
  WarnRedirectedText(reached->name, reached->id, reached->stateNo, from->name, from->id, from->stateNo, message);
}

int GfxAltEnterHandle(int32_t* scancode) {
  if (!KbKeyDown(kKbCodeLeftAlt) && !KbKeyDown(kKbCodeRightAlt)) return 0;
  if (!scancode || *scancode != kKbCodeEnter) return 0;
  const GfxScreenInfo& screen = GfxScreen();
  const int switched = GfxSwitchMode(screen.width, screen.height, screen.depth, DriverGfxIsFullScreen(screen.driverId));
  // Only a switch that was made consumes the key; after a failed one *scancode still holds Enter
  // for the caller.
  if (switched) {
    *scancode = 0;
    // Setting the switch mode drops the callbacks: register them again.
    GfxDisplaySwitchModeSet(DriverGfxIsFullScreen(GfxScreen().driverId) ? kGfxSwitchPause : kGfxSwitchBackground);
    GameDisplayCallbacksInstall();
  }
  if (gGame) DispFrameSkipReset(&gGame->disp);
  return switched;
}

namespace {

// Carries the drawing position through the visitor's untyped pointer. RingDrawLine moves y down
// after each line, so the pen must live until the visit ends.
struct RingDrawPen {
  Font* font;
  int32_t x;
  int32_t y;
  int32_t lineHeight;
  uint16_t colour;
};

void RingDrawLine(const char* line, void* userData) {
  auto* pen = static_cast<RingDrawPen*>(userData);
  FontDrawLeft(line, pen->font, pen->x, pen->y, pen->colour);
  pen->y += pen->lineHeight;
}

}  // namespace

void TextRingDraw(TextRing* ring, Font* font, int32_t x, int32_t y, uint16_t colour) {
  UTIL_ASSERT(ring && ring->buffer && ring->lines);
  if (!font) return;
  // With sizeY 8 and spacingY 2, lines land at y, y + 10, y + 20 and so on.
  RingDrawPen pen{font, x, y, font->sizeY + font->spacingY, colour};
  if (!TextRingVisit(ring, RingDrawLine, &pen)) {
    ErrFatalF("%i %i %i", ring->oldest, ring->lineLength, ring->lineCount);
  }
}
