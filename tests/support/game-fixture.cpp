/*
 * Builds the global game record a test works on and takes it down again. The constructor clears
 * what an earlier test left, creates the record, and then overrides the defaults with sizes and
 * limits for tests. Tests share the one global record, so two fixtures must not live at the same
 * time.
 */
#include "support/game-fixture.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>

#include "game/common.h"
#include "game/config.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "lib/log.h"
#include "lib/text-ring.h"
#include "lib/util.h"

void TestAllegroInit() {
  // Installing again would replace a system driver a test installed itself.
  if (system_driver) return;
  install_allegro(SYSTEM_NONE, &errno, atexit);
  set_color_depth(16);
}

GameFixture::GameFixture(int cacheLimit, int helperMax) {
  TestAllegroInit();
  LogFolderSet(dir_.path().c_str());
  GameVarsFree();
  GameStateCreate();
  gGame->helperMax = helperMax;
  GameVarsInit();
  OptionsDefaults();
  gGame->charCapacity = kCharListCapacity;
  // The list has its full size from the start, so entry pointers stay good while characters are
  // added.
  gGame->charList = static_cast<CharEntry*>(UtilCalloc(kCharListCapacity, sizeof(CharEntry)));
  gGame->charCacheLimit = cacheLimit;
  gGame->playerPalMax = 12;
  gGame->playerProjectileMax = 5;
  gGame->dirWritable = 1;
  // Wide and long enough that a test sees every warning whole.
  TextRingFree(gGame->clipboard);
  gGame->clipboard = TextRingCreate(512, 64);
  ErrGameTextSet("");
  UtilErrorTextSet("");
}

GameFixture::~GameFixture() {
  // The flush comes while the list still stands, and the list goes before the game variables. The
  // folder member outlives this body, so the log is reset before it goes.
  CharCacheFlush();
  UtilFree(gGame->charList);
  gGame->charList = nullptr;
  GameVarsFree();
  LogReset();
}

// The old count is the new entry's index: the first call returns 0 and leaves the count at 1. The
// list does not grow, so a test must stay within kCharListCapacity entries.
int GameFixture::AddChar(const std::string& folder, const std::string& defFile) {
  const int index = gGame->charCount++;
  CharEntry& e = gGame->charList[index];
  StrCopy(e.folder, sizeof e.folder, folder.c_str());
  StrCopy(e.defFile, sizeof e.defFile, defFile.c_str());
  return index;
}

std::string GameFixture::Warnings() const {
  std::string all;
  TextRingVisit(
      gGame->clipboard,
      [](const char* line, void* out) {
        auto* text = static_cast<std::string*>(out);
        // The break goes before a line and not after it, so the text has no trailing newline.
        if (!text->empty()) *text += '\n';
        *text += line;
      },
      &all);
  return all;
}
