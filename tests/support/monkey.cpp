#include "support/monkey.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "support/temp-dir.h"
#include "support/x11-keys.h"

namespace {

using Clock = std::chrono::steady_clock;

// The keys the screens read, by X keysym name: player 1's as the test copy
// ships them (arrows, A ',', B '.', C '/', X 'L', Y ';', Z ''', Start
// Enter), player 2's on the keypad, then the system and debug keys. No Q:
// Ctrl+Q is the title's fatal-exit hook.
const char* const kPlayerKeys[] = {"Up",       "Down",       "Left",   "Right",       "comma",      "period",
                                   "slash",    "l",          "semicolon", "apostrophe", "Return",   "KP_8",
                                   "KP_6",     "KP_2",       "KP_4",   "KP_Subtract", "KP_Add",     "KP_Enter",
                                   "Num_Lock", "KP_Divide",  "KP_Multiply", "KP_3"};
const char* const kSystemKeys[] = {"Escape", "F1", "F2", "F3", "F4", "F5", "F12", "space", "Pause", "Scroll_Lock"};
const char* const kModifiers[] = {"Control_L", "Alt_L", "Shift_L"};

constexpr int kMaxHeld = 3;
constexpr auto kActionEvery = std::chrono::milliseconds(15);
constexpr auto kTitleKeyGap = std::chrono::milliseconds(40);
constexpr auto kTitleRetry = std::chrono::seconds(5);
constexpr auto kQuietAfterEsc = std::chrono::milliseconds(1500);
constexpr int kTrainingActions = 300;  // a training match runs this long before Esc grows likely

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The lines the log has gained since offset, whole lines only.
std::vector<std::string> NewLines(const std::string& path, std::streamoff* offset) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  if (!in) return lines;
  in.seekg(*offset);
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // no newline yet: read it again next time
    *offset += static_cast<std::streamoff>(line.size()) + 1;
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

Monkey::Monkey(std::string display, uint32_t seed) : display_(std::move(display)), rng_(seed) {}

double Monkey::Weight(const std::string& key) const {
  const bool fight = StartsWith(screen_, "Frame loop 4");
  if (key == "Escape") {
    // A training match ends only by Esc; other matches should mostly run to their end.
    if (fight) return mode_ == 7 && fightFrames_ > kTrainingActions ? 4.0 : 0.02;
    // The versus-type modes come back to their select screen after a match.
    if (screen_ == "Select screen") return matchPlayed_ ? 6.0 : 0.1;
    if (screen_ == "Versus screen") return 0.2;
    if (screen_ == "Options Screen") return 0.15;
    return 0.5;
  }
  if (key == "F1") return fight ? 6.0 : 0.3;
  if (key == "F12") return 0.05;
  if (StartsWith(key, "F") || key == "Pause" || key == "Scroll_Lock") return 0.4;
  if (key == "Up" || key == "Down" || key == "Left" || key == "Right") return 3.0;
  if (StartsWith(key, "KP_") || key == "Num_Lock") return 0.8;
  return 2.0;
}

void Monkey::ReleaseAll(X11Keys& keys) {
  for (const Held& h : held_) {
    keys.Up(h.key.c_str());
    if (!h.modifier.empty()) keys.Up(h.modifier.c_str());
  }
  held_.clear();
}

void Monkey::Act(X11Keys& keys) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  if (!held_.empty() && (held_.size() >= kMaxHeld || unit(rng_) < 0.5)) {
    const size_t i = std::uniform_int_distribution<size_t>(0, held_.size() - 1)(rng_);
    keys.Up(held_[i].key.c_str());
    if (!held_[i].modifier.empty()) keys.Up(held_[i].modifier.c_str());
    held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  std::vector<std::string> all(std::begin(kPlayerKeys), std::end(kPlayerKeys));
  all.insert(all.end(), std::begin(kSystemKeys), std::end(kSystemKeys));
  std::vector<double> weights;
  for (const std::string& key : all) weights.push_back(Weight(key));
  Held h;
  h.key = all[std::discrete_distribution<size_t>(weights.begin(), weights.end())(rng_)];
  // Ctrl+F1 knocks out side 1. Arcade runs mostly won, the team ones often
  // lost: the win screen and the continue screen both show.
  const double ctrlF1 = mode_ == 0 ? 0.05 : mode_ == 2 || mode_ == 4 ? 0.5 : 0.2;
  const double modifierChance = h.key == "F1" ? ctrlF1 : 0.12;
  if (unit(rng_) < modifierChance) {
    h.modifier = h.key == "F1" ? "Control_L" : kModifiers[std::uniform_int_distribution<int>(0, 2)(rng_)];
    keys.Down(h.modifier.c_str());
  }
  // Esc leaves most screens: tapped, since the server's repeats of a held
  // Esc would reach the next screen, and no more keys until that one shows
  // (from the title's fade-in, Esc ends the program).
  if (h.key == "Escape") {
    keys.Tap(h.key.c_str());
    if (!h.modifier.empty()) keys.Up(h.modifier.c_str());
    quietUntil_ = Clock::now() + kQuietAfterEsc;
    return;
  }
  keys.Down(h.key.c_str());
  held_.push_back(h);
}

// From the cursor's start, down to the next mode in turn, and chosen; Exit by Esc.
void Monkey::TitleChoose(X11Keys& keys) {
  ReleaseAll(keys);
  // A program started again has a new window: keys typed before it has
  // the focus are lost.
  keys.FocusTitled("T.A.R.O.X", std::chrono::milliseconds(200));
  std::this_thread::sleep_for(kTitleKeyGap);
  previousCursor_ = cursor_;
  if (nextMode_ == kMonkeyExit) {
    // Esc chooses Exit wherever the cursor is.
    keys.Tap("Escape");
  } else {
    const int downs = (nextMode_ - cursor_ + kMonkeyModes) % kMonkeyModes;
    for (int i = 0; i < downs; ++i) {
      keys.Tap("Down");
      std::this_thread::sleep_for(kTitleKeyGap);
    }
    keys.Tap("Return");
  }
  titleChosenAt_ = Clock::now();
  mode_ = cursor_ = nextMode_;
  nextMode_ = (nextMode_ + 1) % kMonkeyModes;
  matchPlayed_ = false;
}

// The options screen's way into the key configuration: F1 opens the input
// page, whose first item is the key configuration.
void Monkey::OptionsChoose(X11Keys& keys) {
  ReleaseAll(keys);
  std::this_thread::sleep_for(kTitleKeyGap);
  for (const char* key : {"F1", "Return"}) {
    keys.Tap(key);
    std::this_thread::sleep_for(kTitleKeyGap);
  }
}

bool Monkey::ScreenSeen(const std::string& line) {
  if (line == "Frame loop 4 demo") cursor_ = 0;  // the title after a demo starts on its first item
  if (StartsWith(line, "Frame loop 4")) {
    matchPlayed_ = true;
    fightFrames_ = 0;
  }
  for (const char* screen : {"Title menu", "Select screen", "Versus screen", "Continue screen", "Frame loop",
                             "Options Screen", "Config keys menu", "Config pads menu", "Playing storyboard",
                             "Return from"}) {
    if (StartsWith(line, screen)) {
      screen_ = line;
      return true;
    }
  }
  return false;
}

MonkeyResult Monkey::Play(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                          const std::string& logPath, const ChildEnv& env, int timeoutSeconds, int stallSeconds) {
  MonkeyResult result;
  ChildEnv childEnv = env;
  childEnv.set.push_back({"DISPLAY", display_});
  childEnv.set.push_back({"TAROX_NO_MSGBOX", "1"});
  // A run starts on the title's first item with nothing held.
  mode_ = -1;
  cursor_ = 0;
  screen_.clear();
  matchPlayed_ = false;
  held_.clear();
  quietUntil_ = titleChosenAt_ = Clock::now();
  X11Keys keys(display_.c_str());
  // The last run's log would otherwise be read as this run's screens until
  // the program starts its own.
  std::error_code ignored;
  std::filesystem::remove(logPath, ignored);
  ChildProcess child(program, args, cwd, childEnv);
  const auto end = Clock::now() + std::chrono::seconds(timeoutSeconds);
  auto lastGrowth = Clock::now();
  std::streamoff offset = 0;
  auto nextFocus = Clock::now();
  while (child.Running()) {
    const auto now = Clock::now();
    if (now > end) {
      result.stall = "the run's time limit passed at \"" + screen_ + "\"";
      break;
    }
    const std::vector<std::string> lines = NewLines(logPath, &offset);
    if (!lines.empty()) lastGrowth = now;
    if (now - lastGrowth > std::chrono::seconds(stallSeconds)) {
      result.stall = "the log stood still at \"" + screen_ + "\"";
      break;
    }
    bool title = false, options = false, keyConfig = false;
    for (const std::string& line : lines) {
      if (ScreenSeen(line)) quietUntil_ = now;
      if (line == "Title menu") title = true;
      if (line == "Options Screen") options = true;
      if (line == "Config keys menu") keyConfig = true;
    }
    // The window's focus is asked for again every so often: a display
    // switch (Alt+Enter, F4) makes the window anew and the focus stays
    // with the old one; keys go on meanwhile.
    if (offset > 0 && now > nextFocus) {
      keys.FocusTitled("T.A.R.O.X", std::chrono::milliseconds(100));
      nextFocus = now + std::chrono::seconds(2);
    }
    if (title) {
      ++result.titleVisits;
      TitleChoose(keys);
    } else if (screen_ == "Title menu" && now - titleChosenAt_ > kTitleRetry) {
      // The title shows no demo here, so a choice that was lost would
      // leave it waiting: the same choice again, from the same cursor.
      cursor_ = previousCursor_;
      nextMode_ = mode_;
      TitleChoose(keys);
    } else if (options) {
      OptionsChoose(keys);
    } else if (keyConfig) {
      // Random keys there would remap the keys the title's choices rely on.
      ReleaseAll(keys);
      keys.Tap("Escape");
    } else if (!screen_.empty() && now >= quietUntil_) {
      ++fightFrames_;
      Act(keys);
    }
    std::this_thread::sleep_for(kActionEvery);
  }
  ReleaseAll(keys);
  result.child = child.Wait(result.stall.empty() ? 60 : 0);
  result.log = FileReadAll(logPath);
  const std::string mark = "Frames run: ";
  const size_t at = result.log.rfind(mark);
  if (at != std::string::npos) result.frames = std::stoll(result.log.substr(at + mark.size()));
  return result;
}
