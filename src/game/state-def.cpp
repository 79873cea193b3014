/*
 * Parses the statedef groups of a text file into a table of state definitions and runs those
 * states for a player. While loading, each definition takes its keys and the controller groups
 * after it, and a hash index from state number to array slot is built once the groups are added.
 * Lookups go through that index alone, so it must be rebuilt after definitions are added. While
 * running, a state's entry settings are applied at state time 0, then its controllers are tested
 * in slot order. The player's persist counters are shared by entry and run, matched to controllers
 * by slot.
 */
#include "game/state-def.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/game-state.h"
#include "game/helper.h"
#include "game/hitdef.h"
#include "game/p-info.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/sctrl-run.h"
#include "game/sctrl.h"
#include "game/st-trig.h"
#include "game/state-i.h"
#include "lib/array.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

constexpr const char kStatedefPrefix[] = "statedef ";
// The trailing space matters: it keeps "[Statedef 200]" from passing as a controller header,
// because a 'd' stands where the space is required.
constexpr const char kStatePrefix[] = "state ";
// sizeof counts the terminating zero, so one is taken off: 9 characters for "statedef " and 6 for
// "state ".
constexpr int32_t kStatedefPrefixLength = sizeof kStatedefPrefix - 1;
constexpr int32_t kStatePrefixLength = sizeof kStatePrefix - 1;
// The longest group name the parser looks up; a longer header cannot be
// made current and fails the definition.
constexpr size_t kGroupNameMax = 237;

// Header "[name...]": name begins with prefix, any case.
bool HeaderBegins(const char* header, const char* prefix, int32_t length) {
  // Accepts a null header, so callers can pass the result of a group walk that ran off the end.
  return header && header[0] == '[' && StrEqualNoCaseN(header + 1, prefix, length);
}

// ---- Number index ----

uint32_t IndexHash(int32_t number) { return static_cast<uint32_t>(number) * 0x9E3779B1u; }

// A capacity of 0 is what tells StateDefFind that there is nothing to search.
void IndexFree(StateDefTable* table) {
  UtilFree(table->indexKeys);
  UtilFree(table->indexSlots);
  table->indexKeys = table->indexSlots = nullptr;
  table->indexCapacity = 0;
}

// Slots are filled in the order definitions are added and never emptied, so
// inserting in slot order and keeping the first key seen lets the earliest
// definition of a number win.
int IndexRebuild(StateDefTable* table) {
  IndexFree(table);
  // The size is a power of two so that a mask can replace a division, and at least twice the
  // number of definitions: 20 of them give 64. At least half the places therefore stay empty,
  // which is what ends every probe.
  int32_t capacity = 16;
  while (capacity < table->defs->used * 2) capacity *= 2;
  table->indexKeys = static_cast<int32_t*>(UtilCalloc(static_cast<size_t>(capacity), sizeof(int32_t)));
  table->indexSlots = static_cast<int32_t*>(UtilCalloc(static_cast<size_t>(capacity), sizeof(int32_t)));
  if (!table->indexKeys || !table->indexSlots) {
    // After a failure the table has no index, so lookups find nothing, though the definitions
    // themselves are still owned by the table.
    IndexFree(table);
    return 0;
  }
  table->indexCapacity = capacity;
  // The zero fill isn't enough, since 0 is a valid slot number; -1 marks an empty place.
  for (int32_t i = 0; i < capacity; ++i) table->indexSlots[i] = -1;
  const uint32_t mask = static_cast<uint32_t>(capacity - 1);
  for (int32_t slot = 0; slot < table->defs->capacity; ++slot) {
    if (!table->defs->slots[slot].used) continue;
    const int32_t number = table->defs->slots[slot].key1;
    uint32_t at = IndexHash(number) & mask;
    while (table->indexSlots[at] != -1 && table->indexKeys[at] != number) at = (at + 1) & mask;
    // The probe stopped at a place already holding this number, so a later duplicate gets no
    // entry. It stays in the array and is freed with it.
    if (table->indexSlots[at] != -1) continue;
    table->indexKeys[at] = number;
    table->indexSlots[at] = slot;
  }
  return 1;
}

