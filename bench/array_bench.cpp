// ArrayFind runs on every sprite, action and state lookup; this measures it
// on a packed array of sprite-lookup size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "lib/array.h"

namespace {

constexpr int32_t kElements = 2000;

struct SpriteRef {
  void* sprite;
};

// Keys as a sprite archive has them: groups of ten images.
SlotArray* PackedArray() {
  SlotArray* array = ArrayOf<SpriteRef>::Create(kElements);
  for (int32_t i = 0; i < kElements; ++i) {
    SpriteRef ref{nullptr};
    ArrayAdd(array, &ref, i / 10, i % 10);
  }
  return array;
}

// Lookups spread evenly over the array: the mean cost is half a scan.
void BM_ArrayFindPacked(benchmark::State& state) {
  SlotArray* array = PackedArray();
  int32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ArrayFind(array, i / 10, i % 10));
    i = (i + 997) % kElements;
  }
  state.SetItemsProcessed(state.iterations());
  ArrayFree(array);
}
BENCHMARK(BM_ArrayFindPacked);

// An absent key pair scans all 2,000 slots up to the sentinel.
void BM_ArrayFindPackedMiss(benchmark::State& state) {
  SlotArray* array = PackedArray();
  for (auto _ : state) benchmark::DoNotOptimize(ArrayFind(array, -1, -1));
  state.SetItemsProcessed(state.iterations());
  ArrayFree(array);
}
BENCHMARK(BM_ArrayFindPackedMiss);

// The same lookups once holes have opened in the used range.
void BM_ArrayFindWithHoles(benchmark::State& state) {
  SlotArray* array = PackedArray();
  for (int32_t i = 1; i < kElements - 1; i += 7) ArrayRemove(array, i);
  std::vector<int32_t> present;
  for (int32_t i = 0; i < kElements; ++i)
    if (array->slots[i].used) present.push_back(i);
  size_t at = 0;
  for (auto _ : state) {
    int32_t i = present[at];
    benchmark::DoNotOptimize(ArrayFind(array, i / 10, i % 10));
    at = (at + 997) % present.size();
  }
  state.SetItemsProcessed(state.iterations());
  ArrayFree(array);
}
BENCHMARK(BM_ArrayFindWithHoles);

}  // namespace

BENCHMARK_MAIN();
