/*
 * Checks an array of fixed-size elements kept in slots, found by a pair of integer keys, with
 * bounds, a serial number per element and a built-in iteration cursor. Small cases pin down exact
 * slot numbers, Invariants checks the structure as a whole, and a long random run compares the
 * array with a plain model after each step. Checks that end the process or depend on its
 * out-of-memory flag run in child processes. The fixture at the end sends the log to a temporary
 * folder, so the message of a dying child can be read back.
 */
#include "lib/array.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lib/log.h"
#include "lib/util.h"

// Hostile sizes must come back as null, not end the run inside the
// sanitizer's allocator; the small cap lets a test make one block fail.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=64"; }
// Marks builds in which one allocation may not pass 64 MB. The tests that need an allocation to
// fail on purpose are compiled in these builds alone.
#define TAROX_ALLOC_CAP 1
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

struct Item {
  int32_t value;
  int32_t extra;
};

Item I(int32_t v) { return Item{v, -v}; }

// Does not look at the used flag, which lets a test read the bytes left behind in a removed slot.
int32_t ValueAt(const SlotArray* a, int32_t index) { return ArrayOf<Item>::At(a, index)->value; }

// The invariants every operation must keep.
::testing::AssertionResult Invariants(const SlotArray* a) {
  if (a->used < 0 || a->used > a->capacity) return ::testing::AssertionFailure() << "used " << a->used;
  // The slot table has one record more than the capacity. That extra record must stay free because
  // a lookup in a full array uses it as its sentinel.
  if (a->slots[a->capacity].used) return ::testing::AssertionFailure() << "slot capacity is used";
  // An empty array has both bounds at 0 even though slot 0 is free, so it is handled before the
  // checks that expect used slots at the bounds.
  if (a->used == 0) {
    if (a->lowest != 0 || a->highest != 0) return ::testing::AssertionFailure() << "empty but bounds " << a->lowest << ".." << a->highest;
    return ::testing::AssertionSuccess();
  }
  // Has to come before the next checks, which use the bounds as indices. With highest below
  // capacity, highest + 1 is still a record of the table.
  if (a->lowest < 0 || a->highest >= a->capacity || a->lowest > a->highest) {
    return ::testing::AssertionFailure() << "bounds " << a->lowest << ".." << a->highest;
  }
  if (!a->slots[a->lowest].used || !a->slots[a->highest].used) return ::testing::AssertionFailure() << "bound slot free";
  if (a->slots[a->highest + 1].used) return ::testing::AssertionFailure() << "sentinel used";
  // A full count catches what the bounds cannot show: a used slot outside them, or a counter that
  // has drifted from the flags.
  int32_t count = 0;
  for (int32_t i = 0; i < a->capacity; ++i) {
    if (!a->slots[i].used) continue;
    if (i < a->lowest || i > a->highest) return ::testing::AssertionFailure() << "used slot " << i << " outside bounds";
    ++count;
  }
  if (count != a->used) return ::testing::AssertionFailure() << "used " << a->used << " but " << count << " slots set";
  return ::testing::AssertionSuccess();
}

// Uses the array's own cursor and counter, so calling it in the middle of another iteration
// disturbs that iteration.
std::vector<int32_t> Visit(SlotArray* a) {
  std::vector<int32_t> values;
  for (Item* it = ArrayOf<Item>::First(a); it; it = ArrayOf<Item>::Next(a)) values.push_back(it->value);
  return values;
}

// Frees the array at the end of the scope, also when a failed assertion leaves the test early. A
// copy would free the same array again, so pass on the raw pointer it converts to.
struct ArrayPtr {
  SlotArray* a;
  explicit ArrayPtr(int32_t capacity) : a(ArrayOf<Item>::Create(capacity)) {}
  ~ArrayPtr() { ArrayFree(a); }
  SlotArray* operator->() const { return a; }
  operator SlotArray*() const { return a; }
};

// The item is local, so the array has to copy its bytes during the call. Returns the slot used, or
// -1 when the array is full.
int32_t Add(SlotArray* a, int32_t value, int32_t key1, int32_t key2) {
  Item item = I(value);
  return ArrayAdd(a, &item, key1, key2);
}

