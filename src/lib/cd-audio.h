// CD audio: tracks of an audio CD played through the drive. No drive is
// driven on this platform: the device never opens, so every track stays
// silent and the queries give their closed-device results.
#pragma once

// Results: 0 ok, otherwise the device's error code.
constexpr int kCdAudioNoDevice = 1;

int CdAudioOpen(const char* drive);
void CdAudioClose();
int CdAudioPlayOnce(int track);
int CdAudioPlayLooped(int track);
int CdAudioStop();
void CdAudioPause();
void CdAudioResume();
int CdAudioIsPlaying();  // 1 playing, 0 not
int CdAudioIsPaused();
int CdAudioTrackRange(int* first, int* last);  // 0, or -1
int CdAudioTrackIsAudio(int track);           // 1, 0, or -1
int CdAudioCurrentTrack();                     // 0 unless playing
void CdAudioVolumeGet(int* left, int* right);
void CdAudioVolumeSet(int left, int right);
int CdAudioDoorOpen();
int CdAudioDoorClose();
