// Reading a background: the definition group, the layers and the
// controllers of one group prefix, and the parallax rows.
#include <cstdint>
#include <cstring>
#include <string>

#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/bg.h"
#include "lib/gfx.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

// The resampled rows of one parallax layer may take at most this much: the
// widths come from content, and a floor is never wider than a few screens.
constexpr int64_t kBgParallaxBytesMax = int64_t{1} << 26;

// Tests one header against a prefix the callers build as a string, such as "BG" plus "ctrldef".
bool GroupOf(const char* header, const std::string& prefix) { return BgGroupOf(header, prefix.c_str()) != 0; }

// Frees a half-built background and gives the null that BgParse returns. This works after a
// failure at different stages because BgParse zeroes the struct first: pointers not set yet are
// null, and the ownership flags keep a caller's archive and animations from being freed.
Background* Fail(Background* bg) {
  BgFree(bg);
  return nullptr;
}

// ---- The definition group ----

bool DefRead(Background* bg, TxtFile* txt, const char* folder, const std::string& prefix, SprArchive* archive) {
  const std::string def = prefix + "def";
  // The reads below do no seek of their own: they rely on this lookup having made the definition
  // group the current one.
  if (TxtParseGroupFind(txt, def.c_str()) < 0) {
    UtilErrorTextSetF("Can't access group %s", def.c_str());
    return false;
  }
  // Set before the layers are read, because LayerShowSet looks up their sprites in this archive.
  bg->sprites = BgSpritesRead(txt, folder, archive, &bg->ownsSprites);
  if (!bg->sprites) return false;
  int32_t debugBg = 0;
  if (TxtParseGetInt(txt, "debugbg", &debugBg) && debugBg != 0) {
    // With debugbg on, this colour is forced and bgclearcolor is not read.
    bg->clearColour[0] = 255, bg->clearColour[1] = 0, bg->clearColour[2] = 255;
  } else {
    // Without bgclearcolor red stays -1, the mark for no clearing.
    bg->clearColour[0] = -1, bg->clearColour[1] = 0, bg->clearColour[2] = 0;
    TxtParseGetFmt(txt, "bgclearcolor", "%i,%i,%i", &bg->clearColour[0], &bg->clearColour[1], &bg->clearColour[2]);
  }
  return true;
}

// ---- Layers ----

bool TypeRead(TxtFile* txt, const char* header, BgLayer* layer) {
  const char* type = TxtParseGetValue(txt, "type");
  if (!type) {
    UtilErrorTextSetF("Missing type in %s", header);
    return false;
  }
  // Only the first letter decides, in either case: "Parallax" and "p" give the same type.
  switch (StrLowerChar(type[0])) {
    case 'a': layer->type = kBgAnim; break;
    case 'd': layer->type = kBgDummy; break;
    case 'h': layer->type = kBgTypeH; break;
    case 'n': layer->type = kBgNormal; break;
    case 'p': layer->type = kBgParallax; break;
    default:
      UtilErrorTextSetF("Invalid type: %s\n\tin %s", type, header);
      return false;
  }
  return true;
}

// The types that need a spriteno and take their size from a sprite. LayerHeadRead and LayerShowSet
// both use this test, so a layer that reaches the sprite lookup has had its numbers read.
bool HasSprite(const BgLayer& layer) { return layer.type != kBgDummy && layer.type != kBgAnim; }

