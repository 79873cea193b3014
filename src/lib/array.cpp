/*
 * Holds element bytes in one block and used flags, serials and keys in a parallel slot table, with
 * one index serving both. An add picks a free slot, stores the bytes and records the keys; a
 * lookup scans the table between the lowest and highest used slot. Adds, removals, searches and
 * iteration share the used count and those two bounds, so code that changes a used flag must keep
 * them in step. Growing can move both blocks: indices survive it, element pointers do not.
 */
#include "lib/array.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "lib/util.h"

namespace {

// Byte sizes of the two blocks. Capacities come from files (an archive's
// image count), so every product is checked before anything is allocated.
bool BlockSizes(int32_t capacity, int32_t elemSize, size_t* elementBytes, size_t* slotBytes) {
  // Capacity 4 with 12-byte elements gives 48 element bytes and 5 x 16 = 80 slot bytes. The limit
  // test subtracts instead of adding the two sizes, so it cannot wrap.
  if (capacity < 0 || elemSize < 0) return false;
  size_t slotCount = static_cast<size_t>(capacity) + 1;
  if (__builtin_mul_overflow(static_cast<size_t>(capacity), static_cast<size_t>(elemSize), elementBytes)) return false;
  if (__builtin_mul_overflow(slotCount, sizeof(SlotRecord), slotBytes)) return false;
  // A capacity from a file may be anything: refuse it here rather than let
  // the allocator reserve (or a sanitizer's allocator attempt) gigabytes.
  return *elementBytes <= kArrayBytesMax && *slotBytes <= kArrayBytesMax - *elementBytes;
}

uint8_t* ElementAt(const SlotArray* array, int32_t index) {
  return array->elements + static_cast<size_t>(index) * static_cast<size_t>(array->elemSize);
}

// A null element zeroes the bytes, so a reused slot does not show what its former element left.
void ElementStore(SlotArray* array, int32_t index, const void* element) {
  uint8_t* at = ElementAt(array, index);
  size_t size = static_cast<size_t>(array->elemSize);
  if (size == 0) return;
  // memmove: the caller may hand in an element of this very array.
  if (element) std::memmove(at, element, size);
  else std::memset(at, 0, size);
}

// realloc that never sees a size of 0 (which may free the block).
void* Reallocate(void* block, size_t bytes) {
  void* grown = std::realloc(block, bytes ? bytes : 1);
  if (!grown) UtilOutOfMemorySet();
  return grown;
}

// The slot the add rule picks, or -1 when the array is full.
int32_t AddSlot(const SlotArray* array) {
  // Holes are filled first, then the slot below the lowest, then the one above the highest. With
  // slots 2, 3 and 5 used, the span of 4 exceeds the count of 3, so 4 is picked; later adds take
  // 1, 0 and then 6. In that last case the used slots run from 0 without a gap, so highest + 1
  // equals the count and stays below the capacity.
  if (array->used >= array->capacity) return -1;
  if (array->used == 0) return 0;
  if (array->highest - array->lowest + 1 > array->used) {
    int32_t index = array->lowest + 1;
    while (index < array->highest && array->slots[index].used) ++index;
    return index;
  }
  if (array->lowest > 0) return array->lowest - 1;
  return array->highest + 1;
}

// Tests no bound: the caller must know of a used slot above index, as ArrayRemove does from the
// remaining count and ArrayNext from the highest bound.
int32_t NextUsedAbove(const SlotArray* array, int32_t index) {
  do ++index;
  while (!array->slots[index].used);
  return index;
}

int32_t PrevUsedBelow(const SlotArray* array, int32_t index) {
  do --index;
  while (!array->slots[index].used);
  return index;
}

}  // namespace

SlotArray* ArrayCreate(int32_t capacity, int32_t elemSize, void* tag) {
  size_t elementBytes = 0;
  size_t slotBytes = 0;
  if (!BlockSizes(capacity, elemSize, &elementBytes, &slotBytes)) return nullptr;
  auto* array = static_cast<SlotArray*>(UtilCalloc(1, sizeof(SlotArray)));
  if (!array) return nullptr;
  array->elements = static_cast<uint8_t*>(UtilCalloc(1, elementBytes));
  array->slots = static_cast<SlotRecord*>(UtilCalloc(1, slotBytes));
  if (!array->elements || !array->slots) {
    ArrayFree(array);
    return nullptr;
  }
  array->tag = tag;
  array->elemSize = elemSize;
  array->capacity = capacity;
  return array;
}

void ArrayFree(SlotArray* array) {
  if (!array) return;
  UtilFree(array->elements);
  UtilFree(array->slots);
  UtilFree(array);
}

