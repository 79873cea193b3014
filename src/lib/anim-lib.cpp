/*
 * Turns animation text into sets of actions, each a timed list of elements with collision boxes,
 * plays them one tick at a time and hands the current sprite to a draw sink. Loading runs from the
 * file through its action groups to their element lines, and any error drops the whole set. Box
 * lists are reference counted, because one default list can serve many elements. A player points
 * at a set and a sprite archive and keeps its own clock; setting an action must be followed by a
 * tick before anything is drawn. The sink is one variable shared by all players.
 */
#include "lib/anim-lib.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "lib/spr-lib.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

// Until a sink is set this is null, and PrepareItem then refuses every draw.
AnimDrawSink gDrawSink = nullptr;

constexpr char kActionPrefix[] = "begin action ";
// sizeof counts the closing null, so one is taken off: 13 characters, the trailing blank included,
// which leaves a header pointer right at the number.
constexpr int kActionPrefixLength = sizeof kActionPrefix - 1;
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool PrefixNoCase(const char* text, const char* prefix) {
  return StrEqualNoCaseN(text, prefix, static_cast<int>(std::strlen(prefix)));
}

// Leading decimal integer (blanks, sign, digits), clamped to int32; 0 when
// there is none. Sets *end past what was read.
int32_t LeadingInt(const char* p, const char** end = nullptr) {
  while (IsBlank(*p)) ++p;
  bool negative = false;
  // Blanks are skipped before the sign but not after it, so "- 5" reads as 0.
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  int64_t v = 0;
  while (IsDigit(*p)) {
    // Digits past the int32 range are still consumed, so *end lands behind the number, but no
    // longer added. v stays below 21474836480, well inside 64 bits, and the clamp below then gives
    // the int32 limit.
    if (v <= kInt32Max) v = v * 10 + (*p - '0');
    ++p;
  }
  if (end) *end = p;
  return UtilClampInt(negative ? -v : v);
}

// An element line starts with a digit or '-', or with 'L' and a digit.
bool IsElementLine(const char* line) {
  if (IsDigit(line[0]) || line[0] == '-') return true;
  return (line[0] == 'L' || line[0] == 'l') && IsDigit(line[1]);
}

// Steps over the 'L' that may lead an element line, so that the first field starts at its number:
// "L5,0,..." is parsed from the '5'.
const char* ElementText(const char* line) {
  while (*line && !IsDigit(*line) && *line != '-') ++line;
  return line;
}

bool IsActionHeader(const char* header) {
  return header && header[0] == '[' && PrefixNoCase(header + 1, kActionPrefix);
}

// The sum is made in 64 bits, as an int32 overflow would be undefined; long element times stick at
// the limit.
int32_t SatAdd(int32_t a, int32_t b) { return UtilClampInt(static_cast<int64_t>(a) + b); }

// Transparency field: the first 'A' or 'S' met decides.
void ParseTrans(const char* p, const char* end, AnimElement* elem) {
  // Examples: "A" gives mode 1, "S" mode 2, "A1" mode 3 with 256 and 128, "AS128D64" mode 3 with
  // 128 and 64. Other characters before the deciding letter are passed over.
  for (; p < end; ++p) {
    const char c = *p;
    if (c == 'A' || c == 'a') {
      const char next = p + 1 < end ? p[1] : '\0';
      if (next == '1') {
        elem->trans = 3;
        elem->alphaSrc = 256;
        elem->alphaDst = 128;
      } else if (next == 'S' || next == 's') {
        const char* q = p + 2;
        elem->trans = 3;
        // A bare "AS" keeps the full source weight of 256. LeadingInt moves q behind the digits,
        // where the optional 'D' is looked for; without a number after it the destination weight
        // stays 0.
        elem->alphaSrc = (q < end && IsDigit(*q)) ? LeadingInt(q, &q) : 256;
        elem->alphaDst = 0;
        if (q < end && (*q == 'D' || *q == 'd') && q + 1 < end && IsDigit(q[1])) elem->alphaDst = LeadingInt(q + 1);
      } else {
        elem->trans = 1;
      }
      return;
    }
    if (c == 'S' || c == 's') {
      elem->trans = 2;
      return;
    }
  }
}

// Multiplying as double keeps large coordinates exact, which a float with its 24-bit mantissa
// would not.
int32_t ScaleCoord(int32_t v, float scale) { return UtilFloatToInt(static_cast<double>(v) * scale); }

}  // namespace

// Returns the sink that was set before, so a caller can put it back afterwards.
AnimDrawSink AnimDrawSinkSet(AnimDrawSink sink) {
  AnimDrawSink old = gDrawSink;
  gDrawSink = sink;
  return old;
}

// Collision boxes.

ClsnList* ClsnListCreate(int32_t capacity) {
  // The capacity is fixed for the list's life. The one reference it starts with belongs to the
  // caller, who gives it up through ClsnListRelease.
  if (capacity <= 0) return nullptr;
  auto* list = static_cast<ClsnList*>(UtilCalloc(1, sizeof(ClsnList)));
  if (!list) return nullptr;
  list->boxes = static_cast<ClsnBox*>(UtilCalloc(static_cast<size_t>(capacity), sizeof(ClsnBox)));
  if (!list->boxes) {
    UtilFree(list);
    return nullptr;
  }
  list->valid = 1;
  list->capacity = capacity;
  list->refCount = 1;
  return list;
}