TEST(Array, AddPrefersHolesThenDownwardThenUpward) {
  ArrayPtr a(3);
  ASSERT_TRUE(a.a);
  EXPECT_EQ(Add(a, 1, 0, 1), 0);
  EXPECT_EQ(Add(a, 2, 0, 2), 1);
  EXPECT_EQ(Add(a, 3, 0, 3), 2);
  ArrayRemove(a, 0);
  EXPECT_EQ(a->lowest, 1);
  // Slots 1 and 2 are used with no hole between them, so the slot just below the lowest comes
  // next, ahead of growing upward.
  EXPECT_EQ(ArrayNextFree(a), 0);
  EXPECT_EQ(Add(a, 4, 0, 4), 0);  // downward before upward
  ArrayRemove(a, 1);
  EXPECT_EQ(a->lowest, 0);
  EXPECT_EQ(a->highest, 2);
  EXPECT_EQ(a->used, 2);
  // Now the free slot lies between the bounds 0 and 2, and such a hole is preferred to either end.
  EXPECT_EQ(ArrayNextFree(a), 1);
  EXPECT_EQ(Add(a, 5, 0, 5), 1);
  EXPECT_TRUE(Invariants(a));
  // Slot order, not insertion order: e5 (slot 1) comes before e3 (slot 2).
  EXPECT_EQ(Visit(a), (std::vector<int32_t>{4, 5, 3}));
  EXPECT_EQ(a->iterCount, 3);
  EXPECT_EQ(ArrayNextFree(a), -1);
}

TEST(Array, AddFillsFirstHoleAboveLowest) {
  ArrayPtr a(8);
  for (int32_t i = 0; i < 6; ++i) Add(a, i, 0, i);
  ArrayRemove(a, 4);
  ArrayRemove(a, 2);
  // Slot 4 was freed first and slot 2 after it, but the choice goes by position: 2, then 4, and 6
  // once the holes are gone.
  EXPECT_EQ(Add(a, 10, 0, 10), 2);
  EXPECT_EQ(Add(a, 11, 0, 11), 4);
  EXPECT_EQ(Add(a, 12, 0, 12), 6);
  EXPECT_TRUE(Invariants(a));
}

TEST(Array, RemovingTheOnlyElementResetsBounds) {
  ArrayPtr a(4);
  for (int32_t i = 0; i < 3; ++i) Add(a, i, 0, i);
  ArrayRemove(a, 0);
  ArrayRemove(a, 1);
  EXPECT_EQ(a->lowest, 2);
  ArrayRemove(a, 2);
  EXPECT_EQ(a->used, 0);
  EXPECT_EQ(a->lowest, 0);
  EXPECT_EQ(a->highest, 0);
  // Slot 0, not a neighbour of slot 2, where the last element was: removing that element put the
  // bounds back to 0.
  EXPECT_EQ(Add(a, 9, 1, 1), 0);
  EXPECT_TRUE(Invariants(a));
}

TEST(Array, RemovingTheHighestMovesItDownPastHoles) {
  ArrayPtr a(6);
  for (int32_t i = 0; i < 5; ++i) Add(a, i, 0, i);
  ArrayRemove(a, 2);
  ArrayRemove(a, 3);
  // Slots 2 and 3 are already free, so the upper bound has to step over both, from 4 down to 1.
  ArrayRemove(a, 4);
  EXPECT_EQ(a->highest, 1);
  EXPECT_TRUE(Invariants(a));
}

TEST(Array, RemovedElementKeepsBytesKeysAndSerial) {
  ArrayPtr a(2);
  Add(a, 7, 3, 4);
  ArrayRemove(a, 0);
  // Removal clears the used flag and leaves the rest of the slot as it was. Reading a removed slot
  // by index is therefore allowed.
  EXPECT_EQ(ValueAt(a, 0), 7);
  EXPECT_EQ(ArrayKey1(a, 0), 3);
  EXPECT_EQ(ArrayKey2(a, 0), 4);
  EXPECT_EQ(a->slots[0].serial, 0);
  EXPECT_EQ(a->slots[0].used, 0);
}

TEST(Array, FullArrayRefusesAddWithoutChange) {
  ArrayPtr a(2);
  Add(a, 1, 0, 1);
  Add(a, 2, 0, 2);
  SlotArray before = *a.a;
  // Copies the two slots and the extra record behind them.
  std::vector<SlotRecord> slots(a->slots, a->slots + 3);
  EXPECT_EQ(ArrayNotFull(a), 0);
  EXPECT_EQ(Add(a, 3, 0, 3), -1);
  Item item = I(3);
  EXPECT_EQ(ArrayPut(a, &item, 0, 3), -1);
  // A bytewise comparison of the header covers the block pointers too, so a refused add may not
  // even reallocate.
  EXPECT_EQ(std::memcmp(&before, a.a, sizeof before), 0);
  // Compares two records, not three: a lookup, such as the one a put makes, may leave its keys in
  // the sentinel record.
  EXPECT_EQ(std::memcmp(slots.data(), a->slots, 2 * sizeof(SlotRecord)), 0);
  EXPECT_EQ(ArrayNextFree(a), -1);
}

