#include "lib/joy-lib.h"

// Interface first; the layer's bodies follow.
namespace {
const JoyBackend* gBackend = nullptr;
}
const JoyBackend* JoyBackendAllegro() { return nullptr; }
void JoyBackendSet(const JoyBackend* backend) { gBackend = backend; }
const JoyBackend* JoyBackendGet() { return gBackend; }
int32_t JoyInstall(int32_t, int32_t) { return 0; }
int JoyPrepare(int32_t, const JoyPadParams*) { return 1; }
void JoyRemove() {}
int JoyIsInstalled() { return 0; }
int32_t JoyPadType() { return 0; }
int32_t JoyPadCount() { return 0; }
int32_t JoyPlayerFlag() { return 0; }
int JoyPoll() { return 0; }
int32_t JoyRead() { return 0; }
int JoyHasEvent() { return 0; }
void JoyFlush() {}
int JoySetCallback(JoyChangeFn) { return 0; }
void JoyClearCallback() {}
int32_t JoyKeyDown(int32_t) { return 0; }