// The keys read before the layer is added; spriteNo receives the sprite key.
bool LayerHeadRead(TxtFile* txt, const char* header, BgLayer* layer, int32_t spriteNo[2]) {
  TxtParseGetInt(txt, "layerno", &layer->layerNo);
  if (!TypeRead(txt, header, layer)) return false;
  TxtParseGetFmt(txt, "start", "%i,%i", &layer->startX, &layer->startY);
  float delta[2] = {1, 1};
  TxtParseGetFmt(txt, "delta", "%f,%f", &delta[0], &delta[1]);
  // Negated so that BgUpdateEx can simply add camera times delta: a delta of 0.5 is stored as
  // -0.5, and a camera at 40 then shifts the layer by -20.
  layer->deltaX = -delta[0], layer->deltaY = -delta[1];
  TxtParseGetFmt(txt, "velocity", "%f,%f", &layer->velX, &layer->velY);
  if (layer->type == kBgAnim && !TxtParseGetInt(txt, "actionno", &layer->actionNo)) {
    UtilErrorTextSetF("Missing actionno in %s", header);
    return false;
  }
  if (HasSprite(*layer) && TxtParseGetFmt(txt, "spriteno", "%i,%i", &spriteNo[0], &spriteNo[1]) != 2) {
    UtilErrorTextSetF("Invalid or missing spriteno: %i,%i\n\tin %s", spriteNo[0], spriteNo[1], header);
    return false;
  }
  if (const char* trans = TxtParseGetValue(txt, "trans")) {
    // The call is handed the alpha pair as well, so the alpha key must be read after it: numbers
    // given there have the last word. -2 marks an argument that was not understood, while the -1
    // of LayerDefaults stays when the key is missing.
    layer->trans = GfxTransParse(trans, &layer->alphaSrc, &layer->alphaDst);
    if (layer->trans == -2) {
      UtilErrorTextSetF("Invalid argument: trans = %s\nin %s", trans, header);
      return false;
    }
  }
  TxtParseGetFmt(txt, "alpha", "%i,%i", &layer->alphaSrc, &layer->alphaDst);
  TxtParseGetInt(txt, "mask", &layer->mask);
  return true;
}

// The sprite or the animation the layer shows.
bool LayerShowSet(Background* bg, const char* header, BgLayer* layer, const int32_t spriteNo[2]) {
  if (HasSprite(*layer)) {
    layer->sprite = SprArchiveFind(bg->sprites, spriteNo[0], spriteNo[1]);
    if (layer->sprite < 0) {
      UtilErrorTextSetF("Sprite doesn't exist: %i,%i", spriteNo[0], spriteNo[1]);
      UtilErrorTextAppend("\nError in ");
      UtilErrorTextAppend(header);
      return false;
    }
    const Sprite* spr = SprArchiveSprite(bg->sprites, layer->sprite);
    // ParallaxRead multiplies this width by xscale and BgParallaxInit makes one row per unit of
    // height, so both must be set before those run.
    layer->width = spr->width;
    layer->height = spr->height;
  } else if (layer->type == kBgAnim) {
    AnimPlayerInit(&layer->anim, bg->anims, bg->sprites);
    // A file without animations passes BgAnimsRead; the error comes here, once a layer asks for an
    // action.
    if (!bg->anims || !AnimPlayerActionSet(&layer->anim, 0, layer->actionNo)) {
      UtilErrorTextSet("Error adding anim for ");
      UtilErrorTextAppend(header);
      return false;
    }
  }
  return true;
}

