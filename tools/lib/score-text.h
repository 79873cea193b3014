// The song sources of the MIDI and module writers share one notation: a
// tempo, named channels, patterns of rows with one cell per channel and row,
// and the order the patterns play in. This reader takes the notation apart;
// what a channel, drum or instrument line's values and options mean is the
// writer's to decide. The notation is described at the top of
// tools/packer/pack-mid.cpp and tools/packer/pack-xm.cpp.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr int kScoreMaxChannels = 32;
constexpr int kScoreMaxRows = 256;
constexpr int kScoreMaxPatterns = 256;
constexpr int kScoreMaxOrder = 256;
constexpr int kScoreMaxNameLength = 22;

// A "channel", "drums", "drum" or "instrument" line.
struct ScoreDecl {
  int line = 0;
  std::string keyword;
  std::string name;
  std::string value;  // the word after the name of drum and instrument lines
  std::map<std::string, std::string> options;  // its key=value words
};

enum class ScoreCellKind { kRest, kHold, kNote };

struct ScoreCell {
  ScoreCellKind kind = ScoreCellKind::kRest;
  // A note: its MIDI key (60 the middle C) in a channel, the index of its
  // drum line in a drum channel.
  int32_t pitch = 0;
  int32_t velocity = 0;  // 1..127, 0 the channel's own
  int line = 0;          // where the cell is written
};

struct ScorePattern {
  std::string name;
  int line = 0;
  int32_t rows = 0;
  std::vector<std::vector<ScoreCell>> cells;  // [channel][row]
};

struct Score {
  std::string title;
  int titleLine = 0;
  int32_t tempo = 120;  // beats per minute
  int32_t steps = 4;    // rows per beat
  int timingLine = 0;   // the last tempo or steps line
  std::vector<ScoreDecl> channels;  // "channel" and "drums" lines, in order
  std::vector<ScoreDecl> drums;
  std::vector<ScoreDecl> instruments;
  std::vector<ScorePattern> patterns;
  std::vector<int32_t> order;  // indices into patterns
};

inline bool ScoreIsDrums(const ScoreDecl& channel) { return channel.keyword == "drums"; }

// False with a message naming the line for a source that cannot be read.
bool ScoreParse(const std::string& text, Score* score, std::string* error);
// A note name (C4 is key 60; sharps '#', flats 'b'; octaves -1 to 9) or a
// key number 0..127. -1 for anything else.
int32_t ScoreNoteKey(const std::string& word);
// The message of a line: "line N: what".
std::string ScoreLineError(int line, const std::string& what);
// An option of a line as an integer within low..high: the fallback when
// the line lacks it, false with a message naming the line when it is not
// a number in range.
bool ScoreOptionInt(const ScoreDecl& decl, const std::string& key, int32_t low, int32_t high, int32_t fallback,
                    int32_t* out, std::string* error);
// False with a message naming the line for an option not in the list.
bool ScoreOptionsKnown(const ScoreDecl& decl, const std::vector<std::string>& keys, std::string* error);
