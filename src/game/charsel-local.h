// What the select and versus screens share inside the charsel module.
#pragma once
#include <cstdint>

// Ends a screen frame as every screen does, at 60 frames a second even
// under speed-up; only the speed test runs the frames unpaced.
void SelectFrameEnd(int32_t key);
// The test seam's frame limit, 0 none.
int32_t SelectScreenFrameLimit();