// ---- Parsing ----

struct Letter {
  // One accepted first letter and the number stored for it.
  char letter;
  int32_t value;
};

// First letter of the value, any case; 1 when it is one of the table's.
int LetterRead(TxtFile* txt, const char* key, const Letter* table, int32_t count, int32_t* out, const char* message,
               CompileContext* ctx) {
  // An absent key counts as success and leaves the output untouched, so the caller must store the
  // default first. With kTypes, "Standing" gives 's' and so 1; an empty value matches no letter
  // and is an error.
  const char* value = TxtParseGetValue(txt, key);
  if (!value) return 1;
  const char c = StrLowerChar(value[0]);
  for (int32_t i = 0; i < count; ++i) {
    if (table[i].letter == c) {
      *out = table[i].value;
      return 1;
    }
  }
  CompileErrSetF(ctx, message, value);
  return 0;
}

// In these three tables 'u' gives -1, which EntryTypes takes as leaving the player's current value
// alone.
constexpr Letter kTypes[] = {{'a', 3}, {'c', 2}, {'l', 4}, {'s', 1}, {'u', -1}};
constexpr Letter kMoveTypes[] = {{'a', 1}, {'h', 2}, {'i', 0}, {'u', -1}};
constexpr Letter kPhysics[] = {{'a', 3}, {'c', 2}, {'n', 0}, {'s', 1}, {'u', -1}};

int VelsetRead(TxtFile* txt, StateDef* def, CompileContext* ctx) {
  // A component that isn't given keeps this marker, and EntryMotion then leaves that axis of the
  // velocity as it was.
  for (CompiledExpr& v : def->velset) ExprSetFloat(&v, kParamNoFloat);
  const char* value = TxtParseGetValue(txt, "velset");
  if (!value) return 1;
  const char* pos = value;
  ParamList(value, "fff", ctx, &pos, {&def->velset[0], &def->velset[1], &def->velset[2]});
  // Success is judged by whether the list reader reached the end of the text, so anything left
  // after the last value it accepts is an error.
  return *pos == '\0';
}

// Reads from the current group, which must still be the statedef's own. Defaults of -1 for juggle,
// ctrl and anim mean no change on entry, while the persist flags default to 0, which resets on
// entry.
int KeysRead(TxtFile* txt, StateDef* def, CompileContext* ctx) {
  def->stateType = 1;
  def->moveType = 0;
  def->physics = 0;
  if (!LetterRead(txt, "type", kTypes, 5, &def->stateType, "State type \"%s\" not valid", ctx)) return 0;
  if (!LetterRead(txt, "movetype", kMoveTypes, 4, &def->moveType, "State movetype \"%s\" not valid", ctx)) return 0;
  if (!ParamInt(txt, "juggle", &def->juggle, ctx, -1)) return 0;
  if (!ParamInt(txt, "facep2", &def->facep2, ctx, 0)) return 0;
  if (!ParamInt(txt, "hitdefpersist", &def->hitdefpersist, ctx, 0)) return 0;
  if (!ParamInt(txt, "hitcountpersist", &def->hitcountpersist, ctx, 0)) return 0;
  if (!ParamInt(txt, "movehitpersist", &def->movehitpersist, ctx, 0)) return 0;
  // Priority has no number reserved for "not given", so its presence is recorded in a flag of its
  // own.
  def->sprPriorityGiven = TxtParseGetValue(txt, "sprpriority") ? 1 : 0;
  if (def->sprPriorityGiven && !ParamInt(txt, "sprpriority", &def->sprPriority, ctx, 0)) return 0;
  if (!LetterRead(txt, "physics", kPhysics, 5, &def->physics, "State physics \"%s\" not valid", ctx)) return 0;
  if (!VelsetRead(txt, def, ctx)) return 0;
  if (!ParamInt(txt, "ctrl", &def->ctrl, ctx, -1)) return 0;
  if (!ParamInt(txt, "anim", &def->anim, ctx, -1)) return 0;
  return ParamInt(txt, "poweradd", &def->poweradd, ctx, 0);
}