TEST(Array, GrowVariantsGrowByExactlyOneSlot) {
  ArrayPtr a(8);
  for (int32_t i = 0; i < 8; ++i) Add(a, i, 0, i);
  Item item = I(80);
  EXPECT_EQ(ArrayAddGrow(a, &item, 0, 80), 8);
  EXPECT_EQ(a->capacity, 9);
  EXPECT_EQ(ValueAt(a, 8), 80);
  EXPECT_TRUE(Invariants(a));

  // Full again: PutGrow grows even though it only overwrites.
  item = I(33);
  // Nine of nine slots are used, so the array grows to 10 before the pair (0,3) is found and slot
  // 3 overwritten.
  EXPECT_EQ(ArrayPutGrow(a, &item, 0, 3), 3);
  EXPECT_EQ(a->capacity, 10);
  EXPECT_EQ(a->used, 9);
  EXPECT_EQ(ValueAt(a, 3), 33);
  // Not full: neither grows.
  EXPECT_EQ(ArrayAddGrow(a, &item, 5, 5), 9);
  EXPECT_EQ(a->capacity, 10);
  EXPECT_TRUE(Invariants(a));
}

TEST(Array, PutOverwritesBytesButKeepsKeysAndSerial) {
  ArrayPtr a(4);
  Add(a, 1, 5, 6);
  Add(a, 2, 7, 8);
  Item item = I(99);
  EXPECT_EQ(ArrayPut(a, &item, 7, 8), 1);
  EXPECT_EQ(ValueAt(a, 1), 99);
  EXPECT_EQ(a->slots[1].serial, 1);
  // Serials are given out by adding. An overwrite takes none, so the next one is still 2.
  EXPECT_EQ(a->nextSerial, 2);
  EXPECT_EQ(a->used, 2);
  EXPECT_EQ(ArrayPut(a, &item, 9, 9), 2);  // absent pair: added
  EXPECT_EQ(a->slots[2].serial, 2);
}

TEST(Array, FindAndGet) {
  struct Case {
    const char* name;
    bool holes;
  };
  // The same checks run without and with free slots between the bounds, since a lookup has to skip
  // the keys still stored in freed slots.
  for (Case c : {Case{"packed", false}, Case{"holes", true}}) {
    SCOPED_TRACE(c.name);
    ArrayPtr a(10);
    // Slot i gets the keys (i % 3, i / 3): slot 5 holds (2,1) and slot 7 holds (1,2).
    for (int32_t i = 0; i < 8; ++i) Add(a, i, i % 3, i / 3);  // pairs (0,0) (1,0) (2,0) (0,1) ...
    Add(a, 100, 1, 0);                                         // a pair stored twice, in slot 8
    if (c.holes) {
      ArrayRemove(a, 2);
      ArrayRemove(a, 5);
    }
    EXPECT_EQ(ArrayFind(a, 1, 0), 1);  // the lower of the two
    EXPECT_EQ(ArrayFind(a, 0, 0), 0);
    EXPECT_EQ(ArrayFind(a, 1, 2), 7);
    EXPECT_EQ(ArrayFind(a, 4, 4), -1);
    EXPECT_EQ(ArrayFind(a, 2, 0), c.holes ? -1 : 2);  // a removed element is not found
    EXPECT_EQ(ArrayFind(a, 2, 1), c.holes ? -1 : 5);
    EXPECT_EQ(ArrayOf<Item>::Get(a, 1, 2)->value, 7);
    EXPECT_EQ(ArrayGet(a, 4, 4), nullptr);
    ArrayRemove(a, 1);
    EXPECT_EQ(ArrayFind(a, 1, 0), 8);  // then the other one
    EXPECT_TRUE(Invariants(a));
  }
}

TEST(Array, FindOnEmptyArrayLeavesTheSentinelAlone) {
  ArrayPtr a(4);
  // In an empty array the record after the highest bound is slot 1. Marker keys there show whether
  // a lookup writes its sentinel although there is nothing to search.
  a->slots[1].key1 = 123;
  a->slots[1].key2 = 456;
  a->slots[0].key1 = 123;
  EXPECT_EQ(ArrayFind(a, 1, 2), -1);
  EXPECT_EQ(a->slots[1].key1, 123);
  EXPECT_EQ(a->slots[1].key2, 456);
  EXPECT_EQ(ArrayGet(a, 123, 0), nullptr);  // slot 0's stale keys are not found
}

TEST(Array, FullArrayUsesTheExtraSlotAsSentinel) {
  ArrayPtr a(3);
  for (int32_t i = 0; i < 3; ++i) Add(a, i, 0, i);
  // With all three slots used, the record after the highest is the extra one at index 3. The
  // lookup may write keys there but has to leave it unused.
  EXPECT_EQ(ArrayFind(a, 9, 9), -1);
  EXPECT_EQ(a->slots[3].used, 0);
  EXPECT_EQ(ArrayFind(a, 0, 2), 2);
}