SlotArray* ArrayClone(const SlotArray* source) {
  SlotArray* clone = ArrayCreate(source->capacity, source->elemSize, source->tag);
  if (!clone) return nullptr;
  // The struct copy below overwrites the block pointers too, so the clone's own are set aside and
  // put back; otherwise both arrays would share the source's blocks.
  uint8_t* elements = clone->elements;
  SlotRecord* slots = clone->slots;
  *clone = *source;
  clone->elements = elements;
  clone->slots = slots;
  std::memcpy(elements, source->elements, static_cast<size_t>(source->capacity) * static_cast<size_t>(source->elemSize));
  // The clone's sentinel (slot capacity) stays zero.
  std::memcpy(slots, source->slots, static_cast<size_t>(source->capacity) * sizeof(SlotRecord));
  return clone;
}

SlotArray* ArrayCopy(SlotArray* target, const SlotArray* source) {
  if (target == source) return target;
  // The target's element block is sized by its own element size.
  UTIL_ASSERT(target->elemSize == source->elemSize);
  // A failed growth leaves the target's contents and capacity as they were. A larger target takes
  // over the source's smaller capacity.
  if (target->capacity < source->capacity && !ArrayGrow(target, source->capacity)) return nullptr;
  uint8_t* elements = target->elements;
  SlotRecord* slots = target->slots;
  *target = *source;
  target->elements = elements;
  target->slots = slots;
  std::memcpy(elements, source->elements, static_cast<size_t>(source->capacity) * static_cast<size_t>(source->elemSize));
  // capacity + 1 slots: the source's sentinel slot is free, so a larger
  // target cannot keep a used slot where its new sentinel must be.
  std::memcpy(slots, source->slots, (static_cast<size_t>(source->capacity) + 1) * sizeof(SlotRecord));
  return target;
}

int ArrayNotFull(const SlotArray* array) { return array->used < array->capacity; }

// Does not look for the key pair first, so duplicates are possible; ArrayFind then returns the one
// in the lowest slot, which need not be the oldest.
int32_t ArrayAdd(SlotArray* array, const void* element, int32_t key1, int32_t key2) {
  int32_t index = AddSlot(array);
  if (index < 0) return -1;
  UTIL_ASSERT(index < array->capacity);
  SlotRecord* slot = &array->slots[index];
  UTIL_ASSERT(!slot->used);
  ElementStore(array, index, element);
  slot->used = 1;
  // Neither ArrayRemove nor ArrayClear resets the counter, so an element taking over a slot gets a
  // different serial from its predecessor.
  slot->serial = array->nextSerial++;
  slot->key1 = key1;
  slot->key2 = key2;
  if (array->used == 0) {
    array->lowest = index;
    array->highest = index;
  } else {
    if (index < array->lowest) array->lowest = index;
    if (index > array->highest) array->highest = index;
  }
  ++array->used;
  return index;
}

int32_t ArrayPut(SlotArray* array, const void* element, int32_t key1, int32_t key2) {
  int32_t index = ArrayFind(array, key1, key2);
  if (index < 0) return ArrayAdd(array, element, key1, key2);
  ElementStore(array, index, element);
  return index;
}

namespace {
int GrowByOneWhenFull(SlotArray* array) {
  if (array->used < array->capacity) return 1;
  if (array->capacity == std::numeric_limits<int32_t>::max()) return 0;
  return ArrayGrow(array, array->capacity + 1);
}
}  // namespace

// The element must not point into this array: growth can move the block before the bytes are
// copied.
int32_t ArrayAddGrow(SlotArray* array, const void* element, int32_t key1, int32_t key2) {
  if (!GrowByOneWhenFull(array)) return -1;
  return ArrayAdd(array, element, key1, key2);
}

int32_t ArrayPutGrow(SlotArray* array, const void* element, int32_t key1, int32_t key2) {
  if (!GrowByOneWhenFull(array)) return -1;
  return ArrayPut(array, element, key1, key2);
}

// Keys and element bytes stay in the freed slot, and searches rely on the used flag to pass over
// them. A removal between the bounds just leaves a hole. With slots 1, 2 and 5 used, removing 5
// walks the highest bound back to 2.
void ArrayRemove(SlotArray* array, int32_t index) {
  UTIL_ASSERT(index >= 0 && index < array->capacity);
  UTIL_ASSERT(array->slots[index].used);
  array->slots[index].used = 0;
  --array->used;
  if (array->used == 0) {
    array->lowest = 0;
    array->highest = 0;
  } else if (index == array->lowest) {
    array->lowest = NextUsedAbove(array, index);
  } else if (index == array->highest) {
    array->highest = PrevUsedBelow(array, index);
  }
}

