#include "game/p-info.h"

#include "game/p-make.h"
#include "lib/util.h"

int32_t PlayerDistX(const PlayerRec* player, const PlayerRec* other) {
  return UtilClampInt(static_cast<int64_t>(UtilFloatToInt(other->pos[0] - player->pos[0])) * player->facing);
}