// Unlike ClsnListAddRef this copies the boxes, so the copy can be changed without touching other
// holders of the original. It starts with one reference of its own and the same capacity.
ClsnList* ClsnListClone(const ClsnList* list) {
  if (!list) return nullptr;
  ClsnList* copy = ClsnListCreate(list->capacity);
  if (!copy) return nullptr;
  std::memcpy(copy->boxes, list->boxes, sizeof(ClsnBox) * static_cast<size_t>(list->count));
  copy->count = list->count;
  copy->valid = list->valid;
  return copy;
}

// Passes its argument through, null included, so the result can be stored directly as the new
// holder's pointer.
ClsnList* ClsnListAddRef(ClsnList* list) {
  if (list) ++list->refCount;
  return list;
}

void ClsnListRelease(ClsnList* list) {
  if (!list) return;
  // The test sees the count before the decrement: the holder of the last reference, count 1, frees
  // the boxes and then the list.
  if (list->refCount-- <= 1) {
    UtilFree(list->boxes);
    UtilFree(list);
  }
}

// A full list is left as it is and 0 returned; it never grows. The stored box's type becomes 0
// whatever the caller's box held.
int ClsnListAppend(ClsnList* list, const ClsnBox* box) {
  if (!list || list->count >= list->capacity) return 0;
  list->boxes[list->count] = *box;
  list->boxes[list->count].type = 0;
  ++list->count;
  return 1;
}

// The corners are stored as given. ClsnListOverlap expects x1 <= x2 and y1 <= y2, so the caller
// has to pass them in that order.
int ClsnListPush(ClsnList* list, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const ClsnBox box = {0, x1, y1, x2, y2};
  return ClsnListAppend(list, &box);
}

namespace {

// "clsnN[i] = x1, y1, x2, y2": four integers after the '=', each starting at
// the next digit or '-' after the comma that ends the one before.
bool ParseBoxLine(const char* line, ClsnBox* box) {
  // Neither the kind digit nor the index in brackets is checked: boxes are taken in the order of
  // their lines.
  if (!PrefixNoCase(line, "clsn")) return false;
  const char* p = std::strchr(line, '=');
  if (!p) return false;
  ++p;
  int32_t v[4];
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      p = std::strchr(p, ',');
      if (!p) return false;
      ++p;
    }
    while (*p && !IsDigit(*p) && *p != '-') ++p;
    if (!*p) return false;
    v[k] = LeadingInt(p, &p);
  }
  *box = {0, v[0], v[1], v[2], v[3]};
  return true;
}

// Establishes x1 <= x2 and y1 <= y2, which the interval test in ClsnListOverlap depends on.
void NormaliseBox(ClsnBox* box) {
  if (box->x1 > box->x2) UtilSwap(&box->x1, &box->x2);
  if (box->y1 > box->y2) UtilSwap(&box->y1, &box->y2);
}

// Looks ahead from the cursor to the next line that starts with '[' or the end of the text,
// without moving the cursor.
int32_t LinesLeftInGroup(const TxtFile* txt) {
  int32_t n = 0;
  for (int32_t k = txt->cursor; k < txt->lineCount && txt->lines[k][0] != '['; ++k) ++n;
  return n;
}

}  // namespace

// Reads the box lines that follow a heading such as "clsn1: 2" or "clsn1Default: 2" and returns a
// list the caller owns. A negative linesLeft makes it count the group's remaining lines itself. On
// null the text's cursor may already have moved past some box lines.
ClsnList* ClsnListParse(const char* header, TxtFile* txt, float scaleX, float scaleY, int32_t linesLeft) {
  if (!header || !txt || std::strlen(header) <= 5) return nullptr;
  // The search starts behind the five characters of "clsn1", so a word such as "Default" may stand
  // before the colon. The length test above keeps header + 5 inside the string.
  const char* colon = std::strchr(header + 5, ':');
  if (!colon) return nullptr;
  const char* p = colon + 1;
  while (IsBlank(*p)) ++p;
  if (!IsDigit(*p)) return nullptr;
  int32_t n = LeadingInt(p);
  // A count of 0 is refused like a missing one, so a returned list holds at least one box.
  if (n <= 0) return nullptr;
  // The announced count sizes the list: it can be no more than the lines
  // the group still holds.
  if (linesLeft < 0) linesLeft = LinesLeftInGroup(txt);
  if (n > linesLeft) return nullptr;
  ClsnList* list = ClsnListCreate(n);
  if (!list) return nullptr;
  const bool scaled = scaleX != 1.0f || scaleY != 1.0f;
  for (int32_t i = 0; i < n; ++i) {
    const char* line = TxtParseLineNext(txt);
    ClsnBox box;
    if (!line || !ParseBoxLine(line, &box)) {
      // One bad or missing line drops the whole list; a partly filled one is never returned.
      ClsnListRelease(list);
      return nullptr;
    }
    // Scale before normalising: a negative scale swaps the corners.
    if (scaled) {
      box.x1 = ScaleCoord(box.x1, scaleX);
      box.x2 = ScaleCoord(box.x2, scaleX);
      box.y1 = ScaleCoord(box.y1, scaleY);
      box.y2 = ScaleCoord(box.y2, scaleY);
    }
    NormaliseBox(&box);
    ClsnListAppend(list, &box);
  }
  return list;
}

