/*
 * Parses a song source line by line into a Score, stopping at the first error. ScoreParse splits
 * each line into words and hands them to a Reader, which keeps the current line number and whether
 * a pattern is open. Declarations come first, since patterns size their cells by the channel list
 * and store drums and patterns as list indices. A pattern stays open for cell lines until the next
 * pattern, an order line or the end closes and checks it. The remaining functions serve callers
 * that interpret notes and options.
 */
#include "score-text.h"

#include <cstdlib>
#include <sstream>

#include "tool-io.h"

namespace {

// The whole text must be a number in range, and out is left alone on failure. Empty text is
// refused up front because strtol would return 0 and stop at the terminator, which looks like
// success. Eleven characters are enough for -2147483648.
bool ParseInt(const std::string& text, int32_t low, int32_t high, int32_t* out) {
  if (text.empty() || text.size() > 11) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool IsName(const std::string& word) {
  if (word.empty() || word.size() > static_cast<size_t>(kScoreMaxNameLength)) return false;
  for (char c : word) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The words of a line, up to a word that starts with '#'.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) {
    // Only the first character of a word counts, so the sharp in C#4 does not start a comment.
    if (w[0] == '#') break;
    out.push_back(w);
  }
  return out;
}

// The returned index is what note cells and the order store, so the lists may only grow at the end
// once something refers to them.
template <typename T>
int FindNamed(const std::vector<T>& items, const std::string& name) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

class Reader {
 public:
  explicit Reader(Score* score) : score_(*score) {}

  // Needs at least one word. A first word ending in a colon is taken as a cell line before the
  // directives are tried, so a channel may be named like a directive: "tempo:" addresses a channel
  // called tempo.
  bool Line(int lineNo, const std::vector<std::string>& w) {
    line_ = lineNo;
    const std::string& head = w[0];
    if (head.size() > 1 && head.back() == ':') return Cells(head.substr(0, head.size() - 1), w);
    if (head == "pattern") return Pattern(w);
    if (head == "order") return Order(w);
    // A channel added now would have no cell list in the patterns already read.
    if (!score_.patterns.empty()) return Fail(head + " must come before the first pattern");
    if (head == "title") return Title(w);
    if (head == "tempo" || head == "steps") return Timing(w);
    if (head == "channel" || head == "drums" || head == "drum" || head == "instrument") return Decl(w);
    return Fail("unknown directive " + head);
  }

  // The last pattern has no following line to close it, so its row counts are checked here.
  bool Finish() {
    if (!ClosePattern()) return false;
    if (score_.channels.empty()) return Fail("no channel line");
    if (score_.patterns.empty()) return Fail("no pattern");
    if (score_.order.empty()) return Fail("no order line");
    return true;
  }

  std::string error;

 private:
  bool Fail(const std::string& what) {
    error = ScoreLineError(line_, what);
    return false;
  }

  bool Title(const std::vector<std::string>& w) {
    // Line numbers start at 1, so a titleLine of 0 means that no title has been read.
    if (score_.titleLine) return Fail("a second title");
    std::string title;
    for (size_t i = 1; i < w.size(); ++i) title += (i > 1 ? " " : "") + w[i];
    if (title.empty()) return Fail("title needs a text");
    score_.title = title;
    score_.titleLine = line_;
    return true;
  }

  // Both directives may be repeated; the later value replaces the earlier one.
  bool Timing(const std::vector<std::string>& w) {
    const bool tempo = w[0] == "tempo";
    int32_t v = 0;
    if (w.size() != 2 || !ParseInt(w[1], tempo ? 20 : 1, tempo ? 400 : 24, &v)) {
      return Fail(tempo ? "tempo takes beats per minute, 20 to 400" : "steps takes rows per beat, 1 to 24");
    }
    (tempo ? score_.tempo : score_.steps) = v;
    score_.timingLine = line_;
    return true;
  }

