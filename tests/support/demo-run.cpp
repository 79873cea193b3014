/*
 * Gives a test its own recursive copy of the demo content to edit or delete from, and builds the
 * ALSA configuration texts as plain strings that the caller has to store.
 */
#include "support/demo-run.h"

#include <gtest/gtest.h>

#include <filesystem>

DemoRunFolder::DemoRunFolder(const std::string& content) {
  std::filesystem::copy(content, dir_.path(), std::filesystem::copy_options::recursive);
  // Whatever the build's own runs left there.
  Remove("taroxw.log");
}

// With the error code overload a name that is not there, or a failed removal, does not throw.
void DemoRunFolder::Remove(const std::string& name) const {
  std::error_code ignored;
  std::filesystem::remove_all(dir_ / name, ignored);
}

std::string AlsaNullDeviceConfig(const std::string& rawPath) {
  return "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" + rawPath +
         "\"\n  format \"raw\"\n}\n";
}

std::string AlsaNoDeviceConfig() { return "# no devices\n"; }

// ASSERT_NE leaves only this function, so on a miss the file stays as it was and the calling test
// runs on.
void DemoRunFolder::Replace(const std::string& name, const std::string& from, const std::string& to) const {
  std::string text = Read(name);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << name << ": " << from;
  text.replace(at, from.size(), to);
  Write(name, text);
}
