/*
 * Stands in for a CD drive behind the CdDriveBackend table, so that CD code runs against a disc
 * described by the test. The backend's functions are plain functions without a user pointer, so
 * they reach the live object through the static current, which the constructor sets and the
 * destructor clears. Calls are logged in order as text, and play, pause and stop switch a few
 * flags that Subchannel turns into a state. Time passes only through Advance.
 */
#include "support/cd-drive-fake.h"

#include <cerrno>

CdDriveFake* CdDriveFake::current = nullptr;

namespace {

constexpr int32_t kPregap = 2 * kCdFramesPerSecond;
constexpr int kHandle = 7;

CdDriveFake& F() { return *CdDriveFake::current; }

// Gives 0 only for the handle Open hands out, and only while the fake is open; after Close the
// same number gives EBADF.
int Checked(int handle) { return handle == kHandle && F().open ? 0 : EBADF; }

int Open(const char* path, int* handle) {
  F().calls.push_back(std::string("open ") + path);
  F().path = path;
  // The attempt is already in calls, so a failed open can be counted too; the handle is not
  // written.
  if (F().openError) return F().openError;
  F().open = true;
  *handle = kHandle;
  return 0;
}

void Close(int handle) {
  F().calls.push_back("close");
  if (Checked(handle) == 0) F().open = false;
  if (F().onClose) F().onClose();
}

int TocHeader(int handle, int32_t* first, int32_t* last) {
  if (int e = Checked(handle)) return e;
  if (F().noDisc) return ENOMEDIUM;
  *first = 1;
  *last = static_cast<int32_t>(F().tracks.size());
  return 0;
}

int TocEntry(int handle, int32_t track, CdTocEntry* entry) {
  if (int e = Checked(handle)) return e;
  const auto count = static_cast<int32_t>(F().tracks.size());
  if (F().noDisc) return ENOMEDIUM;
  if (track == kCdLeadOut) {
    *entry = {F().Start(count + 1), 0};
    return 0;
  }
  if (track < 1 || track > count || F().tracks[track - 1].unreadable) return EIO;
  *entry = {F().Start(track), F().tracks[track - 1].data ? 1 : 0};
  return 0;
}

int Play(int handle, int32_t start, int32_t end) {
  if (int e = Checked(handle)) return e;
  // Logged before the range test, so Count and LastPlay also see plays that are refused.
  F().calls.push_back("play " + std::to_string(start) + " " + std::to_string(end));
  // The end is exclusive and may equal the lead-out, which is Start of the track count plus one.
  if (start < kPregap || end <= start || end > F().Start(static_cast<int32_t>(F().tracks.size()) + 1)) return EINVAL;
  F().playing = true;
  F().paused = F().completed = F().errored = false;
  F().position = start;
  F().end = end;
  return 0;
}

int Pause(int handle) {
  if (int e = Checked(handle)) return e;
  F().calls.push_back("pause");
  if (!F().playing) return EIO;
  F().playing = false;
  F().paused = true;
  return 0;
}

int Resume(int handle) {
  if (int e = Checked(handle)) return e;
  F().calls.push_back("resume");
  if (!F().paused) return EIO;
  F().paused = false;
  F().playing = true;
  return 0;
}

int Stop(int handle) {
  if (int e = Checked(handle)) return e;
  F().calls.push_back("stop");
  F().playing = F().paused = F().completed = false;
  return 0;
}

// The track holding a disc position, and the frames into it.
void TrackAt(int32_t position, int32_t* track, int32_t* into) {
  const auto count = static_cast<int32_t>(F().tracks.size());
  *track = 0;
  *into = 0;
  // The last track starting at or before the position wins. With tracks of 100 and 50 frames,
  // position kPregap + 120 gives track 2, 20 frames in; a position before track 1 leaves both at
  // 0.
  for (int32_t t = 1; t <= count; ++t) {
    if (position >= F().Start(t)) {
      *track = t;
      *into = position - F().Start(t);
    }
  }
}

int Subchannel(int handle, CdSubchannel* out) {
  if (int e = Checked(handle)) return e;
  if (F().statusFails) return EIO;
  CdDriveFake& f = F();
  out->state = f.playing ? CdPlayState::kPlaying
               : f.paused ? CdPlayState::kPaused
               : f.completed ? CdPlayState::kCompleted
               : f.errored ? CdPlayState::kError
                           : CdPlayState::kNone;
  f.completed = f.errored = false;  // reported once
  TrackAt(f.position, &out->track, &out->trackTime);
  return 0;
}

int Eject(int handle) {
  if (int e = Checked(handle)) return e;
  F().calls.push_back("eject");
  F().playing = F().paused = false;
  return 0;
}

int CloseTray(int handle) {
  if (int e = Checked(handle)) return e;
  F().calls.push_back("close tray");
  return 0;
}

std::string ErrorText(int error) { return error == ENOENT ? "no such device" : "error " + std::to_string(error); }

const CdDriveBackend kFake = {
    .open = Open,
    .close = Close,
    .tocHeader = TocHeader,
    .tocEntry = TocEntry,
    .play = Play,
    .pause = Pause,
    .resume = Resume,
    .stop = Stop,
    .subchannel = Subchannel,
    .eject = Eject,
    .closeTray = CloseTray,
    .errorText = ErrorText,
};

}  // namespace

CdDriveFake::CdDriveFake() {
  current = this;
  CdAudioClose();
  CdAudioDriveSet(&kFake);
}

CdDriveFake::~CdDriveFake() {
  // Closing must come first, while current is still set, because the backend's Close goes through
  // F().
  CdAudioClose();
  CdAudioDriveSet(nullptr);
  current = nullptr;
}

int32_t CdDriveFake::Start(int32_t track) const {
  int32_t start = kPregap;
  // The second bound stops at the last track, so a number past the lead-out still gives the
  // lead-out.
  for (int32_t t = 1; t < track && t <= static_cast<int32_t>(tracks.size()); ++t) start += tracks[t - 1].frames;
  return start;
}

void CdDriveFake::Advance(int32_t frames) {
  if (!playing) return;
  position += frames;
  if (position >= end) {
    position = end;
    playing = false;
    completed = true;
  }
}

int CdDriveFake::Count(const std::string& prefix) const {
  int n = 0;
  // Matches on the beginning of the entry, so "close" counts "close tray" as well.
  for (const std::string& c : calls) n += c.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
  return n;
}

std::string CdDriveFake::LastPlay() const {
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    if (it->compare(0, 5, "play ") == 0) return *it;
  }
  return "";
}
