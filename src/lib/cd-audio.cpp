#include "lib/cd-audio.h"

int CdAudioOpen(const char* drive) { return kCdAudioNoDevice; }
void CdAudioClose() {}
int CdAudioPlayOnce(int track) { return kCdAudioNoDevice; }
int CdAudioPlayLooped(int track) { return kCdAudioNoDevice; }
int CdAudioStop() { return kCdAudioNoDevice; }
void CdAudioPause() {}
void CdAudioResume() {}
int CdAudioIsPlaying() { return 0; }
int CdAudioIsPaused() { return 0; }
int CdAudioTrackRange(int* first, int* last) {
  if (first) *first = 0;
  if (last) *last = 0;
  return -1;
}
int CdAudioTrackIsAudio(int track) { return -1; }
int CdAudioCurrentTrack() { return 0; }
// The drive's volume is not controlled.
void CdAudioVolumeGet(int* left, int* right) {
  if (left) *left = 128;
  if (right) *right = 128;
}
void CdAudioVolumeSet(int left, int right) {}
int CdAudioDoorOpen() { return kCdAudioNoDevice; }
int CdAudioDoorClose() { return kCdAudioNoDevice; }