// Reads the keys that cannot fail the layer, straight into the array's entry. It must run before
// ParallaxRead, which hands the tileX read here to BgParallaxInit as the tile flags.
void LayerTailRead(TxtFile* txt, BgLayer* layer) {
  TxtParseGetInt(txt, "id", &layer->id);
  TxtParseGetFmt(txt, "tile", "%i,%i", &layer->tileX, &layer->tileY);
  if (TxtParseGetFmt(txt, "tilespacing", "%i,%i", &layer->tileSpaceX, &layer->tileSpaceY) && layer->type == kBgAnim) {
    // When the key is read, an animation layer's spacing is raised to at least 1 each way, so 0,0
    // becomes 1,1. Without the key it stays 0.
    layer->tileSpaceX = UtilMax(layer->tileSpaceX, 1);
    layer->tileSpaceY = UtilMax(layer->tileSpaceY, 1);
  }
  int32_t w[4];
  // Read into a local first, so a key with fewer than four numbers leaves the layer without a
  // window. The key's order is x1, y1, x2, y2, but the fields are declared x1, x2, y1, y2.
  if (TxtParseGetFmt(txt, "window", "%i,%i,%i,%i", &w[0], &w[1], &w[2], &w[3]) == 4) {
    layer->window = 1;
    layer->winX1 = w[0], layer->winY1 = w[1], layer->winX2 = w[2], layer->winY2 = w[3];
  }
  TxtParseGetFmt(txt, "windowdelta", "%f,%f", &layer->winDeltaX, &layer->winDeltaY);
  TxtParseGetInt(txt, "positionlink", &layer->positionLink);
  TxtParseGetFmt(txt, "sin.x", "%f,%f,%f", &layer->sinAmpX, &layer->sinPeriodX, &layer->sinTimeX);
  TxtParseGetFmt(txt, "sin.y", "%f,%f,%f", &layer->sinAmpY, &layer->sinPeriodY, &layer->sinTimeY);
}

// Takes the top and bottom widths from width when both numbers are there, else from xscale times
// the sprite's width: 1,2 on a sprite 320 wide gives 320 and 640. Only the first way sets given,
// which lets BgParallaxInit resample the rows.
bool ParallaxRead(Background* bg, TxtFile* txt, const char* header, BgLayer* layer) {
  int32_t top = 0, bottom = 0, given = 0;
  float scale[2];
  if (TxtParseGetFmt(txt, "width", "%i,%i", &top, &bottom) == 2) {
    given = 1;
  } else if (TxtParseGetFmt(txt, "xscale", "%f,%f", &scale[0], &scale[1]) == 2) {
    top = UtilFloatToInt(static_cast<double>(layer->width) * scale[0]);
    bottom = UtilFloatToInt(static_cast<double>(layer->width) * scale[1]);
  } else {
    // An incomplete width may have left a number in top, so both go back to 0 and the test below
    // rejects the layer.
    top = bottom = 0;
  }
  // Both widths divide and size the rows: neither may be 0 or less.
  if (top <= 0 || bottom <= 0) {
    UtilErrorTextSetF("Missing or invalid width or xscale for parallax in %s.", header);
    return false;
  }
  float start = 100, delta = 0;
  TxtParseGetFloat(txt, "yscalestart", &start);
  TxtParseGetFloat(txt, "yscaledelta", &delta);
  // The file gives percent and the layer keeps tenths of a percent, hence the factor 10: the
  // default start of 100 is stored as 1000.
  if (!BgParallaxInit(bg, layer, top, bottom, UtilFloatToInt(static_cast<double>(start) * 10), delta * 10,
                      layer->tileX, given)) {
    UtilErrorTextSetF("Can't init parallax in %s.", header);
    return false;
  }
  return true;
}

// Sets the fields whose default is not 0. The sprite of -1 stands for none, which BgParallaxInit
// refuses.
BgLayer LayerDefaults() {
  BgLayer layer{};
  layer.alphaSrc = 256;
  layer.trans = -1;
  layer.scale = 1;
  layer.enabled = layer.visible = 1;
  layer.sprite = -1;
  return layer;
}

// Reads one layer in a fixed order: the head says which type it is, the sprite or animation gives
// its size, then the layer joins the array and the rest is read. A failure before ArrayAdd leaves
// nothing in the array.
bool LayerRead(Background* bg, TxtFile* txt, int32_t group, int32_t index) {
  TxtParseGroupSeek(txt, group);
  const char* header = TxtParseGroupHeader(txt, group);
  BgLayer layer = LayerDefaults();
  int32_t spriteNo[2] = {-1, -1};
  if (!LayerHeadRead(txt, header, &layer, spriteNo) || !LayerShowSet(bg, header, &layer, spriteNo)) return false;
  // The index is the key that BgLayerGet looks up later. From here on work on added, not on the
  // local: the rows ParallaxRead allocates must hang on the array's entry, where BgFree finds
  // them.
  const int32_t slot = ArrayAdd(bg->layers, &layer, 0, index);
  if (slot < 0) {
    UtilErrorTextSet("Out of memory.");
    return false;
  }
  BgLayer* added = ArrayOf<BgLayer>::At(bg->layers, slot);
  LayerTailRead(txt, added);
  return added->type != kBgParallax || ParallaxRead(bg, txt, header, added);
}