void ArrayClear(SlotArray* array) {
  std::memset(array->slots, 0, static_cast<size_t>(array->capacity) * sizeof(SlotRecord));
  array->used = 0;
  array->iterCursor = 0;
  array->iterCount = 0;
  array->lowest = 0;
  array->highest = 0;
}

int ArrayGrow(SlotArray* array, int32_t capacity) {
  if (capacity < array->capacity) return 0;
  if (capacity == array->capacity) return 1;
  size_t elementBytes = 0;
  size_t slotBytes = 0;
  if (!BlockSizes(capacity, array->elemSize, &elementBytes, &slotBytes)) return 0;
  size_t oldElementBytes = static_cast<size_t>(array->capacity) * static_cast<size_t>(array->elemSize);
  size_t oldSlots = static_cast<size_t>(array->capacity);

  auto* elements = static_cast<uint8_t*>(Reallocate(array->elements, elementBytes));
  if (!elements) return 0;
  // Keep the moved block before the second reallocation: should that fail,
  // the array stays usable at its old capacity.
  array->elements = elements;
  std::memset(elements + oldElementBytes, 0, elementBytes - oldElementBytes);

  auto* slots = static_cast<SlotRecord*>(Reallocate(array->slots, slotBytes));
  if (!slots) return 0;
  array->slots = slots;
  // Starts at the old sentinel, which becomes an ordinary slot and may hold keys from a search.
  // Growing from 4 to 6 clears records 4, 5 and 6, the last being the new sentinel.
  std::memset(slots + oldSlots, 0, slotBytes - oldSlots * sizeof(SlotRecord));
  array->capacity = capacity;
  return 1;
}

int32_t ArrayNextFree(const SlotArray* array) { return AddSlot(array); }

// Writes the wanted keys into the free record just past the highest used slot, so the scan must
// stop without a bound test; hence the array is not const. With slots 0 to 2 used, a miss stops at
// 3, above highest, and gives -1.
int32_t ArrayFind(SlotArray* array, int32_t key1, int32_t key2) {
  if (array->used == 0) return -1;
  const int32_t lowest = array->lowest;
  const int32_t highest = array->highest;
  UTIL_ASSERT(highest >= lowest && lowest >= 0 && highest < array->capacity);
  SlotRecord* const sentinel = &array->slots[highest + 1];
  UTIL_ASSERT(!sentinel->used);
  sentinel->key1 = key1;
  sentinel->key2 = key2;

  const SlotRecord* slot = &array->slots[lowest];
  if (highest - lowest + 1 == array->used) {
    // No holes: every slot before the sentinel is used, so only keys count.
    while (slot->key1 != key1 || slot->key2 != key2) ++slot;
  } else {
    // The sentinel test runs only on a key match, keeping it out of the scan.
    for (;; ++slot) {
      if (slot->key1 == key1 && slot->key2 == key2 && (slot->used || slot == sentinel)) break;
    }
  }
  auto stop = static_cast<int32_t>(slot - array->slots);
  UTIL_ASSERT(stop >= lowest && stop <= highest + 1);
  return stop > highest ? -1 : stop;
}

void* ArrayGet(SlotArray* array, int32_t key1, int32_t key2) {
  int32_t index = ArrayFind(array, key1, key2);
  return index < 0 ? nullptr : ElementAt(array, index);
}

// Does not test the used flag: a free slot yields zero or leftover bytes, so code walking the
// indices has to check the flag itself.
void* ArrayAt(const SlotArray* array, int32_t index) {
  UTIL_ASSERT(index >= 0 && index < array->capacity);
  return ElementAt(array, index);
}

// For a free slot this can be a removed element's key or one a search wrote there.
int32_t ArrayKey1(const SlotArray* array, int32_t index) {
  UTIL_ASSERT(array);
  UTIL_ASSERT(index >= 0 && index < array->capacity);
  return array->slots[index].key1;
}

int32_t ArrayKey2(const SlotArray* array, int32_t index) {
  UTIL_ASSERT(array);
  UTIL_ASSERT(index >= 0 && index < array->capacity);
  return array->slots[index].key2;
}

void* ArrayFirst(SlotArray* array) {
  if (array->used == 0) return nullptr;
  array->iterCursor = array->lowest;
  array->iterCount = 1;
  return ElementAt(array, array->lowest);
}

void* ArrayNext(SlotArray* array) {
  // The current element may be removed between calls: the cursor keeps its index, and if that was
  // the highest slot, the bound no longer lies above it and the loop ends.
  if (array->iterCursor >= array->highest) return nullptr;
  array->iterCursor = NextUsedAbove(array, array->iterCursor);
  ++array->iterCount;
  return ElementAt(array, array->iterCursor);
}
