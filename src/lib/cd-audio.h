// CD audio: tracks of an audio CD played by the drive itself, over a drive
// backend (platform/cd-drive.h in the program, a fake in tests). Positions
// kept here are track-relative (TMSF: track in the low byte, then minutes,
// seconds, frames) and turned into disc positions through the table of
// contents as a play is asked for. A looped track restarts when the status
// poll finds that its play completed normally.
//
// Game thread only. With no drive, the device does not open, one status log
// line names the device and the reason, and every track stays silent.
#pragma once
#include <cstdint>
#include <string>

#include "platform/cd-drive.h"

// The drive's name, "/dev/cdrom" when none is given; a longer name is refused.
constexpr int32_t kCdDriveNameSize = 256;
constexpr const char* kCdDefaultDrive = "/dev/cdrom";

// The drive calls, with cd-drive.h's arguments and results.
struct CdDriveBackend {
  int (*open)(const char* path, int* handle);
  void (*close)(int handle);
  int (*tocHeader)(int handle, int32_t* first, int32_t* last);
  int (*tocEntry)(int handle, int32_t track, CdTocEntry* entry);
  int (*play)(int handle, int32_t startFrame, int32_t endFrame);
  int (*pause)(int handle);
  int (*resume)(int handle);
  int (*stop)(int handle);
  int (*subchannel)(int handle, CdSubchannel* out);
  int (*eject)(int handle);
  int (*closeTray)(int handle);
  std::string (*errorText)(int error);
};
// Null restores the platform's drive. Set while the device is closed.
void CdAudioDriveSet(const CdDriveBackend* drive);

// Results: 0 ok, otherwise the drive's error code.
int CdAudioOpen(const char* drive);  // null or empty: the default drive
void CdAudioClose();
// The track's length from the table of contents, in MSF form (minutes in the
// low byte, then seconds, frames), or -1 when it cannot be read.
int32_t CdAudioTrackLength(int32_t track);
// Plays the track to its end (to the next track's start when its length
// cannot be read); a looped play restarts when it completes.
int CdAudioPlay(int32_t track, int32_t loop);
int CdAudioPlayOnce(int track);
int CdAudioPlayLooped(int track);
int CdAudioStop();
void CdAudioPause();
// Plays on from the pause to the track's end, once.
void CdAudioResume();
int CdAudioIsPlaying();  // 1 playing; 0 not, also when the status cannot be read
int CdAudioIsPaused();
int CdAudioTrackRange(int* first, int* last);  // 0, or -1 (no disc, no tracks)
int CdAudioTrackIsAudio(int track);           // 1, 0 (data), or -1
int CdAudioCurrentTrack();                     // 0 unless playing
// The drive's volume is not controlled: both 128.
void CdAudioVolumeGet(int* left, int* right);
void CdAudioVolumeSet(int left, int right);
int CdAudioDoorOpen();
int CdAudioDoorClose();
// Reads the play state; a looped track whose play completed plays again.
void CdAudioPoll();