// The index after the ',' of a controller header; -1 without one.
int32_t ControllerIndex(const char* header) {
  // For "[State 200, 3]" this skips to the text after the comma and returns 3.
  const char* comma = std::strchr(header, ',');
  if (!comma) return -1;
  ++comma;
  while (*comma == ' ' || *comma == '\t') ++comma;
  return ExprReadInt(comma, nullptr);
}

// Controller groups directly after the current one.
int32_t ControllerCount(TxtFile* txt) {
  // Looks ahead by group number without moving the current group, because the statedef's keys are
  // still to be read from it. The first group that isn't a controller ends the count, so
  // controllers further down the file are not picked up.
  const int32_t keep = txt->groupIndex;
  int32_t count = 0;
  for (int32_t g = keep + 1; g < txt->groupCount; ++g) {
    if (!HeaderBegins(TxtParseGroupHeader(txt, g), kStatePrefix, kStatePrefixLength)) break;
    ++count;
  }
  return count;
}

// Works without a game state: the default rules then apply, otherwise its two life-to-power
// factors replace the defaults.
HitDefRules Rules() {
  HitDefRules rules = kHitDefRulesDefault;
  if (gGame) {
    rules.attackLifeToPowerMul = gGame->attackLifeToPowerMul;
    rules.getHitLifeToPowerMul = gGame->getHitLifeToPowerMul;
  }
  return rules;
}

// Steps the file's current group through the controllers, so it starts from the statedef group and
// relies on count coming from ControllerCount.
int ControllersRead(TxtFile* txt, StateDef* def, int32_t count, CompileContext* ctx) {
  const HitDefRules rules = Rules();
  for (int32_t i = 0; i < count; ++i) {
    const char* header = TxtParseGroupNext(txt);
    if (!HeaderBegins(header, kStatePrefix, kStatePrefixLength)) {
      CompileErrSetF(ctx, "Can't access [%s] controller %i", kStatePrefix, i + 1);
      return 0;
    }
    if (!SCtrlParse(txt, def->controllers, ControllerIndex(header), ctx, &rules)) {
      // Appended to the message already set by the controller's parser, so the text runs from the
      // cause outwards to the header.
      CompileErrAppendF(ctx, "\nError parsing %s", header);
      return 0;
    }
  }
  return 1;
}

int StateDefParseHere(TxtFile* txt, StateDef* def, int32_t number, CompileContext* ctx) {
  const int32_t count = ControllerCount(txt);
  if (count == 0) {
    CompileErrSet(ctx, "Need at least one state controller");
    return 0;
  }
  if (count > kStateControllerMax) {
    CompileErrSetF(ctx, "state %i can only have max of %i controllers", number, kStateControllerMax);
    return 0;
  }
  // Made to hold exactly the counted controllers. The array's capacity later serves as the
  // controller count when a state is entered and run.
  def->controllers = ArrayOf<SCtrlRec>::Create(count);
  if (!def->controllers) {
    CompileErrSet(ctx, "Out of memory for state controllers");
    return 0;
  }
  // Keys come first, since ControllersRead moves off the statedef group. Definitions with a
  // negative number have no keys read, and their settings keep their zero start. A failure here or
  // below leaves def partly filled for StateDefParse to free.
  if (number >= 0 && !KeysRead(txt, def, ctx)) return 0;
  return ControllersRead(txt, def, count, ctx);
}

// Skips the bracket and the prefix without checking them, so the header must already be known to
// begin with it. "[Statedef 200]" gives 200.
int32_t HeaderNumber(const char* header) { return ExprReadInt(header + 1 + kStatedefPrefixLength, nullptr); }

std::string LowerCase(const char* text) {
  std::string lower = text;
  StrLower(lower.data());
  return lower;
}