// Tests each box of a against each of b, with b moved by dx, dy relative to a. Null or invalid
// lists, and mirror values other than 0 and 1, count as no contact.
int ClsnListOverlap(const ClsnList* a, const ClsnList* b, int32_t dx, int32_t dy, int32_t mirrorA, int32_t mirrorB) {
  if (!a || !b || !a->valid || !b->valid) return 0;
  if ((mirrorA != 0 && mirrorA != 1) || (mirrorB != 0 && mirrorB != 1)) return 0;
  for (int32_t i = 0; i < a->count; ++i) {
    const ClsnBox& ba = a->boxes[i];
    // Mirroring negates both x values and swaps them, so the left edge stays the smaller: 10..30
    // becomes -30..-10. 64 bits leave room for the negation and for the offsets below.
    const int64_t ax1 = mirrorA ? -static_cast<int64_t>(ba.x2) : ba.x1;
    const int64_t ax2 = mirrorA ? -static_cast<int64_t>(ba.x1) : ba.x2;
    for (int32_t j = 0; j < b->count; ++j) {
      const ClsnBox& bb = b->boxes[j];
      const int64_t bx1 = (mirrorB ? -static_cast<int64_t>(bb.x2) : bb.x1) + dx;
      const int64_t bx2 = (mirrorB ? -static_cast<int64_t>(bb.x1) : bb.x2) + dx;
      const int64_t by1 = static_cast<int64_t>(bb.y1) + dy;
      const int64_t by2 = static_cast<int64_t>(bb.y2) + dy;
      // Edges are inclusive: 0..10 and 10..20 touch and count as contact, while one more unit of
      // dx parts them.
      if (ax1 <= bx2 && bx1 <= ax2 && ba.y1 <= by2 && by1 <= ba.y2) return 1;
    }
  }
  return 0;
}

// Element lines.

int AnimParseElem(const char* text, AnimElement* elem, const char* header, int32_t index) {
  // Fields the line leaves out keep these defaults: no flip, transparency mode 0, source weight
  // 256, destination weight 0, no box lists.
  std::memset(elem, 0, sizeof *elem);
  elem->alphaSrc = 256;
  constexpr int kMaxFields = 7;
  const char* start[kMaxFields];
  const char* end[kMaxFields];
  int fields = 0;
  const char* p = text;
  for (;;) {
    while (IsBlank(*p)) ++p;
    const char* comma = std::strchr(p, ',');
    const char* stop = comma ? comma : p + std::strlen(p);
    // Fields beyond the seventh are counted but not stored, so extra ones do no harm.
    if (fields < kMaxFields) {
      start[fields] = p;
      end[fields] = stop;
    }
    ++fields;
    // A comma that ends the text opens no further field: "0,1,0,0,5," has five.
    if (!comma || comma[1] == '\0') break;
    p = comma + 1;
  }
  // Group, image, x, y and time are required; flip and transparency may be missing.
  if (fields < 5) {
    UtilErrorTextSetF("Too few arguments on element %i of %s:\n%s (%i)", static_cast<int>(index + 1),
                      header ? header : "", text, fields);
    return 0;
  }
  int32_t* ints[5] = {&elem->group, &elem->image, &elem->x, &elem->y, &elem->time};
  // An empty field reads as 0, so "0,1,,,5" places image 1 of group 0 at offset 0, 0 for 5 ticks.
  for (int k = 0; k < 5; ++k) *ints[k] = start[k] < end[k] ? LeadingInt(start[k]) : 0;
  if (fields > 5) {
    // The letters may come in either order and case, and "HV" sets both flags.
    for (const char* q = start[5]; q < end[5]; ++q) {
      if (*q == 'H' || *q == 'h') elem->flags |= kAnimFlipH;
      if (*q == 'V' || *q == 'v') elem->flags |= kAnimFlipV;
    }
  }
  if (fields > 6) ParseTrans(start[6], end[6], elem);
  return 1;
}

// Loading.

namespace {

// The elements hold counted references to their lists, which must be given back before the array
// that stores the pointers goes. A default list shared by several elements disappears with its
// last holder.
void FreeElements(SlotArray* elements) {
  if (!elements) return;
  for (int32_t slot = 0; slot < elements->capacity; ++slot) {
    if (!elements->slots[slot].used) continue;
    AnimElement* elem = ArrayOf<AnimElement>::At(elements, slot);
    ClsnListRelease(elem->clsn1);
    ClsnListRelease(elem->clsn2);
  }
  ArrayFree(elements);
}

// The state carried between the lines of one action. ParseAction makes a new parser for each
// action, so defaults don't reach into the next one. It must not be copied, since two destructors
// would release the same references.
struct ActionParser {
  TxtFile* txt;
  const char* header;
  float scaleX;
  float scaleY;
  int32_t linesLeft;
  // Lists waiting for the next element (one reference each) and the
  // current defaults (one reference each, held by the parser).
  ClsnList* pending[2] = {nullptr, nullptr};
  ClsnList* defaults[2] = {nullptr, nullptr};
  // Set when a default list is read and cleared by the next element, which thereby gets the flag
  // marking where that default was declared.
  bool pendingDefault[2] = {false, false};
  bool loopMark = false;

