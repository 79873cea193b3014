/*
 * Wraps the Linux CD-ROM ioctls so that callers deal in frame counts and plain error codes.
 * CdDriveOpen yields the handle that the other drive calls take, and CdDriveClose gives it back.
 * Each request goes through Call, which turns a failure into an errno value, and output arguments
 * other than the handle are filled only on success. Positions are converted between frames and the
 * minute, second and frame fields the kernel uses.
 */
#include "platform/cd-drive.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// EIO stands in when a call fails without setting errno, so a failure can never come back as 0,
// which means success.
int Result(int r) { return r < 0 ? (errno ? errno : EIO) : 0; }

int Call(int handle, unsigned long request) {
  // Clearing errno first keeps an older error from being reported for this request.
  errno = 0;
  return Result(ioctl(handle, request));
}

template <typename T>
int Call(int handle, unsigned long request, T* argument) {
  errno = 0;
  return Result(ioctl(handle, request, argument));
}

// For example, 2 minutes, 10 seconds and 5 frames give (2 * 60 + 10) * 75 + 5 = 9755.
int32_t FramesOf(const cdrom_msf0& msf) {
  return (static_cast<int32_t>(msf.minute) * 60 + msf.second) * kCdFramesPerSecond + msf.frame;
}

// The inverse of FramesOf: 9755 splits into 9755 / 4500 = 2 minutes, 130 % 60 = 10 seconds and
// 9755 % 75 = 5 frames. The minutes must fit a byte, which CdDrivePlay ensures by its range check.
void MsfOf(int32_t frames, uint8_t* minute, uint8_t* second, uint8_t* frame) {
  *minute = static_cast<uint8_t>(frames / (60 * kCdFramesPerSecond));
  *second = static_cast<uint8_t>(frames / kCdFramesPerSecond % 60);
  *frame = static_cast<uint8_t>(frames % kCdFramesPerSecond);
}

CdPlayState StateOf(uint8_t status) {
  switch (status) {
    case CDROM_AUDIO_PLAY: return CdPlayState::kPlaying;
    case CDROM_AUDIO_PAUSED: return CdPlayState::kPaused;
    case CDROM_AUDIO_COMPLETED: return CdPlayState::kCompleted;
    case CDROM_AUDIO_ERROR: return CdPlayState::kError;
    default: return CdPlayState::kNone;
  }
}

}  // namespace

int CdDriveOpen(const char* path, int* handle) {
  *handle = -1;
  errno = 0;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Result(fd);
  // Only a CD drive answers this; any other device or file is refused
  // before a play or an eject reaches it.
  const int error = Call(fd, CDROM_GET_CAPABILITY);
  if (error != 0) {
    close(fd);
    // Drivers that don't know the request may answer with either of these codes, so both are
    // folded into ENOTTY, which CdDriveErrorText words as "not a CD drive".
    return error == EINVAL || error == ENOSYS ? ENOTTY : error;
  }
  *handle = fd;
  return 0;
}

void CdDriveClose(int handle) {
  if (handle >= 0) close(handle);
}

int CdDriveTocHeader(int handle, int32_t* first, int32_t* last) {
  cdrom_tochdr header{};
  const int error = Call(handle, CDROMREADTOCHDR, &header);
  if (error == 0) {
    *first = header.cdth_trk0;
    *last = header.cdth_trk1;
  }
  return error;
}

int CdDriveTocEntry(int handle, int32_t track, CdTocEntry* entry) {
  // The kernel field is one byte. The range goes up to 255 rather than 99 so that kCdLeadOut (170)
  // can be asked for.
  if (track < 1 || track > 0xFF) return EINVAL;
  cdrom_tocentry toc{};
  toc.cdte_track = static_cast<uint8_t>(track);
  toc.cdte_format = CDROM_MSF;
  const int error = Call(handle, CDROMREADTOCENTRY, &toc);
  if (error == 0) {
    entry->start = FramesOf(toc.cdte_addr.msf);
    entry->data = (toc.cdte_ctrl & CDROM_DATA_TRACK) ? 1 : 0;
  }
  return error;
}

int CdDrivePlay(int handle, int32_t startFrame, int32_t endFrame) {
  // The end must lie after the start and below 450000 frames, which is 100 minutes, so the minute
  // field is at most 99.
  if (startFrame < 0 || endFrame <= startFrame || endFrame >= 100 * 60 * kCdFramesPerSecond) return EINVAL;
  cdrom_msf msf{};
  MsfOf(startFrame, &msf.cdmsf_min0, &msf.cdmsf_sec0, &msf.cdmsf_frame0);
  MsfOf(endFrame, &msf.cdmsf_min1, &msf.cdmsf_sec1, &msf.cdmsf_frame1);
  return Call(handle, CDROMPLAYMSF, &msf);
}

int CdDrivePause(int handle) { return Call(handle, CDROMPAUSE); }
int CdDriveResume(int handle) { return Call(handle, CDROMRESUME); }
int CdDriveStop(int handle) { return Call(handle, CDROMSTOP); }
int CdDriveEject(int handle) { return Call(handle, CDROMEJECT); }
int CdDriveCloseTray(int handle) { return Call(handle, CDROMCLOSETRAY); }

int CdDriveSubchannel(int handle, CdSubchannel* out) {
  cdrom_subchnl sub{};
  // Asks for the position as minutes, seconds and frames, the form FramesOf reads below.
  sub.cdsc_format = CDROM_MSF;
  const int error = Call(handle, CDROMSUBCHNL, &sub);
  if (error == 0) {
    out->state = StateOf(sub.cdsc_audiostatus);
    out->track = sub.cdsc_trk;
    out->trackTime = FramesOf(sub.cdsc_reladdr.msf);
  }
  return error;
}

std::string CdDriveErrorText(int error) {
  if (error == ENOTTY) return "not a CD drive";
  char buffer[128];
  // The GNU strerror_r returns the text's address, which need not be buffer; the returned string
  // copies it before buffer goes away.
  return strerror_r(error, buffer, sizeof buffer);
}
