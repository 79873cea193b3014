// SlotArray: fixed-size elements by value in a slot table, each used slot
// keyed by two ints. Elements keep their slot index for life, so users hold
// slot indices as handles. Elements are raw bytes copied with memcpy: only
// trivially copyable records go in (ArrayOf checks it).
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

struct SlotRecord {
  int32_t used;
  int32_t serial;
  int32_t key1;
  int32_t key2;
};

struct SlotArray {
  void* tag;
  int32_t elemSize;
  int32_t used;
  int32_t capacity;
  int32_t nextSerial;
  uint8_t* elements;
  SlotRecord* slots;  // capacity + 1 records; the last is the search sentinel
  int32_t iterCursor;
  int32_t iterCount;
  int32_t lowest;
  int32_t highest;
};

// The most the element storage and the slot table may take together; a
// create or grow past it fails before anything is allocated.
constexpr size_t kArrayBytesMax = size_t{1} << 30;

// Null for a negative capacity, a size past kArrayBytesMax or a failed allocation.
SlotArray* ArrayCreate(int32_t capacity, int32_t elemSize, void* tag);
void ArrayFree(SlotArray* array);
SlotArray* ArrayClone(const SlotArray* source);
// Makes target equal to source (growing it first when smaller; null when
// that fails). Both must have the same element size.
SlotArray* ArrayCopy(SlotArray* target, const SlotArray* source);
int ArrayNotFull(const SlotArray* array);
int32_t ArrayAdd(SlotArray* array, const void* element, int32_t key1, int32_t key2);
int32_t ArrayPut(SlotArray* array, const void* element, int32_t key1, int32_t key2);
int32_t ArrayAddGrow(SlotArray* array, const void* element, int32_t key1, int32_t key2);
int32_t ArrayPutGrow(SlotArray* array, const void* element, int32_t key1, int32_t key2);
void ArrayRemove(SlotArray* array, int32_t index);
void ArrayClear(SlotArray* array);
// 0 also for a capacity whose blocks would pass kArrayBytesMax.
int ArrayGrow(SlotArray* array, int32_t capacity);
int32_t ArrayNextFree(const SlotArray* array);
int32_t ArrayFind(SlotArray* array, int32_t key1, int32_t key2);
void* ArrayGet(SlotArray* array, int32_t key1, int32_t key2);
void* ArrayAt(const SlotArray* array, int32_t index);
int32_t ArrayKey1(const SlotArray* array, int32_t index);
int32_t ArrayKey2(const SlotArray* array, int32_t index);
void* ArrayFirst(SlotArray* array);
void* ArrayNext(SlotArray* array);

// Typed access for records; refuses types that cannot be copied as bytes.
template <typename T>
struct ArrayOf {
  static_assert(std::is_trivially_copyable_v<T>, "slot arrays copy elements as raw bytes");
  static SlotArray* Create(int32_t capacity, void* tag = nullptr) {
    return ArrayCreate(capacity, static_cast<int32_t>(sizeof(T)), tag);
  }
  static T* At(const SlotArray* array, int32_t index) { return static_cast<T*>(ArrayAt(array, index)); }
  static T* Get(SlotArray* array, int32_t key1, int32_t key2) {
    return static_cast<T*>(ArrayGet(array, key1, key2));
  }
  static T* First(SlotArray* array) { return static_cast<T*>(ArrayFirst(array)); }
  static T* Next(SlotArray* array) { return static_cast<T*>(ArrayNext(array)); }
};
