#include "lib/kbll-lib.h"

// Interface first; the layer's bodies follow.
namespace {
const KbBackend* gBackend = nullptr;
}
const KbBackend* KbBackendAllegro() { return nullptr; }
void KbBackendSet(const KbBackend* backend) { gBackend = backend; }
const KbBackend* KbBackendGet() { return gBackend; }
int KbInstall() { return 0; }
void KbRemove() {}
int KbIsInstalled() { return 0; }
void KbPoll() {}
void KbUnhook() {}
void KbRehook() {}
void KbResync() {}
int KbSetCallback(KbChangeFn) { return 0; }
void KbClearCallback() {}
void KbSetRepeat(int32_t, int32_t) {}
int32_t KbRepeatGet() { return 1; }
void KbSetLedMode(int32_t) {}
void KbSetLeds(int32_t) {}
void KbSetModeAndFlush(int32_t) {}
int32_t KbModeGet() { return 0; }
void KbFlush() {}
int32_t KbRead() { return 0; }
int KbHasKey() { return 0; }
const char* KbKeyName(int32_t) { return ""; }
void KbLowLevelCallback(int) {}
int32_t KbTranslate(int32_t) { return 0; }
int32_t KbKeyDown(int32_t) { return 0; }
int32_t KbPauseGet() { return 0; }
void KbPauseSet(int32_t) {}
void KbPressesOnlySet(int32_t) {}
int32_t KbPressesOnlyGet() { return 1; }
KbRingCounts KbRingCountsGet() { return {}; }