// ---- Controllers ----

struct CtrlName {
  const char* name;
  int32_t type;
};
constexpr CtrlName kCtrlNames[] = {
    {"visible", kBgCtrlVisible}, {"enable", kBgCtrlEnable}, {"velset", kBgCtrlVelSet}, {"veladd", kBgCtrlVelAdd},
    {"posset", kBgCtrlPosSet},   {"posadd", kBgCtrlPosAdd}, {"anim", kBgCtrlAnim},     {"sinx", kBgCtrlSinX},
    {"siny", kBgCtrlSinY},       {"null", kBgCtrlNull},     {"dummy", kBgCtrlDummy},
};

// Compares whole names, ignoring case, unlike the layer types. "null" and "dummy" are valid and
// change no layer; -1 makes CtrlRead report an invalid type.
int32_t CtrlTypeOf(const char* name) {
  for (const CtrlName& c : kCtrlNames) {
    if (StrEqualNoCase(name, c.name)) return c.type;
  }
  return -1;
}

// At most kBgCtrlIdMax ids, -1 terminated; the count read.
int32_t CtrlIdsRead(TxtFile* txt, int32_t ids[kBgCtrlIdMax + 1]) {
  int32_t v[kBgCtrlIdMax];
  // The format has as many conversions as kBgCtrlIdMax, and the two must change together. Ten ids
  // fill ids[0] to ids[9] and the end mark goes to ids[10], hence the extra element.
  const int32_t n = TxtParseGetFmt(txt, "ctrlid", "%i,%i,%i,%i,%i,%i,%i,%i,%i,%i", &v[0], &v[1], &v[2], &v[3],
                                   &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]);
  // ids is not touched here, so the caller keeps the list it already had, such as the one copied
  // from the template.
  if (n <= 0) return 0;
  for (int32_t i = 0; i < n; ++i) ids[i] = v[i];
  ids[n] = -1;
  return n;
}

// The -1 values cannot be left at zero: 0 would be a real layer id and a real loop time.
BgController CtrlTemplate() {
  BgController c{};
  c.ctrlIds[0] = -1;
  c.eventId = -1;
  c.loopTime = -1;
  return c;
}

// Starts from a fresh template, so keys of an earlier ctrldef do not carry over into this one.
void CtrlDefRead(TxtFile* txt, BgController* tmpl) {
  *tmpl = CtrlTemplate();
  TxtParseGetInt(txt, "looptime", &tmpl->loopTime);
  TxtParseGetInt(txt, "eventID", &tmpl->eventId);
  CtrlIdsRead(txt, tmpl->ctrlIds);
}

