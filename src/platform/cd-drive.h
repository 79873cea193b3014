// An audio CD drive through the operating system's CD-ROM calls: the table of
// contents, play between two positions, pause, resume, stop, the play state
// and the door. Positions are frames from the disc's start as the table of
// contents gives them (75 frames a second). Results are 0 or the system's
// error code.
#pragma once
#include <cstdint>
#include <string>

constexpr int32_t kCdFramesPerSecond = 75;
// The track number that stands for the lead-out: the end of the last track.
constexpr int32_t kCdLeadOut = 0xAA;

struct CdTocEntry {
  int32_t start;  // frames
  int32_t data;   // 1: a data track, not audio
};

enum class CdPlayState : int32_t { kNone, kPlaying, kPaused, kCompleted, kError };

struct CdSubchannel {
  CdPlayState state;
  int32_t track;      // the track playing or paused
  int32_t trackTime;  // frames into that track
};

// Opens the drive for reading without waiting for a disc; ENOTTY when the
// device is no CD drive.
int CdDriveOpen(const char* path, int* handle);
void CdDriveClose(int handle);
int CdDriveTocHeader(int handle, int32_t* first, int32_t* last);
int CdDriveTocEntry(int handle, int32_t track, CdTocEntry* entry);
int CdDrivePlay(int handle, int32_t startFrame, int32_t endFrame);
int CdDrivePause(int handle);
int CdDriveResume(int handle);
int CdDriveStop(int handle);
int CdDriveSubchannel(int handle, CdSubchannel* out);
int CdDriveEject(int handle);
int CdDriveCloseTray(int handle);
// The reason an error code stands for.
std::string CdDriveErrorText(int error);
