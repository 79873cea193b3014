/*
 * Turns the program's arguments into a LaunchOptions, or shows the help text and ends the program
 * when help is asked for or the arguments do not fit. CmdLineRead sets the defaults, then Walk
 * goes through argv once, sending arguments with a leading dash to Option and the rest to Plain as
 * player names. Value moves the same index_ as the main loop, so an option's value is not read
 * again as an argument. The first status other than kOk stops the walk, and the named players are
 * checked together after the last argument.
 */
#include "game/cmdline.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "lib/log.h"
#include "lib/util.h"
#include "platform/msgbox.h"

namespace {

constexpr const char* kHelpCaption = "T.A.R.O.X Command line options";

constexpr const char* kOptionsText =
    "Options (case sensitive):\n"
    " -h -? \tHelp\n"
    " -log <logfile> \tRecords match data to <logfile>\n"
    " -r <sysfile> \tLoads motif <sysfile>. eg. -r motifdir or -r motifdir/system.def\n"
    " -configplugins \tConfigure music plugins\n"
    "Quick VS Options:\n"
    " -p<?> <playername> \tLoads player ?, eg. -p3 jox\n"
    " -p<?>.ai 1 \tEnables AI for player ?, eg. -p1.ai 1\n"
    " -p<?>.color <col> \tSet player ?'s color to <col>\n"
    " -p<?>.life <life> \tSets player ?'s life to <life>\n"
    " -p<?>.power <power> \tSets player ?'s power to <power>\n"
    " -rounds <num> \tPlays for <num> rounds, and then quits\n"
    " -s <stagename> \tLoads stage <stagename>\n"
    "Debug Options:\n"
    " -nojoy   \tDisables joysticks\n"
    " -nomusic \tDisables music\n"
    " -nosound \tDisables all sound effects and music\n";

// The runtime's text-to-integer reading (leading blanks, a sign, digits; 0
// without digits), saturating at the int range instead of overflowing.
int32_t LeadingInt(const char* text) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  // One above the largest int, so that -2147483648 can still be reached; the final clamp brings an
  // unsigned 2147483648 down to 2147483647. Capping after each digit keeps the 64-bit value from
  // overflowing.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
    value = value * 10 + (*p - '0');
    if (value > kLimit) value = kLimit;
  }
  return UtilClampInt(negative ? -value : value);
}

void Defaults(LaunchOptions* out) {
  *out = LaunchOptions{};
  out->rounds = 1000000;
  // -1 means "not given" for these four; 0 could not serve, as it is a real value for color and
  // power.
  for (int i = 0; i < 4; ++i) out->ai[i] = out->color[i] = out->life[i] = out->power[i] = -1;
  // Lies outside the accepted -9 to 9; Option puts it back when the speed given is out of that
  // range.
  out->speed = 999;
}

// Only an explicit value inside the range is an override; anything else
// means "not given".
int32_t InRangeOrNone(int32_t value, int32_t low, int32_t high) {
  return value >= low && value <= high ? value : -1;
}

enum class PlayerField { kName, kAi, kColor, kLife, kPower, kNone };

// "pN" or "pN.suffix" with N 1-4; kNone for anything else.
PlayerField PlayerOption(std::string_view name, int* player) {
  // player gets a zero-based index, so "p3" gives 2. "p10" yields kNone because "0" is left over,
  // and Option then answers with help.
  if (name.size() < 2 || name[0] != 'p' || name[1] < '1' || name[1] > '4') return PlayerField::kNone;
  *player = name[1] - '1';
  std::string_view rest = name.substr(2);
  if (rest.empty()) return PlayerField::kName;
  if (rest == ".ai") return PlayerField::kAi;
  if (rest == ".color") return PlayerField::kColor;
  if (rest == ".life") return PlayerField::kLife;
  if (rest == ".power") return PlayerField::kPower;
  return PlayerField::kNone;
}