// For each statedef header (any case), the first group that carries it: a
// definition is read from the first group of its name, as looking it up by
// name does, without a scan of the file per definition.
std::unordered_map<std::string, int32_t> FirstGroups(const TxtFile* txt) {
  std::unordered_map<std::string, int32_t> first;
  for (int32_t g = 0; g < txt->groupCount; ++g) {
    const char* header = TxtParseGroupHeader(txt, g);
    // emplace does nothing when the name is already there, which is how the lowest group number is
    // kept.
    if (HeaderBegins(header, kStatedefPrefix, kStatedefPrefixLength)) first.emplace(LowerCase(header), g);
  }
  return first;
}

int GroupsAdd(StateDefTable* table, TxtFile* txt, int32_t count, CompileContext* ctx) {
  // Built once for the whole walk; each header then costs one lookup.
  const std::unordered_map<std::string, int32_t> first = FirstGroups(txt);
  const char* header = TxtParseGroupFirst(txt);
  for (int32_t added = 0; added < count; ++added) {
    while (header && !HeaderBegins(header, kStatedefPrefix, kStatedefPrefixLength)) header = TxtParseGroupNext(txt);
    if (!header) break;
    // Remembers the walk's own position, since parsing may happen at another group and moves the
    // current one.
    const int32_t here = txt->groupIndex;
    const auto named = first.find(LowerCase(header));
    // When "[Statedef 200]" appears twice, the second header is parsed from the first one's group
    // again, so both entries hold the same content.
    if (named != first.end() && named->second != here) TxtParseGroupSeek(txt, named->second);
    StateDef def{};
    const int ok = StateDefParse(txt, &def, header, ctx);
    // Done before the result is tested, so the walk goes on from this header and not from the last
    // controller or an earlier group of the same name.
    TxtParseGroupSeek(txt, here);
    if (!ok) {
      CompileErrAppendF(ctx, "\nError in %s", header);
      return 0;
    }
    if (ArrayAdd(table->defs, &def, HeaderNumber(header), 0) < 0) {
      // Until the add succeeds the definition's controllers and expressions belong to this local;
      // afterwards they belong to the table.
      StateDefFree(&def);
      CompileErrSet(ctx, "Out of memory for states");
      return 0;
    }
    header = TxtParseGroupNext(txt);
  }
  return 1;
}

// ---- Running ----

void Warn(PlayerRec* p, const char* message) { WarnPlayer(p, message); }

int32_t EvalInt(PlayerRec* p, const CompiledExpr* e) { return ExprEvalInt(p, e, 1); }

// A custom set, while present, hides the player's own states completely; a number it lacks is not
// looked up in the own set.
const StateDefTable* SetInUse(const PlayerRec* p) { return p->customStateSet ? p->customStateSet : p->stateSet; }

// For a state number that isn't in the set in use. The state is marked invalid, and at state time
// 0 hit counters, contact and attack attributes are cleared, so that nothing of the previous
// state's attack carries on.
void EntryMissing(PlayerRec* p) {
  p->stateValid = 0;
  if (p->stateTime != 0) return;
  p->hitCount = p->uniqHitCount = 0;
  p->moveContact = p->moveContactTime = 0;
  p->hitDef.attr = 0;
}

void EntryCounters(PlayerRec* p, const StateDef* def) {
  // Only as many counters as the state has controllers are cleared, and never more than the array
  // holds. Zero means ready to fire.
  const int32_t n = UtilMin(def->controllers->capacity, kPersistCounterCount);
  std::memset(p->persistCounters, 0, static_cast<size_t>(n));
}

void EntryTypes(PlayerRec* p, const StateDef* def) {
  if (def->stateType != -1) p->stateType = def->stateType;
  if (def->moveType != -1) p->moveType = def->moveType;
  if (def->physics != -1) p->physics = def->physics;
}

