// Recording stand-ins for the music's sources: the module player, the
// plug-in host and the CD device. Each installs itself into the music front
// end's table for its lifetime and models what the front end relies on: the
// module player's loaded handles, playing handle, pause and volume; the
// host's extensions, clamped volume and pause; a disc of audio and data
// tracks with the track playing.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "lib/bgm.h"

class BgmModFake {
 public:
  BgmModFake();
  ~BgmModFake();
  BgmModFake(const BgmModFake&) = delete;
  BgmModFake& operator=(const BgmModFake&) = delete;

  int Count(const std::string& prefix) const;
  // The entry points the fake installs (a test may wrap them).
  static const BgmModPlayer& Table();

  int voicesGot = -1;  // what install reports; -1: the voices asked for, or 32
  std::vector<std::string> calls;
  bool installed = false;
  std::set<int> live;  // handles loaded and not destroyed
  int playing = 0;     // handle number, 0 none
  int playLoop = -1;
  bool paused = false;
  int volume = 255;
  std::string lastLoaded;

  static BgmModFake* current;
};

class BgmHostFake {
 public:
  BgmHostFake();
  ~BgmHostFake();
  BgmHostFake(const BgmHostFake&) = delete;
  BgmHostFake& operator=(const BgmHostFake&) = delete;

  int Count(const std::string& prefix) const;
  // The entry points the fake installs (a test may wrap them).
  static const BgmPluginHost& Table();

  std::set<std::string> extensions;  // lower case, as registered
  bool playResult = true;
  std::vector<std::string> calls;
  std::vector<int> volumes;  // every volume set, after clamping
  int volume = 0;
  bool paused = false;
  std::string playingFile;

  static BgmHostFake* current;
};

class BgmCdFake {
 public:
  BgmCdFake();
  ~BgmCdFake();
  BgmCdFake(const BgmCdFake&) = delete;
  BgmCdFake& operator=(const BgmCdFake&) = delete;

  int Count(const std::string& prefix) const;
  // The entry points the fake installs (a test may wrap them).
  static const BgmCdDevice& Table();

  bool opens = true;
  std::vector<bool> audio;  // tracks 1..n: true audio, false data
  bool rangeFails = false;
  std::vector<std::string> calls;
  bool open = false;
  int track = 0;  // playing, 0 none
  int loop = -1;
  bool paused = false;
  int left = 128, right = 128;
  std::string drive;

  static BgmCdFake* current;
};
