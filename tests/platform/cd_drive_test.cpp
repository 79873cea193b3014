// The CD drive calls on a machine without a drive: a missing device, a file
// that is no drive, and calls on a handle that is not open, each giving the
// system's error code and its text.
#include "platform/cd-drive.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/temp-dir.h"

namespace {

TEST(CdDrive, OnlyACdDriveOpens) {
  TempDir dir;
  int handle = 5;
  EXPECT_EQ(CdDriveOpen((dir / "sr0").c_str(), &handle), ENOENT);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(CdDriveOpen(dir.Write("disc.iso", "not a drive").c_str(), &handle), ENOTTY);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(CdDriveOpen("/dev/null", &handle), ENOTTY) << "a device, but not a CD drive";
  EXPECT_EQ(CdDriveErrorText(ENOTTY), "not a CD drive");
  EXPECT_EQ(CdDriveErrorText(ENOENT), "No such file or directory");
}

TEST(CdDrive, CallsOnAClosedHandleFail) {
  int32_t first = 0, last = 0;
  CdTocEntry entry{};
  CdSubchannel sub{};
  EXPECT_EQ(CdDriveTocHeader(-1, &first, &last), EBADF);
  EXPECT_EQ(CdDriveTocEntry(-1, 1, &entry), EBADF);
  EXPECT_EQ(CdDriveTocEntry(-1, 0, &entry), EINVAL) << "no track 0";
  EXPECT_EQ(CdDrivePlay(-1, 150, 300), EBADF);
  EXPECT_EQ(CdDrivePlay(-1, 300, 150), EINVAL) << "an empty range";
  EXPECT_EQ(CdDriveSubchannel(-1, &sub), EBADF);
  for (auto call : {CdDrivePause, CdDriveResume, CdDriveStop, CdDriveEject, CdDriveCloseTray}) {
    EXPECT_EQ(call(-1), EBADF);
  }
  CdDriveClose(-1);
}

}  // namespace
