// Drawing a player: body, reflection, shadow and the collision display.
#include "game/p-draw.h"

#include <charconv>
#include <cstring>
#include <string>

#include "game/char-consts.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/menus.h"
#include "game/p-info.h"
#include "game/p-make.h"
#include "game/stage.h"
#include "lib/anim-lib.h"
#include "lib/blit-pixel.h"
#include "lib/font.h"
#include "lib/pal-lib.h"
#include "lib/spr-draw.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

constexpr int32_t kMoveHit = 2;
constexpr int32_t kTransAddAlpha = 3;
constexpr int32_t kHitAttrAll = 0xFFF;
constexpr int32_t kHitAttrStateTypes = 0x7;
// Together with the three bits of kHitAttrStateTypes these nine make up the twelve of kHitAttrAll.
constexpr int32_t kHitAttrAttacks = 0xFF8;

constexpr uint16_t kClsnEdge = ScreenColour(4, 8, 4);
constexpr uint16_t kHurtMarked = ScreenColour(0, 31, 15);
constexpr uint16_t kHurtGuarding = ScreenColour(8, 0, 24);
constexpr uint16_t kHurt = ScreenColour(0, 0, 31);
constexpr uint16_t kAttack = ScreenColour(31, 0, 0);
constexpr uint16_t kLearnedAttack = ScreenColour(8, 0, 8);
constexpr uint16_t kLearnedHurt = ScreenColour(0, 16, 0);
constexpr uint16_t kBody = ScreenColour(8, 31, 0);
constexpr uint16_t kEdge = ScreenColour(15, 16, 0);
constexpr uint16_t kWhite = ScreenColour(31, 63, 31);

// The same table slot can be read as a float or an int, so each index must go through the accessor
// that matches how its value was stored.
float Const(const PlayerRec* p, int32_t index) { return p->consts.v[index].f; }
int32_t ConstInt(const PlayerRec* p, int32_t index) { return p->consts.v[index].i; }

// An int coordinate moved by d, kept inside the int range.
int32_t Moved(int32_t v, int64_t d) { return UtilClampInt(int64_t{v} + d); }

bool Doubled() { return gGame->doubleRes == 4; }

// The shudder of a player in hit shake: one pixel on odd state times.
double Shudder(const PlayerRec* p) { return static_cast<double>(p->stateTime & 1) * p->facing; }

}  // namespace

ShadowSettings ShadowSettingsOf(const StageInfo& s) {
  // The initialiser is positional: its order must follow the fields of ShadowSettings.
  return {s.shadowIntensity, s.shadowColour, s.shadowYScale, {s.shadowFadeRange[0], s.shadowFadeRange[1]}};
}

void ShadowShapeDraw(SprArchive* archive, int32_t sprite, float x, float y, float angle, float xscale, float yscale,
                     float post, uint16_t colour, int64_t intensity, int32_t fade) {
  // A fade of 256 or more means full strength. Below that, colour and intensity shrink together:
  // fade 128 turns an intensity of 100 into 50, so the ground keeps 206 of 256 parts. Because this
  // runs before the test for black, a faded white shadow no longer counts as white and takes the
  // gradual route.
  if (fade < 256) {
    colour = PixScale(colour, static_cast<uint32_t>(fade < 0 ? 0 : fade));
    intensity = (intensity * fade) >> 8;
  }
  // A white colour or a whole intensity takes the ground under the shape to black at once.
  if (colour == 0xFFFF || intensity == 256) {
    // With both factors 0 neither the sprite nor the ground contributes, which leaves black in the
    // sprite's shape.
    SprDrawAddAlphaRotPost(archive, sprite, x, y, angle, xscale, yscale, 1.0f, post, 0, 0);
    return;
  }
  // Up to two passes build the shadow: the colour first, then a darkening that adds nothing of the
  // sprite and keeps 256 - intensity parts of the ground. Colour 0 or an intensity below 1 skips
  // its own pass.
  if (colour != 0) SprDrawShadowRotPost(archive, sprite, x, y, angle, xscale, yscale, 1.0f, post, colour);
  if (intensity < 1) return;
  SprDrawAddAlphaRotPost(archive, sprite, x, y, angle, xscale, yscale, 1.0f, post, 0, UtilClampInt(256 - intensity));
}

// ---- Body ----

