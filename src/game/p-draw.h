// Drawing a player: its body through the shared effect draw queue, its
// reflection and shadow on the floor, and the collision display's overlay
// (hittability, collision boxes, learned extents, axis, widths, name and
// targets).
#pragma once
#include <cstdint>
#include <string>

struct ClsnList;
struct PlayerRec;
struct SprArchive;
struct StageInfo;

// The stage's shadow as the shadow draws take it.
struct ShadowSettings {
  int32_t intensity;     // 0..256: how much the ground under the shape darkens
  uint16_t colour;       // 5:6:5, subtracted under the shape
  float yScale;          // vertical flattening after the rotation
  int32_t fadeRange[2];  // near (vanishes at or above), far (whole from)
};
ShadowSettings ShadowSettingsOf(const StageInfo& stage);
// One sprite's shadow, as players, explods and projectiles cast it: colour
// subtracted under the shape and the ground darkened by intensity (0..256),
// both faded by fade / 256 (256 or more whole); post flattens the image
// vertically after the rotation.
void ShadowShapeDraw(SprArchive* archive, int32_t sprite, float x, float y, float angle, float xscale, float yscale,
                     float post, uint16_t colour, int64_t intensity, int32_t fade);

// The current animation element at the player's screen position with its
// scales, draw priority and transparency; queued when the player's
// animation draws through a queue. scale: 1.0.
void PlayerDraw(PlayerRec* player, float scale);
// The reflection (reflectionIntensity above 0) and the shadow of the
// current sprite, drawn at once into the current target; doubled in
// display mode 4. Nothing with shadows switched off or without a sprite.
void PlayerShadowDraw(PlayerRec* player, const ShadowSettings& shadow, int32_t reflectionIntensity);
// The collision display of one player into the current target. scale: 2.0
// in display mode 4 (the 640x480 target), else 1.0; texts stay unscaled.
void PlayerDebugDraw(PlayerRec* player, float scale);

// The overlay's texts. The hittability line lists the attack kinds the
// player cannot be hit by, or reads "MUTEKI" for a player that cannot be
// hit at all; 0 (and an empty text) when it can be hit by everything.
int PlayerDebugHitText(const PlayerRec* player, std::string* out);
// "name, id", with " H" while the player's HitDef is active.
void PlayerDebugNameText(const PlayerRec* player, std::string* out);
// "Target " and each entry's id (when its target is still there) and
// juggle points, entries separated by ", "; 0 without targets.
int PlayerDebugTargetText(const PlayerRec* player, std::string* out);