void EntryMotion(PlayerRec* p, const StateDef* def, const SCtrlContext& context) {
  const int32_t facep2 = EvalInt(p, &def->facep2);
  // The turn comes before the velocities, which are multiplied by the facing it may change.
  // Without a nearest enemy there is no turn.
  if (context.nearestEnemy && facep2 != 0 && PlayerDistX(p, context.nearestEnemy) < 0) PlayerTurn(p);
  const int32_t juggle = EvalInt(p, &def->juggle);
  if (juggle < -1) {
    Warn(p, "Illegal juggle points");
  } else if (juggle != -1) {
    p->hitDef.juggle = juggle;
  }
  p->hitDef.guardDist = p->consts.v[kCnstAttackDist].i;
  for (int axis = 0; axis < 3; ++axis) {
    const float v = ExprEvalFloat(p, &def->velset[axis]);
    // The marker is compared exactly, as it is stored and read back unchanged.
    if (v == kParamNoFloat) continue;
    // Only the first axis follows the facing: a velset x of 3 with facing -1 sets -3.
    p->vel[axis] = axis == 0 ? v * static_cast<float>(p->facing) : v;
  }
}

void EntryControl(PlayerRec* p, const StateDef* def, const SCtrlContext& context) {
  const int32_t anim = EvalInt(p, &def->anim);
  if (anim < -1) {
    Warn(p, "illegal anim number");
  } else if (anim != -1) {
    PlayerOwnActionSet(p, anim);
  }
  const int32_t ctrl = EvalInt(p, &def->ctrl);
  // Below -1 only warns and changes nothing, while above 1 warns and still gives control: -2
  // leaves ctrl as it was and 5 sets it to 1.
  if (ctrl < -1) {
    Warn(p, "ctrl in statedef should be 1 or 0");
  } else if (ctrl > 1) {
    Warn(p, "ctrl in statedef should be 1 or 0");
    p->ctrl = 1;
  } else if (ctrl != -1) {
    p->ctrl = ctrl;
  }
  const int32_t poweradd = EvalInt(p, &def->poweradd);
  PlayerRec* owner = context.powerOwner;
  // The power may be kept elsewhere through powerRef, in which case that is the current value. The
  // sum is formed in 64 bits and clamped, so a huge poweradd can't wrap.
  const int32_t power = owner->powerRef ? *owner->powerRef : owner->power;
  PlayerPowerSet(owner, UtilClampInt(int64_t{power} + poweradd));
}

// The order is visible to scripts, because each expression is evaluated on the player as the
// earlier steps left it. A movehitpersist expression that asks for the hit count sees it already
// cleared, and a juggle expression that asks for the state type sees the new one.
void EntrySettings(PlayerRec* p, const StateDef* def, const SCtrlContext& context) {
  if (EvalInt(p, &def->hitcountpersist) == 0) p->hitCount = p->uniqHitCount = 0;
  if (EvalInt(p, &def->movehitpersist) == 0) p->moveContact = p->moveContactTime = 0;
  if (EvalInt(p, &def->hitdefpersist) == 0) {
    p->hitDef.attr = 0;
    p->hitDef.active = 0;
  }
  if (def->sprPriorityGiven) p->sprPriority = EvalInt(p, &def->sprPriority);
  EntryCounters(p, def);
  EntryTypes(p, def);
  EntryMotion(p, def, context);
  EntryControl(p, def, context);
}

// The counters index controller positions: a state past the limit (which
// the loader refuses) must never be run.
void ControllerLimitCheck(const PlayerRec* p, const StateDef* def) {
  if (def->controllers->capacity > kStateControllerMax) {
    ErrFatalF("state %i can only have max of %i controllers", p->stateNo, kStateControllerMax);
  }
}

// During a hit pause only controllers marked to ignore it may run.
bool Runs(const PlayerRec* p, const SCtrlRec* c) { return p->hitPause <= 0 || c->ignoreHitPause; }

bool Fires(PlayerRec* p, SCtrlRec* c) {
  // Emptied before each test, so the list doesn't carry commands over from the controller tested
  // before.
  AiCmdListClear(&p->ai.triggerCommands);
  return TrigArrayTest(p, c->triggers, c->triggerGroups) != 0;
}

}  // namespace

// ---- Loading ----