void PlayerDraw(PlayerRec* p, float scale) {
  AnimPlayer* anim = p->anim;
  if (!anim) return;
  const double depth = static_cast<double>(scale) * p->depthScale;
  // The player's size is a product of three parts: the character's constant, the current draw
  // scale and the depth factor, which also includes the caller's scale.
  const float xs = static_cast<float>(Const(p, kCnstXScale) * static_cast<double>(p->drawScaleX) * depth);
  const float ys = static_cast<float>(Const(p, kCnstYScale) * static_cast<double>(p->drawScaleY) * depth);
  double x = static_cast<double>(p->screenX) - gGame->shakeX;
  const double y = static_cast<double>(p->screenY) - gGame->shakeY;
  if (p->moveType == kMoveHit && p->getHit.hitShakeTime > 0) x += Shudder(p);
  // Depth outweighs the set priority, as each unit of pos[2] counts for ten steps: priority 3 at
  // depth 0.5 gives 8.
  anim->priority = UtilFloatToInt(p->sprPriority + static_cast<double>(p->pos[2]) * 10.0);

  // The player's transparency is lent to the animation for this one draw. All three values must be
  // put back afterwards, so do not return between here and the restore.
  const int32_t savedTrans = anim->transOverride;
  const int32_t savedSrc = anim->alphaSrcFactor;
  const int32_t savedDst = anim->alphaDstFactor;
  anim->transOverride = p->transType;
  anim->alphaSrcFactor = p->transAlphaSrc;
  anim->alphaDstFactor = p->transAlphaDst;
  // Only a facing of 1 draws unflipped; the flip is passed apart from the scales.
  const int32_t flip = p->facing != 1 ? 1 : 0;
  if (p->angleDraw) {
    AnimPlayerDrawRotated(anim, UtilFloatToInt(x), UtilFloatToInt(y), p->angle, xs, ys, flip);
  } else {
    AnimPlayerDrawScaledFlip(anim, UtilFloatToInt(x), UtilFloatToInt(y), xs, ys, flip);
  }
  anim->transOverride = savedTrans;
  anim->alphaSrcFactor = savedSrc;
  anim->alphaDstFactor = savedDst;
}

// ---- Reflection and shadow ----

