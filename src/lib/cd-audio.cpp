/*
 * Plays CD tracks through a replaceable table of drive calls, keeping one drive and one current
 * play in the shared state. A play is stored as track-relative start and end positions, which are
 * turned into disc frames through the table of contents each time it starts. Looping depends on
 * the poll: it reads the drive's status and starts the stored range again while the play is still
 * armed. The playing and current-track queries use the same status read, so a completion they see
 * is kept for the next poll.
 */
#include "lib/cd-audio.h"

#include <cerrno>
#include <cstring>

#include "lib/log.h"
#include "lib/util.h"

namespace {

const CdDriveBackend kPlatformDrive = {
    .open = CdDriveOpen,
    .close = CdDriveClose,
    .tocHeader = CdDriveTocHeader,
    .tocEntry = CdDriveTocEntry,
    .play = CdDrivePlay,
    .pause = CdDrivePause,
    .resume = CdDriveResume,
    .stop = CdDriveStop,
    .subchannel = CdDriveSubchannel,
    .eject = CdDriveEject,
    .closeTray = CdDriveCloseTray,
    .errorText = CdDriveErrorText,
};

// Changed only while no handle is open, so the backend that opened a handle is also the one that
// closes it.
const CdDriveBackend* gDrive = &kPlatformDrive;

struct CdState {
  int handle = -1;
  char drive[kCdDriveNameSize] = {};
  int32_t track = 0;
  int32_t from = 0;  // TMSF
  int32_t to = 0;    // TMSF
  int32_t loop = 0;
  int32_t paused = 0;
  // The play in progress restarts when it completes: a looped play asked
  // for it; a stop, a pause, a resume or another play cancel it.
  int32_t restartArmed = 0;
  // A completed play seen by any status read (drives report it once).
  int32_t completed = 0;
  std::string lastFailure;  // the last open failure logged
};

CdState gCd;

const CdDriveBackend& D() { return *gDrive; }
bool IsOpen() { return gCd.handle >= 0; }

constexpr int32_t kFramesPerMinute = 60 * kCdFramesPerSecond;

int32_t TrackOf(int32_t tmsf) { return tmsf & 0xFF; }

// With 75 frames a second, 0x0A020103 is track 3 at 1 minute, 2 seconds, 10 frames: 4500 + 150 +
// 10 = 4660.
int32_t OffsetOf(int32_t tmsf) {
  const int32_t m = (tmsf >> 8) & 0xFF, s = (tmsf >> 16) & 0xFF, f = (tmsf >> 24) & 0xFF;
  return m * kFramesPerMinute + s * kCdFramesPerSecond + f;
}

// The inverse of OffsetOf, but without a track byte: 4660 frames give 1 minute, 2 seconds, 10
// frames, packed as 0x0A0201.
int32_t MsfOf(int32_t frames) {
  return (frames / kFramesPerMinute) | ((frames / kCdFramesPerSecond % 60) << 8) | ((frames % kCdFramesPerSecond) << 16);
}

// The disc position where track begins: past the last track, the lead-out;
// a track whose entry cannot be read, the next start that can.
int StartOf(int32_t track, int32_t* frames) {
  int32_t first = 0, last = 0;
  int error = D().tocHeader(gCd.handle, &first, &last);
  if (error != 0) return error;
  // Only a track below the first is refused. One above the last skips the loop and gets the
  // lead-out.
  if (track < first) return EINVAL;
  CdTocEntry entry{};
  for (int32_t t = track; t <= last; ++t) {
    if (D().tocEntry(gCd.handle, t, &entry) == 0) {
      *frames = entry.start;
      return 0;
    }
  }
  error = D().tocEntry(gCd.handle, kCdLeadOut, &entry);
  if (error == 0) *frames = entry.start;
  return error;
}

int FramesOfTmsf(int32_t tmsf, int32_t* frames) {
  int32_t start = 0;
  const int error = StartOf(TrackOf(tmsf), &start);
  if (error == 0) *frames = start + OffsetOf(tmsf);
  return error;
}

int PlayRange() {
  int32_t start = 0, end = 0;
  int error = FramesOfTmsf(gCd.from, &start);
  if (error == 0) error = FramesOfTmsf(gCd.to, &end);
  if (error == 0) error = D().play(gCd.handle, start, end);
  // Cleared even when the play failed, so a completion left from the earlier play is not taken for
  // the end of this one.
  gCd.completed = 0;
  return error;
}

// The play state, noting a completed play for the poll.
int ReadState(CdSubchannel* sub) {
  const int error = D().subchannel(gCd.handle, sub);
  if (error == 0 && sub->state == CdPlayState::kCompleted) gCd.completed = 1;
  return error;
}

bool Playing(CdSubchannel* sub) { return ReadState(sub) == 0 && sub->state == CdPlayState::kPlaying; }

// The open failure, once for each device and reason.
void LogOpenFailure(const char* name, int error) {
  const std::string line = std::string(name) + ": " + D().errorText(error);
  if (line == gCd.lastFailure) return;
  gCd.lastFailure = line;
  LogWrite("CD audio is off, the drive does not open: %s\n", line.c_str());
}

}  // namespace

void CdAudioDriveSet(const CdDriveBackend* drive) {
  if (!IsOpen()) gDrive = drive ? drive : &kPlatformDrive;
}