  // Covers the error paths as well as the normal end: it drops lists no element took and the
  // parser's own hold on the defaults.
  ~ActionParser() {
    for (int k = 0; k < 2; ++k) {
      ClsnListRelease(pending[k]);
      ClsnListRelease(defaults[k]);
    }
  }

  // Keeps linesLeft in step with the cursor, so that ClsnListParse can check an announced box
  // count against it without counting again.
  const char* NextLine() {
    const char* line = TxtParseLineNext(txt);
    if (line) --linesLeft;
    return line;
  }

  // Reads up to the element line, taking in loop marks and box lists.
  const char* ReadToElement(int32_t index) {
    for (;;) {
      const char* line = NextLine();
      if (!line) {
        UtilErrorTextSetF("Error reading line in %s elem %i", header, static_cast<int>(index + 1));
        return nullptr;
      }
      // Loop marks and box lists met before this line belong to the element it describes. Lines of
      // no known kind are skipped.
      if (IsElementLine(line)) return line;
      if (PrefixNoCase(line, "loopstart")) {
        loopMark = true;
      } else if (PrefixNoCase(line, "clsn1") || PrefixNoCase(line, "clsn2")) {
        // Maps "clsn1" to index 0 and "clsn2" to index 1 of the pairs below.
        const int kind = line[4] - '1';
        ClsnList* list = ClsnListParse(line, txt, scaleX, scaleY, linesLeft);
        if (!list) {
          UtilErrorTextSetF("Error in clsn%i in %s elem %i", kind + 1, header, static_cast<int>(index));
          return nullptr;
        }
        // ClsnListParse takes its box lines straight from the text, past NextLine, so they are
        // subtracted here.
        linesLeft -= list->count;
        if (line[5] == 'd' || line[5] == 'D') {
          // Earlier elements keep the former default alive through their own references; only the
          // parser's is dropped.
          ClsnListRelease(defaults[kind]);
          defaults[kind] = list;
          pendingDefault[kind] = true;
        } else {
          // A second list of the same kind before one element replaces the first.
          ClsnListRelease(pending[kind]);
          pending[kind] = list;
        }
      }
    }
  }

  // Hands the element its lists: its own, else the current default.
  void GiveLists(AnimElement* elem) {
    ClsnList** slots[2] = {&elem->clsn1, &elem->clsn2};
    const int32_t defaultFlag[2] = {kAnimClsn1Default, kAnimClsn2Default};
    for (int k = 0; k < 2; ++k) {
      // An own list passes its reference on to the element and is used once. A default gains a
      // reference and stays for later elements.
      if (pending[k]) {
        *slots[k] = pending[k];
        pending[k] = nullptr;
      } else {
        *slots[k] = ClsnListAddRef(defaults[k]);
      }
      if (pendingDefault[k]) elem->flags |= defaultFlag[k];
      pendingDefault[k] = false;
    }
  }
};

// First pass over the group, needed to size the element array. It uses the same line test as
// ReadToElement, so both passes agree on the number, and it rewinds so the second pass starts at
// the top.
int32_t CountElementLines(TxtFile* txt, int32_t* groupLines) {
  int32_t elements = 0, lines = 0;
  for (const char* line = TxtParseLineFirst(txt); line; line = TxtParseLineNext(txt)) {
    ++lines;
    if (IsElementLine(line)) ++elements;
  }
  TxtParseLineRewind(txt);
  *groupLines = lines;
  return elements;
}

// On success the action owns its elements. On failure its elements are released, the pointer is
// null and the error text is set, so the caller has nothing of this action to free.
bool ParseAction(TxtFile* txt, const char* header, float scaleX, float scaleY, AnimAction* action) {
  std::memset(action, 0, sizeof *action);
  int32_t groupLines = 0;
  const int32_t count = CountElementLines(txt, &groupLines);
  action->elements = ArrayOf<AnimElement>::Create(count);
  if (!action->elements) {
    UtilErrorTextSet("Out of memory.");
    return false;
  }
  ActionParser parser{txt, header, scaleX, scaleY, groupLines};
  int32_t start = 0, prevTime = 0;
  for (int32_t index = 0; index < count; ++index) {
    const char* line = parser.ReadToElement(index);
    AnimElement elem;
    if (!line || !AnimParseElem(ElementText(line), &elem, header, index)) {
      FreeElements(action->elements);
      action->elements = nullptr;
      return false;
    }
    parser.GiveLists(&elem);
    // Each start is the sum of the times before it: times 5, 3, -1 give starts 0, 5, 8 and a total
    // of -1.
    if (index > 0) start = SatAdd(start, prevTime);
    elem.start = start;
    prevTime = elem.time;
    // The mark applies to the element read after it; with times 5 and 3 and the mark between them,
    // the loop starts at time 5, element 1. Without a mark both values stay 0, and a later mark
    // replaces an earlier one.
    if (parser.loopMark) {
      action->loopStartTime = start;
      action->loopStartElem = index;
      parser.loopMark = false;
    }
    // Once an element lasts forever the action never ends.
    if (elem.time == -1) {
      action->totalTime = -1;
    } else if (action->totalTime != -1) {
      action->totalTime = SatAdd(action->totalTime, elem.time);
    }
    // The elements go in by rising index, and ElementAt later uses that index directly as the slot
    // number.
    if (ArrayAdd(action->elements, &elem, 0, index) < 0) {
      // This element is not in the array yet, so FreeElements would miss its lists.
      ClsnListRelease(elem.clsn1);
      ClsnListRelease(elem.clsn2);
      FreeElements(action->elements);
      action->elements = nullptr;
      UtilErrorTextSet("Out of memory.");
      return false;
    }
    ++action->elementCount;
  }
  return true;
}

}  // namespace

