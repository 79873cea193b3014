// The duel of the fuzz targets that fight the input's states: the duel
// driver's match, loaded once, with the command labels of its first
// player's character, and each input's states compiled against that
// character. Header only: every fuzz target is a single source file.
#pragma once
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/cmd-file.h"
#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/state-def.h"
#include "lib/txt-parse.h"
#include "support/duel-driver.h"
#include "txt-input.h"

// The input's text helpers: lower case, and the text without the spaces,
// tabs and carriage returns around it.
inline std::string FuzzLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

inline std::string FuzzTrim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") + 1 - a);
}

class FuzzDuel {
 public:
  // target names the fuzz target in the lines written before the program ends.
  explicit FuzzDuel(const char* target) : target_(target) {}
  FuzzDuel(const FuzzDuel&) = delete;
  FuzzDuel& operator=(const FuzzDuel&) = delete;

  // The duel, and the first player's own states. Ends the program when the
  // duel does not load: without the demo content nothing would be fuzzed.
  void Open(const DuelOptions& options) {
    duel = new Duel(options);  // kept for the whole run
    if (!duel->ready()) {
      std::fprintf(stderr, "%s: the duel does not load (the demo content is needed): %s\n", target_,
                   duel->error().c_str());
      std::abort();
    }
    ownStates = duel->p1->stateSet;
  }

  // The first player's command labels from its commands file: the loader
  // keeps only the commands' numbers, the compiler needs the labels. whose
  // names the character in the line written before the program ends when
  // they do not load.
  void LabelsLoad(const std::string& path, const char* whose) {
    CompileContext ctx;
    CompileContextInit(&ctx, nullptr, nullptr);
    if (!CmdFileLoad(path.c_str(), &labels_, &ctx)) {
      std::fprintf(stderr, "%s: %s commands do not load: %s\n", target_, whose, ctx.errorText);
      std::abort();
    }
  }

  // States text compiled against the first player's constants and labels;
  // null when it does not read or compile.
  StateDefTable* Compile(const std::string& text) {
    TxtFile* txt = FuzzTxtRead(text.data(), text.size());
    if (!txt) return nullptr;
    static CompileContext ctx;  // large: kept off the stack
    CompileContextInit(&ctx, &labels_, &gGame->options);
    ctx.consts = &duel->p1->charData->consts;
    StateDefTable* table = StateDefTableRead(txt, &ctx);
    TxtParseClose(txt);
    return table;
  }

  // An input's states compiled and checked by evaluable (a table it refuses
  // is freed), and the duel set up again from its start for them; null when
  // they do not compile or are refused.
  StateDefTable* Begin(const std::string& text, bool (*evaluable)(const StateDefTable*)) {
    StateDefTable* states = Compile(text);
    if (!states) return nullptr;
    if (!evaluable(states)) {
      StateDefTableFree(states);
      return nullptr;
    }
    duel->Restart();
    return states;
  }

  // The input's states freed, and no record keeps them: the first player's
  // own come back, and custom states from them end.
  void End(StateDefTable* states) {
    for (PlayerRec* p : gGame->slots) {
      if (!p) continue;
      if (p->stateSet == states) p->stateSet = ownStates;
      if (p->customStateSet == states) {
        p->customStateSet = nullptr;
        p->customStateOwner = -1;
      }
    }
    StateDefTableFree(states);
  }

  Duel* duel = nullptr;
  StateDefTable* ownStates = nullptr;  // the first player's, as loaded

 private:
  const char* target_;
  CommandList labels_{};
};
