// The pre-loading worker: the queue's rules, batches over the real character
// cache, the game thread's cache calls waiting for a batch, Esc on the
// versus screen during a batch, a failed load, and fatal exits reached on
// the worker.
#include "game/precache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "char-write.h"
#include "game/charsel.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "game/menus.h"
#include "game/p-make.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "support/game-fixture.h"
#include "support/input-fake.h"
#include "support/poll-until.h"
#include "support/precache-gate.h"
#include "support/temp-dir.h"

namespace {

constexpr int kChars = 6;

class PrecacheTest : public testing::Test {
 protected:
  PrecacheTest() : game(kChars + 2) {
    const CharFiles files = CharFilesMake(CharSpec{});
    for (int i = 0; i < kChars; ++i) {
      const std::string folder = game.dir() / ("chars/c" + std::to_string(i) + "/");
      EXPECT_TRUE(files.WriteFolder(folder));
      game.AddChar(folder, files.defFile);
    }
  }
  void SetUp() override { ASSERT_EQ(PrecacheInit(1), 1); }
  // No test leaves a worker behind the fixture.
  void TearDown() override { PrecacheWait(); }

  static std::string Queue() {
    std::string text = "[";
    for (int i = 0; i <= kPrecacheQueueMax && gGame->precache.queue[i] >= 0; ++i) {
      if (i) text += ' ';
      text += std::to_string(gGame->precache.queue[i]);
    }
    return text + "]";
  }
  static std::string Flags() {
    const PrecacheState& s = gGame->precache;
    return "running " + std::to_string(s.running) + " done " + std::to_string(s.done) + " cancel " +
           std::to_string(s.cancel) + " worker " + std::to_string(s.workerState.load());
  }
  static std::string Loaded() {
    std::string text;
    for (int i = 0; i < kChars; ++i) text += CharCacheIsLoaded(i) ? '1' : '0';
    return text;
  }

