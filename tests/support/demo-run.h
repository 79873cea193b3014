// A run folder of the program's own, copied from the built demo content, and
// the ALSA configurations that decide which sound device a child finds
// (named to it through ALSA_CONFIG_PATH).
#pragma once
#include <string>

#include "support/temp-dir.h"

class DemoRunFolder {
 public:
  // content: the built demo content (the build's "game" folder).
  explicit DemoRunFolder(const std::string& content);
  const std::string& path() const { return dir_.path(); }
  std::string operator/(const std::string& name) const { return dir_ / name; }
  std::string Write(const std::string& name, const std::string& text) const { return dir_.Write(name, text); }
  std::string Read(const std::string& name) const { return dir_.Read(name); }
  void Remove(const std::string& name) const;
  // The first `from` in the file made `to`; a test failure when it is not there.
  void Replace(const std::string& name, const std::string& from, const std::string& to) const;
  // The status log, or an empty text.
  std::string Log() const { return FileReadAll(dir_ / "taroxw.log"); }

 private:
  TempDir dir_;
};

// The default PCM is ALSA's null device behind a file tap: what is played
// lands in rawPath.
std::string AlsaNullDeviceConfig(const std::string& rawPath);
// No PCM device at all.
std::string AlsaNoDeviceConfig();
