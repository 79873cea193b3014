// A player's projectile list: adding into free slots, a full list, removal
// and clearing, and what a projectile's animation is bound to.
#include <gtest/gtest.h>

#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/spawn-block.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "support/hit-fixture.h"

namespace {

ProjTemplate Flying(int32_t id) {
  ProjTemplate t{};
  t.id = id;
  t.state = kProjFlying;
  t.hits = 1;
  t.posX = 50.0f;
  return t;
}

TEST(ProjList, AddsIntoFreeSlotsUntilFull) {
  HitFixture f;
  ProjList* list = f.p1->projList;
  const int32_t capacity = list->projectiles->capacity;
  for (int32_t i = 0; i < capacity; ++i) {
    const ProjTemplate t = Flying(i < 2 ? 4 : 9);
    EXPECT_EQ(ProjListAdd(f.p1, list, &t, 300), i);
  }
  const ProjTemplate extra = Flying(1);
  EXPECT_EQ(ProjListAdd(f.p1, list, &extra, 300), -1);
  EXPECT_EQ(ProjListCount(list), capacity);
  EXPECT_EQ(ProjListCountId(list, 4), 2);
  ProjListAt(list, 0)->state = kProjRemoving;
  EXPECT_EQ(ProjListCountId(list, 4), 1);
  ProjListRemove(list, 1);
  EXPECT_EQ(ProjListAt(list, 1), nullptr);
  EXPECT_EQ(ProjListAdd(f.p1, list, &extra, 300), 1);  // the hole is filled first
  EXPECT_EQ(ProjListAt(list, 1)->id, 1);
  ProjListClear(list);
  EXPECT_EQ(list->projectiles->used, 0);
  EXPECT_EQ(ProjListCount(nullptr), 0);
}

TEST(ProjList, TheTemplateAndTheAnimationGoIntoTheRecord) {
  HitFixture f;
  ProjTemplate t = Flying(3);
  t.velX = 2.5f;
  t.facing = -1;
  t.hitDef.hitDamage = 40;
  const int32_t slot = ProjListAdd(f.p1, f.p1->projList, &t, 300);
  const ProjRec* r = ProjListAt(f.p1->projList, slot);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->pos[0], 50.0f);
  EXPECT_EQ(r->vel[0], 2.5f);
  EXPECT_EQ(r->facing, -1);
  EXPECT_EQ(r->hitDef.hitDamage, 40);
  EXPECT_EQ(r->anim.animSet, f.p1->projList->anims);
  EXPECT_EQ(r->anim.archive, f.p1->projList->sprites);
  EXPECT_EQ(r->anim.ownsArchive, 0);
  EXPECT_EQ(r->anim.queue, f.p1->anim->queue);
  ASSERT_NE(r->anim.element, nullptr);
  EXPECT_NE(r->anim.element->clsn1, nullptr);
  // A missing action leaves it without boxes.
  const int32_t bare = ProjListAdd(f.p1, f.p1->projList, &t, 12345);
  EXPECT_EQ(ProjListAt(f.p1->projList, bare)->anim.element, nullptr);
}

TEST(ProjList, AResetRemovesEveryProjectile) {
  HitFixture f;
  const ProjTemplate t = Flying(3);
  ProjListAdd(f.p1, f.p1->projList, &t, 300);
  PlayerReset(f.p1);
  EXPECT_EQ(f.p1->projList->projectiles->used, 0);
}

}  // namespace