AnimSet* AnimParse(TxtFile* txt, float clsnScaleX, float clsnScaleY) {
  if (!txt) return nullptr;
  // Counting the groups first gives the size of the action array.
  const int32_t count = TxtParseGroupCount(txt, kActionPrefix);
  if (count <= 0) {
    UtilErrorTextSet("Need at least one action");
    return nullptr;
  }
  auto* set = static_cast<AnimSet*>(UtilCalloc(1, sizeof(AnimSet)));
  if (set) set->actions = ArrayOf<AnimAction>::Create(count);
  if (!set || !set->actions) {
    UtilFree(set);
    UtilErrorTextSet("Out of memory.");
    return nullptr;
  }
  const char* header = TxtParseGroupFirst(txt);
  for (int32_t i = 0; i < count; ++i) {
    while (header && !IsActionHeader(header)) header = TxtParseGroupNext(txt);
    if (!header) break;
    // Skips the '[' and the prefix, so "[Begin Action 200]" yields 200. The number becomes the
    // second key, with 0 as the first.
    const int32_t number = LeadingInt(header + 1 + kActionPrefixLength);
    AnimAction action;
    if (!ParseAction(txt, header, clsnScaleX, clsnScaleY, &action)) {
      AnimFree(set);
      return nullptr;
    }
    if (ArrayAdd(set->actions, &action, 0, number) < 0) {
      // The action is not part of the set yet, so its elements are freed apart from AnimFree.
      FreeElements(action.elements);
      AnimFree(set);
      UtilErrorTextSet("Out of memory.");
      return nullptr;
    }
    ++set->actionCount;
    header = TxtParseGroupNext(txt);
  }
  return set;
}

// The set keeps no pointers into the text, so the text is closed whether or not parsing worked.
// The error text grows from the cause outwards, ending with the path.
AnimSet* AnimLoad(const char* path, float clsnScaleX, float clsnScaleY) {
  TxtFile* txt = TxtParseOpen(path);
  if (!txt) {
    UtilErrorTextAppend("\nTXTPARSE error opening ");
    UtilErrorTextAppend(path);
    return nullptr;
  }
  AnimSet* set = AnimParse(txt, clsnScaleX, clsnScaleY);
  TxtParseClose(txt);
  if (!set) {
    UtilErrorTextAppend("\nAnim error reading ");
    UtilErrorTextAppend(path);
  }
  return set;
}

// Accepts null and a partly filled set. Players hold plain pointers to the set and its elements,
// so none may be ticked or drawn with it afterwards.
void AnimFree(AnimSet* set) {
  if (!set) return;
  if (set->actions) {
    for (int32_t slot = 0; slot < set->actions->capacity; ++slot) {
      if (set->actions->slots[slot].used) FreeElements(ArrayOf<AnimAction>::At(set->actions, slot)->elements);
    }
    ArrayFree(set->actions);
  }
  UtilFree(set);
}

// Players.