bool CtrlRead(TxtFile* txt, const char* header, int32_t index, int32_t count, const BgController& tmpl,
              BgController* c) {
  *c = tmpl;
  int32_t ids[kBgCtrlIdMax + 1];
  // The group's own ids replace the template's list as a whole; the two are not merged.
  if (CtrlIdsRead(txt, ids) > 0) std::memcpy(c->ctrlIds, ids, sizeof ids);
  const char* type = TxtParseGetValue(txt, "type");
  if (!type) {
    UtilErrorTextSetF("\n%i/%i %s: Missing \"type\" parameter.", index, count, header);
    return false;
  }
  c->ctrlType = CtrlTypeOf(type);
  if (c->ctrlType < 0) {
    UtilErrorTextSetF("\n%s: Invalid type: ", header);
    UtilErrorTextAppend(type);
    return false;
  }
  int32_t t[3] = {0, 0, 0};
  const int n = TxtParseGetFmt(txt, "time", "%i,%i,%i", &t[0], &t[1], &t[2]);
  c->startTime = t[0];
  // time = 60 gives a window of one tick, 60 to 60, and time = 10,20 runs from 10 to 20. A third
  // number replaces the template's loop time. With no time key the window is 0 to 0.
  c->endTime = n < 2 ? t[0] : t[1];
  if (n >= 3) c->loopTime = t[2];
  // Marked absent before the reads, so that a posset with x alone leaves the layer's y as it is.
  c->x = c->y = kBgNotGiven;
  switch (c->ctrlType) {
    case kBgCtrlVisible:
    case kBgCtrlEnable:
    case kBgCtrlAnim:
      // Without the key the value stays 0, so visible and enable then switch the layer off and
      // anim asks for action 0.
      TxtParseGetInt(txt, "value", &c->value);
      break;
    case kBgCtrlPosSet:
    case kBgCtrlVelSet:
    case kBgCtrlPosAdd:
    case kBgCtrlVelAdd:
      TxtParseGetFloat(txt, "x", &c->x);
      TxtParseGetFloat(txt, "y", &c->y);
      break;
    case kBgCtrlSinX:
    case kBgCtrlSinY:
      TxtParseGetFmt(txt, "value", "%f,%f,%f", &c->sin[0], &c->sin[1], &c->sin[2]);
      break;
    default:
      break;
  }
  return true;
}

// The first pass counts the controllers to size the array, the second fills it in file order. That
// order matters: a ctrldef sets the template for the ctrl groups after it, up to the next ctrldef,
// and has no effect on those before it.
bool CtrlsRead(Background* bg, TxtFile* txt, const std::string& prefix) {
  const std::string def = prefix + "ctrldef", ctrl = prefix + "ctrl";
  int32_t count = 0;
  for (int32_t g = 0; g < txt->groupCount; ++g) {
    if (GroupOf(TxtParseGroupHeader(txt, g), ctrl)) ++count;
  }
  if (count == 0) return true;
  bg->ctrls = static_cast<BgController*>(UtilCalloc(static_cast<size_t>(count), sizeof(BgController)));
  if (!bg->ctrls) {
    UtilErrorTextSet("Out of memory.");
    return false;
  }
  BgController tmpl = CtrlTemplate();
  for (int32_t g = 0; g < txt->groupCount; ++g) {
    const char* header = TxtParseGroupHeader(txt, g);
    const bool isDef = GroupOf(header, def);
    if (!isDef && !GroupOf(header, ctrl)) continue;
    TxtParseGroupSeek(txt, g);
    if (isDef) {
      CtrlDefRead(txt, &tmpl);
      continue;
    }
    if (!CtrlRead(txt, header, bg->ctrlCount, count, tmpl, &bg->ctrls[bg->ctrlCount])) {
      UtilErrorTextAppend("\nError reading bg control data");
      return false;
    }
    // Raised only after a full read, so ctrlCount covers no half-read controller.
    ++bg->ctrlCount;
  }
  return true;
}

// ---- Parallax rows ----

uint8_t* RowResample(const uint8_t* source, int32_t sourceWidth, int32_t width) {
  auto* row = static_cast<uint8_t*>(UtilCalloc(static_cast<size_t>(width), 1));
  if (!row) return nullptr;
  // Picks the nearest source pixel to the left: 4 pixels stretched to 8 take sources
  // 0,0,1,1,2,2,3,3. The product is formed in 64 bits as it can pass the int32_t range, and j
  // below width keeps the index below sourceWidth.
  for (int32_t j = 0; j < width; ++j) row[j] = source[int64_t{j} * sourceWidth / width];
  return row;
}

