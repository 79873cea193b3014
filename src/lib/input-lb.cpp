#include "lib/input-lb.h"

// Interface first; the engine's bodies follow.
int InputRingInit(InputRing*, int32_t) { return 0; }
void InputRingFree(InputRing*) {}
void InputRingPush(InputRing*, int32_t) {}
int32_t InputRingPop(InputRing*) { return 0; }
void InputRingClear(InputRing*) {}
int InputInit() { return 0; }
int InputRestart() { return 0; }
void InputShutdown() {}
int InputSetRemap(std::span<const int32_t, kInputRemapSize>) { return 0; }
void InputRefreshStates() {}
int32_t InputRead() { return 0; }
int InputHasEvent() { return 0; }
void InputClear() {}
int32_t InputKeyToCode(int32_t) { return 384; }
int32_t InputJoyToCode(int32_t) { return 384; }
void InputKeyChanged(int32_t, int32_t) {}
void InputPadChanged(int32_t, int32_t) {}
int32_t InputHeldGet(int32_t) { return 0; }
