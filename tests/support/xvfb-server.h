// An X server of a test's own (Xvfb), so a program under test has a display
// no other test's window shares. Stopped when dropped.
#pragma once
#include <string>

class XvfbServer {
 public:
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  // ":N" once the server accepts connections; empty when it did not start.
  const std::string& display() const { return display_; }

 private:
  int pid_ = -1;
  std::string display_;
};
