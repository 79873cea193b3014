/*
 * Implements the music front end's three function tables with fakes that record what they are
 * asked. The tables hold plain functions without an object argument, so each function finds its
 * fake through the static current pointer, set by the constructor and cleared by the destructor.
 * Actions add a line to calls for the tests to count and change the state that the query functions
 * report. One fake of a kind can be in use at a time, and its table must not be called once it is
 * gone, because current is then null.
 */
#include "support/bgm-fake.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "lib/util.h"

BgmModFake* BgmModFake::current = nullptr;
BgmHostFake* BgmHostFake::current = nullptr;
BgmCdFake* BgmCdFake::current = nullptr;

namespace {

// Matches text, not whole numbers: "play 1" also counts "play 12 0", while "play 1 " with the
// space does not.
int CountPrefix(const std::vector<std::string>& calls, const std::string& prefix) {
  int n = 0;
  for (const std::string& c : calls) n += c.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
  return n;
}

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// ---------------------------------------------------------------------------
// Module player: handles are numbers 1, 2, ... stored in the pointer.

BgmModFake& M() { return *BgmModFake::current; }
// The step through intptr_t is needed where pointers are wider than int. A null module becomes 0,
// the number that means none.
int HandleOf(void* module) { return static_cast<int>(reinterpret_cast<intptr_t>(module)); }

int ModInstall(int voices) {
  M().calls.push_back("install " + std::to_string(voices));
  // With voicesGot at -1, a request for 8 gets 8 and a request for 0 gets 32. Setting it to 0
  // imitates a failed install, which leaves installed false.
  const int got = M().voicesGot >= 0 ? M().voicesGot : (voices > 0 ? voices : 32);
  M().installed = got > 0;
  return got;
}

void ModRemove() {
  M().calls.push_back("remove");
  M().installed = false;
}

void* ModLoad(const char* path) {
  // The counter outlives the fakes, so a later fake never hands out a number that an earlier one
  // used.
  static int next = 0;
  M().calls.push_back(std::string("load ") + path);
  M().lastLoaded = path;
  // The attempt is recorded before this check, so failed loads can be counted too. The file only
  // has to exist; its contents are not read.
  if (!FileExists(path)) return nullptr;
  const int handle = ++next;
  M().live.insert(handle);
  return reinterpret_cast<void*>(static_cast<intptr_t>(handle));
}

void ModDestroy(void* module) {
  const int handle = HandleOf(module);
  M().calls.push_back("destroy " + std::to_string(handle));
  M().live.erase(handle);
  // Destroying the playing module silences it without a "stop" in calls; destroying another one
  // leaves the music running.
  if (M().playing == handle) M().playing = 0;
}

void ModPlay(void* module, int loop) {
  M().calls.push_back("play " + std::to_string(HandleOf(module)) + " " + std::to_string(loop));
  M().playing = HandleOf(module);
  M().playLoop = loop;
  M().paused = false;
}

void ModStop() {
  M().calls.push_back("stop");
  M().playing = 0;
}

void ModPause() {
  M().calls.push_back("pause");
  M().paused = true;
}

void ModResume() {
  M().calls.push_back("resume");
  M().paused = false;
}

void ModVolumeSet(int volume) {
  // calls keeps the value as asked and volume the clamped one: 300 is recorded as "volume 300" and
  // reads back as 255.
  M().calls.push_back("volume " + std::to_string(volume));
  M().volume = Clamp255(volume);
}

int ModVolumeGet() { return M().volume; }

// C++ wants named initialisers in the order of the struct's members, so reordering BgmModPlayer
// means reordering this list.
const BgmModPlayer kModFake = {
    .install = ModInstall,
    .remove = ModRemove,
    .load = ModLoad,
    .destroy = ModDestroy,
    .play = ModPlay,
    .stop = ModStop,
    .pause = ModPause,
    .resume = ModResume,
    .volumeSet = ModVolumeSet,
    .volumeGet = ModVolumeGet,
};

// ---------------------------------------------------------------------------
// Plug-in host.

BgmHostFake& H() { return *BgmHostFake::current; }

int HostInit() {
  H().calls.push_back("init");
  return 1;
}

void HostShutdown() { H().calls.push_back("shutdown"); }

// Takes the text after the last dot and compares it with case, so with "mid" registered "a.b.mid"
// gives 0 and "song.MID" gives -1. A null name or one without a dot also gives -1.
int HostFind(const char* name) {
  const char* dot = name ? std::strrchr(name, '.') : nullptr;
  return dot && H().extensions.count(dot + 1) ? 0 : -1;
}

int HostPlay(const char* file, int loop) {
  H().calls.push_back(std::string("play ") + file + " " + std::to_string(loop));
  // A refused play still shows in calls but leaves playingFile as it was.
  if (!H().playResult) return 0;
  H().playingFile = file;
  return 1;
}

void HostStop() {
  H().calls.push_back("stop");
  H().playingFile.clear();
}

int HostPoll() {
  H().calls.push_back("poll");
  return 1;
}

void HostVolumeSet(int volume) {
  // Volume changes go to their own list and not to calls, so a fade can be checked step by step.
  H().volume = Clamp255(volume);
  H().volumes.push_back(H().volume);
}

int HostVolumeGet() { return H().volume; }

void HostPause() {
  H().calls.push_back("pause");
  H().paused = true;
}

void HostResume() {
  H().calls.push_back("resume");
  H().paused = false;
}

const BgmPluginHost kHostFake = {
    .init = HostInit,
    .shutdown = HostShutdown,
    .findForFile = HostFind,
    .play = HostPlay,
    .stop = HostStop,
    .poll = HostPoll,
    .volumeSet = HostVolumeSet,
    .volumeGet = HostVolumeGet,
    .pause = HostPause,
    .resume = HostResume,
};

// ---------------------------------------------------------------------------
// CD device.

BgmCdFake& C() { return *BgmCdFake::current; }
// Tracks count from 1 and audio from 0, so three entries make tracks 1 to 3.
bool TrackExists(int track) { return track >= 1 && track <= static_cast<int>(C().audio.size()); }

// Here 0 means success, the reverse of the host's play, which returns 1.
int CdOpen(const char* drive) {
  C().calls.push_back(std::string("open ") + (drive ? drive : "(default)"));
  if (!C().opens) return 1;
  C().open = true;
  C().drive = drive ? drive : "";
  return 0;
}

void CdClose() {
  C().calls.push_back("close");
  C().open = false;
}

int CdPlay(int track, int loop) {
  C().calls.push_back("play " + std::to_string(track) + " " + std::to_string(loop));
  // Only the number is checked, so a data track starts as well; telling the kinds apart is left to
  // CdTrackIsAudio. A refused track leaves the current one playing.
  if (!TrackExists(track)) return 1;
  C().track = track;
  C().loop = loop;
  C().paused = false;
  return 0;
}

int CdPlayOnce(int track) { return CdPlay(track, 0); }
int CdPlayLooped(int track) { return CdPlay(track, 1); }

int CdStop() {
  C().calls.push_back("stop");
  C().track = 0;
  // The module fake's stop keeps its pause flag, but this one clears it, so CdIsPaused answers 0
  // after a stop.
  C().paused = false;
  return 0;
}

void CdPause() {
  C().calls.push_back("pause");
  C().paused = true;
}

void CdResume() {
  C().calls.push_back("resume");
  C().paused = false;
}

// A paused disc counts as not playing, so CdCurrentTrack gives 0 during a pause although track
// keeps its number for the resume.
int CdIsPlaying() { return C().track != 0 && !C().paused ? 1 : 0; }
int CdIsPaused() { return C().paused ? 1 : 0; }

int CdTrackRange(int* first, int* last) {
  // This failure leaves both outputs unwritten, while an empty disc writes 1 and 0 and then
  // returns -1.
  if (C().rangeFails) return -1;
  *first = 1;
  *last = static_cast<int>(C().audio.size());
  return C().audio.empty() ? -1 : 0;
}

// Three answers: 1 for audio, 0 for data, -1 for a track that is not on the disc.
int CdTrackIsAudio(int track) { return TrackExists(track) ? (C().audio[track - 1] ? 1 : 0) : -1; }
int CdCurrentTrack() { return CdIsPlaying() ? C().track : 0; }

void CdVolumeGet(int* left, int* right) {
  *left = C().left;
  *right = C().right;
}

void CdVolumeSet(int left, int right) {
  C().left = left;
  C().right = right;
}

int CdDoorOpen() {
  C().calls.push_back("door open");
  return 0;
}

int CdDoorClose() {
  C().calls.push_back("door close");
  return 0;
}

const BgmCdDevice kCdFake = {
    .open = CdOpen,
    .close = CdClose,
    .playOnce = CdPlayOnce,
    .playLooped = CdPlayLooped,
    .stop = CdStop,
    .pause = CdPause,
    .resume = CdResume,
    .isPlaying = CdIsPlaying,
    .isPaused = CdIsPaused,
    .trackRange = CdTrackRange,
    .trackIsAudio = CdTrackIsAudio,
    .currentTrack = CdCurrentTrack,
    .volumeGet = CdVolumeGet,
    .volumeSet = CdVolumeSet,
    .doorOpen = CdDoorOpen,
    .doorClose = CdDoorClose,
};

}  // namespace