// Runs in a straight line from top at row 0 to bottom at the last row: 100 to 200 over 101 rows
// gives 150 at row 50.
int32_t RowWidth(int32_t top, int32_t bottom, int32_t row, int32_t height) {
  if (height <= 1) return top;  // a one-row floor is its top row
  return UtilFloatToInt(top + static_cast<double>(bottom - top) * row / (height - 1));
}

}  // namespace

int BgGroupOf(const char* header, const char* prefix) {
  const size_t n = prefix ? std::strlen(prefix) : 0;
  // The length test also keeps the read of header[1 + n] inside the string, at worst on its
  // terminator.
  if (!header || header[0] != '[' || std::strlen(header + 1) < n) return 0;
  if (!StrEqualNoCaseN(header + 1, prefix, static_cast<int>(n))) return 0;
  const char after = header[1 + n];
  // The character after the prefix keeps the groups apart: for "BG", "[BG 1]" and "[BG]" match,
  // while "[BGdef]" and "[BGctrl 1]" do not.
  return after == ' ' || after == '\t' || after == ']' ? 1 : 0;
}

SprArchive* BgSpritesRead(TxtFile* txt, const char* folder, SprArchive* archive, int32_t* owned) {
  *owned = 0;
  // A file named by the group wins over the caller's archive, and there is no fall back to that
  // archive when reading it fails.
  if (const char* spr = TxtParseGetValue(txt, "spr")) {
    // A content name stays inside the folder it is looked up in.
    char path[kPathMax];
    SprArchive* sprites = nullptr;
    if (PathIsConfined(spr) && PathJoin(path, folder ? folder : "", spr)) sprites = SprReadFile(path);
    if (!sprites) {
      UtilErrorTextSetF("Error reading sprite %s", spr);
      return nullptr;
    }
    *owned = 1;
    return sprites;
  }
  if (!archive) UtilErrorTextSet("Error: sff file must be specified");
  return archive;
}

int BgAnimsRead(TxtFile* txt, AnimSet* given, AnimSet** anims, int32_t* owned) {
  *owned = 0;
  *anims = given;
  if (given) return 1;
  bool any = false;
  for (int32_t g = 0; g < txt->groupCount && !any; ++g) {
    const char* h = TxtParseGroupHeader(txt, g);
    any = h[0] == '[' && StrPrefixNoCase(h + 1, "begin action ");
  }
  // Having no animations is a success with *anims null; 0 is kept for a parse that failed.
  if (!any) return 1;
  *anims = AnimParse(txt);
  if (!*anims) {
    UtilErrorTextAppend("\nError loading anim.");
    return 0;
  }
  *owned = 1;
  return 1;
}

int BgParallaxInit(Background* bg, BgLayer* layer, int32_t a, int32_t b, int32_t yscaleStart, float yscaleDelta,
                   int32_t tileFlags, int32_t widthsGiven) {
  // a divides in widthRatio and both widths size the rows, so neither may be 0 or less.
  if (!bg || !layer || layer->sprite < 0 || a <= 0 || b <= 0) return 0;
  Sprite* spr = SprArchiveSprite(bg->sprites, layer->sprite);
  uint8_t* pixels = SprPixelsWrite(bg->sprites, layer->sprite);
  if (spr->storage != kSpriteRaw || !pixels || !spr->rowOffsets) return 0;
  layer->type = kBgParallax;
  // From here layer->width is the floor's top width, while spr->width is still the width of the
  // source rows.
  layer->width = a;
  layer->yscaleStart = yscaleStart;
  layer->yscaleDelta = yscaleDelta;
  layer->tileX = tileFlags & 1;
  layer->tileY = 0;
  layer->widthsGiven = widthsGiven;
  layer->widthRatio = static_cast<float>(b) / static_cast<float>(a);
  const int32_t height = layer->height;
  layer->rowWidths = static_cast<int32_t*>(UtilCalloc(static_cast<size_t>(height), sizeof(int32_t)));
  layer->rows = static_cast<uint8_t**>(UtilCalloc(static_cast<size_t>(height), sizeof(uint8_t*)));
  if (!layer->rowWidths || !layer->rows) return 0;
  // RowResample handles one byte per pixel, so only 8 bit sprites are resampled. Otherwise the
  // rows point into the sprite's own pixels, which must then outlive the layer.
  const bool resample = widthsGiven && spr->bitsPerPixel == 8;
  // Set before the first row is made, so that a failure further down still lets LayerRowsFree
  // release the rows made so far.
  layer->ownsRows = resample ? 1 : 0;
  int64_t bytes = 0;
  for (int32_t r = 0; r < height; ++r) {
    uint8_t* source = pixels + spr->rowOffsets[r];
    if (!resample) {
      layer->rowWidths[r] = spr->width;
      layer->rows[r] = source;
      continue;
    }
    layer->rowWidths[r] = RowWidth(a, b, r, height);
    bytes += layer->rowWidths[r];
    // Checked before the row is allocated. With rows of 100000 bytes, 671 fit under the limit of
    // 67108864 and the next one fails.
    if (bytes > kBgParallaxBytesMax) return 0;
    layer->rows[r] = RowResample(source, spr->width, layer->rowWidths[r]);
    if (!layer->rows[r]) return 0;
  }
  return 1;
}