  bool Decl(const std::vector<std::string>& w) {
    ScoreDecl d;
    d.line = line_;
    d.keyword = w[0];
    const bool valued = d.keyword == "drum" || d.keyword == "instrument";
    if (w.size() < (valued ? 3u : 2u)) return Fail(d.keyword + (valued ? " needs a name and a value" : " needs a name"));
    d.name = w[1];
    if (!IsName(d.name)) return Fail("bad name " + d.name + " (letters, digits, '_' and '-', at most 22)");
    size_t next = 2;
    if (valued) d.value = w[next++];
    for (; next < w.size(); ++next) {
      // The split is at the first '=', so "a=b=c" gives key a and value "b=c". An empty value is
      // accepted here, but ScoreOptionInt refuses it later.
      const size_t eq = w[next].find('=');
      if (eq == std::string::npos || eq == 0) return Fail("expected key=value, not " + w[next]);
      if (!d.options.emplace(w[next].substr(0, eq), w[next].substr(eq + 1)).second) {
        return Fail("option " + w[next].substr(0, eq) + " given twice");
      }
    }
    // "channel" and "drums" lines share one list, so a name must be unique across both kinds and
    // the limit of 32 counts them together.
    std::vector<ScoreDecl>& list = d.keyword == "drum" ? score_.drums
                                   : d.keyword == "instrument" ? score_.instruments
                                                               : score_.channels;
    if (FindNamed(list, d.name) >= 0) return Fail("a second " + d.keyword + " named " + d.name);
    if (&list == &score_.channels && list.size() >= static_cast<size_t>(kScoreMaxChannels)) {
      return Fail("more than 32 channels");
    }
    list.push_back(d);
    return true;
  }

  bool Pattern(const std::vector<std::string>& w) {
    // The previous pattern must be closed before another is appended, because the open pattern is
    // found as the last one in the list.
    if (!ClosePattern()) return false;
    ScorePattern p;
    p.line = line_;
    if (w.size() != 3 || !IsName(w[1]) || !ParseInt(w[2], 1, kScoreMaxRows, &p.rows)) {
      return Fail("pattern takes a name and its rows, 1 to 256");
    }
    p.name = w[1];
    if (FindNamed(score_.patterns, p.name) >= 0) return Fail("a second pattern named " + p.name);
    if (score_.patterns.size() >= static_cast<size_t>(kScoreMaxPatterns)) return Fail("more than 256 patterns");
    if (score_.channels.empty()) return Fail("a pattern before any channel line");
    // One empty cell list per channel; ClosePattern later tells an unmentioned channel by its list
    // still being empty.
    p.cells.resize(score_.channels.size());
    score_.patterns.push_back(p);
    open_ = true;
    return true;
  }

  // Every channel the pattern names must fill its rows; the others rest.
  bool ClosePattern() {
    // Makes a second call harmless, as when Finish runs after an order line has already closed the
    // pattern.
    if (!open_) return true;
    open_ = false;
    ScorePattern& p = score_.patterns.back();
    for (size_t c = 0; c < p.cells.size(); ++c) {
      if (p.cells[c].empty()) {
        p.cells[c].resize(static_cast<size_t>(p.rows));
      } else if (p.cells[c].size() != static_cast<size_t>(p.rows)) {
        // By now line_ is at the line that closed the pattern, so the error is moved back to the
        // pattern's own line.
        line_ = p.line;
        return Fail("pattern " + p.name + ": channel " + score_.channels[c].name + " has " +
                    std::to_string(p.cells[c].size()) + " rows of " + std::to_string(p.rows));
      }
    }
    return true;
  }

  bool Cells(const std::string& channelName, const std::vector<std::string>& w) {
    if (!open_) return Fail("cells outside a pattern");
    const int c = FindNamed(score_.channels, channelName);
    if (c < 0) return Fail("unknown channel " + channelName);
    ScorePattern& p = score_.patterns.back();
    std::vector<ScoreCell>& cells = p.cells[static_cast<size_t>(c)];
    if (w.size() >= 2 && w[1] == "=") {
      const int other = w.size() == 3 ? FindNamed(score_.patterns, w[2]) : -1;
      // The open pattern is itself the last in the list, so an index of size - 1 would be a copy
      // from itself.
      if (other < 0 || other + 1 == static_cast<int>(score_.patterns.size())) {
        return Fail("'=' takes the name of an earlier pattern");
      }
      const ScorePattern& from = score_.patterns[static_cast<size_t>(other)];
      if (from.rows != p.rows) return Fail("pattern " + from.name + " has other rows");
      if (!cells.empty()) return Fail("'=' must be the channel's only line in the pattern");
      // The source pattern is closed, so each of its channels has exactly its full rows, rests
      // included. The copy therefore fills the channel, and any further cell on it is refused.
      // Copied cells keep the line numbers of where they were first written.
      cells = from.cells[static_cast<size_t>(c)];
      return true;
    }
    const bool drums = ScoreIsDrums(score_.channels[static_cast<size_t>(c)]);
    // Cells are appended, so a channel of 16 rows can be written as two lines of 8. Bar marks take
    // up no row.
    for (size_t i = 1; i < w.size(); ++i) {
      if (w[i] == "|") continue;
      ScoreCell cell;
      cell.line = line_;
      if (!ParseCell(w[i], drums, &cell)) return false;
      if (cells.size() >= static_cast<size_t>(p.rows)) return Fail("more cells than the pattern's rows");
      cells.push_back(cell);
    }
    return true;
  }

