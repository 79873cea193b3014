// Input engine records. A zeroed InputRing (no items) is a ring that does not
// exist yet; the ring operations come with the input engine.
#pragma once
#include <cstdint>

struct InputRing {
  int32_t* items;
  int32_t readIndex;
  int32_t writeIndex;
  int32_t size;
};