namespace {

// What the reflection and the shadow share: the sprite, its angle, its
// scales and its horizontal placement, doubled for the 640x480 target.
struct FloorImage {
  SprArchive* archive;
  int32_t sprite;
  float angle;
  double v;       // the vertical scale before the sign
  double sy;      // 1 for a vertically flipped element, else -1
  double xscale;  // signed, doubled in display mode 4
  int32_t x;
  double h;  // drawOffset y + the element's y offset
  double doubling;
};

// Reads anim and its element without a test, so the caller must have checked both, as
// PlayerShadowDraw does.
FloorImage FloorImageOf(const PlayerRec* p) {
  const AnimPlayer* anim = p->anim;
  const AnimElement* e = anim->element;
  FloorImage f;
  f.archive = anim->archive;
  f.sprite = anim->sprite;
  // The angle's sign follows facing: an angle of 30 becomes -30 when facing is 1 and stays 30 when
  // it is -1. Without angleDraw the image is not turned at all.
  f.angle = p->angleDraw ? static_cast<float>(UtilFloatToInt(-static_cast<double>(p->facing) * p->angle)) : 0.0f;
  const double u = Const(p, kCnstXScale) * static_cast<double>(p->drawScaleX) * p->depthScale;
  f.v = Const(p, kCnstYScale) * static_cast<double>(p->drawScaleY) * p->depthScale;
  int32_t flip = e->flags & (kAnimFlipH | kAnimFlipV);
  // Two horizontal flips cancel: an element already flipped, on a player not facing 1, ends with
  // sx = 1.
  if (p->facing != 1) flip ^= kAnimFlipH;
  const double sx = (flip & kAnimFlipH) ? -1.0 : 1.0;
  // The image on the floor stands upside down, so an unflipped element gets the negative sign and
  // a vertically flipped one the positive.
  f.sy = (flip & kAnimFlipV) ? 1.0 : -1.0;
  double x = e->x * u * p->facing + p->screenX - gGame->shakeX;
  if (p->getHit.hitShakeTime > 0) x += Shudder(p);
  f.doubling = Doubled() ? 2.0 : 1.0;
  f.xscale = sx * u * f.doubling;
  // Doubling comes after the shake and the shudder are added, so a shudder of 1 moves the image by
  // 2 in the doubled mode.
  f.x = UtilFloatToInt(x * f.doubling);
  f.h = static_cast<double>(p->drawOffset[1]) + e->y;
  return f;
}

void ReflectionDraw(const PlayerRec* p, const FloorImage& f, int32_t r) {
  // Height is subtracted, so the image moves down as the player rises: at pos[1] = -50 with a
  // scale of 1 and h = 0 it lies 50 below the ground line, before camera, shake and shadow offset
  // are applied.
  const double y = gGame->stageZOffset - (f.h + p->pos[1]) * Const(p, kCnstYScale) * p->depthScale -
                   gGame->cameraY + p->pos[2] - gGame->shakeY + 2.0 * ConstInt(p, kCnstShadowOffset);
  int32_t src = r;
  // The two factors add up to 256, so a reflection of 64 keeps 192 parts of the floor.
  int32_t dst = UtilClampInt(256 - int64_t{r});
  if (p->transType == kTransAddAlpha) {
    // A see-through player gets a weaker reflection. With r = 128 and both player factors at 128,
    // src is 64 and dst is 128 + 64 = 192. The products are taken in 64 bits so large values
    // cannot overflow.
    src = UtilClampInt((int64_t{r} * p->transAlphaSrc) >> 8);
    dst = UtilClampInt(256 - int64_t{r} + ((int64_t{r} * p->transAlphaDst) >> 8));
  }
  SprDrawAddAlphaRot(f.archive, f.sprite, static_cast<float>(f.x), static_cast<float>(UtilFloatToInt(y * f.doubling)),
                     f.angle, static_cast<float>(f.xscale), static_cast<float>(f.sy * f.v * f.doubling), src, dst);
}

// The shadow's strength for the player's height: whole below the far
// end of the fade range, none above its near end, linear between.
int32_t ShadowStrength(const PlayerRec* p, const ShadowSettings& s) {
  // An additive player who lets all of the background through, with transAlphaDst at 256, gets
  // strength 0 and so casts no shadow.
  int64_t k = p->transType == kTransAddAlpha ? 256 - int64_t{p->transAlphaDst} : 256;
  const int64_t nearY = s.fadeRange[0], farY = s.fadeRange[1];
  // The fade applies only when near is less than far; equal ends leave the strength whole and also
  // keep the division below from dividing by zero. With near -100, far -20 and y = -60, the result
  // is 40 * 256 / 80 = 128.
  if (nearY < farY) {
    const double y = p->pos[1];
    if (y <= static_cast<double>(nearY)) {
      k = 0;
    } else if (y < static_cast<double>(farY)) {
      k = UtilFloatToInt((y - static_cast<double>(nearY)) * static_cast<double>(k) / static_cast<double>(farY - nearY));
    }
  }
  return UtilClampInt(k);
}

void ShadowDraw(const PlayerRec* p, const FloorImage& f, const ShadowSettings& s) {
  const double v = f.v;
  // The height is flattened by yScale: at 0.4, with v = 1 and h = 0, a player 50 above the ground
  // has a shadow 20 further down.
  const double y = (v + 1.0) * ConstInt(p, kCnstShadowOffset) + gGame->stageZOffset + p->pos[2] -
                   (f.h + p->pos[1]) * s.yScale * v - gGame->shakeY - gGame->cameraIntY;
  const float sx = static_cast<float>(f.x);
  const float sy = static_cast<float>(UtilFloatToInt(y * f.doubling));
  // The vertical scale leaves yScale out; it is handed to ShadowShapeDraw separately as post, so
  // multiplying it in here would flatten the shape twice.
  const float vscale = static_cast<float>(f.sy * v * f.doubling);
  const float xscale = static_cast<float>(f.xscale);
  ShadowShapeDraw(f.archive, f.sprite, sx, sy, f.angle, xscale, vscale, s.yScale, s.colour, s.intensity,
                  ShadowStrength(p, s));
}

}  // namespace

void PlayerShadowDraw(PlayerRec* p, const ShadowSettings& shadow, int32_t reflectionIntensity) {
  // These tests protect FloorImageOf, which uses the animation and its element directly.
  if (!gGame->drawShadows || !p->anim || AnimPlayerSprite(p->anim) < 0 || !p->anim->element) return;
  const FloorImage f = FloorImageOf(p);
  // The reflection is drawn first, so the shadow falls over it. An intensity of 0 or less leaves
  // it out.
  if (reflectionIntensity > 0) ReflectionDraw(p, f, reflectionIntensity);
  ShadowDraw(p, f, shadow);
}