int CdAudioOpen(const char* drive) {
  CdAudioClose();
  const char* name = drive && *drive ? drive : kCdDefaultDrive;
  gCd.paused = 0;
  int error = ENAMETOOLONG;
  // The strict comparison leaves room for the terminator. A longer name never reaches the backend
  // and keeps the preset ENAMETOOLONG.
  if (std::strlen(name) < sizeof gCd.drive) error = D().open(name, &gCd.handle);
  if (error != 0) {
    gCd.handle = -1;
    gCd.drive[0] = '\0';
    LogOpenFailure(name, error);
    return error;
  }
  StrCopy(gCd.drive, sizeof gCd.drive, name);
  gCd.restartArmed = gCd.completed = 0;
  // After a successful open, the same failure is logged again if it comes back.
  gCd.lastFailure.clear();
  return 0;
}

void CdAudioClose() {
  if (IsOpen()) D().close(gCd.handle);
  gCd.handle = -1;
  gCd.drive[0] = '\0';
  gCd.restartArmed = gCd.completed = 0;
}

int32_t CdAudioTrackLength(int32_t track) {
  if (!IsOpen()) return -1;
  int32_t first = 0, last = 0;
  CdTocEntry entry{}, next{};
  if (D().tocHeader(gCd.handle, &first, &last) != 0 || track < first || track > last) return -1;
  if (D().tocEntry(gCd.handle, track, &entry) != 0) return -1;
  if (D().tocEntry(gCd.handle, track < last ? track + 1 : kCdLeadOut, &next) != 0) return -1;
  // A next start that is not beyond this one gives no usable length, so it counts as unreadable.
  return next.start > entry.start ? MsfOf(next.start - entry.start) : -1;
}

int CdAudioPlay(int32_t track, int32_t loop) {
  if (!IsOpen()) return ENODEV;
  gCd.track = track;
  gCd.from = TrackOf(track);
  gCd.loop = loop;
  // Multiplying the length by 256 frees the low byte for the track: 0x0A0201 for track 3 becomes
  // 0x0A020103. Frames stay below 75, so the top byte does not overflow the sign.
  const int32_t length = CdAudioTrackLength(track);
  // Unknown length: to the next track's start, the lead-out after the last.
  gCd.to = length >= 0 ? TrackOf(track) + length * 256 : TrackOf(track + 1);
  // Armed again only once the drive has accepted the play, so the poll does not retry a failed
  // one.
  gCd.restartArmed = 0;
  const int error = PlayRange();
  if (error == 0) gCd.restartArmed = loop ? 1 : 0;
  return error;
}

int CdAudioPlayOnce(int track) {
  CdAudioStop();
  return CdAudioPlay(track, 0);
}

int CdAudioPlayLooped(int track) {
  CdAudioStop();
  return CdAudioPlay(track, 1);
}

int CdAudioIsPlaying() {
  if (!IsOpen()) return 0;
  CdSubchannel sub{};
  return Playing(&sub) ? 1 : 0;
}

int CdAudioCurrentTrack() {
  if (!IsOpen()) return 0;
  CdSubchannel sub{};
  return Playing(&sub) ? sub.track : 0;
}

void CdAudioPause() {
  if (!IsOpen()) return;
  D().pause(gCd.handle);
  gCd.paused = 1;
  // Pausing ends the loop for good: resuming does not arm it again, so the rest of the track plays
  // once.
  gCd.restartArmed = 0;
}

void CdAudioResume() {
  if (!IsOpen() || !gCd.paused) return;
  D().resume(gCd.handle);
  gCd.paused = 0;
  gCd.completed = 0;
}

int CdAudioIsPaused() { return gCd.paused; }

int CdAudioStop() {
  if (!IsOpen()) return ENODEV;
  const int error = D().stop(gCd.handle);
  gCd.paused = 0;
  // Dropping a noted completion together with the arming keeps the next poll from restarting a
  // stopped track.
  gCd.restartArmed = gCd.completed = 0;
  return error;
}

int CdAudioTrackRange(int* first, int* last) {
  int32_t f = 0, l = 0;
  // The outputs are written only after every check has passed, and either pointer may be null.
  if (!IsOpen() || D().tocHeader(gCd.handle, &f, &l) != 0 || l < 1 || l < f) return -1;
  if (first) *first = f;
  if (last) *last = l;
  return 0;
}

int CdAudioTrackIsAudio(int track) {
  if (!IsOpen()) return -1;
  CdTocEntry entry{};
  if (D().tocEntry(gCd.handle, track, &entry) != 0) return -1;
  return entry.data ? 0 : 1;
}

void CdAudioVolumeGet(int* left, int* right) {
  if (left) *left = 128;
  if (right) *right = 128;
}

void CdAudioVolumeSet(int, int) {}

int CdAudioDoorOpen() {
  if (!IsOpen()) return ENODEV;
  gCd.paused = 0;
  gCd.restartArmed = 0;
  return D().eject(gCd.handle);
}

int CdAudioDoorClose() {
  if (!IsOpen()) return ENODEV;
  gCd.paused = 0;
  return D().closeTray(gCd.handle);
}

void CdAudioPoll() {
  if (!IsOpen()) return;
  CdSubchannel sub{};
  ReadState(&sub);
  // Tests the kept flag rather than this read's state, because an earlier CdAudioIsPlaying may
  // already have received the drive's single report.
  if (!gCd.completed) return;
  gCd.completed = 0;
  if (!gCd.restartArmed || !gCd.loop) {
    gCd.restartArmed = 0;
    return;
  }
  // A restart that fails disarms the loop, otherwise it could be tried again after a later
  // completion.
  if (PlayRange() != 0) gCd.restartArmed = 0;
}
