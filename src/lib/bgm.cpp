#include "lib/bgm.h"

// Interface first; the bodies follow.
namespace {
BgmConfig gConfig;
}

void BgmConfigSet(const BgmConfig& config) { gConfig = config; }
BgmConfig BgmConfigGet() { return gConfig; }
int BgmDefRead(TxtFile*, const char*, BgmDef*) { return 0; }
int BgmOpen(MusicState*, const char*, int32_t) { return 1; }
void BgmPlay(MusicState*) {}
int BgmFilePlay(MusicState*, const char*, int32_t, int32_t) { return 1; }
void BgmStop(MusicState*) {}
void BgmMainSet(MusicState*) {}
int BgmMainFilePlay(const char*, int32_t) { return 1; }
void BgmMainStop() {}
void BgmPause(MusicState*) {}
void BgmResume(MusicState*) {}
int BgmIsPaused(const MusicState*) { return 0; }
int32_t BgmVolumeGet(const MusicState*) { return 0; }
void BgmVolumeSet(MusicState*, int32_t) {}
void BgmTick(MusicState*) {}
void BgmPoll(MusicState*) {}
int BgmPluginInit() { return 1; }
void BgmPluginShutdown() {}
int BgmPluginPlay(const char*, int32_t) { return 0; }
void BgmPluginStop() {}
int BgmPluginPoll() { return -1; }
void BgmPluginVolumeSet(int32_t) {}
int32_t BgmPluginVolumeGet() { return 0; }
void BgmPluginPause() {}
void BgmPluginResume() {}
int32_t BgmModInit(int32_t) { return 0; }
void BgmModShutdown() {}
void* BgmModLoad(const char*) { return nullptr; }
void BgmModFree(void*) {}
void BgmModPlay(void*, int32_t) {}
void BgmModStop() {}
void BgmModPause() {}
void BgmModResume() {}
void BgmModVolumeSet(int32_t) {}
int32_t BgmModVolumeGet() { return 0; }
void BgmCdOpen(const char*) {}
void BgmCdClose() {}
int BgmCdPlay(int32_t, int32_t) { return 0; }
void BgmCdStop() {}
void BgmCdPause() {}
void BgmCdResume() {}
void BgmCdPoll() {}
int BgmCdIsPlaying() { return 0; }
int BgmCdIsPaused() { return 0; }
int BgmCdTrackIsAudio(int32_t) { return -1; }
int BgmCdTrackRange(int32_t*, int32_t*) { return -1; }
int32_t BgmCdCurrentTrack() { return 0; }
void BgmCdVolumeSet(int32_t) {}
int32_t BgmCdVolumeGet() { return 0; }
void BgmCdDoorOpen() {}
void BgmCdDoorClose() {}
void BgmModPlayerSet(const BgmModPlayer*) {}
void BgmPluginHostSet(const BgmPluginHost*) {}
void BgmCdDeviceSet(const BgmCdDevice*) {}
