#include "game/afterimg.h"

int AfterImageInit(AfterImage*, int32_t) { return 0; }
void AfterImageRelease(AfterImage*) {}
void AfterImageStart(AfterImage*, const AfterImageParams*, AnimPlayer*, AfterImage**) {}
int AfterImageRecord(AfterImage*, float, float, float, float, float, int32_t, int) { return 0; }
void AfterImageDraw(AfterImage*, int32_t, int32_t, int32_t) {}
void AfterImageDetach(AfterImage** holder) {
  if (holder) *holder = nullptr;
}
void AfterImageTimeSet(AfterImage*, int32_t) {}
SlotArray* AfterImagePoolCreate(int32_t) { return nullptr; }
void AfterImagePoolFree(SlotArray*) {}
AfterImage* AfterImageFindFree(SlotArray*) { return nullptr; }
void AfterImageClearAll(SlotArray*) {}
int32_t AfterImageCountActive(const SlotArray*) { return 0; }
AfterImage* AfterImageTakeFor(AfterImage**) { return nullptr; }
int PlayerAfterImageStart(PlayerRec*, const AfterImageBlock*) { return 0; }
void PlayerAfterImageStop(PlayerRec*) {}
int ProjAfterImageStart(ProjRec*, const AfterImageBlock*, PlayerRec*) { return 0; }
int PlayerAfterImageRecord(PlayerRec*) { return 0; }
void PlayerAfterImageDraw(PlayerRec*) {}
int ProjAfterImageRecord(ProjRec*) { return 0; }
void ProjAfterImageDraw(ProjRec*) {}
void ProjListAfterImagesRecord(ProjList*) {}
void ProjListAfterImagesDraw(ProjList*) {}
