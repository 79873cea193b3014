// A CD drive for the CD tests: a disc of audio and data tracks laid out as a
// real table of contents gives them (track 1 two seconds in), and a play head
// that moves only when the test says so. A play that reaches its end reports
// "completed" once, as drives do. Installs itself as the CD device's drive
// for its lifetime.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "lib/cd-audio.h"

class CdDriveFake {
 public:
  struct Track {
    int32_t frames;
    bool data = false;
    bool unreadable = false;  // its table-of-contents entry cannot be read
  };

  CdDriveFake();
  ~CdDriveFake();
  CdDriveFake(const CdDriveFake&) = delete;
  CdDriveFake& operator=(const CdDriveFake&) = delete;

  // Disc position of a track's start; the lead-out after the last.
  int32_t Start(int32_t track) const;
  // The play head moves on; reaching the play's end completes it.
  void Advance(int32_t frames);
  int Count(const std::string& prefix) const;
  // The last play's range, as "play START END".
  std::string LastPlay() const;

  std::vector<Track> tracks;
  int openError = 0;           // what opening gives
  bool noDisc = false;         // the table of contents cannot be read
  bool statusFails = false;    // the play state cannot be read
  std::function<void()> onClose;

  std::vector<std::string> calls;
  bool open = false;
  bool playing = false, paused = false, completed = false, errored = false;
  int32_t position = 0, end = 0;
  std::string path;

  static CdDriveFake* current;
};