namespace {

// Needs a player with a set and a used action slot, and asserts both. AnimPlayerAction is the
// variant that returns null instead.
AnimAction* CurrentAction(AnimPlayer* player) {
  UTIL_ASSERT(player->animSet && player->animSet->actions);
  AnimAction* action = ArrayOf<AnimAction>::At(player->animSet->actions, player->action);
  UTIL_ASSERT(player->animSet->actions->slots[player->action].used);
  return action;
}

AnimElement* ElementAt(AnimAction* action, int32_t index) {
  if (index < 0 || index >= action->elementCount) return nullptr;
  return ArrayOf<AnimElement>::At(action->elements, index);
}

// The sprite slot is looked up again only when the element's keys or the
// archive's sprites changed since the last look-up: the look-up is a linear
// scan, and every animated object ticks every frame.
void LookUpSprite(AnimPlayer* player) {
  const AnimElement* elem = player->element;
  SprArchive* archive = player->archive;
  if (!elem || !archive) {
    // Forgetting the archive forces a fresh search once there is an element and an archive again.
    player->sprite = -1;
    player->lookupArchive = nullptr;
    return;
  }
  const SlotArray* sprites = archive->sprites;
  const int32_t serial = sprites ? sprites->nextSerial : 0;
  const int32_t used = sprites ? sprites->used : 0;
  if (player->lookupArchive == archive && player->lookupSprites == sprites && player->lookupSerial == serial &&
      player->lookupUsed == used && player->lookupGroup == elem->group && player->lookupImage == elem->image) {
    return;
  }
  // The result is kept whatever it is, so a missing sprite isn't searched for every tick either.
  player->sprite = SprArchiveFind(archive, elem->group, elem->image);
  player->lookupArchive = archive;
  player->lookupSprites = sprites;
  player->lookupSerial = serial;
  player->lookupUsed = used;
  player->lookupGroup = elem->group;
  player->lookupImage = elem->image;
}

// For an action without elements the pointer becomes null and the index 0; AdvanceElements and
// PrepareItem check for that.
void SetElement(AnimPlayer* player, AnimAction* action, int32_t index) {
  player->element = ElementAt(action, index);
  player->elementIndex = player->element ? index : 0;
}

// Moves forward only, so going back in time needs SetElement first. It passes elements of time 0:
// with starts 0, 5, 5 at time 5 it goes from element 0 straight to element 2.
void AdvanceElements(AnimPlayer* player, AnimAction* action) {
  if (!player->element) return;
  int32_t i = player->elementIndex;
  while (i + 1 < action->elementCount && ElementAt(action, i + 1)->start <= player->time) ++i;
  SetElement(player, action, i);
}

void StartAction(AnimPlayer* player, int32_t slot, int32_t startTime) {
  player->action = slot;
  player->hasAction = 1;
  // A start time of -1 leaves both clocks running on from the previous action.
  if (startTime != -1) {
    player->ticks = startTime;
    player->time = startTime;
  }
  // The element begins at 0 even for a later start time; the next tick catches up. Until then
  // untickedSinceSet keeps the player from being drawn.
  SetElement(player, CurrentAction(player), 0);
  LookUpSprite(player);
  player->untickedSinceSet = 1;
}

int32_t ActionSlot(AnimPlayer* player, int32_t key1, int32_t key2) {
  if (!player->animSet || !player->animSet->actions) return -1;
  return ArrayFind(player->animSet->actions, key1, key2);
}


int64_t Min64(int64_t a, int64_t b) { return a < b ? a : b; }

}  // namespace

// Overwrites the player without releasing anything. A transOverride of -1 means the element's own
// transparency applies. hasAction stays 0, so that choosing slot 0 first isn't mistaken for an
// action already running.
void AnimPlayerInit(AnimPlayer* player, AnimSet* set, SprArchive* archive) {
  std::memset(player, 0, sizeof *player);
  player->animSet = set;
  player->archive = archive;
  player->transOverride = -1;
  player->alphaSrcFactor = 256;
  player->alphaDstFactor = 256;
  player->sprite = -1;
}

AnimPlayer* AnimPlayerCreate(AnimSet* set, SprArchive* archive) {
  auto* player = static_cast<AnimPlayer*>(UtilCalloc(1, sizeof(AnimPlayer)));
  if (player) AnimPlayerInit(player, set, archive);
  return player;
}

void AnimPlayerCopy(AnimPlayer* target, const AnimPlayer* source) {
  *target = *source;
  // Both players now share the archive, and clearing the flag leaves its release to the source
  // alone, so it isn't freed twice.
  target->ownsArchive = 0;
}

void AnimPlayerFree(AnimPlayer* player) {
  if (!player) return;
  // The animation set is not freed here; it belongs to whoever loaded it.
  if (player->ownsArchive) SprArchiveFree(player->archive);
  UtilFree(player);
}

int AnimPlayerTick(AnimPlayer* player) {
  AnimAction* action = CurrentAction(player);
  int wrapped = 0;
  // The element is chosen for the current time before the clock moves on. With times 5 and 3,
  // ticks at time 0 to 4 show element 0 and 5 to 7 element 1; the tick at time 8 wraps and returns
  // 1.
  AdvanceElements(player, action);
  if (action->totalTime != -1 && player->time >= action->totalTime) {
    player->time = action->loopStartTime;
    // AdvanceElements can't go back, so it starts over at element 0 and walks up to the loop's
    // element.
    SetElement(player, action, 0);
    AdvanceElements(player, action);
    wrapped = 1;
  }
  LookUpSprite(player);
  // Saturating, because an action that never ends would otherwise overflow its clocks.
  player->ticks = UtilSatIncrement(player->ticks);
  player->time = UtilSatIncrement(player->time);
  player->untickedSinceSet = 0;
  return wrapped;
}

void AnimPlayerRestart(AnimPlayer* player) {
  if (!player->animSet || player->action >= player->animSet->actionCount) player->action = 0;
  player->ticks = 0;
  player->time = 0;
  SetElement(player, CurrentAction(player), 0);
  LookUpSprite(player);
}

int AnimPlayerActionSetAt(AnimPlayer* player, int32_t key1, int32_t key2, int32_t startTime) {
  const int32_t slot = ActionSlot(player, key1, key2);
  if (slot < 0) return 0;
  // An action already running goes on undisturbed and startTime is ignored, so callers may ask for
  // the same action every frame.
  if (player->hasAction && slot == player->action) return 1;
  StartAction(player, slot, startTime);
  return 1;
}

