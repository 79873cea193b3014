#include "lib/plugin-host.h"

#include <atomic>
#include <cctype>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>

#include "lib/bgm.h"
#include "lib/log.h"
#include "lib/music-out.h"
#include "lib/util.h"
#include "platform/dyn-load.h"
#include "platform/path-resolve.h"

struct MusicHostWindowRec {
  int unused;
};

namespace {

// ---------------------------------------------------------------------------
// Host state. Game thread only, except the volume and the message queue.

struct Host {
  std::unique_ptr<PluginEntry[]> table;
  int capacity = 0;
  int count = 0;

  int current = -1;
  DynLibrary library = nullptr;
  In_Module* in = nullptr;

  int32_t playing = 0;
  int32_t loop = 0;
  int32_t deferred = 0;
  int32_t restartPending = 0;
  // Set by a successful play and cleared by the plug-in's stop: the plug-in
  // is decoding, and must be stopped before it plays, quits or is unloaded.
  int32_t fileActive = 0;
  char fileName[kPluginFileNameSize] = {};
};

Host gHost;
MusicHostWindowRec gWindow{};
std::atomic<int32_t> gHostVolume{0};
// End of file posted by the plug-in's thread, taken by the next poll.
std::atomic<int32_t> gEndOfFile{0};

Out_Module& Out() { return *MusicOutputModule(); }

int32_t ConfiguredVolume() { return BgmConfigGet().mp3Volume; }

int32_t Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

const char* SkipBlanks(const char* p) {
  while (*p && IsBlank(*p)) ++p;
  return p;
}

// ---------------------------------------------------------------------------
// Registration.

// "looptype" then, before the first comma, "=N": N when it is 0..2, else 0.
int32_t LoopTypeOf(const char* afterWord, const char* comma) {
  const char* equals = static_cast<const char*>(std::memchr(afterWord, '=', static_cast<size_t>(comma - afterWord)));
  if (!equals) return 0;
  const char* digits = SkipBlanks(equals + 1);
  if (*digits == '+') ++digits;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(digits, comma, value);
  if (error != std::errc() || end == digits) return 0;
  return value >= 0 && value <= 2 ? value : 0;
}

std::string ExtensionsOf(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (!IsBlank(*p)) out += StrLowerChar(*p);
  }
  return out;
}

// The run of letters, digits and underscores behind the name's last dot.
std::string ExtensionOf(const char* name) {
  const char* dot = std::strrchr(name, '.');
  if (!dot) return {};
  std::string ext;
  for (const char* p = dot + 1; *p && (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_'); ++p) ext += *p;
  return ext;
}

bool ListHolds(const std::string& list, const std::string& ext) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (list.compare(start, end - start, ext) == 0) return true;
    start = end + 1;
  }
  return false;
}

// ---------------------------------------------------------------------------
// The loaded plug-in.

void NoInit(int, int) {}
void NoDeInit() {}
void NoPcm(const void*, int, int, int) {}
int NoMode() { return 0; }
void NoAdd(const void*, int, int) {}
int NoVsaMode(int*, int*) { return 0; }
void NoVsaAdd(const void*, int) {}
void NoVsaInfo(int, int) {}
int NoDsp() { return 0; }
// The samples pass unchanged.
int DspPass(int16_t*, int count, int, int, int) { return count; }
void NoInfo(int, int, int, int) {}

void FillHostSide(In_Module* in, DynLibrary library) {
  in->hMainWindow = &gWindow;
  in->hDllInstance = library;
  in->SAVSAInit = NoInit;
  in->SAVSADeInit = NoDeInit;
  in->SAAddPCMData = NoPcm;
  in->SAGetMode = NoMode;
  in->SAAdd = NoAdd;
  in->VSAAddPCMData = NoPcm;
  in->VSAGetMode = NoVsaMode;
  in->VSAAdd = NoVsaAdd;
  in->VSASetInfo = NoVsaInfo;
  in->dsp_isactive = NoDsp;
  in->dsp_dosamples = DspPass;
  in->SetInfo = NoInfo;
  in->postMessage = PluginHostPostMessage;
  if (in->UsesOutputPlug) in->outMod = &Out();
}

// Every entry the host calls must be there.
bool RecordComplete(const In_Module* in) {
  return in->Config && in->Init && in->Quit && in->Play && in->Pause && in->UnPause && in->IsPaused && in->Stop &&
         in->SetOutputTime && in->SetVolume;
}

// The plug-in stops decoding; the file is over, with nothing left to start
// or restart, and an end of file it posted meanwhile is void.
void StopFile() {
  if (gHost.in && gHost.fileActive) gHost.in->Stop();
  gHost.fileActive = 0;
  gHost.playing = 0;
  gHost.restartPending = 0;
  gHost.fileName[0] = '\0';
  gEndOfFile.store(0);
}