  GameFixture game;
};

// ---- The queue's rules and the batch's edges ----

struct EdgeCase {
  const char* name;
  std::function<std::string()> run;
  const char* expected;
};

TEST_F(PrecacheTest, EdgeCases) {
  const EdgeCase cases[] = {
      {"a loaded character is re-stamped at the use counter + 4, not queued",
       [] {
         CharCacheGet(0);
         CharCacheReleasePlain(0);
         CharCacheGet(1);
         CharCacheReleasePlain(1);
         const int32_t u = CharCacheUseCounter();
         const int added = PrecacheAddChar(0);
         return "add " + std::to_string(added) + " queue " + Queue() + " stamp u+" +
                std::to_string(gGame->charList[0].lruStamp - u);
       },
       "add 1 queue [] stamp u+4"},
      {"a character already queued is not queued twice",
       [] {
         const int a = PrecacheAddChar(2), b = PrecacheAddChar(2);
         return "adds " + std::to_string(a) + std::to_string(b) + " queue " + Queue();
       },
       "adds 11 queue [2]"},
      {"a fifth add is refused and leaves the queue as it was",
       [] {
         std::string adds;
         for (int c = 0; c < 5; ++c) adds += std::to_string(PrecacheAddChar(c));
         return "adds " + adds + " queue " + Queue();
       },
       "adds 11110 queue [0 1 2 3]"},
      {"a start with an empty queue starts no worker",
       [] {
         PrecacheGate gate;
         const int started = PrecacheStart();
         return "start " + std::to_string(started) + " " + Flags() + " loads " + std::to_string(gate.Started());
       },
       "start 0 running 0 done 0 cancel 0 worker 0 loads 0"},
      {"a cancel returns at once and the batch stops after the current load",
       [] {
         PrecacheGate gate;
         for (int c = 0; c < 3; ++c) PrecacheAddChar(c);
         if (PrecacheStart() != 1 || !gate.WaitStarted(1)) return std::string("not started");
         PrecacheCancel();
         const std::string during = "during: loads " + std::to_string(gate.Started()) + " finished " +
                                    std::to_string(gate.Finished()) + " cancel " +
                                    std::to_string(gGame->precache.cancel);
         gate.Open();
         PrecacheWait();
         return during + "; after: " + Flags() + " loads " + std::to_string(gate.Started()) + " queue " + Queue() +
                " loaded " + Loaded() + (gate.TimedOut() ? " timed out" : "");
       },
       "during: loads 1 finished 0 cancel 1; after: running 0 done 0 cancel 0 worker 0 loads 1 queue [] "
       "loaded 100000"},
      {"a wait with no batch returns at once",
       [] {
         PrecacheAddChar(3);
         const auto start = std::chrono::steady_clock::now();
         PrecacheWait();
         const bool quick = std::chrono::steady_clock::now() - start < std::chrono::seconds(1);
         return Flags() + " queue " + Queue() + (quick ? " at once" : " slow");
       },
       "running 0 done 0 cancel 0 worker 0 queue [3] at once"},
      {"disabled, every operation returns at once",
       [] {
         if (!PrecacheInit(0)) return std::string("no init");
         TeamEntry entry{};
         entry.memberCount = 1;
         gGame->humanSide = 0;
         std::string r;
         for (int result : {PrecacheAddChar(0), PrecacheAddGroup(&entry), PrecacheAddArcadeNext(),
                            PrecacheAddArcadeAfterNext(), PrecacheStart(), PrecacheIsRunning(), PrecacheIsDone()}) {
           r += std::to_string(result);
         }
         PrecacheCancel();
         PrecacheWait();
         return "results " + r + " " + Flags() + " queue " + Queue() + " loaded " + Loaded();
       },
       "results 0000001 running 0 done 0 cancel 0 worker 0 queue [] loaded 000000"},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CharCacheFlush();
    ASSERT_EQ(PrecacheInit(1), 1);
    EXPECT_EQ(c.run(), c.expected);
  }
}

TEST_F(PrecacheTest, GroupsSkipEmptyMembersAndStopAtTheFirstThatDoesNotFit) {
  TeamEntry entry{};
  entry.memberCount = 2;
  entry.members[0].charIndex = -1;
  entry.members[1].charIndex = 4;
  EXPECT_EQ(PrecacheAddGroup(&entry), 1);
  EXPECT_EQ(Queue(), "[4]");
  for (int c = 0; c < 3; ++c) PrecacheAddChar(c);
  entry.members[0].charIndex = 5;
  entry.members[1].charIndex = 4;
  EXPECT_EQ(PrecacheAddGroup(&entry), 0) << "the queue is full";
  EXPECT_EQ(Queue(), "[4 0 1 2]");
}

TEST_F(PrecacheTest, ArcadeOpponentsAreTheNextPlacesOfTheOrder) {
  // Without a human side there is no arcade order to follow.
  gGame->humanSide = 0;
  EXPECT_EQ(PrecacheAddArcadeNext(), 1);
  EXPECT_EQ(Queue(), "[]");
  // Side 1 plays; side 2's team of two takes two places of the order a match.
  int32_t order[] = {5, 3, 1, 0, 2, -1};
  gGame->arcadeOrder = order;
  gGame->arcadeOrderCount = 5;
  gGame->arcadeOrderPos = 0;
  gGame->humanSide = 1;
  TeamRecord& cpu = gGame->team[1];
  cpu.entryCount = 1;
  cpu.entries[0].memberCount = 2;
  EXPECT_EQ(PrecacheAddArcadeNext(), 1);
  EXPECT_EQ(Queue(), "[5 3]");
  EXPECT_EQ(PrecacheAddArcadeAfterNext(), 1);
  EXPECT_EQ(Queue(), "[5 3 1 0]");
  gGame->arcadeOrderPos = 4;
  EXPECT_EQ(PrecacheAddArcadeAfterNext(), 1) << "nothing after the last place";
  EXPECT_EQ(PrecacheAddArcadeNext(), 0) << "place 4 holds 2, and the queue is full";
  gGame->arcadeOrder = nullptr;
  gGame->arcadeOrderCount = 0;
}

// ---- Batches over the real cache ----

// More characters than the queue holds, added while the worker runs: every
// reference the worker takes is released, stamped as used now + 4.
TEST_F(PrecacheTest, ABatchOfSixTakesEveryReferenceAndReleasesEach) {
  PrecacheGate gate;
  for (int c = 0; c < 4; ++c) ASSERT_EQ(PrecacheAddChar(c), 1);
  const int32_t u = CharCacheUseCounter();
  ASSERT_EQ(PrecacheStart(), 1);
  ASSERT_TRUE(gate.WaitStarted(1));
  EXPECT_EQ(PrecacheAddChar(4), 0) << "the character being loaded still holds its place";
  gate.Allow(1);
  ASSERT_TRUE(gate.WaitStarted(2));
  EXPECT_EQ(PrecacheAddChar(4), 1);
  gate.Allow(1);
  ASSERT_TRUE(gate.WaitStarted(3));
  EXPECT_EQ(PrecacheAddChar(5), 1);
  EXPECT_EQ(PrecacheIsRunning(), 1);
  EXPECT_EQ(PrecacheIsDone(), 0);
  gate.Open();
  PrecacheWait();
  EXPECT_FALSE(gate.TimedOut());
  EXPECT_EQ(gate.Order(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Loaded(), "111111");
  for (int c = 0; c < kChars; ++c) {
    EXPECT_EQ(gGame->charList[c].refCount, 0) << c;
    EXPECT_EQ(gGame->charList[c].lruStamp, u + 4 + c) << "released in load order, bias 4: " << c;
  }
  EXPECT_EQ(CharCacheUseCounter(), u + kChars);
  EXPECT_EQ(Flags(), "running 0 done 0 cancel 0 worker 0");
}

// Entries queued after the batch finished (an add with no start) stay for
// the next start; the wait asks nothing of them.
TEST_F(PrecacheTest, AWaitAfterAFinishedBatchKeepsLateEntriesForTheNextStart) {
  ASSERT_EQ(PrecacheAddChar(0), 1);
  ASSERT_EQ(PrecacheStart(), 1);
  ASSERT_TRUE(PollUntil([] { return PrecacheIsDone() == 1; }));
  ASSERT_EQ(PrecacheAddChar(1), 1);
  PrecacheWait();
  EXPECT_EQ(Flags(), "running 0 done 0 cancel 0 worker 0");
  EXPECT_EQ(Queue(), "[1]");
  ASSERT_EQ(PrecacheStart(), 1);
  PrecacheWait();
  EXPECT_EQ(Queue(), "[]");
  EXPECT_EQ(Loaded(), "110000");
}

// A failed load ends the batch; its chain goes to the worker's own text and
// from there to the status log, never into the game thread's error text.
TEST_F(PrecacheTest, AFailedLoadIsLoggedAndTheRestOfTheBatchDropped) {
  const int missing = game.AddChar(game.dir() / "chars/gone/", "gone.def");
  ErrGameTextSet("the game thread's text");
  ASSERT_EQ(PrecacheAddChar(missing), 1);
  ASSERT_EQ(PrecacheAddChar(0), 1);
  ASSERT_EQ(PrecacheStart(), 1);
  ASSERT_TRUE(PollUntil([] { return PrecacheIsDone() == 1; }));
  EXPECT_STREQ(ErrGameText(), "the game thread's text");
  PrecacheWait();
  PrecacheWait();
  EXPECT_STREQ(ErrGameText(), "the game thread's text");
  EXPECT_EQ(Loaded(), "000000");
  EXPECT_EQ(Queue(), "[]");
  const std::string log = game.dir().Read("taroxw.log");
  const std::string line = "Can't open gone.def\nError loading " + (game.dir() / "chars/gone/") +
                           "gone.def\nError while precaching\n";
  const size_t at = log.find(line);
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "logged once, then cleared";
}

// Whatever a load on the worker writes as the game error text stays its own.
CharData* ScribblingLoad(int32_t, std::string* chain) {
  ErrGameTextSet("written on the worker");
  *chain = ErrGameText();
  return nullptr;
}

TEST_F(PrecacheTest, TheWorkersGameErrorTextIsItsOwn) {
  ErrGameTextSet("the game thread's text");
  PrecacheLoadSet(ScribblingLoad);
  ASSERT_EQ(PrecacheAddChar(0), 1);
  ASSERT_EQ(PrecacheStart(), 1);
  PrecacheWait();
  PrecacheLoadSet(nullptr);
  EXPECT_STREQ(ErrGameText(), "the game thread's text");
  EXPECT_NE(game.dir().Read("taroxw.log").find("written on the worker\nError while precaching\n"), std::string::npos);
}

// ---- The game thread's cache calls during a batch ----

struct GameCall {
  const char* name;
  std::function<void()> call;
  bool dropsOwnReference;  // the call gives up the game thread's reference to 2
};

// With the worker held inside a load, each call blocks until the batch is
// over and the worker has let go of the block; only then does it act.
TEST_F(PrecacheTest, GameThreadCallsWaitForTheBatch) {
  const GameCall calls[] = {
      {"PrecacheWait", [] { PrecacheWait(); }, false},
      {"CharCacheGet", [] { CharCacheGet(1); }, false},
      {"CharCacheReleasePlain", [] { CharCacheReleasePlain(2); }, true},
      {"CharCacheRelease", [] { CharCacheRelease(2, 4); }, true},
      {"CharCacheFlush", [] { CharCacheFlush(); }, true},
  };
  for (const GameCall& c : calls) {
    SCOPED_TRACE(c.name);
    CharCacheFlush();
    ASSERT_NE(CharCacheGet(2), nullptr);
    PrecacheGate gate;
    ASSERT_EQ(PrecacheAddChar(0), 1);
    ASSERT_EQ(PrecacheStart(), 1);
    ASSERT_TRUE(gate.WaitStarted(1));
    std::atomic<bool> calling{false}, returned{false};
    bool returnedEarly = true;
    std::thread opener([&] {
      PollUntil([&] { return calling.load(); });
      returnedEarly = PollUntil([&] { return returned.load(); }, std::chrono::milliseconds(100));
      gate.Open();
    });
    calling = true;
    c.call();
    returned = true;
    opener.join();
    EXPECT_FALSE(returnedEarly);
    EXPECT_EQ(gate.Finished(), 1);
    EXPECT_FALSE(gate.TimedOut());
    EXPECT_EQ(gGame->precache.workerState.load(), 0);
    EXPECT_EQ(gGame->precache.running, 0);
    EXPECT_EQ(gGame->charList[0].refCount, 0) << "the worker's reference was released first";
    EXPECT_EQ(gGame->charList[2].refCount, c.dropsOwnReference ? 0 : 1);
  }
}

// ---- Esc on the versus screen during a batch ----

// The versus screen over a bare game state: no motif, no music, the fake
// keyboard, frames unpaced. Side 1 fields characters 0 and 1, side 2
// characters 2 and 3, so the screen queues four.
class PrecacheVersusTest : public PrecacheTest {
 protected:
  void SetUp() override {
    PrecacheTest::SetUp();
    kb = std::make_unique<KbFake>();
    joy.installResult = -1;
    ASSERT_EQ(KbInstall(), 1);
    KbSetModeAndFlush(2);
    KbPressesOnlySet(0);
    ASSERT_EQ(InputInit(), 1);
    KeyDefaultsSet();
    ASSERT_EQ(GfxInit(), 1);
    picture = VBufCreate(320, 240, 16);
    GameState& g = *gGame;
    g.disp = DispState{};
    g.disp.picture320 = g.disp.target = picture;
    g.speedup = 1;
    g.speedTest = 1;  // unpaced: speed-up alone keeps the versus screen at 60 frames a second
    g.vsScreen.time = 100000;
    g.vsScreen.fadeInTime = g.vsScreen.fadeOutTime = 0;
    for (int side = 0; side < 2; ++side) {
      TeamRecord team{};
      TeamMake(&team, side, 1, 2, 1);
      team.entries[0].members[0].charIndex = 2 * side;
      team.entries[0].members[1].charIndex = 2 * side + 1;
      g.team[side] = team;
    }
    // A screen that misses its Esc ends by itself instead of hanging.
    SelectScreenFrameLimitSet(2000);
  }
  void TearDown() override {
    ScreenFrameHookSet(nullptr, nullptr);
    SelectScreenFrameLimitSet(0);
    PrecacheTest::TearDown();
    gGame->disp = DispState{};
    VBufDestroy(picture);
    GfxShutdown();
    InputShutdown();
    KbRemove();
    KbPressesOnlySet(1);
    kb.reset();
  }

  std::unique_ptr<KbFake> kb;
  JoyFake joy;
  SprArchive* picture = nullptr;
};

struct VersusScript {
  KbFake* kb;
  PrecacheGate* gate;
  int frame = 0;
  bool blockedBeforeEsc = false;
  std::string afterEsc;  // what the frame after the Esc frame saw
  std::atomic<bool> cancelSeen{false};

  static void Hook(void* self) { static_cast<VersusScript*>(self)->Frame(); }
  void Frame() {
    ++frame;
    if (frame == 1) {
      // The worker is inside its first load; Esc goes in now and is read
      // by the next frame.
      blockedBeforeEsc = gate->WaitStarted(1) && gate->Finished() == 0;
      kb->Press(KEY_ESC);
      kb->Release(KEY_ESC);
    } else if (frame == 3) {
      afterEsc = "cancel " + std::to_string(gGame->precache.cancel) + " loads " + std::to_string(gate->Started()) +
                 " finished " + std::to_string(gate->Finished());
      cancelSeen = true;
    }
  }
};

// Esc cancels the batch in the frame that reads it, while the load under
// way is still blocked; the screen then waits for that load and returns 0
// only once the worker is gone, having started no further character.
TEST_F(PrecacheVersusTest, EscCancelsAtOnceAndTheScreenWaitsForTheWorker) {
  PrecacheGate gate;
  VersusScript script{kb.get(), &gate};
  ScreenFrameHookSet(&VersusScript::Hook, &script);
  std::atomic<bool> returned{false};
  bool returnedEarly = true;
  std::thread opener([&] {
    PollUntil([&] { return script.cancelSeen.load(); });
    returnedEarly = PollUntil([&] { return returned.load(); }, std::chrono::milliseconds(200));
    gate.Open();
  });
  const int result = VersusScreen();
  returned = true;
  const std::string atReturn = Flags();
  opener.join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(script.blockedBeforeEsc);
  EXPECT_EQ(script.frame, 3) << "the screen ends in the frame after Esc";
  EXPECT_EQ(script.afterEsc, "cancel 1 loads 1 finished 0");
  EXPECT_FALSE(returnedEarly) << "the screen returned while the load was blocked";
  EXPECT_EQ(atReturn, "running 0 done 0 cancel 0 worker 0");
  EXPECT_FALSE(gate.TimedOut());
  EXPECT_EQ(gate.Order(), (std::vector<int32_t>{0})) << "no further character started";
  EXPECT_EQ(Queue(), "[]");
  EXPECT_EQ(Loaded(), "100000");
  EXPECT_EQ(gGame->charList[0].refCount, 0);
}

// Without Esc the screen runs its time while the batch loads all four, and
// returns 1 once they are in the cache.
TEST_F(PrecacheVersusTest, WithoutEscTheBatchLoadsBothSides) {
  gGame->vsScreen.time = 5;
  const int result = VersusScreen();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Flags(), "running 0 done 0 cancel 0 worker 0");
  EXPECT_EQ(Loaded(), "111100");
}

// ---- Fatal exits reached on the worker ----

std::string gMarks;
std::thread::id gGameThreadId;

void Mark(const char* step) {
  const char* where = std::this_thread::get_id() == gGameThreadId ? "game" : "other";
  FILE* f = std::fopen(gMarks.c_str(), "a");
  if (!f) return;
  std::fprintf(f, "%s %s\n", step, where);
  std::fclose(f);
}

// Releasing a character nobody holds is fatal: "Player cache freed too many".
CharData* ReleaseTooMany(int32_t index, std::string*) {
  CharCacheReleaseNoWait(index, 4);
  return nullptr;
}

// An index outside the list fails the cache's assertion.
CharData* OutsideTheList(int32_t, std::string*) {
  CharCacheIsLoaded(-1);
  return nullptr;
}

struct FatalCase {
  const char* name;
  PrecacheLoadFn load;
  bool raiseByWait;  // else by polling PrecacheIsDone
  const char* stderrPattern;
  const char* logTail;
  const char* marks;
};

TEST_F(PrecacheTest, AFatalExitOnTheWorkerIsRaisedOnTheGameThread) {
  const FatalCase cases[] = {
      {"the fatal-error exit, raised by the done poll", ReleaseTooMany, false,
       "^T\\.A\\.R\\.O\\.X Error: Error message: Player cache freed too many\n\n\n$",
       "Exit with an error.\n\nLog file successfully closed.\n",
       "keyboardDetach game\ntextMode game\ncdClose game\npluginsShutdown game\nsoundRemove game\n"
       "displaySwitchRemove game\nlibraryExit game\n"},
      {"the fatal-error exit, raised by the wait", ReleaseTooMany, true,
       "^T\\.A\\.R\\.O\\.X Error: Error message: Player cache freed too many\n\n\n$",
       "Exit with an error.\n\nLog file successfully closed.\n",
       "keyboardDetach game\ntextMode game\ncdClose game\npluginsShutdown game\nsoundRemove game\n"
       "displaySwitchRemove game\nlibraryExit game\n"},
      {"the assertion exit, raised by the done poll", OutsideTheList, false,
       "^Error message: Assert failure in p-make\\.cpp line [0-9]+\n$", "Assert failure in p-make.cpp line ", ""},
  };
  const TempDir marks;
  gMarks = marks / "marks";
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(gMarks.c_str());
    // The status log starts afresh in the child, in the fixture's folder.
    std::remove((game.dir() / "taroxw.log").c_str());
    LogReset();
    ASSERT_TRUE(CharCacheGet(0) && (CharCacheReleasePlain(0), true));
    EXPECT_EXIT(
        {
          alarm(20);  // a lock or latch kept by the worker would hang here
          ErrGameThreadSet();
          gGameThreadId = std::this_thread::get_id();
          ErrFatalHooks hooks{};
          hooks.keyboardDetach = [] { Mark("keyboardDetach"); };
          hooks.textMode = [] { Mark("textMode"); };
          hooks.cdClose = [] { Mark("cdClose"); };
          hooks.pluginsShutdown = [] { Mark("pluginsShutdown"); };
          hooks.soundRemove = [] { Mark("soundRemove"); };
          hooks.displaySwitchRemove = [] { Mark("displaySwitchRemove"); };
          hooks.libraryExit = [] { Mark("libraryExit"); };
          ErrFatalHooksSet(hooks);
          ErrGameTextSet("the game thread's text");
          LogWrite("Entering main loop.\n");
          PrecacheLoadSet(c.load);
          PrecacheAddChar(1);
          PrecacheAddChar(0);  // loaded: re-stamped, not queued
          PrecacheStart();
          if (c.raiseByWait) {
            PrecacheWait();
          } else {
            PollUntil([] { return PrecacheIsDone() == 1; });
            PrecacheIsDone();
          }
          std::fputs("not raised\n", stderr);
          std::_Exit(3);
        },
        testing::ExitedWithCode(1), c.stderrPattern);
    const std::string log = game.dir().Read("taroxw.log");
    ASSERT_NE(log.find("Entering main loop."), std::string::npos) << log;
    const std::string tail = log.substr(log.find("Entering main loop.") + 20);
    EXPECT_EQ(tail.rfind(c.logTail, 0), 0u) << tail;
    if (std::string(c.logTail).back() == '\n') {
      EXPECT_EQ(tail, c.logTail);
    }
    EXPECT_EQ(FileReadAll(gMarks), c.marks) << "the shutdown runs on the game thread, once";
  }
}

}  // namespace