TEST(Array, ClearKeepsSerialsAndElementBytes) {
  ArrayPtr a(4);
  Add(a, 1, 0, 1);
  Add(a, 2, 0, 2);
  Add(a, 3, 0, 3);
  // Raises the iteration count to 1, so that the check for 0 below proves that clearing resets it.
  ArrayFirst(a);
  ArrayClear(a);
  EXPECT_EQ(a->used, 0);
  EXPECT_EQ(a->iterCursor, 0);
  EXPECT_EQ(a->iterCount, 0);
  EXPECT_EQ(ArrayFind(a, 0, 1), -1);
  EXPECT_EQ(a->slots[2].key2, 0);
  EXPECT_EQ(ValueAt(a, 2), 3);
  EXPECT_EQ(Add(a, 4, 0, 4), 0);
  // Three serials were handed out before the clearing and the numbering goes on from there, so
  // serials are not reused.
  EXPECT_EQ(a->slots[0].serial, 3);
  EXPECT_TRUE(Invariants(a));
}

TEST(Array, IterationEnds) {
  ArrayPtr a(4);
  EXPECT_EQ(ArrayFirst(a), nullptr);
  EXPECT_EQ(ArrayNext(a), nullptr);
  Add(a, 1, 0, 1);
  Add(a, 2, 0, 2);
  ASSERT_NE(ArrayFirst(a), nullptr);
  EXPECT_EQ(a->iterCount, 1);
  ASSERT_NE(ArrayNext(a), nullptr);
  // Going past the end is harmless to repeat: each further call returns null and the count stays
  // at 2.
  EXPECT_EQ(ArrayNext(a), nullptr);
  EXPECT_EQ(ArrayNext(a), nullptr);
  EXPECT_EQ(a->iterCount, 2);
}

TEST(Array, RemovingTheReturnedElementDuringIterationIsSafe) {
  ArrayPtr a(8);
  for (int32_t i = 0; i < 6; ++i) Add(a, i, 0, i);
  std::vector<int32_t> seen;
  for (Item* it = ArrayOf<Item>::First(a); it; it = ArrayOf<Item>::Next(a)) {
    seen.push_back(it->value);
    // iterCursor is the slot of the element just returned. The loop removes the lowest slot at its
    // start and the highest at its end; the latter pulls the upper bound down to 3 while the
    // cursor stands at 5, and the iteration must still stop.
    if (it->value % 2 == 0 || it->value == 5) ArrayRemove(a, a->iterCursor);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Visit(a), (std::vector<int32_t>{1, 3}));
  EXPECT_TRUE(Invariants(a));
}

TEST(Array, GrowNeverShrinksAndZeroFillsNewRoom) {
  ArrayPtr a(2);
  Add(a, 1, 0, 1);
  Add(a, 2, 0, 2);
  SlotArray before = *a.a;
  // A size below the present capacity is refused with 0, while the present capacity itself counts
  // as success with nothing to do.
  EXPECT_EQ(ArrayGrow(a, 1), 0);
  EXPECT_EQ(ArrayGrow(a, -5), 0);
  EXPECT_EQ(std::memcmp(&before, a.a, sizeof before), 0);
  EXPECT_EQ(ArrayGrow(a, 2), 1);
  EXPECT_EQ(a->capacity, 2);
  ArrayFind(a, 7, 7);  // leaves scratch keys in the old sentinel slot 2
  EXPECT_EQ(ArrayGrow(a, 5), 1);
  EXPECT_EQ(a->capacity, 5);
  // Runs up to and including 5, so the new extra record is checked as well as the new slots.
  // Joining the fields with OR gives 0 when each of them is 0.
  for (int32_t i = 2; i <= 5; ++i) {
    EXPECT_EQ(a->slots[i].used | a->slots[i].key1 | a->slots[i].key2 | a->slots[i].serial, 0) << i;
  }
  for (int32_t i = 2; i < 5; ++i) EXPECT_EQ(ValueAt(a, i), 0) << i;
  EXPECT_EQ(ValueAt(a, 1), 2);
  EXPECT_EQ(ArrayFind(a, 0, 2), 1);
  EXPECT_TRUE(Invariants(a));
}

TEST(Array, CloneIsAnIndependentEqualCopy) {
  ArrayPtr a(4);
  int tag = 0;
  a->tag = &tag;
  Add(a, 1, 0, 1);
  Add(a, 2, 0, 2);
  Add(a, 3, 0, 3);
  ArrayRemove(a, 1);
  SlotArray* b = ArrayClone(a);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->tag, &tag);
  EXPECT_EQ(b->used, 2);
  EXPECT_EQ(b->nextSerial, 3);
  EXPECT_EQ(Visit(b), (std::vector<int32_t>{1, 3}));
  // The extra record of the copy must be clear too, since lookups in a full copy will rely on it.
  EXPECT_EQ(b->slots[4].used | b->slots[4].key1 | b->slots[4].key2, 0);
  EXPECT_TRUE(Invariants(b));
  Add(b, 9, 0, 9);
  EXPECT_EQ(a->used, 2);
  // The add went into slot 1 of the copy. The same slot of the original still holds the bytes of
  // its removed element, which shows that the blocks are separate.
  EXPECT_EQ(ValueAt(a, 1), 2);
  ArrayFree(b);
}

