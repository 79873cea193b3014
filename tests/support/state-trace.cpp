/*
 * Writes a player's tick as one line of space-separated words, and compares two such traces word
 * by word. The comparison leans on the order in which the line is written: the bare tick first,
 * the player second, then name=value words. Both sides are split again from text, so a fixture and
 * a live run are judged by what was printed.
 */
#include "support/state-trace.h"

#include <cstdio>
#include <set>
#include <sstream>

#include "game/cmd-buf.h"
#include "game/cmd-file.h"
#include "game/p-make.h"
#include "lib/anim-lib.h"

namespace {

// Three decimals set how finely traces compare: 1.0001 and 1.0 both print as 1.000 and count as
// equal.
std::string Float(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(v));
  return text;
}

// The non-comment lines of a trace.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') out.push_back(line);
  }
  return out;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// "name=value" into name and value; a word without '=' is its own value.
std::pair<std::string, std::string> Field(const std::string& word) {
  const size_t eq = word.find('=');
  if (eq == std::string::npos) return {"", word};
  return {word.substr(0, eq), word.substr(eq + 1)};
}

}  // namespace

std::string StateTraceLine(int tick, const PlayerRec* p, const CommandList& labels) {
  // A label may name several commands: once each, in order.
  std::set<std::string> active;
  for (int32_t i = 0; i < labels.count; ++i) {
    if (CmdIsActive(&p->cmdActive, labels.commands[i].number)) active.insert(labels.labels[i]);
  }
  std::string commands;
  // Sorted by the set and joined without spaces, since a space would split the field into two
  // words when compared. Active labels b, a, b give a,b.
  for (const std::string& label : active) commands += (commands.empty() ? "" : ",") + label;
  AnimPlayer* anim = p->anim;
  std::ostringstream line;
  line << tick << " p" << p->slot << " state=" << p->stateNo << " time=" << p->stateTime
       << " action=" << AnimPlayerActionNo(anim) << " elem=" << anim->elementIndex + 1 << " pos=" << Float(p->pos[0])
       << "," << Float(p->pos[1]) << " vel=" << Float(p->vel[0]) << "," << Float(p->vel[1]) << " ctrl=" << p->ctrl
       << " cmds=" << (commands.empty() ? "-" : commands);
  return line.str();
}

std::string StateTraceCompare(const std::string& want, const std::string& got) {
  const std::vector<std::string> w = Lines(want), g = Lines(got);
  for (size_t i = 0; i < w.size() && i < g.size(); ++i) {
    if (w[i] == g[i]) continue;
    const std::vector<std::string> ww = Words(w[i]), gw = Words(g[i]);
    const std::string where = "tick " + (ww.empty() ? std::string("?") : ww[0]) + ", player " +
                              (ww.size() > 1 ? ww[1] : std::string("?"));
    for (size_t k = 0; k < ww.size() || k < gw.size(); ++k) {
      const auto a = k < ww.size() ? Field(ww[k]) : std::pair<std::string, std::string>{"", "(none)"};
      const auto b = k < gw.size() ? Field(gw[k]) : std::pair<std::string, std::string>{"", "(none)"};
      if (a == b) continue;
      // The first two words carry no name, so their position supplies it. For "5 p1 state=0"
      // wanted and "5 p1 state=52" run, the result is "tick 5, player p1: state is 52, the trace
      // has 0".
      const std::string field = !a.first.empty() ? a.first : k == 0 ? "tick" : k == 1 ? "player" : b.first;
      return where + ": " + field + " is " + b.second + ", the trace has " + a.second;
    }
    // Reached when the words agree and only the spacing differs.
    return where + ": the lines differ";
  }
  if (w.size() != g.size()) {
    // The shorter length is the index of the first line that only the longer trace has.
    const size_t at = w.size() < g.size() ? w.size() : g.size();
    const std::string first = at < w.size() ? w[at] : g[at];
    return "the traces differ in length (" + std::to_string(w.size()) + " lines recorded, " +
           std::to_string(g.size()) + " run) from: " + first;
  }
  return "";
}
