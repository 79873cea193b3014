// A music plug-in built by the project for its tests: it "decodes" a tune
// file (test-tune.h) on a thread of its own, writing the tune to the host's
// output in chunks, waits for the output to run dry, then posts the end of
// file. Every call the host makes is appended to the file named by
// TAROX_TEST_PLUGIN_LOG, one line each, so a test reads the order of the
// calls across loads and unloads of the library.
//
// Settings, read as a file starts: TAROX_TEST_PLUGIN_CHUNK (bytes per write,
// default 2304), TAROX_TEST_PLUGIN_VERSION (the record's version),
// TAROX_TEST_PLUGIN_NO_RECORD (the entry point gives no record) and
// TAROX_TEST_PLUGIN_NO_STOP (the record lacks its Stop entry).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/music-plugin.h"
#include "test-tune.h"

namespace {

std::mutex gLogMutex;

void Log(const std::string& line) {
  const char* path = std::getenv("TAROX_TEST_PLUGIN_LOG");
  if (!path || !*path) return;
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

In_Module gModule{};

struct Decoder {
  std::thread thread;
  std::atomic<bool> stop{false};
  std::atomic<int> seekMs{-1};
  std::vector<uint8_t> bytes;
  int frameBytes = 4;
  int rate = 44100;
  int chunk = 2304;
};

Decoder* gDecoder = nullptr;
std::atomic<bool> gPaused{false};

void Sleep() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void DecodeRun(Decoder* d) {
  Out_Module* out = gModule.outMod;
  size_t offset = 0;
  while (!d->stop.load()) {
    const int seek = d->seekMs.exchange(-1);
    if (seek >= 0) offset = static_cast<size_t>(static_cast<int64_t>(seek) * d->rate / 1000) * d->frameBytes;
    if (offset < d->bytes.size()) {
      const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(d->chunk), d->bytes.size() - offset));
      if (out->CanWrite() >= n && out->Write(reinterpret_cast<const char*>(d->bytes.data() + offset), n) == 0) {
        offset += static_cast<size_t>(n);
      } else {
        Sleep();
      }
      continue;
    }
    if (out->IsPlaying()) {
      Sleep();
      continue;
    }
    // Posted before it is logged: a test that reads "eof" finds it queued.
    gModule.postMessage(gModule.hMainWindow, kMusicMessageEndOfFile);
    Log("eof");
    return;
  }
}

void EndDecoder() {
  if (!gDecoder) return;
  gDecoder->stop.store(true);
  if (gDecoder->thread.joinable()) gDecoder->thread.join();
  delete gDecoder;
  gDecoder = nullptr;
}

void Config(MusicHostWindow) { Log("config"); }
void Init() { Log("init"); }

void Quit() {
  Log(gDecoder ? "quit-while-decoding" : "quit");
  EndDecoder();
}

int Play(const char* file) {
  if (gDecoder) Log("play-while-decoding");
  EndDecoder();
  TestTune tune;
  if (!TestTuneRead(file, &tune)) {
    Log("play-failed");
    return 1;
  }
  const char* base = std::strrchr(file, '/');
  Log(std::string("play ") + (base ? base + 1 : file));
  if (gModule.outMod->Open(tune.rate, tune.channels, tune.bits, -1, -1) < 0) {
    Log("open-failed");
    return 1;
  }
  auto* d = new Decoder;
  d->bytes = TestTuneBytes(tune);
  d->frameBytes = tune.channels * tune.bits / 8;
  d->rate = tune.rate;
  d->chunk = EnvInt("TAROX_TEST_PLUGIN_CHUNK", 2304);
  gPaused.store(false);
  gDecoder = d;
  d->thread = std::thread(DecodeRun, d);
  return 0;
}

void Stop() {
  Log("stop");
  EndDecoder();
  gModule.outMod->Close();
}

void Pause() {
  Log("pause");
  gPaused.store(true);
}

void UnPause() {
  Log("unpause");
  gPaused.store(false);
}

int IsPaused() { return gPaused.load() ? 1 : 0; }

void SetOutputTime(int ms) {
  Log("seek " + std::to_string(ms));
  if (gDecoder) gDecoder->seekMs.store(ms);
}

void SetVolume(int) {}

__attribute__((constructor)) void Loaded() { Log("load"); }
__attribute__((destructor)) void Unloaded() { Log(gDecoder ? "unload-while-decoding" : "unload"); }

}  // namespace

extern "C" __attribute__((visibility("default"))) In_Module* winampGetInModule2() {
  if (std::getenv("TAROX_TEST_PLUGIN_NO_RECORD")) return nullptr;
  gModule.version = EnvInt("TAROX_TEST_PLUGIN_VERSION", kInModuleVersion);
  gModule.description = "Test tune decoder";
  gModule.UsesOutputPlug = 1;
  gModule.Config = Config;
  gModule.Init = Init;
  gModule.Quit = Quit;
  gModule.Play = Play;
  gModule.Pause = Pause;
  gModule.UnPause = UnPause;
  gModule.IsPaused = IsPaused;
  gModule.Stop = std::getenv("TAROX_TEST_PLUGIN_NO_STOP") ? nullptr : Stop;
  gModule.SetOutputTime = SetOutputTime;
  gModule.SetVolume = SetVolume;
  return &gModule;
}