TEST(Array, CopyIntoALargerTargetLeavesItsNewSentinelFree) {
  ArrayPtr target(8);
  for (int32_t i = 0; i < 8; ++i) Add(target, 50 + i, 1, i);
  ArrayPtr source(3);
  for (int32_t i = 0; i < 3; ++i) Add(source, i, 0, i);
  ASSERT_EQ(ArrayCopy(target, source), target.a);
  // The target takes over the source's capacity, even when that is smaller than its own was.
  EXPECT_EQ(target->capacity, 3);
  EXPECT_EQ(target->used, 3);
  EXPECT_EQ(target->slots[3].used, 0);  // was a used slot of the old target
  EXPECT_TRUE(Invariants(target));
  EXPECT_EQ(ArrayFind(target, 9, 9), -1);
  EXPECT_EQ(ArrayFind(target, 0, 2), 2);
  EXPECT_EQ(Visit(target), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(Add(target, 5, 0, 5), -1);  // it took the source's capacity
}

TEST(Array, CopyIntoASmallerTargetGrowsIt) {
  ArrayPtr target(1);
  ArrayPtr source(6);
  for (int32_t i = 0; i < 5; ++i) Add(source, i, 0, i);
  ArrayRemove(source, 2);
  ASSERT_EQ(ArrayCopy(target, source), target.a);
  EXPECT_EQ(target->capacity, 6);
  // Each array must own its blocks, because both are freed at the end of the test.
  EXPECT_NE(target->elements, source->elements);
  EXPECT_EQ(Visit(target), (std::vector<int32_t>{0, 1, 3, 4}));
  EXPECT_EQ(target->nextSerial, 5);
  // The hole left in the source is copied as a hole, so the next add fills slot 2.
  EXPECT_EQ(Add(target, 7, 0, 7), 2);
  EXPECT_EQ(source->used, 4);
  EXPECT_TRUE(Invariants(target));
  // Copying an array onto itself must not free or overwrite what it is about to read.
  EXPECT_EQ(ArrayCopy(target, target), target.a);
}

TEST(Array, ZeroCapacity) {
  ArrayPtr a(0);
  ASSERT_TRUE(a.a);
  EXPECT_EQ(ArrayNotFull(a), 0);
  EXPECT_EQ(Add(a, 1, 0, 0), -1);
  EXPECT_EQ(ArrayFind(a, 0, 0), -1);
  Item item = I(4);
  // Growing adds one slot, so it works from a capacity of 0 too, where doubling would stay at 0.
  EXPECT_EQ(ArrayAddGrow(a, &item, 2, 3), 0);
  EXPECT_EQ(a->capacity, 1);
  EXPECT_EQ(ArrayFind(a, 2, 3), 0);
}

TEST(Array, HostileCapacitiesGiveNull) {
  EXPECT_EQ(ArrayCreate(-1, 4, nullptr), nullptr);
  EXPECT_EQ(ArrayCreate(INT_MIN, 4, nullptr), nullptr);
  EXPECT_EQ(ArrayCreate(4, -1, nullptr), nullptr);
  // The byte count of this request and of the next goes far beyond 32 bits: the next asks for
  // about 2^30 elements of 2^20 bytes each.
  EXPECT_EQ(ArrayCreate(INT_MAX, INT_MAX, nullptr), nullptr);
  EXPECT_EQ(ArrayCreate(INT_MAX / 2, 1 << 20, nullptr), nullptr);

  ArrayPtr a(2);
  Add(a, 1, 0, 1);
  // A refused growth must leave the array as it was, ready for the lookup and the add that follow.
  EXPECT_EQ(ArrayGrow(a, INT_MAX), 0);
  EXPECT_EQ(a->capacity, 2);
  EXPECT_EQ(ArrayFind(a, 0, 1), 0);
  EXPECT_EQ(Add(a, 2, 0, 2), 1);
  EXPECT_TRUE(Invariants(a));
}

// A capacity read from a file must not reach the allocator when the two
// blocks together pass 1 GiB: nothing is asked for, so the out-of-memory
// flag stays down. The flag is never cleared, so each check runs in a fresh
// process of its own.
void CreateAndGrowAboveTheCap() {
  // 16-byte elements and 16-byte slots: 32 c + 16 bytes for capacity c.
  constexpr int32_t kLargestUnder = (int32_t{1} << 25) - 1;  // 1 GiB - 16 bytes
  // One element more than the largest allowed makes 32 x 2^25 + 16 bytes, 16 bytes over 1 GiB.
  const bool refused = ArrayCreate(kLargestUnder + 1, 16, nullptr) == nullptr &&
                       ArrayCreate(1 << 30, 20, nullptr) == nullptr;
  SlotArray* a = ArrayCreate(2, 16, nullptr);
  const bool grewNot = a && ArrayGrow(a, kLargestUnder + 1) == 0 && ArrayGrow(a, 1 << 30) == 0 && a->capacity == 2;
  ArrayFree(a);
  // Ends the child at once, without exit handlers or static destructors; the exit code is the
  // result the parent checks. A raised out-of-memory flag would mean that the allocator had been
  // asked after all.
  _exit(refused && grewNot && !UtilOutOfMemory() ? 0 : 2);
}

TEST(ArrayCapDeathTest, TotalsAboveOneGibibyteAreRefusedBeforeAllocating) {
  // This style starts the test program anew for the child instead of continuing from the present
  // state, so an out-of-memory flag raised by an earlier test cannot carry over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CreateAndGrowAboveTheCap(), ::testing::ExitedWithCode(0), "");
}

#ifdef TAROX_ALLOC_CAP
// Just under the cap the allocator is asked (and, capped at 64 MB here,
// refuses): the limit is 1 GiB, not less.
void CreateJustUnderTheCap() {
  // 32 x (2^25 - 1) + 16 bytes is 1 GiB less 16, so the size check lets it pass. The element block
  // alone is close to 512 MB, far over the allocator's limit here.
  constexpr int32_t kLargestUnder = (int32_t{1} << 25) - 1;
  const bool failed = ArrayCreate(kLargestUnder, 16, nullptr) == nullptr;
  _exit(failed && UtilOutOfMemory() ? 0 : 2);
}

TEST(ArrayCapDeathTest, TotalsUpToTheCapReachTheAllocator) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CreateJustUnderTheCap(), ::testing::ExitedWithCode(0), "");
}

