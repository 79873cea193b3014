// The blitters: an 8-bit image of an archive into the current 16-bit target,
// one family per pixel operation (masked, opaque, single colour, add,
// factor blend, subtract, shadow) over the three walks. They are reached
// through the draw entry points, which check the target and image depths
// and the palette first.
#pragma once
#include <cstdint>

// A declaration is enough, as the archive is passed by pointer throughout, so users of this header
// need not see its layout.
struct SprArchive;

// Masked (index 0 transparent), opaque and single colour.
void Blit16Masked(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
// The suffixes H, V and HV select the flip for a whole family and are separate functions because
// the flip is fixed at compile time.
void Blit16MaskedH(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void Blit16MaskedV(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void Blit16MaskedHV(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
// Takes its colours from the same palette choice as the masked form: the archive's draw palette if
// set, else the sprite's own.
void Blit16Opaque(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
// Here w and h are the drawn size in pixels, not scale factors. Nothing is drawn unless the
// position is finite and both sizes are finite and above zero. At the image's own size the
// position is truncated to whole pixels and the unscaled form is used.
void Blit16Sized(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void Blit16SizedH(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void Blit16SizedV(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void Blit16SizedHV(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void Blit16SizedOpaque(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
// Takes scale factors, unlike the sized forms. It draws nothing while there is no sine table, and
// whole and half turns are passed to the scaled draw entry point instead of the rotated walk.
void Blit16Rotated(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale,
                   float postX, float postY);
void Blit16RotatedMirror(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale,
                         float yscale, float postX, float postY);
// The colour goes to the pixel operation as given, without a palette lookup, so it must already be
// in the target's format.
void Blit16Colour(SprArchive* archive, int32_t slot, int32_t x, int32_t y, uint16_t colour);
void Blit16Colour16(SprArchive* archive, int32_t slot, int32_t x, int32_t y, uint16_t colour);

// Additive.
void Blit16Add(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
// Index 0 adds nothing in this family, whatever colour the palette holds there.
void Blit16AddH(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void Blit16AddV(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void Blit16AddHV(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
// Size and position rules are those of Blit16Sized, including the switch to the unscaled add at
// the native size.
void Blit16AddSized(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void Blit16AddSizedH(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void Blit16AddSizedV(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void Blit16AddSizedHV(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
// At whole and half turns the fall-back is the additive scaled draw, so the operation does not
// change with the angle.
void Blit16AddRotated(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale,
                      float postX, float postY);
void Blit16AddRotatedMirror(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale,
                            float yscale, float postX, float postY);

// Factor blend: source factor d and destination factor e, 0..256.
void Blit16AddAlpha(SprArchive* archive, int32_t slot, int32_t x, int32_t y, int32_t d, int32_t e);
// Factors outside 0..256 are clamped rather than refused. A pair of 256 and 0 draws exactly as the
// masked form, 256 and 256 as the additive one, and 0 and 256 draws nothing.
void Blit16AddAlphaH(SprArchive* archive, int32_t slot, int32_t x, int32_t y, int32_t d, int32_t e);
void Blit16AddAlphaV(SprArchive* archive, int32_t slot, int32_t x, int32_t y, int32_t d, int32_t e);
void Blit16AddAlphaHV(SprArchive* archive, int32_t slot, int32_t x, int32_t y, int32_t d, int32_t e);
// The clamping and shortcuts also apply here, and a size or position that cannot be drawn is
// rejected before the factors are looked at.
void Blit16AddAlphaSized(SprArchive* archive, int32_t slot, float x, float y, float w, float h, int32_t d, int32_t e);
void Blit16AddAlphaSizedH(SprArchive* archive, int32_t slot, float x, float y, float w, float h, int32_t d, int32_t e);
void Blit16AddAlphaSizedV(SprArchive* archive, int32_t slot, float x, float y, float w, float h, int32_t d, int32_t e);
void Blit16AddAlphaSizedHV(SprArchive* archive, int32_t slot, float x, float y, float w, float h, int32_t d,
                           int32_t e);
// The clamped factors are carried into the scaled fall-back at whole and half turns.
void Blit16AddAlphaRotated(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale,
                           float yscale, float postX, float postY, int32_t d, int32_t e);
void Blit16AddAlphaRotatedMirror(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale,
                                 float yscale, float postX, float postY, int32_t d, int32_t e);

// Subtractive.
void Blit16Sub(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
// As with adding, index 0 has no effect on the target, because its table entry is forced to 0.
void Blit16SubH(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void Blit16SubV(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void Blit16SubHV(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
// At the native size this becomes the unscaled subtraction at the truncated position.
void Blit16SubSized(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void Blit16SubSizedH(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void Blit16SubSizedV(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void Blit16SubSizedHV(SprArchive* archive, int32_t slot, float x, float y, float w, float h);
void Blit16SubRotated(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale,
                      float postX, float postY);
void Blit16SubRotatedMirror(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale,
                            float yscale, float postX, float postY);

// Shadow: a constant colour subtracted through the image's shape.
void Blit16ShadowSized(SprArchive* archive, int32_t slot, float x, float y, float w, float h, uint32_t colour);
// Only the low 16 bits of colour are used, and if they are 0 nothing is drawn. Even at the image's
// own size these keep to the sized walk, so the position is not truncated beforehand.
void Blit16ShadowSizedH(SprArchive* archive, int32_t slot, float x, float y, float w, float h, uint32_t colour);
void Blit16ShadowSizedV(SprArchive* archive, int32_t slot, float x, float y, float w, float h, uint32_t colour);
void Blit16ShadowSizedHV(SprArchive* archive, int32_t slot, float x, float y, float w, float h, uint32_t colour);
// The same zero test applies before any rotation is planned. The fall-back for whole and half
// turns is given the full 32-bit colour.
void Blit16ShadowRotated(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale, float yscale,
                         float postX, float postY, uint32_t colour);
void Blit16ShadowRotatedMirror(SprArchive* archive, int32_t slot, float x, float y, float angle, float xscale,
                               float yscale, float postX, float postY, uint32_t colour);