void PlayerValueSet(LaunchOptions* out, PlayerField field, int player, int32_t value) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  switch (field) {
    case PlayerField::kAi: out->ai[player] = InRangeOrNone(value, 1, 9); break;
    case PlayerField::kColor: {
      int32_t color = InRangeOrNone(value, 1, 12);
      // Given as 1 to 12 but stored from 0: 12 becomes 11, while 13 has already become -1 and
      // stays so.
      out->color[player] = color < 0 ? -1 : color - 1;
      break;
    }
    case PlayerField::kLife: out->life[player] = InRangeOrNone(value, 1, kMax); break;
    case PlayerField::kPower: out->power[player] = InRangeOrNone(value, 0, kMax); break;
    default: break;
  }
}

// Copies a value into a fixed field; a value that does not fit is refused
// whole, never cut (a cut log name would empty a different file).
bool TextSet(char* field, size_t size, const char* value) {
  // size counts the terminator, so the longest accepted text has size - 1 characters. A refused
  // value leaves the field as it was.
  if (std::strlen(value) >= size) return false;
  StrCopy(field, size, value);
  return true;
}

bool Named(const LaunchOptions* out, int player) { return out->playerName[player][0] != '\0'; }

// Player 2 and player 3 need player 1, and player 4 needs player 2, so that
// no side and no team entry starts with an empty first member.
bool PlayersComplete(const LaunchOptions* out) {
  // Named counts from 0. Naming only players 1 and 3 passes, while only 1 and 4 fails for want of
  // player 2.
  if ((Named(out, 1) || Named(out, 2)) && !Named(out, 0)) return false;
  if (Named(out, 3) && !Named(out, 1)) return false;
  return true;
}

class Walk {
 public:
  Walk(LaunchOptions* out, int argc, char** argv) : out_(out), argc_(argc), argv_(argv) {}

  CmdLineStatus Run(const char** invalid) {
    for (index_ = 1; index_ < argc_; ++index_) {
      const char* arg = argv_[index_] ? argv_[index_] : "";
      LogWrite(" %s", arg);
      CmdLineStatus status = arg[0] == '-' ? Option(arg) : Plain(arg);
      if (status == CmdLineStatus::kInvalidOption && invalid) *invalid = arg;
      if (status != CmdLineStatus::kOk) return status;
    }
    LogWrite("\n");
    return PlayersComplete(out_) ? CmdLineStatus::kOk : CmdLineStatus::kHelp;
  }

 private:
  CmdLineStatus Plain(const char* arg) {
    // From the start, the first plain argument names player 1 and the second player 2; later ones
    // are counted but ignored.
    if (plainPos_ == 0 || plainPos_ == 1) {
      if (!TextSet(out_->playerName[plainPos_], kCmdNameSize, arg)) return CmdLineStatus::kHelp;
    }
    ++plainPos_;
    return CmdLineStatus::kOk;
  }

  // The next argument, logged like every other; null when there is none.
  const char* Value() {
    if (index_ + 1 >= argc_) return nullptr;
    // Taken even when it starts with a dash, so that "-speed -3" works.
    const char* value = argv_[++index_];
    value = value ? value : "";
    LogWrite(" %s", value);
    return value;
  }

  CmdLineStatus TextOption(char* field, size_t size) {
    const char* value = Value();
    if (!value || !TextSet(field, size, value)) return CmdLineStatus::kHelp;
    return CmdLineStatus::kOk;
  }

  CmdLineStatus IntOption(int32_t* field) {
    const char* value = Value();
    if (!value) return CmdLineStatus::kHelp;
    *field = LeadingInt(value);
    return CmdLineStatus::kOk;
  }