// With a 64 MB cap, 8 Mi one-byte elements fit but their 128 MB slot table
// does not: the second block of the grow fails after the first has moved.
TEST(Array, GrowThatFailsOnTheSlotTableLeavesAUsableArray) {
  SlotArray* a = ArrayCreate(4, 1, nullptr);
  ASSERT_TRUE(a);
  char c = 'x';
  ArrayAdd(a, &c, 0, 1);
  c = 'y';
  ArrayAdd(a, &c, 0, 2);
  // The 8 MB and 128 MB together stay below 1 GiB, so the request gets past the size check and
  // fails at the allocator.
  EXPECT_EQ(ArrayGrow(a, 8 << 20), 0);
  EXPECT_EQ(a->capacity, 4);
  EXPECT_TRUE(Invariants(a));
  // The element block may already have moved when the slot table failed, so this read shows that
  // the array kept the new address and its contents.
  EXPECT_EQ(*static_cast<char*>(ArrayGet(a, 0, 2)), 'y');
  c = 'z';
  EXPECT_EQ(ArrayAdd(a, &c, 0, 3), 2);
  EXPECT_EQ(ArrayGrow(a, 16), 1);  // and it still grows
  EXPECT_EQ(*static_cast<char*>(ArrayGet(a, 0, 3)), 'z');
  EXPECT_TRUE(Invariants(a));
  ArrayFree(a);
}
#endif

// A slot-by-slot reference with the add rule written out plainly.
struct Reference {
  struct Slot {
    bool used = false;
    int32_t serial = 0, key1 = 0, key2 = 0, value = 0;
  };
  std::vector<Slot> slots;
  int32_t nextSerial = 0;

  explicit Reference(int32_t capacity) : slots(capacity) {}
  // Counted afresh on each call, as are the bounds below. The model stores no derived values, so
  // it cannot make the same bookkeeping mistakes as the array.
  int32_t Used() const {
    int32_t n = 0;
    for (const Slot& s : slots) n += s.used;
    return n;
  }
  int32_t Lowest() const {
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i].used) return static_cast<int32_t>(i);
    return 0;
  }
  int32_t Highest() const {
    for (size_t i = slots.size(); i-- > 0;)
      if (slots[i].used) return static_cast<int32_t>(i);
    return 0;
  }
  int32_t NextFree() const {
    int32_t used = Used(), lo = Lowest(), hi = Highest();
    if (used >= static_cast<int32_t>(slots.size())) return -1;
    if (used == 0) return 0;
    // If the range between the bounds is wider than the number of used slots, it has a hole. With
    // slots 1, 2 and 4 used, 4 - 1 + 1 = 4 is more than 3, and the search finds 3.
    if (hi - lo + 1 > used) {
      // Needs no end condition, because the test above has proved that a free slot lies between
      // the bounds.
      for (int32_t i = lo + 1;; ++i)
        if (!slots[i].used) return i;
    }
    // No hole here and the array is not full, so if nothing is free below the lowest, hi + 1 is
    // still inside.
    return lo > 0 ? lo - 1 : hi + 1;
  }
  int32_t Find(int32_t k1, int32_t k2) const {
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i].used && slots[i].key1 == k1 && slots[i].key2 == k2) return static_cast<int32_t>(i);
    return -1;
  }
  int32_t Add(int32_t value, int32_t k1, int32_t k2) {
    int32_t i = NextFree();
    // A serial is used up only when a slot was found, so a refused add leaves the numbering alone.
    if (i >= 0) slots[i] = Slot{true, nextSerial++, k1, k2, value};
    return i;
  }
  int32_t Put(int32_t value, int32_t k1, int32_t k2) {
    int32_t i = Find(k1, k2);
    if (i < 0) return Add(value, k1, k2);
    slots[i].value = value;
    return i;
  }
  // Called before both growing operations. It looks only at whether the array is full, not at
  // whether the pair is already there, because a growing put on a full array grows even for an
  // overwrite.
  void GrowWhenFull() {
    if (Used() == static_cast<int32_t>(slots.size())) slots.emplace_back();
  }
  std::vector<int32_t> Values() const {
    std::vector<int32_t> v;
    for (const Slot& s : slots)
      if (s.used) v.push_back(s.value);
    return v;
  }
  std::vector<int32_t> UsedSlots() const {
    std::vector<int32_t> v;
    for (size_t i = 0; i < slots.size(); ++i)
      if (slots[i].used) v.push_back(static_cast<int32_t>(i));
    return v;
  }
};