  bool ParseCell(const std::string& word, bool drums, ScoreCell* cell) {
    // The cell already starts as a rest, so nothing needs setting.
    if (word == ".") return true;
    if (word == "-") {
      cell->kind = ScoreCellKind::kHold;
      return true;
    }
    // "C4/100" splits into the note C4 and velocity 100. A written velocity of 0 is refused, since
    // 0 stands for the channel's own. In a drum channel the part before the slash is looked up
    // among the drum lines instead.
    const size_t slash = word.find('/');
    const std::string head = word.substr(0, slash);
    if (slash != std::string::npos && !ParseInt(word.substr(slash + 1), 1, 127, &cell->velocity)) {
      return Fail("bad velocity in " + word + " (1 to 127)");
    }
    cell->kind = ScoreCellKind::kNote;
    cell->pitch = drums ? FindNamed(score_.drums, head) : ScoreNoteKey(head);
    if (cell->pitch < 0) return Fail((drums ? "unknown drum " : "bad note ") + head);
    return true;
  }

  bool Order(const std::vector<std::string>& w) {
    // Closing here means that cell lines after an order line are refused until another pattern
    // starts.
    if (!ClosePattern()) return false;
    if (w.size() < 2) return Fail("order needs pattern names");
    // Names are looked up at once, so a pattern must be written before the order line that plays
    // it. Several order lines add to one list, and a pattern may appear repeatedly.
    for (size_t i = 1; i < w.size(); ++i) {
      const int p = FindNamed(score_.patterns, w[i]);
      if (p < 0) return Fail("unknown pattern " + w[i]);
      if (score_.order.size() >= static_cast<size_t>(kScoreMaxOrder)) return Fail("more than 256 entries in the order");
      score_.order.push_back(p);
    }
    return true;
  }

  Score& score_;
  int line_ = 0;
  bool open_ = false;
};

}  // namespace

std::string ScoreLineError(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

int32_t ScoreNoteKey(const std::string& word) {
  int32_t key = -1;
  if (!word.empty() && word[0] >= '0' && word[0] <= '9') return ParseInt(word, 0, 127, &key) ? key : -1;
  static const int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A to G
  if (word.size() < 2 || word[0] < 'A' || word[0] > 'G') return -1;
  int32_t semitone = kSemitones[word[0] - 'A'];
  size_t at = 1;
  // The accidental may cross the octave: Cb4 is 5 * 12 - 1 = 59, the same key as B3. Bb4 is 5 * 12
  // + 10 = 70.
  if (word[at] == '#' || word[at] == 'b') semitone += word[at++] == '#' ? 1 : -1;
  int32_t octave = 0;
  if (!ParseInt(word.substr(at), -1, 9, &octave)) return -1;
  key = (octave + 1) * 12 + semitone;
  // Octave 9 reaches only up to G: G9 is 127, while A9 would be 129 and gives -1.
  return key >= 0 && key <= 127 ? key : -1;
}

// The fallback is not held to low..high, so a caller can pass a value outside the range to detect
// a missing option.
bool ScoreOptionInt(const ScoreDecl& decl, const std::string& key, int32_t low, int32_t high, int32_t fallback,
                    int32_t* out, std::string* error) {
  const auto it = decl.options.find(key);
  if (it == decl.options.end()) {
    *out = fallback;
    return true;
  }
  if (ParseInt(it->second, low, high, out)) return true;
  *error = ScoreLineError(decl.line, "bad " + key + " " + it->second + " (" + std::to_string(low) + " to " +
                                         std::to_string(high) + ")");
  return false;
}

bool ScoreOptionsKnown(const ScoreDecl& decl, const std::vector<std::string>& keys, std::string* error) {
  // The map is sorted by key, so with several unknown options the alphabetically first is
  // reported, not the first written.
  for (const auto& [key, value] : decl.options) {
    bool known = false;
    for (const std::string& k : keys) known = known || k == key;
    if (!known) {
      *error = ScoreLineError(decl.line, "unknown option " + key + " for " + decl.keyword);
      return false;
    }
  }
  return true;
}

bool ScoreParse(const std::string& text, Score* score, std::string* error) {
  *score = Score{};
  Reader reader(score);
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    // Blank and comment lines count too, so messages match the source's line numbers.
    ++lineNo;
    const std::vector<std::string> w = Words(raw);
    if (w.empty()) continue;
    if (!reader.Line(lineNo, w)) {
      *error = reader.error;
      return false;
    }
  }
  if (!reader.Finish()) {
    *error = reader.error;
    return false;
  }
  return true;
}