StateDefTable* StateDefTableRead(TxtFile* txt, CompileContext* ctx) {
  const int32_t count = TxtParseGroupCount(txt, kStatedefPrefix);
  if (count <= 0) {
    CompileErrSet(ctx, "Need at least one statedef");
    return nullptr;
  }
  auto* table = static_cast<StateDefTable*>(UtilCalloc(1, sizeof(StateDefTable)));
  // Sized for all counted headers, duplicates included, since each of them gets a slot.
  if (table) table->defs = ArrayOf<StateDef>::Create(count);
  if (!table || !table->defs) {
    // If this is reached with a table, only its array failed, so there is nothing inside it to
    // free.
    UtilFree(table);
    CompileErrSet(ctx, "Out of memory for states");
    return nullptr;
  }
  if (!GroupsAdd(table, txt, count, ctx)) {
    StateDefTableFree(table);
    return nullptr;
  }
  if (!IndexRebuild(table)) {
    StateDefTableFree(table);
    CompileErrSet(ctx, "Out of memory for states");
    return nullptr;
  }
  return table;
}

int StateDefTableAppend(StateDefTable* table, TxtFile* txt, CompileContext* ctx) {
  const int32_t count = TxtParseGroupCount(txt, kStatedefPrefix);
  if (count <= 0) {
    CompileErrSet(ctx, "Need at least one statedef");
    return 0;
  }
  // Room for every new definition is made up front. Definitions added here come after the existing
  // ones, so for a number present in both the existing one is still found.
  if (!ArrayGrow(table->defs, table->defs->capacity + count)) {
    CompileErrSet(ctx, "Out of memory for states");
    return 0;
  }
  // The result is held back until the index has been rebuilt, because definitions may have been
  // added before a failure.
  const int ok = GroupsAdd(table, txt, count, ctx);
  // Whatever was added stays findable, also after a failure.
  if (!IndexRebuild(table)) {
    CompileErrSet(ctx, "Out of memory for states");
    return 0;
  }
  return ok;
}

int StateDefParse(TxtFile* txt, StateDef* def, const char* header, CompileContext* ctx) {
  *def = StateDef{};
  // The caller's current group, restored on success only. After a failure the file may be left at
  // another group, so GroupsAdd seeks back by itself.
  const int32_t keep = txt->groupIndex;
  const size_t length = std::strlen(header);
  // Cuts off the two brackets: "[Statedef 200]" becomes "Statedef 200", the form in which a group
  // is looked up. Anything shorter than two characters gives an empty name.
  std::string name = length >= 2 ? std::string(header + 1, length - 2) : std::string();
  // The loader makes the group current before the call; finding it again by
  // name would scan every group for every definition.
  const bool current = keep >= 0 && StrEqualNoCase(TxtParseGroupHeader(txt, keep), header);
  if (name.size() > kGroupNameMax || (!current && TxtParseGroupFind(txt, name.c_str()) < 0)) {
    CompileErrSetF(ctx, "Can't access %s", header);
    return 0;
  }
  const int ok = StateDefParseHere(txt, def, HeaderNumber(header), ctx);
  if (!ok) {
    // Releases whatever was parsed before the failure, so the caller has nothing to free.
    StateDefFree(def);
    return 0;
  }
  if (keep >= 0) TxtParseGroupSeek(txt, keep);
  return 1;
}

void StateDefFree(StateDef* def) {
  if (!def) return;
  if (def->controllers) {
    for (int32_t slot = 0; slot < def->controllers->capacity; ++slot) {
      // Slots that were never filled are skipped, which lets this also free a definition whose
      // parsing stopped halfway.
      if (def->controllers->slots[slot].used) SCtrlFree(ArrayOf<SCtrlRec>::At(def->controllers, slot));
    }
    ArrayFree(def->controllers);
  }
  // Every expression of the definition has to be listed here; one added to StateDef but not to
  // this list would leak. The reset at the end leaves no freed pointers behind.
  CompiledExpr* exprs[] = {&def->juggle,    &def->facep2,     &def->hitdefpersist, &def->hitcountpersist,
                           &def->movehitpersist, &def->sprPriority, &def->velset[0], &def->velset[1],
                           &def->velset[2], &def->ctrl,       &def->anim,          &def->poweradd};
  for (CompiledExpr* e : exprs) ExprFree(e);
  *def = StateDef{};
}