::testing::AssertionResult Matches(const SlotArray* a, const Reference& ref) {
  if (a->capacity != static_cast<int32_t>(ref.slots.size())) return ::testing::AssertionFailure() << "capacity";
  if (a->used != ref.Used()) return ::testing::AssertionFailure() << "used " << a->used << " want " << ref.Used();
  if (a->lowest != ref.Lowest() || a->highest != ref.Highest()) return ::testing::AssertionFailure() << "bounds";
  if (a->nextSerial != ref.nextSerial) return ::testing::AssertionFailure() << "nextSerial";
  for (int32_t i = 0; i < a->capacity; ++i) {
    const Reference::Slot& s = ref.slots[i];
    if ((a->slots[i].used != 0) != s.used) return ::testing::AssertionFailure() << "used flag of " << i;
    // Contents of free slots are not compared: clearing zeroes keys in the array, while the model
    // just drops its used flags.
    if (!s.used) continue;
    if (a->slots[i].serial != s.serial || ArrayKey1(a, i) != s.key1 || ArrayKey2(a, i) != s.key2 || ValueAt(a, i) != s.value) {
      return ::testing::AssertionFailure() << "slot " << i;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(Array, RandomOperationsMatchTheReference) {
  // A fixed seed makes each run take the same steps, so a failing step number can be reproduced.
  // Taking the remainder directly avoids the library's distributions, whose results may differ
  // between implementations.
  std::mt19937 rng(20260101);
  auto pick = [&](int n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
  ArrayPtr a(12);
  Reference ref(12);
  int32_t nextValue = 1;
  for (int step = 0; step < 10000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    int32_t k1 = pick(3), k2 = pick(6);  // small key space: pairs repeat
    Item item = I(nextValue++);
    // Picks the operation by percentage, for example 28 in 100 for a plain add. Once the capacity
    // has reached 40, the values 40 to 45 fall through to the removal branch, which keeps the
    // array from growing further.
    int op = pick(100);
    if (op < 28) {
      ASSERT_EQ(ArrayAdd(a, &item, k1, k2), ref.Add(item.value, k1, k2));
    } else if (op < 40) {
      ASSERT_EQ(ArrayPut(a, &item, k1, k2), ref.Put(item.value, k1, k2));
    } else if (op < 44 && a->capacity < 40) {
      // The model grows first, so that its add finds the same new slot the array is about to
      // create.
      ref.GrowWhenFull();
      ASSERT_EQ(ArrayAddGrow(a, &item, k1, k2), ref.Add(item.value, k1, k2));
    } else if (op < 46 && a->capacity < 40) {
      ref.GrowWhenFull();
      ASSERT_EQ(ArrayPutGrow(a, &item, k1, k2), ref.Put(item.value, k1, k2));
    } else if (op < 75) {
      std::vector<int32_t> used = ref.UsedSlots();
      if (!used.empty()) {
        int32_t index = used[pick(static_cast<int>(used.size()))];
        ArrayRemove(a, index);
        ref.slots[index].used = false;
      }
    } else if (op < 92) {
      ASSERT_EQ(ArrayFind(a, k1, k2), ref.Find(k1, k2));
    } else if (op < 97) {
      ASSERT_EQ(Visit(a), ref.Values());
    } else if (op < 98) {
      // Iterate and drop every element with an odd value on the way.
      std::vector<int32_t> expected = ref.Values();
      std::vector<int32_t> seen;
      for (Item* it = ArrayOf<Item>::First(a); it; it = ArrayOf<Item>::Next(a)) {
        seen.push_back(it->value);
        if (it->value % 2) {
          // The cursor names the slot to drop in both. The expected values were copied before the
          // loop, since the model changes during it.
          ref.slots[a->iterCursor].used = false;
          ArrayRemove(a, a->iterCursor);
        }
      }
      ASSERT_EQ(seen, expected);
    } else if (op < 99) {
      // Clears in a quarter of the cases, about once in 400 steps, so the array has time to fill
      // up in between.
      if (pick(4) == 0) {
        ArrayClear(a);
        for (auto& s : ref.slots) s.used = false;
      }
    } else if (a->capacity < 40) {
      // An increase of 0 is possible and must succeed as well.
      int32_t capacity = a->capacity + pick(3);
      ASSERT_EQ(ArrayGrow(a, capacity), 1);
      ref.slots.resize(capacity);
    }
    ASSERT_EQ(ArrayNextFree(a), ref.NextFree());
    ASSERT_TRUE(Invariants(a));
    ASSERT_TRUE(Matches(a, ref));
  }
}

// Broken preconditions end the program through the assertion exit.
class ArrayDeath : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/tarox-array-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    folder_ = pattern;
    LogFolderSet(folder_.c_str());  // the child's status log goes here
  }
  void TearDown() override {
    // The log is reset and its folder setting dropped before the files go, so later tests do not
    // log into a removed folder. The file is deleted first, as rmdir takes only an empty
    // directory.
    LogReset();
    LogFolderSet(nullptr);
    std::string log = folder_ + "/taroxw.log";
    unlink(log.c_str());
    rmdir(folder_.c_str());
  }
  std::string folder_;
};

TEST_F(ArrayDeath, BrokenPreconditionsAssert) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, because the lambdas below capture nothing.
    void (*run)(SlotArray* a);
  };
  const Case cases[] = {
      {"remove a free slot", [](SlotArray* a) { ArrayRemove(a, 3); }},
      {"remove below 0", [](SlotArray* a) { ArrayRemove(a, -1); }},
      {"remove at capacity", [](SlotArray* a) { ArrayRemove(a, a->capacity); }},
      {"at below 0", [](SlotArray* a) { ArrayAt(a, -1); }},
      {"at capacity", [](SlotArray* a) { ArrayAt(a, a->capacity); }},
      {"key1 of null", [](SlotArray*) { ArrayKey1(nullptr, 0); }},
      {"key1 at capacity", [](SlotArray* a) { ArrayKey1(a, a->capacity); }},
      {"key2 below 0", [](SlotArray* a) { ArrayKey2(a, -1); }},
      {"add into a used slot",
       [](SlotArray* a) {
         a->slots[3].used = 1;  // the slot the add rule picks next
         Add(a, 1, 1, 1);
       }},
      {"lookup with a used sentinel",
       [](SlotArray* a) {
         a->slots[3].used = 1;
         ArrayFind(a, 1, 1);
       }},
      {"lookup with broken bounds",
       [](SlotArray* a) {
         a->lowest = 2;
         a->highest = 1;
         ArrayFind(a, 1, 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArrayPtr a(5);
    // Slots 0 to 2 are used and 3 is free. Slot 3 is thus both the next slot for an add and the
    // sentinel of a lookup, which is why the cases above tamper with it.
    for (int32_t i = 0; i < 3; ++i) Add(a, i, 0, i);
    // The call runs in a child process, so the damage it does to the array stays there and the
    // parent can free its own intact copy. The pattern is matched against the child's error
    // output.
    EXPECT_EXIT(c.run(a), ::testing::ExitedWithCode(1), "Assert failure in array\\.cpp line [0-9]+");
  }
}

TEST_F(ArrayDeath, CopyBetweenDifferentElementSizesAsserts) {
  SlotArray* small = ArrayCreate(4, 2, nullptr);
  SlotArray* large = ArrayCreate(4, 64, nullptr);
  // Copying raw elements of 64 bytes into an array of 2-byte elements has no sensible result, so
  // it must stop the program. The two arrays here are untouched, since the copy ran in the child.
  EXPECT_EXIT(ArrayCopy(small, large), ::testing::ExitedWithCode(1), "Assert failure in array\\.cpp line");
  ArrayFree(small);
  ArrayFree(large);
}

TEST_F(ArrayDeath, TheStatusLogGetsTheMessage) {
  ArrayPtr a(2);
  EXPECT_EXIT(ArrayAt(a, 2), ::testing::ExitedWithCode(1), "Error message: Assert failure in array\\.cpp line");
  // The child wrote this file before it ended, and the parent reads it afterwards. That works
  // because the folder was set before the child was started.
  std::string log = folder_ + "/taroxw.log";
  FILE* f = fopen(log.c_str(), "rb");
  ASSERT_TRUE(f);
  // One byte is held back from the read, so the text stays zero-terminated even when the log is
  // longer.
  char text[512] = {};
  size_t n = fread(text, 1, sizeof text - 1, f);
  fclose(f);
  EXPECT_NE(std::string(text, n).find("Assert failure in array.cpp line"), std::string::npos);
}

}  // namespace