  CmdLineStatus Option(const char* arg) {
    std::string_view name = arg + 1;
    char first = name.empty() ? '\0' : name[0];
    if (first == 'h' || first == '?') return CmdLineStatus::kHelp;
    // strchr finds the terminator too, so a lone dash needs the separate test. A first letter
    // outside this list is an invalid option, while an unknown name with a listed letter, such as
    // "-noise", falls through to help. An option with a new first letter must have it added here.
    if (std::strchr("aclnprs", first) == nullptr || first == '\0') return CmdLineStatus::kInvalidOption;

    int player = 0;
    PlayerField field = PlayerOption(name, &player);
    if (field != PlayerField::kNone) return Player(field, player);

    LaunchOptions* o = out_;
    if (name == "ailevel") {
      CmdLineStatus status = IntOption(&o->aiLevel);
      // A level out of range falls back to 4, not to the nearest limit, so 0 and 10 both give 4.
      if (o->aiLevel < 1 || o->aiLevel > 9) o->aiLevel = 4;
      return status;
    }
    if (name == "configplugins") return Flag(&o->configPlugins);
    if (name == "log") {
      o->logEnabled = 1;
      return TextOption(o->logFile, sizeof o->logFile);
    }
    if (name == "nomusic") return Flag(&o->noMusic);
    if (name == "nosound") return Flag(&o->noSound);
    if (name == "nojoy") return Flag(&o->noJoy);
    if (name == "r" || name == "rubric") return TextOption(o->motifName, sizeof o->motifName);
    if (name == "rounds") {
      CmdLineStatus status = IntOption(&o->rounds);
      if (o->rounds < 1) o->rounds = 1;
      return status;
    }
    if (name == "s" || name == "stage") return TextOption(o->stageName, sizeof o->stageName);
    if (name == "speedtest") return Flag(&o->speedTest);
    if (name == "storyboard") return TextOption(o->storyboard, sizeof o->storyboard);
    if (name == "stresstest") return IntOption(&o->stressTest);
    if (name == "speed") {
      CmdLineStatus status = IntOption(&o->speed);
      if (o->speed < -9 || o->speed > 9) o->speed = 999;
      return status;
    }
    return CmdLineStatus::kHelp;
  }

  static CmdLineStatus Flag(int32_t* field) {
    *field = 1;
    return CmdLineStatus::kOk;
  }

  CmdLineStatus Player(PlayerField field, int player) {
    // Plain arguments continue from this player, so "-p2.ai 1 jox" names player 2 jox.
    plainPos_ = player;
    if (field == PlayerField::kName) return TextOption(out_->playerName[player], kCmdNameSize);
    const char* value = Value();
    if (!value) return CmdLineStatus::kHelp;
    PlayerValueSet(out_, field, player, LeadingInt(value));
    return CmdLineStatus::kOk;
  }

  LaunchOptions* out_;
  int argc_;
  char** argv_;
  int index_ = 1;
  int plainPos_ = 0;
};

}  // namespace

CmdLineStatus CmdLineRead(LaunchOptions* out, int argc, char** argv, const char** invalid) {
  LogWrite("Command line: %s", argc > 0 && argv && argv[0] ? argv[0] : "");
  // Set before parsing, so options not reached still hold their defaults whatever status comes
  // back.
  Defaults(out);
  if (!argv) argc = 0;
  return Walk(out, argc, argv).Run(invalid);
}

// Returns only when the arguments were usable, since CmdLineHelp ends the process. A caller that
// wants to handle the status itself can use CmdLineRead.
void CmdLineParse(LaunchOptions* out, int argc, char** argv) {
  const char* invalid = nullptr;
  CmdLineStatus status = CmdLineRead(out, argc, argv, &invalid);
  if (status == CmdLineStatus::kOk) return;
  if (status == CmdLineStatus::kInvalidOption) std::printf("Error: Invalid option %s\n\n", invalid);
  CmdLineHelp();
}

const char* CmdLineHelpText() {
  static char text[2048];
  // The text is built on the first call and kept; a set first character marks it as ready. Callers
  // share this buffer and must not free it.
  if (!text[0]) {
    std::snprintf(text, sizeof text, "T.A.R.O.X test ver %i.%02i.%02i\n\n%s", kVersionYear, kVersionMonth,
                  kVersionDay, kOptionsText);
  }
  return text;
}

void CmdLineHelp() {
  PlatformHelpBox(kHelpCaption, CmdLineHelpText());
  // The exit code is 0 for an invalid option as well as for requested help.
  std::exit(0);
}

int CmdLinePlayerIsCpu(const LaunchOptions* options, int player) {
  // Players count from 1 here but from 0 in the ai array. The default of -1 gives 0.
  if (!options || player < 1 || player > 4) return 0;
  int32_t ai = options->ai[player - 1];
  return ai >= 1 && ai <= 9 ? 1 : 0;
}