void StateDefTableFree(StateDefTable* table) {
  if (!table) return;
  // Also called by StateDefTableRead on a table that is only partly built, hence the check for the
  // array and for used slots.
  if (table->defs) {
    for (int32_t slot = 0; slot < table->defs->capacity; ++slot) {
      if (table->defs->slots[slot].used) StateDefFree(ArrayOf<StateDef>::At(table->defs, slot));
    }
    ArrayFree(table->defs);
  }
  IndexFree(table);
  UtilFree(table);
}

StateDef* StateDefFind(const StateDefTable* table, int32_t number) {
  if (!table || table->indexCapacity == 0) return nullptr;
  const uint32_t mask = static_cast<uint32_t>(table->indexCapacity - 1);
  // Starts at the number's hashed place and steps on past others, wrapping at the end: with 16
  // places, 15 is followed by 0. The loop has no other limit and relies on the empty places
  // IndexRebuild leaves.
  for (uint32_t at = IndexHash(number) & mask;; at = (at + 1) & mask) {
    const int32_t slot = table->indexSlots[at];
    if (slot == -1) return nullptr;
    if (table->indexKeys[at] == number) return ArrayOf<StateDef>::At(table->defs, slot);
  }
}

int32_t StateDefCount(const StateDefTable* table) { return table && table->defs ? table->defs->used : 0; }

// ---- Running ----

int StateMachineInit(PlayerRec* p, StateDefTable* table) {
  // Any earlier custom set is dropped as well, so the player starts in its own states, at state 0
  // with state time 0. The first run outside a hit pause then applies that state's entry settings.
  p->stateSet = table;
  p->customStateSet = nullptr;
  p->customStateOwner = 0;
  p->stateNo = 0;
  p->prevStateNo = 0;
  std::memset(p->persistCounters, 0, sizeof p->persistCounters);
  p->stateTime = p->stateType = p->moveType = p->physics = p->ctrl = 0;
  p->guarding = p->idleTime = p->hitPause = p->hitPausePending = p->posFreeze = 0;
  p->alive = p->koTime = p->moveContact = p->moveContactTime = 0;
  p->lastUpdateTick = -1;  // never updated
  p->lastHitTick = p->stateValid = 0;
  std::memset(p->var, 0, sizeof p->var);
  std::memset(p->fvar, 0, sizeof p->fvar);
  std::memset(p->sysVar, 0, sizeof p->sysVar);
  std::memset(p->sysFVar, 0, sizeof p->sysFVar);
  return 1;
}

void SCtrlContextBuild(PlayerRec* p, SCtrlContext* context) {
  *context = SCtrlContext{};
  // The fallback is the player itself; it is replaced only when the side's own slot is filled.
  context->powerOwner = p;
  // Under this rule no nearest enemy is given, so entry never turns the player, and each player's
  // power stays its own.
  const bool allOut = gGame && gGame->gameTypeRule == 1;
  if (!allOut) context->nearestEnemy = p->nearestEnemy;
  if (!allOut && gGame && (p->teamSide == 1 || p->teamSide == 2) && gGame->slots[p->teamSide]) {
    // The side number doubles as the slot of that side's first player: a player in slot 3 with
    // teamSide 1 uses the power of slot 1.
    context->powerOwner = gGame->slots[p->teamSide];
  }
  if (gGame && p->slot >= 1 && p->slot <= 4 && gGame->slots[p->slot] == p) {
    // Partners are two slots apart: 1 with 3, and 2 with 4. The slot must really hold this player,
    // and the partner can still be null when its slot is empty.
    const int32_t partner = p->slot <= 2 ? p->slot + 2 : p->slot - 2;
    context->tagPartner = gGame->slots[partner];
  }
  context->parent = HelperGetParent(p);
  context->root = HelperGetRoot(p);
}

