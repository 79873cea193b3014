// The sprite library's draw entry points: each names an image of an archive
// by slot (or by keys), checks that the draw can be done (a 15- or 16-bit
// target, an 8-bit image, a palette for the families that read one, finite
// positions, sizes, scales and angles), normalises flips, scale signs and
// angles, and hands the draw to exactly one blitter.
#pragma once
#include <cstdint>

// A forward declaration is enough because only pointers to it appear below, so users of this
// header do not need the archive's definition.
struct SprArchive;

// -1 when flip bit 0 (horizontal) is set, else 1; bit 1 (vertical) likewise.
int32_t SprFlipSignX(int32_t flip);
// Multiplying a scale by these signs turns a flip value into the form the scaled and rotated draws
// expect.
int32_t SprFlipSignY(int32_t flip);

// Masked family.
void SprDraw(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
// Suffix H mirrors horizontally, V vertically and HV both, here and in the other families. These
// calls return nothing, so a caller cannot tell a skipped draw from a finished one.
void SprDrawH(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void SprDrawV(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void SprDrawHV(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
// Has no mirrored variants, and needs a palette like the masked draws.
void SprDrawOpaque(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
// Draws nothing when either key is negative or no image has that pair.
void SprDrawByKey(SprArchive* archive, int32_t group, int32_t image, int32_t x, int32_t y);
void SprDrawByKeyH(SprArchive* archive, int32_t group, int32_t image, int32_t x, int32_t y);
// Uses palSlot in place of the image's own slot for this draw only. It must be a valid slot unless
// the archive has drawPal set; otherwise nothing is drawn.
void SprDrawByKeyPal(SprArchive* archive, int32_t group, int32_t image, int32_t palSlot, int32_t x, int32_t y);
void SprDrawByKeyPalH(SprArchive* archive, int32_t group, int32_t image, int32_t palSlot, int32_t x, int32_t y);
// The exception to the 8-bit rule: 16-bit images are accepted too, and no palette is required.
void SprDrawColour(SprArchive* archive, int32_t slot, int32_t x, int32_t y, uint16_t colour);
// Takes w and h as the size to draw, not as factors, so the image's own size does not enter the
// call.
void SprDrawSized(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void SprDrawSizedOpaque(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void SprDrawSizedH(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void SprDrawSizedV(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void SprDrawSizedHV(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
// Negative scales mirror and a zero scale draws nothing: -2 on a 10-wide image gives a width of
// 20, flipped horizontally.
void SprDrawScaled(SprArchive* archive, int32_t slot, float x, float y, float xscale, float yscale);
// Both scales must be above zero, as signs are not turned into flips here.
void SprDrawScaledOpaque(SprArchive* archive, int32_t slot, int32_t x, int32_t y, float xscale, float yscale);
// The flip is added to the scale's own sign, so a negative xscale draws unflipped.
void SprDrawScaledH(SprArchive* archive, int32_t slot, int32_t x, int32_t y, float xscale, float yscale);
void SprDrawScaledV(SprArchive* archive, int32_t slot, int32_t x, int32_t y, float xscale, float yscale);
void SprDrawScaledHV(SprArchive* archive, int32_t slot, int32_t x, int32_t y, float xscale, float yscale);
// Angles are in degrees and expected within 0..360, since wrapping is done at most once per step.
// The post scales apply after the rotation, xscale and yscale before it, and any of the four may
// be negative.
void SprDrawRotPost(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale,
                    float postX, float postY);
void SprDrawRot(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale);
// Flips the rotated picture as a whole, so the angle means the same as in SprDrawRot before the
// flip.
void SprDrawRotH(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale);
void SprDrawRotPostH(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale,
                     float postX, float postY);

// Additive.
void SprDrawAdd(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void SprDrawAddH(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void SprDrawAddV(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void SprDrawAddHV(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
// Takes flip 0..3, bit 0 horizontal and bit 1 vertical; other values draw nothing, whereas
// SprFlipSignX and SprFlipSignY ignore higher bits.
void SprDrawAddFlip(SprArchive* archive, int32_t slot, int32_t x, int32_t y, int32_t flip);
// The size must be finite; choose a suffix for mirroring instead of a negative w or h.
void SprDrawAddSized(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void SprDrawAddSizedH(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void SprDrawAddSizedV(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void SprDrawAddSizedHV(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
// Follows the sign rule of SprDrawScaled, with zero again drawing nothing.
void SprDrawAddScaled(SprArchive* archive, int32_t slot, float x, float y, float xscale, float yscale);
// A zero scale is not rejected in the rotated draws, unlike in the scaled ones; it reaches the
// blitter as zero.
void SprDrawAddRotPost(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale,
                       float postX, float postY);
void SprDrawAddRot(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale);
void SprDrawAddRotH(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale);
void SprDrawAddRotPostH(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale,
                        float postX, float postY);

// Factor blend (source factor d, destination factor e, 0..256).
void SprDrawAddAlpha(SprArchive* archive, int32_t slot, int32_t x, int32_t y, int32_t d, int32_t e);
// The order is source factor, then destination factor, after the position; neither is clamped
// before the blitter.
void SprDrawAddAlphaH(SprArchive* archive, int32_t slot, int32_t x, int32_t y, int32_t d, int32_t e);
void SprDrawAddAlphaV(SprArchive* archive, int32_t slot, int32_t x, int32_t y, int32_t d, int32_t e);
void SprDrawAddAlphaHV(SprArchive* archive, int32_t slot, int32_t x, int32_t y, int32_t d, int32_t e);
// Here flip comes before the two factors. All three are int32_t, so swapped arguments would
// compile without complaint.
void SprDrawAddAlphaFlip(SprArchive* archive, int32_t slot, int32_t x, int32_t y, int32_t flip, int32_t d, int32_t e);
void SprDrawAddAlphaSized(SprArchive* archive, int32_t slot, float x, float y, float w, float h, int32_t d, int32_t e);
void SprDrawAddAlphaSizedH(SprArchive* archive, int32_t slot, float x, float y, float w, float h, int32_t d, int32_t e);
void SprDrawAddAlphaSizedV(SprArchive* archive, int32_t slot, float x, float y, float w, float h, int32_t d, int32_t e);
void SprDrawAddAlphaSizedHV(SprArchive* archive, int32_t slot, float x, float y, float w, float h, int32_t d,
                            int32_t e);
// The signs of the scales affect mirroring only; d and e stay as given.
void SprDrawAddAlphaScaled(SprArchive* archive, int32_t slot, float x, float y, float xscale, float yscale, int32_t d,
                           int32_t e);
// The factors come last, after the post scales, as in the other blend draws.
void SprDrawAddAlphaRotPost(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale,
                            float yscale, float postX, float postY, int32_t d, int32_t e);
void SprDrawAddAlphaRot(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale,
                        int32_t d, int32_t e);
void SprDrawAddAlphaRotH(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale,
                         int32_t d, int32_t e);
// Combines the whole-picture flip with post scales; a negative postX undoes the flip.
void SprDrawAddAlphaRotPostH(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale,
                             float yscale, float postX, float postY, int32_t d, int32_t e);

// Subtractive.
void SprDrawSub(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
// Integer positions, as in the other unscaled draws; use the sized or scaled forms for fractional
// ones.
void SprDrawSubH(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void SprDrawSubV(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void SprDrawSubHV(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void SprDrawSubSized(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void SprDrawSubSizedH(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void SprDrawSubSizedV(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void SprDrawSubSizedHV(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
// Equivalent to the sized form with the image's width and height multiplied by the scales'
// magnitudes.
void SprDrawSubScaled(SprArchive* archive, int32_t slot, float x, float y, float xscale, float yscale);
void SprDrawSubRotPost(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale,
                       float postX, float postY);
void SprDrawSubRot(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale);
// Same as SprDrawSubRotPostH with both post scales at 1.
void SprDrawSubRotH(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale);
void SprDrawSubRotPostH(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale,
                        float postX, float postY);

// Shadow (the low 16 bits of the colour are subtracted).
void SprDrawShadowSized(SprArchive* archive, int32_t slot, float x, float y, float w, float h, uint32_t colour);
// The shadow family has sized, scaled and rotated forms only, so an unscaled shadow is drawn with
// scales of 1 or the image's own size.
void SprDrawShadowSizedH(SprArchive* archive, int32_t slot, float x, float y, float w, float h, uint32_t colour);
void SprDrawShadowSizedV(SprArchive* archive, int32_t slot, float x, float y, float w, float h, uint32_t colour);
void SprDrawShadowSizedHV(SprArchive* archive, int32_t slot, float x, float y, float w, float h, uint32_t colour);
// Works without a palette, but the image must still be 8-bit.
void SprDrawShadowScaled(SprArchive* archive, int32_t slot, float x, float y, float xscale, float yscale,
                         uint32_t colour);
void SprDrawShadowRotPost(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale,
                          float yscale, float postX, float postY, uint32_t colour);
void SprDrawShadowRot(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale,
                      uint32_t colour);
void SprDrawShadowRotH(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale,
                       uint32_t colour);
// The colour is passed on unchanged, whatever the flip, angle or scales.
void SprDrawShadowRotPostH(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale,
                           float yscale, float postX, float postY, uint32_t colour);