BgmModFake::BgmModFake() {
  // Set before the table is installed, so a call through the table always finds its fake.
  current = this;
  BgmModPlayerSet(&kModFake);
}

BgmModFake::~BgmModFake() {
  // The reverse order of the constructor: the front end lets go of the table while current is
  // still valid.
  BgmModPlayerSet(nullptr);
  current = nullptr;
}

int BgmModFake::Count(const std::string& prefix) const { return CountPrefix(calls, prefix); }
const BgmModPlayer& BgmModFake::Table() { return kModFake; }

BgmHostFake::BgmHostFake() {
  current = this;
  BgmPluginHostSet(&kHostFake);
}

BgmHostFake::~BgmHostFake() {
  BgmPluginHostSet(nullptr);
  current = nullptr;
}

int BgmHostFake::Count(const std::string& prefix) const { return CountPrefix(calls, prefix); }
const BgmPluginHost& BgmHostFake::Table() { return kHostFake; }

BgmCdFake::BgmCdFake() {
  current = this;
  BgmCdDeviceSet(&kCdFake);
}

BgmCdFake::~BgmCdFake() {
  BgmCdDeviceSet(nullptr);
  current = nullptr;
}

int BgmCdFake::Count(const std::string& prefix) const { return CountPrefix(calls, prefix); }
const BgmCdDevice& BgmCdFake::Table() { return kCdFake; }