// Counts the matching groups first, which rejects a file without layers before anything is
// allocated and gives the array its size. Sprites and animations come before the layers that refer
// to them, and one bad layer or controller fails the whole background.
Background* BgParse(TxtFile* txt, const char* folder, const char* prefix, SprArchive* archive, AnimSet* anims) {
  if (!txt || !prefix) return nullptr;
  const std::string p = prefix;
  int32_t layerCount = 0;
  for (int32_t g = 0; g < txt->groupCount; ++g) {
    if (GroupOf(TxtParseGroupHeader(txt, g), p)) ++layerCount;
  }
  if (layerCount == 0) {
    UtilErrorTextSetF("Need at least one [%s] type bg", prefix);
    return nullptr;
  }
  auto* bg = static_cast<Background*>(UtilCalloc(1, sizeof(Background)));
  if (!bg) {
    UtilErrorTextSet("Out of memory.");
    return nullptr;
  }
  if (!DefRead(bg, txt, folder ? folder : "", p, archive)) return Fail(bg);
  if (!BgAnimsRead(txt, anims, &bg->anims, &bg->ownsAnims)) return Fail(bg);
  bg->layers = ArrayOf<BgLayer>::Create(layerCount);
  if (!bg->layers) {
    UtilErrorTextSet("Out of memory.");
    return Fail(bg);
  }
  int32_t index = 0;
  for (int32_t g = 0; g < txt->groupCount; ++g) {
    if (!GroupOf(TxtParseGroupHeader(txt, g), p)) continue;
    // index grows only for matching groups, so keys run 0, 1, 2 without gaps even when other
    // groups lie between the layers.
    if (!LayerRead(bg, txt, g, index++)) return Fail(bg);
  }
  if (!CtrlsRead(bg, txt, p)) return Fail(bg);
  std::memcpy(bg->curClearColour, bg->clearColour, sizeof bg->clearColour);
  return bg;
}

Background* BgLoad(const char* path, const char* prefix, SprArchive* archive, AnimSet* anims) {
  TxtFile* txt = TxtParseOpen(path);
  if (!txt) {
    UtilErrorTextSet("");
    UtilErrorTextAppend("\nTXTPARSE error opening ");
    UtilErrorTextAppend(path);
    return nullptr;
  }
  char folder[kPathMax], name[kPathMax];
  PathSplit(path, folder, name);
  Background* bg = BgParse(txt, folder, prefix, archive, anims);
  // Closed on success and on failure alike, before the result is looked at.
  TxtParseClose(txt);
  if (!bg) {
    // Appended, so that a message left by BgParse stays in front of the path.
    UtilErrorTextAppend("\nBG error reading ");
    UtilErrorTextAppend(path);
  }
  return bg;
}