// ---- Collision display ----

namespace {

void AppendInt(std::string& s, int64_t v) {
  // The longest 64-bit number takes 20 characters with its sign, so the conversion always fits. No
  // closing zero is written, which is why the end comes from r.ptr.
  char digits[24];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v);
  s.append(digits, r.ptr);
}

void LearnedExtentDraw(const PlayerRec* p, const AiStat (&box)[4], int32_t x, int32_t y, double s, uint16_t colour) {
  if (box[0].mean == kAiUnknown) return;
  const AiObservation& o = p->ai.observation;
  const double facing = p->facing;
  // Extents are measured from where the move started, while x is where the player is now, so the
  // distance travelled is taken out. With startX 100, extent 30, pos 110, facing 1 and s = 2, the
  // edge lies at x + 2 * 20 = x + 40.
  const int32_t x1 = UtilFloatToInt(x + s * (o.startX + facing * box[0].mean - p->pos[0]));
  const int32_t y1 = UtilFloatToInt(y + s * (o.startY + static_cast<double>(box[1].mean) - p->pos[1]));
  const int32_t x2 = UtilFloatToInt(x + s * (o.startX + facing * box[2].mean - p->pos[0]));
  const int32_t y2 = UtilFloatToInt(y + s * (o.startY + static_cast<double>(box[3].mean) - p->pos[1]));
  // The area is darkened first so that the colour added next stays visible over a bright
  // background.
  VBufRectSub(x1, y1, x2, y2, kClsnEdge);
  if (gGame->clsnDisplay == 2) {
    VBufRectFillAdd(x1, y1, x2, y2, colour);
  } else {
    VBufRectAdd(x1, y1, x2, y2, colour);
  }
}

void AxisDraw(int32_t x, int32_t y) {
  // The axis is a cross of five pixels. Inverting makes it stand out from what is already drawn,
  // so it has to come after the boxes.
  VBufPixelInvert(x, y);
  VBufPixelInvert(Moved(x, -1), y);
  VBufPixelInvert(Moved(x, 1), y);
  VBufPixelInvert(x, Moved(y, -1));
  VBufPixelInvert(x, Moved(y, 1));
}

void WidthsDraw(const PlayerRec* p, int32_t x, int32_t y, double s) {
  const int32_t bl = UtilFloatToInt(s * PlayerWidthGet(p, kWidthLeft, 1));
  const int32_t br = UtilFloatToInt(s * PlayerWidthGet(p, kWidthRight, 1));
  const int32_t el = UtilFloatToInt(s * PlayerWidthGet(p, kWidthLeft, 2));
  const int32_t er = UtilFloatToInt(s * PlayerWidthGet(p, kWidthRight, 2));
  const int32_t up = Moved(y, -1), down = Moved(y, 1);
  // The width is widened before the minus sign, because negating the smallest int would overflow.
  VBufHLineAdd(Moved(x, -int64_t{bl}), Moved(x, br), y, kBody);
  VBufVLineAdd(Moved(x, -int64_t{bl}), up, down, kBody);
  VBufVLineAdd(Moved(x, br), up, down, kBody);
  // An edge mark appears only where it differs from the body's. With bl = 15 and el = 20 there is
  // a mark at x - 20 and a joining line from x - 15; with el = 10 there is the mark alone, since
  // the body line already covers that stretch.
  if (el != bl) VBufVLineAdd(Moved(x, -int64_t{el}), up, down, kEdge);
  if (er != br) VBufVLineAdd(Moved(x, er), up, down, kEdge);
  if (el > bl) VBufHLineAdd(Moved(x, -int64_t{bl}), Moved(x, -int64_t{el}), y, kEdge);
  if (er > br) VBufHLineAdd(Moved(x, er), Moved(x, br), y, kEdge);
}

}  // namespace