int StateRunCurrent(PlayerRec* p) {
  SCtrlContext context;
  SCtrlContextBuild(p, &context);
  StateDef* def = StateDefFind(SetInUse(p), p->stateNo);
  // In a hit pause the entry step is put off, as is the marking of a missing state. Controllers
  // that ignore the pause are still tested below.
  if (p->hitPause <= 0) {
    if (!def) {
      EntryMissing(p);
      return 0;
    }
    p->stateValid = 1;
    if (p->stateTime == 0) {
      ControllerLimitCheck(p, def);
      EntrySettings(p, def, context);
    }
  }
  if (!def) return 0;
  // Checked again because the entry branch is skipped on later ticks, while the loop below indexes
  // the counters by slot on every one.
  ControllerLimitCheck(p, def);
  // Counting changes also catches a change to the same state number, which comparing numbers would
  // miss.
  const int32_t changesBefore = p->stateChanges;
  SlotArray* list = def->controllers;
  for (int32_t i = 0; i < list->capacity; ++i) {
    if (!list->slots[i].used) continue;
    SCtrlRec* c = ArrayOf<SCtrlRec>::At(list, i);
    int8_t& counter = p->persistCounters[i];
    if (counter == 0 && Runs(p, c) && Fires(p, c)) {
      // With persistent 3, firing sets 3 and the end of the same pass makes it 2; two more passes
      // bring it to 0, so it can fire every third pass. With 1 it can fire on each pass. With 0
      // the counter is set to 1 and isn't counted down, so it fires once until the state is
      // entered again.
      counter = c->persistent > 0 ? static_cast<int8_t>(c->persistent) : 1;
      // A controller that ends the pass without a change of state (tagout,
      // tagin without a partner) must not make the update run it again.
      const int enabled = p->enabled;
      const int result = SCtrlRun(p, c, &context);
      // A DestroySelf took the player out of the match: nothing more of it runs.
      if (enabled && !p->enabled) return 0;
      // Only a result of 1 ends the pass; after any other the next controller is tested. Returning
      // 1 tells the caller that the state changed.
      if (result == 1) return p->stateChanges != changesBefore ? 1 : 0;
    }
    // The countdown stands still in a hit pause unless the controller ignores it, so paused ticks
    // don't shorten the wait.
    if (c->persistent > 0 && Runs(p, c)) counter = counter - 1 < 0 ? 0 : static_cast<int8_t>(counter - 1);
  }
  return 0;
}

// Runs the controllers of a given state beside the current one: no entry settings are applied and
// the state number isn't set here.
int StateRunSpecial(PlayerRec* p, int32_t stateNo, int32_t flags) {
  SCtrlContext context;
  SCtrlContextBuild(p, &context);
  // Bit 1 of flags forces the player's own set even while a custom one is in use.
  const StateDefTable* set = (p->customStateSet && !(flags & 1)) ? p->customStateSet : p->stateSet;
  if (!set) return 0;
  const bool own = p->customStateSet == nullptr;
  // Bit 2 allows the run when the player has no custom set, bit 4 when it has one. Flags 5
  // therefore run the own set's state, but only during a custom state; flags 6 run in both cases,
  // from the set in use.
  if (!((own && (flags & 2)) || (!own && (flags & 4)))) return 0;
  StateDef* def = StateDefFind(set, stateNo);
  if (!def) return 0;
  SlotArray* list = def->controllers;
  for (int32_t i = 0; i < list->capacity; ++i) {
    if (!list->slots[i].used) continue;
    SCtrlRec* c = ArrayOf<SCtrlRec>::At(list, i);
    // Persist counters are neither read nor written here, because they belong to the current
    // state's controllers; a controller can fire on every call.
    if (!Runs(p, c) || !Fires(p, c)) continue;
    const int enabled = p->enabled;
    const int result = SCtrlRun(p, c, &context);
    if (enabled && !p->enabled) return 0;
    // Any nonzero result ends the run and is passed on as it is, unlike in StateRunCurrent.
    if (result) return result;
  }
  return 0;
}