// Quits and unloads the plug-in; its file must be stopped already.
void UnloadLibrary() {
  if (gHost.in) gHost.in->Quit();
  DynUnload(gHost.library);
  gHost.library = nullptr;
  gHost.in = nullptr;
  gHost.current = -1;
}

void LoadFailed(const char* path, const char* why) { LogWrite("Can't load music plugin %s: %s\n", path, why); }

In_Module* LoadRecord(const PluginEntry& entry, DynLibrary* library) {
  std::string why;
  const std::string path = PathResolve(entry.path);
  DynLibrary lib = DynLoad(path.c_str(), &why);
  if (!lib) {
    LoadFailed(entry.path, why.c_str());
    return nullptr;
  }
  auto get = reinterpret_cast<MusicPluginEntry>(DynSymbol(lib, kMusicPluginEntry, &why));
  In_Module* in = get ? get() : nullptr;
  if (!get) {
    LoadFailed(entry.path, why.c_str());
  } else if (!in) {
    LoadFailed(entry.path, "the plugin gives no decoder");
  } else if (in->version != kInModuleVersion) {
    LogWrite("Can't load music plugin %s: version 0x%X, not 0x%X\n", entry.path, static_cast<unsigned>(in->version),
             static_cast<unsigned>(kInModuleVersion));
    in = nullptr;
  } else if (!RecordComplete(in)) {
    LoadFailed(entry.path, "the decoder lacks an entry");
    in = nullptr;
  }
  if (!in) {
    DynUnload(lib);
    return nullptr;
  }
  *library = lib;
  return in;
}

// A looped file whose end was reported plays again in place; the output's
// Close is held meanwhile, so the voice runs on and the loop has no gap.
int RestartFile() {
  const int32_t loopType = gHost.current >= 0 ? gHost.table[gHost.current].loopType : 0;
  MusicOutputCloseHold(1);
  if (gHost.fileActive) gHost.in->Stop();
  gHost.fileActive = 0;
  gEndOfFile.store(0);
  bool loaded = gHost.in != nullptr;
  if (loopType == 2) {
    UnloadLibrary();
    loaded = PluginLoad(PluginFindForFile(gHost.fileName), 0) != 0;
  }
  int r = -1;
  if (loaded) {
    r = gHost.in->Play(gHost.fileName);
    if (r == 0) gHost.fileActive = 1;
    if (loopType == 1) gHost.in->SetOutputTime(0);
  }
  MusicOutputCloseHold(0);
  gHost.playing = r == 0 ? 1 : 0;
  return r == 0 ? 1 : 0;
}