int PlayerDebugHitText(const PlayerRec* p, std::string* out) {
  static constexpr char kLetters[] = "SCANSHNSHNSH";
  out->clear();
  // An attribute gets through only if both masks allow it.
  const int32_t m = p->getHit.hitBy1 & p->getHit.hitBy2;
  // At least one bit of each group must remain, since a mask with one group empty matches no
  // complete attribute.
  const bool hittable = (m & kHitAttrStateTypes) && (m & kHitAttrAttacks) && p->getHit.immuneTime <= 0;
  if (!hittable) {
    *out = "MUTEKI";
    return 1;
  }
  // Nothing is blocked, so the text stays empty and 0 tells the caller to draw no label.
  if (m == kHitAttrAll) return 0;
  // Letters stand for the blocked bits and blanks for the allowed ones, in four groups of three. A
  // mask of 0xFFE gives one S, two blanks, and then three blank groups, each after a bar.
  for (int32_t bit = 0; bit < 12; ++bit) {
    if (bit > 0 && bit % 3 == 0) *out += '|';
    *out += (m >> bit) & 1 ? ' ' : kLetters[bit];
  }
  return 1;
}

void PlayerDebugNameText(const PlayerRec* p, std::string* out) {
  // The length is bounded by the array, so a name that fills it without a closing zero is still
  // read within its limits.
  out->assign(p->name, strnlen(p->name, sizeof p->name));
  *out += ", ";
  AppendInt(*out, p->id);
  if (p->hitDef.active) *out += " H";
}

int PlayerDebugTargetText(const PlayerRec* p, std::string* out) {
  out->clear();
  const SlotArray* targets = p->targets;
  if (!targets || targets->used <= 0) return 0;
  *out = "Target ";
  bool first = true;
  for (int32_t slot = 0; slot < targets->capacity; ++slot) {
    if (!targets->slots[slot].used) continue;
    const TargetEntry* entry = ArrayOf<TargetEntry>::At(targets, slot);
    if (!first) *out += ", ";
    first = false;
    // A target that is no longer live shows no id, but its juggle count is still printed. Two live
    // ones read like "Target 57 15, 58 10".
    if (const PlayerRec* t = TargetEntryLive(entry)) AppendInt(*out, t->id);
    *out += ' ';
    AppendInt(*out, entry->juggleLeft);
  }
  return 1;
}

void PlayerDebugDraw(PlayerRec* p, float scale) {
  if (!p->anim || !p->anim->element) return;
  const AnimElement* e = p->anim->element;
  const double s = scale;
  // The shake is removed before scaling, so the overlay moves together with the scaled picture.
  const int32_t x = UtilFloatToInt((static_cast<double>(p->screenX) - gGame->shakeX) * s);
  const int32_t y = UtilFloatToInt((static_cast<double>(p->screenY) - gGame->shakeY) * s);
  Font* font = gGame->debugFont[0];

  // Content names and counts of any length: built as text, drawn as text.
  std::string text;
  // The result is used twice: it decides whether the label is drawn, and below it picks the hurt
  // box colour, where it takes precedence over guarding.
  const int hitShown = PlayerDebugHitText(p, &text);
  if (hitShown) FontDrawLeft(text.c_str(), font, Moved(x, -28), Moved(y, -2), PalPack565(255, 255, 212));

  const float boxScale = static_cast<float>(s * p->depthScale);
  const int32_t flip = p->facing != 1 ? 1 : 0;
  const int32_t fill = gGame->clsnDisplay == 2 ? 1 : 0;
  const uint16_t hurt = hitShown ? kHurtMarked : p->guarding ? kHurtGuarding : kHurt;
  // Hurt boxes go first so that attack boxes lie on top where they overlap.
  ClsnListDraw(e->clsn2, x, y, boxScale, boxScale, hurt, flip, fill);
  ClsnListDraw(e->clsn1, x, y, boxScale, boxScale, kAttack, flip, fill);

  // Extents are known only while a move is being observed: a cleared
  // observation holds zeros, not extents.
  if (p->ai.observation.obsState != 0) {
    LearnedExtentDraw(p, p->ai.observation.record.attackBox, x, y, s, kLearnedAttack);
    LearnedExtentDraw(p, p->ai.observation.record.hurtBox, x, y, s, kLearnedHurt);
  }
  AxisDraw(x, y);
  WidthsDraw(p, x, y, s);
  PlayerDebugNameText(p, &text);
  FontDrawLeft(text.c_str(), font, Moved(x, -20), Moved(y, 6), kWhite);
  // The text buffer is reused; each builder clears or reassigns it, so nothing from the earlier
  // label is left over.
  if (PlayerDebugTargetText(p, &text)) {
    FontDrawLeft(text.c_str(), font, Moved(x, -20), Moved(y, 12), PalPack565(255, 192, 255));
  }
}