int AnimPlayerActionSet(AnimPlayer* player, int32_t key1, int32_t key2) {
  return AnimPlayerActionSetAt(player, key1, key2, 0);
}

// Returns 1 with the player at the start of the element. A 0 from the first two checks changes
// nothing, while a later 0 leaves the new action set and the clocks where the search stopped.
int AnimPlayerActionElemSet(AnimPlayer* player, int32_t key1, int32_t key2, int32_t elemIndex) {
  const int32_t slot = ActionSlot(player, key1, key2);
  if (slot < 0) return 0;
  AnimAction* action = ArrayOf<AnimAction>::At(player->animSet->actions, slot);
  if (elemIndex < 0 || elemIndex >= action->elementCount) return 0;
  // From time 0 even when it is the current action already.
  StartAction(player, slot, 0);
  if (elemIndex == 0) return 1;
  // Tick to the element; an element passed over or a wrap means it is never
  // shown. The cap ends actions whose total is -1 and never reach it.
  int64_t cap = static_cast<int64_t>(action->elementCount) + 1;
  for (int32_t i = 0; i < action->elementCount; ++i) cap += UtilMax(ElementAt(action, i)->time, 0);
  int64_t n = 0;
  while (n < cap) {
    // Ticks before the next element's start or the end of the action change
    // nothing but the times: take them in one step, so that long element
    // times cost nothing.
    const int32_t index = player->elementIndex;
    const int64_t nextStart = index + 1 < action->elementCount ? ElementAt(action, index + 1)->start : INT64_MAX;
    const int64_t end = action->totalTime != -1 ? action->totalTime : INT64_MAX;
    const int64_t due = nextStart < end ? nextStart : end;
    // No further element and no end: more ticks would change nothing but the clocks.
    if (due == INT64_MAX) return 0;
    if (due > player->time) {
      // With times 100000 and 5 and element 1 wanted, one step takes the time to 100000 and the
      // single tick below shows the element.
      const int64_t idle = Min64(due - player->time, cap - n);
      player->time = UtilClampInt(player->time + idle);
      player->ticks = UtilClampInt(player->ticks + idle);
      n += idle;
      if (n >= cap) break;
    }
    ++n;
    if (AnimPlayerTick(player)) return 0;
    if (player->elementIndex > elemIndex) return 0;
    if (player->elementIndex == elemIndex) {
      // The tick has moved the clocks one past the element's start. Taking that back lets the next
      // tick show the element's first tick, so it gets its full time.
      --player->ticks;
      --player->time;
      return 1;
    }
  }
  return 0;
}

// Gives the number from the action's header, stored as the second key, or -1 without a set.
int32_t AnimPlayerActionNo(AnimPlayer* player) {
  if (!player->animSet || !player->animSet->actions) return -1;
  return ArrayKey2(player->animSet->actions, player->action);
}

int32_t AnimPlayerActionFind(AnimPlayer* player, int32_t key1, int32_t key2) { return ActionSlot(player, key1, key2); }

AnimAction* AnimPlayerAction(AnimPlayer* player) {
  if (!player || !player->animSet || !player->animSet->actions) return nullptr;
  if (player->action < 0 || player->action >= player->animSet->actions->capacity) return nullptr;
  if (!player->animSet->actions->slots[player->action].used) return nullptr;
  return ArrayOf<AnimAction>::At(player->animSet->actions, player->action);
}

int32_t AnimPlayerActionTime(AnimPlayer* player) { return CurrentAction(player)->totalTime; }

int32_t AnimPlayerElemStart(AnimPlayer* player, int32_t elemIndex) {
  const AnimElement* elem = ElementAt(CurrentAction(player), elemIndex);
  return elem ? elem->start : -1;
}

int32_t AnimPlayerElemNoAt(AnimPlayer* player, int32_t offset) {
  AnimAction* action = CurrentAction(player);
  const int64_t total = action->totalTime;
  const int64_t loopStart = action->loopStartTime;
  int64_t t = static_cast<int64_t>(player->time) + offset;
  if (t < 0) {
    if (player->time < total) return -1;
    t = static_cast<int64_t>(player->time) - offset + (total - loopStart);
  }
  // Folds a time past the end back into the loop: with total 8, loop start 5 and t 12 it becomes 5
  // + 7 % 3 = 6. A loop of length 0 stays at its start, which also avoids a division by zero.
  if (total != -1 && t >= total) {
    const int64_t length = total - loopStart;
    t = length > 0 ? loopStart + (t - loopStart) % length : loopStart;
  }
  int32_t n = 0;
  // The result counts from 1: with starts 0, 5, 8 and t 6, two elements have started, so it is 2.
  for (int32_t i = 0; i < action->elementCount; ++i) {
    if (ElementAt(action, i)->start <= t) ++n;
  }
  return n;
}

int32_t AnimPlayerSprite(AnimPlayer* player) { return player->sprite; }

// Drawing.