// The end of file: a looped file restarts at this poll, another file's
// output closes.
void TakeEndOfFile() {
  if (!gEndOfFile.exchange(0) || !gHost.fileActive) return;
  gHost.playing = 0;
  if (gHost.loop) gHost.restartPending = 1;
  else Out().Close();
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration and look-up.

int PluginTableInit(int capacity) {
  if (capacity <= 0 || gHost.table) return 1;
  gHost.table.reset(new (std::nothrow) PluginEntry[static_cast<size_t>(capacity)]());
  if (!gHost.table) return 1;
  gHost.capacity = capacity;
  gHost.count = 0;
  return 0;
}

int PluginRegister(const char* value) {
  if (!value || gHost.count >= gHost.capacity) return 0;
  const char* rest = SkipBlanks(value);
  const char* comma = std::strchr(rest, ',');
  if (!*rest || !comma) return 0;
  int32_t loopType = 0;
  if (StrEqualNoCaseN(rest, "looptype", 8)) {
    loopType = LoopTypeOf(rest + 8, comma);
    rest = SkipBlanks(comma + 1);
    comma = std::strchr(rest, ',');
    if (!comma) return 0;
  }
  const char* pathEnd = comma;
  while (pathEnd > rest && IsBlank(pathEnd[-1])) --pathEnd;
  const auto pathLength = static_cast<size_t>(pathEnd - rest);
  // A path cut short would name another file.
  if (pathLength >= static_cast<size_t>(kPluginPathSize)) return 0;
  PluginEntry& entry = gHost.table[gHost.count];
  std::memcpy(entry.path, rest, pathLength);
  entry.path[pathLength] = '\0';
  entry.loopType = loopType;
  entry.extensions = ExtensionsOf(comma + 1);
  ++gHost.count;
  return 1;
}

int PluginFindForFile(const char* name) {
  if (!name) return -1;
  const std::string ext = ExtensionOf(name);
  if (ext.empty()) return -1;
  const int current = gHost.current;
  if (current >= 0 && current < gHost.count && ListHolds(gHost.table[current].extensions, ext)) return current;
  for (int i = 0; i < gHost.count; ++i) {
    if (i != current && ListHolds(gHost.table[i].extensions, ext)) return i;
  }
  return -1;
}

const PluginEntry* PluginEntryGet(int index) {
  return index >= 0 && index < gHost.count ? &gHost.table[index] : nullptr;
}

int PluginCount() { return gHost.count; }

// ---------------------------------------------------------------------------
// Loading.

int PluginLoad(int index, int configOnly) {
  if (index < 0 || index >= gHost.count) return 0;
  if (index == gHost.current) return 1;
  if (gHost.in) {
    StopFile();
    UnloadLibrary();
  }
  DynLibrary library = nullptr;
  In_Module* in = LoadRecord(gHost.table[index], &library);
  if (!in) return 0;
  gHost.playing = 0;
  FillHostSide(in, library);
  gHost.library = library;
  gHost.in = in;
  in->Init();
  gHost.current = index;
  if (!configOnly) {
    in->SetVolume(ConfiguredVolume());
    gHostVolume.store(ConfiguredVolume());
  }
  return 1;
}

int PluginLoadForFile(const char* name) { return PluginLoad(PluginFindForFile(name), 0); }

int PluginConfigAll() {
  for (int i = 0; i < gHost.count; ++i) {
    if (!PluginLoad(i, 1)) {
      UtilErrorTextSetF("Couldn't initialize plugin %s!", gHost.table[i].path);
      return 0;
    }
    gHost.in->Config(&gWindow);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Start-up and shutdown.

int PluginHostInit() {
  gHost.current = -1;
  gHost.in = nullptr;
  gHost.playing = 0;
  Out_Module& out = Out();
  out.hMainWindow = &gWindow;
  out.hDllInstance = nullptr;
  out.Init();
  out.SetVolume(ConfiguredVolume());
  gHostVolume.store(ConfiguredVolume());
  out.SetPan(0);
  return 1;
}

void PluginHostShutdown() {
  StopFile();
  UnloadLibrary();
  gHost.playing = gHost.loop = gHost.deferred = 0;
  gHost.table.reset();
  gHost.capacity = gHost.count = 0;
  // The output's stream holds a sample of the sound library: it goes before
  // sound is removed.
  Out().Quit();
}

// ---------------------------------------------------------------------------
// Playing.

int PluginPlay(const char* file, int loop) {
  if (!file || std::strlen(file) >= static_cast<size_t>(kPluginFileNameSize)) return 0;
  gHost.loop = loop;
  MusicOutputLoopSet(loop);
  gHost.deferred = 1;
  if (!PluginLoad(PluginFindForFile(file), 0)) return 0;
  StopFile();
  Out().Close();
  const int r = gHost.in->Play(file);
  Out().SetVolume(gHostVolume.load());
  gHost.in->SetVolume(gHostVolume.load());
  if (r != 0) return 0;
  gHost.fileActive = 1;
  StrCopy(gHost.fileName, sizeof gHost.fileName, file);
  return 1;
}

// A looped file short enough to fit the ring can report its end before the
// first poll: its restart then follows the deferred start at that same poll.
int PluginPoll() {
  TakeEndOfFile();
  int result = 1;
  if (gHost.deferred) {
    gHost.deferred = 0;
    if (gHost.fileName[0]) {
      MusicOutputStart();
      gHost.playing = 1;
    } else {
      result = 0;
    }
  }
  if (gHost.restartPending) {
    gHost.restartPending = 0;
    result = gHost.fileName[0] ? RestartFile() : 0;
  }
  if (gHost.playing) MusicOutputService();
  return result;
}

void PluginStop() {
  StopFile();
  gHost.deferred = 0;
}

void PluginVolumeSet(int volume) {
  const int32_t v = Clamp255(volume);
  Out().SetVolume(v);
  gHostVolume.store(v);
}

int PluginVolumeGet() { return gHostVolume.load(); }

void PluginPause() {
  if (!gHost.in) return;
  gHost.in->Pause();
  Out().Pause(1);
}

void PluginResume() {
  if (!gHost.in) return;
  gHost.in->UnPause();
  Out().Pause(0);
}

int PluginIsPaused() { return gHost.in ? gHost.in->IsPaused() : 0; }

void PluginSeek(int milliseconds) {
  if (gHost.in) gHost.in->SetOutputTime(milliseconds);
}

MusicHostWindow PluginHostWindow() { return &gWindow; }

int PluginHostPostMessage(MusicHostWindow window, int32_t message) {
  if (window != &gWindow || message != kMusicMessageEndOfFile) return 0;
  gEndOfFile.store(1);
  return 1;
}
