/*
 * Joins two sources into one text: a pass over the animations collects the action numbers for each
 * (group, image) pair, then a pass over the archive prints a row per used slot and looks its pair
 * up.
 */
#include "sprite-table.h"

#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/spr-lib.h"

std::string SpriteTableText(SprArchive* sprites, AnimSet* anims) {
  std::map<std::pair<int, int>, std::set<int>> users;
  // A null anims skips this pass, so each row ends in "-".
  for (int32_t a = 0; anims && a < anims->actions->capacity; ++a) {
    if (!anims->actions->slots[a].used) continue;
    AnimAction* action = ArrayOf<AnimAction>::At(anims->actions, a);
    const int number = ArrayKey2(anims->actions, a);
    for (int32_t e = 0; e < action->elements->capacity; ++e) {
      if (!action->elements->slots[e].used) continue;
      const AnimElement* elem = ArrayOf<AnimElement>::At(action->elements, e);
      // The set lists an action once even when several of its elements show the image, and keeps
      // the numbers ascending.
      users[{elem->group, elem->image}].insert(number);
    }
  }
  std::string out = "; group image  width height  axisx axisy  actions\n";
  for (int32_t s = 0; s < sprites->sprites->capacity; ++s) {
    if (!sprites->sprites->slots[s].used) continue;
    const Sprite* spr = ArrayOf<Sprite>::At(sprites->sprites, s);
    const int group = ArrayKey1(sprites->sprites, s), image = ArrayKey2(sprites->sprites, s);
    char line[96];
    std::snprintf(line, sizeof line, "%6d %5d  %5d %6d  %5d %5d ", group, image, spr->width, spr->height, spr->axisX,
                  spr->axisY);
    out += line;
    // Pairs that the animations name but the archive lacks get no row.
    auto used = users.find({group, image});
    if (used == users.end()) {
      out += " -";
    } else {
      for (int n : used->second) out += " " + std::to_string(n);
    }
    out += "\n";
  }
  return out;
}