namespace {

int32_t FlipSign(int32_t flip, int32_t bit) { return (flip & bit) ? -1 : 1; }

// Halves go up for either sign: 2.5 becomes 3 and -2.5 becomes -2.
int32_t RoundHalfUp(double v) { return UtilFloatToInt(std::floor(v + 0.5)); }

// Fills everything but the position, scales and angle; false when nothing
// is to be drawn.
bool PrepareItem(AnimPlayer* player, int32_t flip, AnimDrawItem* item) {
  if (!gDrawSink || player->untickedSinceSet || player->sprite < 0 || !player->element || !player->archive) {
    return false;
  }
  const AnimElement* elem = player->element;
  SprArchiveSprite(player->archive, player->sprite);
  std::memset(item, 0, sizeof *item);
  item->priority = player->priority;
  item->archive = player->archive;
  item->sprite = player->sprite;
  // Exclusive or: a caller's flip on an element already flipped the same way shows it unflipped.
  item->flip = flip ^ (elem->flags & (kAnimFlipH | kAnimFlipV));
  if (player->transOverride == -1) {
    item->trans = elem->trans;
    item->alphaSrc = elem->alphaSrc;
    item->alphaDst = elem->alphaDst;
  } else {
    item->trans = player->transOverride;
    // Weights are in 256ths, so a factor of 256 keeps the element's value and 128 halves it.
    item->alphaSrc = UtilClampInt((static_cast<int64_t>(elem->alphaSrc) * player->alphaSrcFactor) >> 8);
    // Moves from the element's weight towards 256 as the factor grows: factor 0 keeps it, 256
    // gives 256, and factor 128 with weight 128 gives 128 + 64 = 192.
    item->alphaDst = UtilClampInt(player->alphaDstFactor +
                                  (((256 - static_cast<int64_t>(player->alphaDstFactor)) * elem->alphaDst) >> 8));
  }
  item->xscale = 1.0f;
  item->yscale = 1.0f;
  return true;
}

void DrawPlain(AnimPlayer* player, int32_t x, int32_t y, int32_t flip) {
  AnimDrawItem item;
  if (!PrepareItem(player, flip, &item)) return;
  const AnimElement* elem = player->element;
  item.kind = kAnimDrawPlain;
  // The offset is mirrored by the caller's flip alone; the element's own flip flags turn the image
  // but don't move it.
  item.x = UtilClampInt(x + static_cast<int64_t>(FlipSign(flip, 1)) * elem->x);
  item.y = UtilClampInt(y + static_cast<int64_t>(FlipSign(flip, 2)) * elem->y);
  gDrawSink(player->queue, item);
}

void DrawScaled(AnimPlayer* player, int32_t x, int32_t y, float xscale, float yscale, int32_t flip) {
  // Exact unit scales are sent as plain items, which spares the sink a scaled draw.
  if (xscale == 1.0f && yscale == 1.0f) {
    DrawPlain(player, x, y, flip);
    return;
  }
  AnimDrawItem item;
  if (!PrepareItem(player, flip, &item)) return;
  const AnimElement* elem = player->element;
  item.kind = kAnimDrawScaled;
  // The scaled offset is rounded before the position is added: offset 5 at scale 0.5 adds 3, and
  // -2 when flipped.
  item.x =
      UtilClampInt(x + static_cast<int64_t>(RoundHalfUp(static_cast<double>(xscale) * FlipSign(flip, 1) * elem->x)));
  item.y =
      UtilClampInt(y + static_cast<int64_t>(RoundHalfUp(static_cast<double>(yscale) * FlipSign(flip, 2) * elem->y)));
  item.xscale = xscale;
  item.yscale = yscale;
  gDrawSink(player->queue, item);
}

}  // namespace

void AnimPlayerDraw(AnimPlayer* player, int32_t x, int32_t y) { DrawPlain(player, x, y, 0); }

void AnimPlayerDrawFlip(AnimPlayer* player, int32_t x, int32_t y, int32_t flip) { DrawPlain(player, x, y, flip); }

void AnimPlayerDrawScaled(AnimPlayer* player, int32_t x, int32_t y, float xscale, float yscale) {
  DrawScaled(player, x, y, xscale, yscale, 0);
}

void AnimPlayerDrawScaledFlip(AnimPlayer* player, int32_t x, int32_t y, float xscale, float yscale, int32_t flip) {
  DrawScaled(player, x, y, xscale, yscale, flip);
}

void AnimPlayerDrawRotated(AnimPlayer* player, int32_t x, int32_t y, float angle, float xscale, float yscale,
                           int32_t flip) {
  AnimDrawItem item;
  if (!PrepareItem(player, flip, &item)) return;
  const AnimElement* elem = player->element;
  const int32_t flipX = FlipSign(flip, 1);
  const int32_t flipY = FlipSign(flip, 2);
  item.kind = kAnimDrawRotated;
  // The offset is scaled and flipped but not turned by the angle. Unlike DrawScaled, the whole sum
  // is converted at once, without RoundHalfUp.
  item.x = UtilFloatToInt(static_cast<double>(flipX) * elem->x * xscale + x);
  item.y = UtilFloatToInt(static_cast<double>(flipY) * elem->y * yscale + y);
  // A horizontal flip reverses the sense of rotation, so 30 becomes -30; a vertical flip leaves
  // the angle as it is.
  item.angle = angle * static_cast<float>(flipX);
  item.xscale = xscale;
  item.yscale = yscale;
  gDrawSink(player->queue, item);
}
