/*
 * Compiles small state-controller text groups with SCtrlParse and checks what comes out: the
 * record's type, list keys, triggers, parameter slots and block, or the error text when a group is
 * refused. All tests but the last go through one helper that builds the text, parses it into a
 * one-slot list and hands back a copy of the record, which the test evaluates against the
 * fixture's player and then releases with SCtrlFree. Parses within a test share the fixture's ctx,
 * and error text is appended to it, so tests that compare messages row by row reset it before each
 * row. The last test runs one large state file through a single list and matches it against the
 * table of controller names.
 */
#include "game/sctrl.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/cmd-file.h"
#include "game/compile-ctx.h"
#include "game/effect-block.h"
#include "game/hitdef.h"
#include "game/spawn-block.h"
#include "game/state-i.h"
#include "lib/array.h"
#include "lib/txt-parse.h"
#include "support/block-fixture.h"
#include "support/txt-text.h"

namespace {

// Adds known variable values and a compile helper to the block fixture, which supplies the player
// and ctx used throughout.
class SCtrlTest : public BlockFixture {
 protected:
  void SetUp() override {
    // The base set-up runs first, so the two values below hold whatever it does to player.
    BlockFixture::SetUp();
    // The tables depend on these two values: "value = var(1) + 1" is expected to give 11 and
    // "sysvar(var(1) - 9)" index 1. Changing either one means recomputing the expected results.
    player.var[1] = 10;
    player.fvar[1] = 1.5f;
  }

  // Compiles body as the group [State 0, 1]; the record is copied out of
  // the one-slot list (the caller frees it). Returns SCtrlParse's result.
  int Compile(const std::string& body, SCtrlRec* rec, int32_t* key1 = nullptr, int32_t* key2 = nullptr) {
    // The body goes straight under the group header, so it must start with a key line; it needs no
    // trailing newline.
    TxtFile* txt = TxtTextOpen("[Statedef 0]\n[State 0, 1]\n" + body);
    // EXPECT rather than ASSERT, because the fatal macros need a function returning void and this
    // one returns int.
    EXPECT_NE(txt, nullptr);
    // SCtrlParse is handed the text without a group name, so the group has to be found before the
    // call.
    EXPECT_GE(TxtParseGroupFind(txt, "State 0, 1"), 0);
    // A single slot is enough for the one group, and it makes the used count below either 0 or 1.
    SlotArray* list = ArrayOf<SCtrlRec>::Create(1);
    // The 3 becomes the record's second list key, which the table test checks through key2.
    int ok = SCtrlParse(txt, list, 3, &ctx);
    *rec = SCtrlRec{};
    // On failure the record stays value-initialized and the key outputs keep the caller's values,
    // so there is nothing to free.
    if (ok) {
      // The slot that the parse picked is found by scanning for the first one in use, not assumed
      // from the order of filling.
      int32_t index = 0;
      for (; index < list->capacity && !ArrayAt(list, index); ++index) {
      }
      *rec = *ArrayOf<SCtrlRec>::At(list, index);
      // The keys belong to the list and not to the record, so they must be read before ArrayFree.
      if (key1) *key1 = ArrayKey1(list, index);
      if (key2) *key2 = ArrayKey2(list, index);
    }
    // A refused group must leave no half-built record behind in the list.
    EXPECT_EQ(list->used, ok ? 1 : 0);
    // Releases only the list. The copied record still points at its triggers and block, which the
    // tests go on using until they call SCtrlFree.
    ArrayFree(list);
    // The text is closed before any test evaluates the record, so nothing in a compiled record may
    // point into it.
    TxtParseClose(txt);
    return ok;
  }
};

// Expected value of one parameter slot: evaluated for the test player
// (var(1) = 10, fvar(1) = 1.5).
struct SlotWant {
  // Index into the record's slot array; its meaning depends on the controller type.
  int32_t slot;
  // Matches the result of ExprEval, 1 for int and 2 for float. The checking loop treats any letter
  // other than 'i' as float.
  char kind;  // 'i' or 'f'
  // One double carries both kinds and is cast to int32_t or float just before the comparison.
  double value;
};

// One row of the controller table. Rows that expect an error end before the type, slots and counts
// are looked at, so they leave those empty.
struct CtrlCase {
  const char* body;
  // The innermost message comes first and each outer level appends its own line, as in "Invalid
  // animtype", then "Error parsing Hitdef of projectile", then "Error parsing Projectile". A
  // leading newline means that the inner step failed without a message of its own.
  const char* error;  // null: compiles; else the exact message chain
  SCtrlType type;
  std::vector<SlotWant> slots;
  // Counts the numbered trigger groups up to the first gap, without triggerall. With trigger1 and
  // trigger3 but no trigger2, one group is expected.
  int32_t groups = 1;
  // Counts the stored trigger lines, triggerall included: one triggerall, two trigger1 and one
  // trigger2 line make 4 lines in 2 groups.
  int32_t lines = 1;
  int32_t persistent = 1;
  int32_t ignoreHitPause = 0;
};

// A macro, because the rows rely on the compiler joining adjacent string literals. The newline at
// its end lets the next key follow directly.
#define T1 "trigger1 = 1\n"

// Slots that a row doesn't list go unchecked. For the variable setters slot 2 tells the kind: 0
// for var, 1 for fvar, 3 for sysvar, 4 for sysfvar and -1 when no variable was named. The hit
// attributes are bit sets: SCA gives 7 (bits 0 to 2), and "S, NA" gives 1 + 8 = 0x9. NotHitBy
// compiles to a HitBy record with the mask inverted within 12 bits, so SCA becomes 0xFFF - 7 =
// 0xFF8.
const CtrlCase kCases[] = {
    // Type names, triggers, persistence.
    {"type = ChangeState\n" T1 "value = 200", nullptr, SCtrlType::ChangeState,
     {{0, 'i', 200}, {1, 'i', -1}, {2, 'i', -1}}},
    {"type = changestates\n" T1 "value = 1", "Not a valid elem type: changestates", {}, {}},
    {T1 "value = 1", "", {}, {}},
    {"type = turn\ntrigger1 = 1\ntrigger3 = 1", nullptr, SCtrlType::Turn, {}, 1, 1},
    {"type = turn\ntriggerall = 1", "Need at least 1 trigger", {}, {}},
    {"type = turn\ntriggerall = 1\ntrigger1 = 1\ntrigger1 = 2\ntrigger2 = var(1)", nullptr, SCtrlType::Turn, {}, 2, 4},
    {"type = turn\n" T1 "persistent = 0\nignorehitpause = 1", nullptr, SCtrlType::Turn, {}, 1, 1, 0, 1},
    {"type = turn\ntrigger1 = 1 +", "\nError parsing trigger1, 1", {}, {}},
    {"type = turn\n" T1 "trigger2 = 1\ntrigger2 = (", "\nError parsing trigger2, 2", {}, {}},
    {"type = turn\n" T1 "triggerall = )", "\nError parsing triggerall", {}, {}},
    {"type = turn\ntrigger1 = timex", "Invalid trigger: timex\nError parsing trigger1, 1", {}, {}},
    {"type = ForceFeedback\n" T1, nullptr, SCtrlType::Null, {}},
    {"type = selfstate\n" T1 "value = var(1) + 1\nctrl = 1\nanim = 5", nullptr, SCtrlType::SelfState,
     {{0, 'i', 11}, {1, 'i', 1}, {2, 'i', 5}}},
    {"type = changestate\n" T1, "", {}, {}},
    // Variables.
    {"type = varset\n" T1 "value = 7\nv = 3", nullptr, SCtrlType::VarSet, {{0, 'i', 7}, {1, 'i', 3}, {2, 'i', 0}}},
    {"type = varadd\n" T1 "value = 2.5\nfv = 4", nullptr, SCtrlType::VarAdd,
     {{0, 'f', 2.5}, {1, 'i', 4}, {2, 'i', 1}}},
    {"type = varset\n" T1 "value = 7", nullptr, SCtrlType::VarSet, {{0, 'i', 0}, {1, 'i', 0}, {2, 'i', -1}}},
    {"type = parentvarset\n" T1 "value = 7", nullptr, SCtrlType::ParentVarSet, {{2, 'i', -1}}},
    {"type = varset\n" T1 "var(3) = 7", nullptr, SCtrlType::VarSet, {{0, 'i', 7}, {1, 'i', 3}, {2, 'i', 0}}},
    {"type = varset\n" T1 "FVar(2) = 1.5", nullptr, SCtrlType::VarSet, {{0, 'f', 1.5}, {1, 'i', 2}, {2, 'i', 1}}},
    {"type = varadd\n" T1 "sysvar(var(1) - 9) = 4", nullptr, SCtrlType::VarAdd,
     {{0, 'i', 4}, {1, 'i', 1}, {2, 'i', 3}}},
    {"type = varset\n" T1 "sysfvar (0) = 2", nullptr, SCtrlType::VarSet, {{0, 'f', 2.0}, {1, 'i', 0}, {2, 'i', 4}}},
    {"type = parentvaradd\n" T1 "sysvar(1) = 4", "", {}, {}},
    {"type = varset\n" T1 "var 3 = 7", "", {}, {}},
    {"type = varset\n" T1 "var(3 = 7", "", {}, {}},
    {"type = varset\n" T1 "var(3)", "", {}, {}},
    {"type = varset\n" T1 "var(1, 2) = 7", "", {}, {}},
    {"type = varrandom\n" T1 "v = 1", nullptr, SCtrlType::VarRandom, {{0, 'i', 0}, {1, 'i', 1}, {2, 'i', 1000}}},
    {"type = varrandom\n" T1 "v = 1\nrange = 5", nullptr, SCtrlType::VarRandom, {{0, 'i', 0}, {2, 'i', 5}}},
    {"type = varrandom\n" T1 "v = 1\nrange = 3, 10", nullptr, SCtrlType::VarRandom, {{0, 'i', 3}, {2, 'i', 10}}},
    {"type = varrandom\n" T1 "range = 5", "", {}, {}},
    {"type = varrangeset\n" T1 "value = 3", nullptr, SCtrlType::VarRangeSet,
     {{0, 'i', 0}, {1, 'i', 59}, {2, 'i', 3}, {3, 'i', 0}}},
    {"type = varrangeset\n" T1 "fvalue = 1.5\nfirst = 2", nullptr, SCtrlType::VarRangeSet,
     {{0, 'i', 2}, {1, 'i', 39}, {2, 'f', 1.5}, {3, 'i', 1}}},
    {"type = varrangeset\n" T1 "first = 2", "VarRangeSet value not specified.", {}, {}},
    // Life, power, movement, drawing.
    {"type = lifeadd\n" T1 "value = -10", nullptr, SCtrlType::LifeAdd, {{0, 'i', -10}, {1, 'i', 1}, {2, 'i', 0}}},
    {"type = lifeset\n" T1, "", {}, {}},
    {"type = posset\n" T1 "x = 1.5", nullptr, SCtrlType::PosSet,
     {{0, 'i', 1}, {1, 'i', 0}, {2, 'i', 0}, {3, 'f', 1.5}, {4, 'f', 0}}},
    {"type = velmul\n" T1 "z = fvar(1)", nullptr, SCtrlType::VelMul, {{2, 'i', 1}, {5, 'f', 1.5}}},
    {"type = offset\n" T1 "y = 2", nullptr, SCtrlType::Offset, {{0, 'i', 0}, {1, 'i', 1}, {4, 'f', 2}}},
    {"type = posfreeze\n" T1, nullptr, SCtrlType::PosFreeze, {{0, 'i', 1}}},
    {"type = width\n" T1 "value = 10, 20", nullptr, SCtrlType::Width,
     {{0, 'i', 10}, {1, 'i', 20}, {2, 'i', 10}, {3, 'i', 20}}},
    {"type = width\n" T1 "player = 3, 4", nullptr, SCtrlType::Width,
     {{0, 'i', 0}, {1, 'i', 0}, {2, 'i', 3}, {3, 'i', 4}}},
    {"type = width\n" T1, "", {}, {}},
    {"type = width\n" T1 "value = 10 x", "Invalid trigger: x", {}, {}},
    {"type = screenbound\n" T1 "value = 1\nmovecamera = 1, 0", nullptr, SCtrlType::ScreenBound,
     {{0, 'i', 1}, {1, 'i', 1}, {2, 'i', 0}}},
    {"type = angledraw\n" T1, nullptr, SCtrlType::AngleDraw, {{3, 'f', -32760.0}, {4, 'f', 1}, {5, 'f', 1}}},
    {"type = angleadd\n" T1 "value = 2", nullptr, SCtrlType::AngleAdd, {{3, 'f', 2}}},
    {"type = trans\n" T1 "trans = Add1", nullptr, SCtrlType::Trans, {{0, 'i', 3}, {1, 'i', 256}, {2, 'i', 128}}},
    {"type = trans\n" T1 "trans = add1\nalpha = 100, 50", nullptr, SCtrlType::Trans,
     {{0, 'i', 3}, {1, 'i', 100}, {2, 'i', 50}}},
    {"type = trans\n" T1 "trans = sub", nullptr, SCtrlType::Trans, {{0, 'i', 2}, {1, 'i', 256}, {2, 'i', 0}}},
    {"type = trans\n" T1, nullptr, SCtrlType::Trans, {{0, 'i', -1}}},
    {"type = trans\n" T1 "trans = bogus", "Invalid trans type: bogus", {}, {}},
    {"type = sprpriority\n" T1, nullptr, SCtrlType::SprPriority, {{0, 'i', 0}}},
    {"type = statetypeset\n" T1 "statetype = A\nmovetype = H\nphysics = N", nullptr, SCtrlType::StateTypeSet,
     {{0, 'i', 3}, {1, 'i', 2}, {2, 'i', 0}}},
    {"type = statetypeset\n" T1 "value = c", nullptr, SCtrlType::StateTypeSet,
     {{0, 'i', 2}, {1, 'i', -1}, {2, 'i', -1}}},
    {"type = statetypeset\n" T1 "statetype = x", "State type \"x\" not valid", {}, {}},
    {"type = statetypeset\n" T1 "movetype = q", "State movetype \"q\" not valid", {}, {}},
    {"type = statetypeset\n" T1 "physics = z", "State physics \"z\" not valid", {}, {}},
    {"type = assertspecial\n" T1 "flag = NoShadow", nullptr, SCtrlType::AssertSpecial,
     {{0, 'i', 4}, {1, 'i', -1}, {2, 'i', -1}, {3, 'i', 1}}},
    {"type = assertspecial\n" T1 "flag = intro\nflag2 = timerfreeze\nflag3 = invisible", nullptr,
     SCtrlType::AssertSpecial, {{0, 'i', 0}, {1, 'i', 7}, {2, 'i', 8}, {3, 'i', 0}, {4, 'i', 0}, {5, 'i', 1}}},
    {"type = assertspecial\n" T1 "flag2 = intro", "AssertSpecial flag parameter missing", {}, {}},
    {"type = assertspecial\n" T1 "flag = noshadows", "AssertSpecial flag \"noshadows\" not valid", {}, {}},
    {"type = assertspecial\n" T1 "flag = intro\nflag3 = x", "AssertSpecial flag3 \"x\" not valid", {}, {}},
    // Hits, targets, bindings.
    {"type = hitby\n" T1 "value = SCA", nullptr, SCtrlType::HitBy, {{0, 'i', 7}, {1, 'i', 1}, {2, 'i', 0}}},
    {"type = nothitby\n" T1 "value = SCA", nullptr, SCtrlType::HitBy, {{0, 'i', 0xFF8}, {2, 'i', 0}}},
    {"type = hitby\n" T1 "value2 = S, NA\ntime = 5", nullptr, SCtrlType::HitBy,
     {{0, 'i', 0x9}, {1, 'i', 5}, {2, 'i', 1}}},
    {"type = hitby\n" T1 "value = SX", "", {}, {}},
    {"type = hitby\n" T1 "time = 5", "", {}, {}},
    {"type = targetbind\n" T1, nullptr, SCtrlType::TargetBind,
     {{0, 'i', 1}, {2, 'i', -1}, {3, 'f', -32760.0}, {4, 'f', -32760.0}, {5, 'f', 0}}},
    {"type = bindtotarget\n" T1 "pos = 10, 20, H", nullptr, SCtrlType::BindToTarget,
     {{1, 'i', 2}, {3, 'f', 10}, {4, 'f', 20}}},
    {"type = bindtotarget\n" T1 "pos = 10, 20", nullptr, SCtrlType::BindToTarget, {{1, 'i', 0}, {4, 'f', 20}}},
    {"type = bindtotarget\n" T1 "pos = 10, H", "Invalid trigger: H", {}, {}},
    {"type = bindtotarget\n" T1 "pos = 10, 20, X", "Invalid bind position: X", {}, {}},
    {"type = targetlifeadd\n" T1 "value = 5\nid = 3", nullptr, SCtrlType::TargetLifeAdd,
     {{0, 'i', 5}, {1, 'i', 1}, {5, 'i', 3}}},
    {"type = targetvelset\n" T1 "x = 1", nullptr, SCtrlType::TargetVelSet,
     {{2, 'i', -1}, {3, 'f', 1}, {4, 'f', -32760.0}, {5, 'f', -32760.0}}},
    {"type = targetdrop\n" T1 "excludeID = 2", nullptr, SCtrlType::TargetDrop, {{0, 'i', 2}, {1, 'i', 1}}},
    {"type = hitfallset\n" T1, nullptr, SCtrlType::HitFallSet, {{0, 'i', -1}, {3, 'f', -32760.0}}},
    {"type = hitvelset\n" T1 "y = 1", nullptr, SCtrlType::HitVelSet, {{0, 'i', 0}, {1, 'i', 1}}},
    {"type = attackmulset\n" T1 "value = 1.5", nullptr, SCtrlType::AttackMulSet, {{3, 'f', 1.5}}},
    {"type = defencemulset\n" T1, "", {}, {}},
    {"type = tagin\n" T1 "stateno = 5", nullptr, SCtrlType::TagIn, {{0, 'i', 5}, {1, 'i', -1}, {2, 'i', -1}}},
    {"type = tagin\n" T1, "", {}, {}},
    // Effects, sounds, spawning.
    {"type = stopsnd\n" T1, "Missing channel parameter", {}, {}},
    {"type = sndpan\n" T1 "channel = 1\npan = 10", nullptr, SCtrlType::SndPan,
     {{0, 'i', 1}, {1, 'i', 10}, {2, 'i', 0}}},
    {"type = sndpan\n" T1 "channel = 1\nabspan = 20", nullptr, SCtrlType::SndPan, {{1, 'i', 20}, {2, 'i', 1}}},
    {"type = sndpan\n" T1 "channel = 1\nabspan = 20\npan = 10", nullptr, SCtrlType::SndPan,
     {{1, 'i', 10}, {2, 'i', 1}}},
    {"type = envcolor\n" T1, nullptr, SCtrlType::EnvColor,
     {{1, 'i', 1}, {2, 'i', 0}, {3, 'i', 255}, {4, 'i', 255}, {5, 'i', 255}}},
    {"type = envcolor\n" T1 "value = 1, 2", "", {}, {}},
    {"type = gamemakeanim\n" T1 "pos = 5", nullptr, SCtrlType::GameMakeAnim, {{3, 'f', 5}, {4, 'f', 0}}},
    {"type = afterimagetime\n" T1 "value = 7", nullptr, SCtrlType::AfterImageTime, {{0, 'i', 7}}},
    {"type = afterimagetime\n" T1 "time = 3\nvalue = 7", nullptr, SCtrlType::AfterImageTime, {{0, 'i', 3}}},
    {"type = makedust\n" T1 "pos = 1", nullptr, SCtrlType::MakeDust,
     {{0, 'i', 1}, {1, 'i', 0}, {2, 'i', 3}, {5, 'i', 0}}},
    {"type = makedust\n" T1 "pos2 = 3, 4", nullptr, SCtrlType::MakeDust, {{3, 'f', 3}, {4, 'f', 4}, {5, 'f', 1}}},
    {"type = explodbindtime\n" T1 "value = 4", nullptr, SCtrlType::ExplodBindTime, {{0, 'i', -1}, {1, 'i', 4}}},
    {"type = removeexplod\n" T1, nullptr, SCtrlType::RemoveExplod, {{0, 'i', -1}}},
    {"type = bindtoroot\n" T1 "pos = 1", nullptr, SCtrlType::BindToRoot,
     {{0, 'i', 1}, {1, 'i', 0}, {3, 'f', 1}, {4, 'f', 0}, {5, 'f', 0}}},
    {"type = hitoverride\n" T1 "slot = 2\nattr = SA, NA", nullptr, SCtrlType::HitOverride, {{0, 'i', 2}}},
    {"type = hitoverride\n" T1 "attr = Q", "Invalid attr: Q\nError parsing HitOverride", {}, {}},
    {"type = reversaldef\n" T1, "Missing reversal.attr parameter\nError parsing Reversaldef", {}, {}},
    {"type = reversaldef\n" T1 "reversal.attr = X", "Invalid reversal.attr: X\nError parsing Reversaldef", {}, {}},
    {"type = hitdef\n" T1 "affectteam = Q", "Invalid affectteam value\nError parsing Hitdef", {}, {}},
    {"type = hitdef\n" T1 "attr = SX", "\nError parsing Hitdef", {}, {}},
    {"type = projectile\n" T1 "postype = zz", "Illegal postype: zz\nError parsing Projectile", {}, {}},
    {"type = projectile\n" T1 "animtype = Q", "Invalid animtype\nError parsing Hitdef of projectile\nError parsing Projectile",
     {}, {}},
    {"type = helper\n" T1 "helpertype = pro", "Illegal helper type: pro\nError parsing Helper", {}, {}},
    {"type = playsnd\n" T1, "\nError parsing PlaySnd", {}, {}},
    {"type = explod\n" T1 "postype = zz", "Illegal postype: zz", {}, {}},
    {"type = pause\n" T1 "time = 1 +", "\nError parsing Pause", {}, {}},
    {"type = envshake\n" T1 "freq = (", "\nError parsing EnvShake", {}, {}},
    {"type = afterimage\n" T1 "palbright = 1, 2, 3, 4", "\nError parsing AfterImage", {}, {}},
    {"type = superpause\n" T1 "pos = ,", "\nError parsing SuperPause", {}, {}},
    {"type = palfx\n" T1 "mul = 256, 256", "", {}, {}},
    // Clipboard.
    {"type = displaytoclipboard\n" T1 "text = \"a %d b\"\nparams = var(1)", nullptr, SCtrlType::DisplayToClipboard,
     {{0, 'i', 10}, {5, 'i', 1}}},
    {"type = appendtoclipboard\n" T1 "text = \"100%% sure\"", nullptr, SCtrlType::AppendToClipboard, {{5, 'i', 0}}},
    {"type = displaytoclipboard\n" T1, "Text not specified for displaytoclipboard.", {}, {}},
    {"type = displaytoclipboard\n" T1 "text = abc", "Message text not quote-delimited.", {}, {}},
    {"type = displaytoclipboard\n" T1 "text = \"abc\" x", "Message text not quote-delimited.", {}, {}},
    {"type = displaytoclipboard\n" T1 "text = \"abc\\\"", "Message text not quote-delimited.", {}, {}},
    {"type = displaytoclipboard\n" T1 "text = \"%d %d\"\nparams = 1", "", {}, {}},
    {"type = displaytoclipboard\n" T1 "text = \"%d\"\nparams = 1, 2", "", {}, {}},
    {"type = displaytoclipboard\n" T1 "text = \"%%\"\nparams = 1", "", {}, {}},
    {"type = appendtoclipboard\n" T1 "text = \"%d%i%u%x%X%o\"",
     "More than 5 parameters to appendtoclipboard.", {}, {}},
};

// Puts a row's body on one line for the failure trace by turning each newline into a bar.
std::string Describe(const CtrlCase& c) {
  std::string text = c.body;
  // Iterates by reference so that the copy is edited in place; the row itself stays as it is.
  for (char& ch : text) {
    if (ch == '\n') ch = '|';
  }
  return text;
}

// Runs each row through Compile, then either compares the message chain or checks the record field
// by field and evaluates the listed slots.
TEST_F(SCtrlTest, GroupTextsCompileToTheirRecordsOrFailWithTheirChain) {
  for (const CtrlCase& c : kCases) {
    // Names the row in every failure reported inside the loop, since all rows share the same
    // assertion lines.
    SCOPED_TRACE(Describe(c));
    // Messages are appended to ctx, so without this reset the text of one refused row would turn
    // up in the comparison of the next.
    CompileContextInit(&ctx, nullptr, nullptr);
    SCtrlRec rec{};
    int32_t key1 = 0, key2 = 0;
    int ok = Compile(c.body, &rec, &key1, &key2);
    // A null pointer, not an empty string, marks a row that should compile; an empty string still
    // expects a refusal.
    if (c.error) {
      EXPECT_EQ(ok, 0);
      EXPECT_STREQ(ctx.errorText, c.error);
      // A refused row yields no record, so SCtrlFree is skipped along with the field checks.
      continue;
    }
    // Fatal, because the checks below read through rec.triggers, which a failed compile doesn't
    // fill. It ends the whole test, so later rows don't run.
    ASSERT_EQ(ok, 1) << ctx.errorText << " / " << ctx.libErrorText;
    // The record's type can differ from the name in the text: ForceFeedback is expected as Null
    // and NotHitBy as HitBy.
    EXPECT_EQ(rec.type, c.type);
    // Records are filed under their final type, so an alias is found under the type it was
    // compiled to.
    EXPECT_EQ(key1, static_cast<int32_t>(c.type));
    // This is the value Compile hands to SCtrlParse.
    EXPECT_EQ(key2, 3);
    EXPECT_EQ(rec.triggerGroups, c.groups);
    // Triggers live in their own keyed array, whose used count is the number of lines over all
    // groups.
    EXPECT_EQ(rec.triggers->used, c.lines);
    EXPECT_EQ(rec.persistent, c.persistent);
    EXPECT_EQ(rec.ignoreHitPause, c.ignoreHitPause);
    for (const SlotWant& want : c.slots) {
      // A second trace level, so that a failure names the slot as well as the row.
      SCOPED_TRACE("slot " + std::to_string(want.slot));
      int32_t iv = 0;
      float fv = 0.0f;
      // The kind is part of the expectation and not only the number. VarSet keeps the kind of its
      // value, int for 7 and float for 1.5, while TargetVelSet with "x = 1" must give the float 1.
      int kind = ExprEval(&player, &rec.slot[want.slot], &iv, &fv);
      if (want.kind == 'i') {
        EXPECT_EQ(kind, 1);
        EXPECT_EQ(iv, static_cast<int32_t>(want.value));
      } else {
        EXPECT_EQ(kind, 2);
        // The expected double is narrowed first, so both sides carry the same float rounding.
        EXPECT_FLOAT_EQ(fv, static_cast<float>(want.value));
      }
    }
    // The copy made by Compile is the only handle left on the triggers and block, so each row
    // frees its own before rec goes out of scope.
    SCtrlFree(&rec);
  }
}

// Checks that trigger lines are stored under a pair of keys, group and line, both counted from 0,
// with triggerall filed as group -1.
TEST_F(SCtrlTest, TriggerPoolKeysGroupsAndLines) {
  SCtrlRec rec{};
  // In the triggerall line the first equals sign ends the key and the second is a comparison, so
  // the stored expression is "var(1) = 10".
  ASSERT_EQ(Compile("type = turn\ntriggerall = var(1) = 10\ntrigger1 = 1\ntrigger1 = 0\ntrigger2 = 5", &rec), 1);
  struct Want {
    int32_t group, line, value;
  };
  for (Want w : {Want{-1, 0, 1}, Want{0, 0, 1}, Want{0, 1, 0}, Want{1, 0, 5}}) {
    // Looks the expression up by its two keys, so the test doesn't depend on the order in which
    // lines fill the array.
    auto* expr = ArrayOf<CompiledExpr>::Get(rec.triggers, w.group, w.line);
    // Stops before a missing entry would be evaluated through a null pointer.
    ASSERT_NE(expr, nullptr) << w.group << "," << w.line;
    EXPECT_EQ(ExprEvalInt(&player, expr, 0), w.value);
  }
  SCtrlFree(&rec);
}

// Slots hold compiled expressions and not values fixed at compile time, so one record must follow
// the player's variables as they change.
TEST_F(SCtrlTest, ParameterSlotsFollowTheirVariablesAtRunTime) {
  SCtrlRec rec{};
  ASSERT_EQ(Compile("type = changestate\n" T1 "value = var(1) * 2\nctrl = var(1) > 5", &rec), 1);
  // 10 * 2 = 20, and below 10 > 5 gives 1.
  EXPECT_EQ(ExprEvalInt(&player, &rec.slot[0], 0), 20);
  EXPECT_EQ(ExprEvalInt(&player, &rec.slot[1], 0), 1);
  // Changes the variable without compiling again: the same slots must now give 3 * 2 = 6 and 3 > 5
  // = 0.
  player.var[1] = 3;
  EXPECT_EQ(ExprEvalInt(&player, &rec.slot[0], 0), 6);
  EXPECT_EQ(ExprEvalInt(&player, &rec.slot[1], 0), 0);
  SCtrlFree(&rec);
}

// Controllers with many parameters keep them in a separate block behind rec.block. Related
// controllers share a block type and are told apart by a field inside it.
TEST_F(SCtrlTest, BlocksHangOffTheRecordWithTheirVariant) {
  SCtrlRec rec{};
  ASSERT_EQ(Compile("type = BGPalFX\n" T1 "time = 5", &rec), 1);
  ASSERT_NE(rec.block, nullptr);
  // The pointer carries no type of its own, so the cast has to match the controller that was
  // compiled.
  auto* palFx = static_cast<PalFxBlock*>(rec.block);
  // The variant is what separates BGPalFX from another controller using the same palette block.
  EXPECT_EQ(palFx->variant, kPalFxBackground);
  EXPECT_EQ(ExprEvalInt(&player, &palFx->e[kPfTime], 0), 5);
  SCtrlFree(&rec);
  // SCtrlFree also clears the pointer, so the freed record keeps no stale block address.
  EXPECT_EQ(rec.block, nullptr);

  // Compile overwrites rec without releasing it, so the previous record must already be freed when
  // it is reused here.
  ASSERT_EQ(Compile("type = reversaldef\n" T1 "reversal.attr = SCA, AA", &rec), 1);
  // SCA sets bits 0 to 2 (0x007) and AA sets bits 3 to 5 (0x038), which together make 0x03F.
  EXPECT_EQ(static_cast<HitDefBlock*>(rec.block)->reversalAttr, 0x03F);
  SCtrlFree(&rec);

  ASSERT_EQ(Compile("type = modifyexplod\n" T1 "id = 4", &rec), 1);
  // ModifyExplod fills the same block type as Explod, and this flag marks it as a change to an
  // existing one.
  EXPECT_EQ(static_cast<ExplodBlock*>(rec.block)->modify, 1);
  SCtrlFree(&rec);
}

TEST_F(SCtrlTest, ErrorMessagesThatQuoteFileTextStayWithinTheErrorText) {
  SCtrlRec rec{};
  // Long enough to test quoting, yet still expected to fit: the 23 characters before the name plus
  // 200 make 223, and the terminator comes on top.
  std::string longName(200, 'x');
  ASSERT_EQ(Compile("type = " + longName + "\n" T1, &rec), 0);
  EXPECT_EQ(std::string(ctx.errorText), "Not a valid elem type: " + longName);
  // A long chain is cut at the text's size, never past it.
  std::memset(ctx.errorText, 'e', sizeof ctx.errorText - 1);
  // Leaves the text completely full of 'e' with its terminator in the last byte, so there is no
  // room for another message.
  ctx.errorText[sizeof ctx.errorText - 1] = '\0';
  // Compile doesn't reset ctx, so the filled text is still there when the trigger error is
  // appended. A CompileContextInit before this call would defeat the check.
  ASSERT_EQ(Compile("type = turn\ntrigger1 = (", &rec), 0);
  // An unchanged length shows that the terminator stayed in the last byte and that the addition
  // was dropped.
  EXPECT_EQ(std::strlen(ctx.errorText), sizeof ctx.errorText - 1);
}

// Clipboard text: which conversions the compiler lets through.
struct ClipCase {
  const char* text;  // the value of text, quotes included
  // Counts the conversions that take a parameter; a doubled percent sign takes none.
  int32_t count;     // -1: refused
  const char* error;
  // The text as the block keeps it: quotes removed and backslash escapes decoded, while
  // conversions and doubled percent signs stay for the formatting step. Null where the text is
  // refused.
  const char* stored;
};

// Width and precision may have two digits each, so "%12.34f" passes while "%123d" and "%1.234f"
// are refused. The conversions s, n and p expect pointers in printf terms, whereas parameters
// evaluate to ints or floats. A length modifier or a star is refused at that character, which is
// why "%ld" is reported as "%l". A backslash before the percent sign doesn't hide a conversion.
// Five conversions are the limit; the controller table has a row with six that fails.
const ClipCase kClipCases[] = {
    {"\"plain\"", 0, "", "plain"},
    {"\"%d %i %u %x %X\"", 5, "", "%d %i %u %x %X"},
    {"\"%o %c %e %E %f\"", 5, "", "%o %c %e %E %f"},
    {"\"%g%G\"", 2, "", "%g%G"},
    {"\"%-+ #0d|%12.34f|%.2f|%5d\"", 4, "", "%-+ #0d|%12.34f|%.2f|%5d"},
    {"\"%% and %%d\"", 0, "", "%% and %%d"},
    {"\"tab\\tnew\\nquote\\\"back\\\\\"", 0, "", "tab\tnew\nquote\"back\\"},
    {"\"%s\"", -1, "Conversion \"%s\" not supported in displaytoclipboard text", nullptr},
    {"\"x %n\"", -1, "Conversion \"%n\" not supported in displaytoclipboard text", nullptr},
    {"\"%d %p\"", -1, "Conversion \"%p\" not supported in displaytoclipboard text", nullptr},
    {"\"%ld\"", -1, "Conversion \"%l\" not supported in displaytoclipboard text", nullptr},
    {"\"%*d\"", -1, "Conversion \"%*\" not supported in displaytoclipboard text", nullptr},
    {"\"%123d\"", -1, "Conversion \"%123d\" not supported in displaytoclipboard text", nullptr},
    {"\"%1.234f\"", -1, "Conversion \"%1.234f\" not supported in displaytoclipboard text", nullptr},
    {"\"100%\"", -1, "Conversion \"%\" not supported in displaytoclipboard text", nullptr},
    {"\"\\%s\"", -1, "Conversion \"%s\" not supported in displaytoclipboard text", nullptr},
};

TEST_F(SCtrlTest, ClipboardTextPassesOnlyNumericConversions) {
  for (const ClipCase& c : kClipCases) {
    SCOPED_TRACE(c.text);
    // Clears the message of a refused row, because the next row's whole error text is compared.
    CompileContextInit(&ctx, nullptr, nullptr);
    SCtrlRec rec{};
    // No params line is added even where the text has conversions, and that compiles. A params
    // line whose count differs from the text is refused, as rows of the controller table show.
    int ok = Compile(std::string("type = displaytoclipboard\n" T1 "text = ") + c.text, &rec);
    // Compared before the branch, since accepted rows must leave the expected text as well.
    EXPECT_STREQ(ctx.errorText, c.error);
    if (c.count < 0) {
      EXPECT_EQ(ok, 0);
      continue;
    }
    ASSERT_EQ(ok, 1);
    // For clipboard controllers slot 5 holds the conversion count, stored as an expression like
    // any other slot; the slots before it are for the parameters.
    EXPECT_EQ(ExprEvalInt(&player, &rec.slot[5], 0), c.count);
    // Here the block is the decoded text itself, a terminated string and not a structure.
    EXPECT_STREQ(static_cast<const char*>(rec.block), c.stored);
    SCtrlFree(&rec);
  }
}

// Covers the run-time half: the stored text is combined with the parameter slots, evaluated for
// the player, into a caller's buffer.
TEST_F(SCtrlTest, ClipboardFormatsOneConversionAtATime) {
  struct FormatCase {
    const char* text;
    // Null leaves the params line out, which suits a text without conversions.
    const char* params;
    const char* out;
  };
  // The value is converted to what the conversion wants: fvar(1) * 3 = 4.5 prints as 4 under %d,
  // and the int 2 prints as 2.000000 under %f. With %5.2f, 1.5 becomes "1.50" and is padded to
  // five characters. The codes 72 and 105 print as "Hi" under %c.
  const FormatCase cases[] = {
      {"\"%d and %.1f\"", "1, 2.5", "1 and 2.5"},
      {"\"v=%d f=%5.2f\"", "var(1), fvar(1)", "v=10 f= 1.50"},
      // A float under an int conversion is truncated; an int under a float one widened.
      {"\"%d|%f\"", "fvar(1) * 3, 2", "4|2.000000"},
      {"\"%x %c%c\"", "255, 72, 105", "ff Hi"},
      {"\"100%% of %d%%\"", "var(1)", "100% of 10%"},
      {"\"none\"", nullptr, "none"},
      {"\"%d%%%d\"", "1, 2", "1%2"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.text);
    SCtrlRec rec{};
    std::string body = std::string("type = displaytoclipboard\n" T1 "text = ") + c.text;
    // Adding a null char pointer to a std::string is undefined, so the line is built only when
    // there are parameters.
    if (c.params) body += std::string("\nparams = ") + c.params;
    ASSERT_EQ(Compile(body, &rec), 1) << ctx.errorText;
    char out[64];
    // The buffer is larger than any expected output here, so the returned length can be compared
    // with the full text.
    size_t n = SCtrlClipboardFormat(&rec, &player, out, sizeof out);
    EXPECT_STREQ(out, c.out);
    EXPECT_EQ(n, std::strlen(c.out));
    SCtrlFree(&rec);
  }
  // The output is cut at its size.
  SCtrlRec rec{};
  // Uncut, the output would be "00001-00002", 11 characters.
  ASSERT_EQ(Compile("type = displaytoclipboard\n" T1 "text = \"%05d-%05d\"\nparams = 1, 2", &rec), 1);
  // Eight bytes hold seven characters and the terminator, so the cut falls inside the second
  // number and leaves "00001-0".
  char small[8];
  SCtrlClipboardFormat(&rec, &player, small, sizeof small);
  EXPECT_STREQ(small, "00001-0");
  SCtrlFree(&rec);
}

// Every controller type in one state file, with its blocks' keys, some of
// them following others, compiled and freed: leaks show under LeakSanitizer.
const char* const kEveryController = R"([Statedef 0]
[State 0, null]
type = Null
trigger1 = 1
[State 0, forcefeedback]
type = ForceFeedback
trigger1 = 1
[State 0, changestate]
type = ChangeState
triggerall = var(1)
trigger1 = time = [1, 5]
trigger2 = command = "x" || var(2) := 3
value = var(1)
ctrl = 1
[State 0, selfstate]
type = SelfState
trigger1 = 1
value = 0
[State 0, turn]
type = Turn
trigger1 = 1
[State 0, varset]
type = VarSet
trigger1 = 1
v = 1
value = var(2) + 1
[State 0, varadd]
type = VarAdd
trigger1 = 1
fvar(var(1)) = fvar(2) * 2
[State 0, varrandom]
type = VarRandom
trigger1 = 1
v = 3
range = 1, var(4)
[State 0, varrangeset]
type = VarRangeSet
trigger1 = 1
fvalue = fvar(1)
[State 0, lifeset]
type = LifeSet
trigger1 = 1
value = 100
[State 0, lifeadd]
type = LifeAdd
trigger1 = 1
value = -var(1)
[State 0, powerset]
type = PowerSet
trigger1 = 1
value = 0
[State 0, poweradd]
type = PowerAdd
trigger1 = 1
value = 10
[State 0, ctrlset]
type = CtrlSet
trigger1 = 1
value = 1
[State 0, posset]
type = PosSet
trigger1 = 1
x = 1
y = fvar(1)
z = 0
[State 0, posadd]
type = PosAdd
trigger1 = 1
x = 1
[State 0, posfreeze]
type = PosFreeze
trigger1 = 1
[State 0, velset]
type = VelSet
trigger1 = 1
x = 0
[State 0, veladd]
type = VelAdd
trigger1 = 1
y = 1
[State 0, velmul]
type = VelMul
trigger1 = 1
x = 0.5
[State 0, gravity]
type = Gravity
trigger1 = 1
[State 0, offset]
type = Offset
trigger1 = 1
x = 1
[State 0, hitby]
type = HitBy
trigger1 = 1
value = SCA
[State 0, nothitby]
type = NotHitBy
trigger1 = 1
value2 = S, NA
time = 3
[State 0, changeanim]
type = ChangeAnim
trigger1 = 1
value = 5
[State 0, changeanim2]
type = ChangeAnim2
trigger1 = 1
value = 5
elem = 2
[State 0, playsnd]
type = PlaySnd
trigger1 = 1
value = F5, var(1)
channel = 2
freqmul = 1.5
abspan = var(3)
[State 0, stopsnd]
type = StopSnd
trigger1 = 1
channel = 0
[State 0, sndpan]
type = SndPan
trigger1 = 1
channel = 0
pan = var(1)
[State 0, hitdef]
type = HitDef
trigger1 = 1
attr = S, NA
damage = var(1) * 2, var(2)
pausetime = var(3), 8
guard.pausetime = 5
ground.velocity = -var(4), n
air.velocity = -3, -5
sparkno = S var(5)
guard.sparkno = F2
hitsound = S1, 2
priority = 4, Miss
snap = 1, 2, 3, var(6)
palfx.time = var(7)
palfx.add = 1, 2, 3
palfx.sinadd = 1, 2, 3, var(8)
envshake.time = 4
fall.envshake.freq = var(9)
[State 0, reversaldef]
type = ReversalDef
trigger1 = 1
reversal.attr = SCA, AA
pausetime = var(1), var(1)
[State 0, projectile]
type = Projectile
trigger1 = 1
projanim = var(1)
projhitanim = var(2)
offset = 10, var(3)
attr = S, NP
damage = var(4)
afterimage.time = var(5)
afterimage.trans = add1
afterimage.palmul = 0.5, 0.5, fvar(1)
[State 0, width]
type = Width
trigger1 = 1
value = 10, var(1)
[State 0, screenbound]
type = ScreenBound
trigger1 = 1
value = 1
movecamera = 1, 1
[State 0, sprpriority]
type = SprPriority
trigger1 = 1
value = var(1)
[State 0, angledraw]
type = AngleDraw
trigger1 = 1
value = fvar(1)
scale = 2, 2
[State 0, angleset]
type = AngleSet
trigger1 = 1
value = 45
[State 0, angleadd]
type = AngleAdd
trigger1 = 1
value = 1
[State 0, anglemul]
type = AngleMul
trigger1 = 1
value = 2
[State 0, trans]
type = Trans
trigger1 = 1
trans = addalpha
alpha = var(1), 256 - var(1)
[State 0, targetbind]
type = TargetBind
trigger1 = 1
pos = 10, var(1)
[State 0, bindtotarget]
type = BindToTarget
trigger1 = 1
pos = 10, var(1), Mid
[State 0, targetstate]
type = TargetState
trigger1 = 1
value = 5000
[State 0, targetpoweradd]
type = TargetPowerAdd
trigger1 = 1
value = 10
[State 0, targetlifeadd]
type = TargetLifeAdd
trigger1 = 1
value = -10
[State 0, targetvelset]
type = TargetVelSet
trigger1 = 1
x = 1
[State 0, targetveladd]
type = TargetVelAdd
trigger1 = 1
y = 1
[State 0, targetfacing]
type = TargetFacing
trigger1 = 1
value = -1
[State 0, targetdrop]
type = TargetDrop
trigger1 = 1
[State 0, attackdist]
type = AttackDist
trigger1 = 1
value = 100
[State 0, playerpush]
type = PlayerPush
trigger1 = 1
value = 0
[State 0, hitfallset]
type = HitFallSet
trigger1 = 1
velocity = 1, var(1)
[State 0, hitvelset]
type = HitVelSet
trigger1 = 1
x = 1
[State 0, hitfalldamage]
type = HitFallDamage
trigger1 = 1
[State 0, hitfallvel]
type = HitFallVel
trigger1 = 1
[State 0, hitadd]
type = HitAdd
trigger1 = 1
value = 1
[State 0, attackmulset]
type = AttackMulSet
trigger1 = 1
value = 1.5
[State 0, defencemulset]
type = DefenceMulSet
trigger1 = 1
value = fvar(1)
[State 0, statetypeset]
type = StateTypeSet
trigger1 = 1
statetype = A
[State 0, hitoverride]
type = HitOverride
trigger1 = 1
attr = SCA, AA
stateno = var(1)
slot = 1
[State 0, movehitreset]
type = MoveHitReset
trigger1 = 1
[State 0, assertspecial]
type = AssertSpecial
trigger1 = 1
flag = noautoturn
flag2 = nobg
[State 0, envshake]
type = EnvShake
trigger1 = 1
time = var(1)
freq = 120
[State 0, fallenvshake]
type = FallEnvShake
trigger1 = 1
[State 0, envcolor]
type = EnvColor
trigger1 = 1
value = 255, 0, var(1)
[State 0, gamemakeanim]
type = GameMakeAnim
trigger1 = 1
pos = 1, var(1)
[State 0, afterimage]
type = AfterImage
trigger1 = 1
time = var(1)
palbright = 1, 2, 3
trans = bogus
[State 0, afterimagetime]
type = AfterImageTime
trigger1 = 1
time = 4
[State 0, pause]
type = Pause
trigger1 = 1
time = var(1)
[State 0, superpause]
type = SuperPause
trigger1 = 1
anim = S var(1)
sound = S2, var(1)
pos = 1, fvar(1)
[State 0, makedust]
type = MakeDust
trigger1 = 1
pos = 1, var(1)
pos2 = 2, fvar(1)
[State 0, palfx]
type = PalFX
trigger1 = 1
time = var(1)
mul = 256, var(2), 256
[State 0, bgpalfx]
type = BGPalFX
trigger1 = 1
add = var(1), 0, 0
[State 0, allpalfx]
type = AllPalFX
trigger1 = 1
sinadd = 1, 2, var(3)
[State 0, explod]
type = Explod
trigger1 = 1
anim = F var(1)
pos = var(2), 3
trans = add1
shadow = var(1), 2, 3
[State 0, removeexplod]
type = RemoveExplod
trigger1 = 1
id = var(1)
[State 0, explodbindtime]
type = ExplodBindTime
trigger1 = 1
time = var(1)
[State 0, modifyexplod]
type = ModifyExplod
trigger1 = 1
id = var(1)
trans = sub
alpha = var(2), 3
[State 0, helper]
type = Helper
trigger1 = 1
name = "Small"
stateno = var(1)
size.head.pos = var(2), 3
[State 0, destroyself]
type = DestroySelf
trigger1 = 1
[State 0, parentvarset]
type = ParentVarSet
trigger1 = 1
fv = var(1)
value = fvar(2)
[State 0, parentvaradd]
type = ParentVarAdd
trigger1 = 1
var(var(1)) = 2
[State 0, displaytoclipboard]
type = DisplayToClipboard
trigger1 = 1
text = "%d %f"
params = var(1), fvar(1)
[State 0, appendtoclipboard]
type = AppendToClipboard
trigger1 = 1
text = "more %d"
params = var(1)
[State 0, clearclipboard]
type = ClearClipboard
trigger1 = 1
[State 0, bindtoparent]
type = BindToParent
trigger1 = 1
pos = 1, var(1)
[State 0, bindtoroot]
type = BindToRoot
trigger1 = 1
facing = var(1)
[State 0, tagin]
type = TagIn
trigger1 = 1
stateno = var(1)
[State 0, tagout]
type = TagOut
trigger1 = 1
)";

// Holds the state file above against the table from SCtrlTypeNames in both directions: the counts
// must agree and each name must have compiled. A new controller type therefore needs a group in
// the text too.
TEST_F(SCtrlTest, EveryControllerTypeCompilesAndFreesClean) {
  // The fixture's command trigger names the one label of this list.
  CmdRecord command{};
  command.number = 1;
  // A writable array, because the label list takes char* and a string literal doesn't convert to
  // that.
  char label[] = "x";
  char* labels[] = {label};
  // The list points at the locals above, so they have to outlive the parse loop that uses it
  // through ctx. The label is what "command = "x"" in the ChangeState group refers to.
  CommandList commands{&command, labels, 1, 2};
  TxtFile* txt = TxtTextOpen(kEveryController);
  ASSERT_NE(txt, nullptr);
  // The comma in the prefix keeps "[Statedef 0]" out of the count.
  const int32_t groups = TxtParseGroupCount(txt, "State 0,");
  int32_t nameCount = 0;
  const SCtrlTypeName* names = SCtrlTypeNames(&nameCount);
  // Catches a controller added to the name table without a group in the text, or the reverse.
  EXPECT_EQ(groups, nameCount);
  // Exactly one slot per group, so the parse has no spare room and the list must be full at the
  // end.
  SlotArray* list = ArrayOf<SCtrlRec>::Create(groups);
  ASSERT_NE(list, nullptr);
  std::set<std::string> compiled;
  // Restarts the group walk before the loop, which has to reach all the controller groups for the
  // checks below to hold.
  TxtParseGroupFirst(txt);
  for (const char* header = TxtParseGroupNext(txt); header; header = TxtParseGroupNext(txt)) {
    // Copied because the name is cut out of it in place.
    std::string name = header;
    // Headers arrive with their brackets. This passes over "[Statedef 0]", which isn't a
    // controller.
    if (name.rfind("[State 0,", 0) != 0) continue;
    // Skips the comma and the space after it: in "[State 0, turn]" the comma is at 8, so the rest
    // from 10 is "turn]", and pop_back then drops the bracket.
    name = name.substr(name.find(',') + 2);
    name.pop_back();
    SCOPED_TRACE(name);
    // Unlike the other tests this one passes the command list, which the command trigger needs to
    // find its label.
    CompileContextInit(&ctx, &commands, nullptr);
    // The number of names compiled so far serves as the second key, so each record gets its own
    // key as long as the header names differ.
    ASSERT_EQ(SCtrlParse(txt, list, static_cast<int32_t>(compiled.size()), &ctx), 1)
        << ctx.errorText << " / " << ctx.libErrorText;
    // Reached only after a successful parse, so the set holds just the names that compiled.
    compiled.insert(name);
  }
  // Compares header labels, not the type lines, so each group's label must be spelled exactly as
  // in the name table.
  for (int32_t i = 0; i < nameCount; ++i) EXPECT_TRUE(compiled.count(names[i].name)) << names[i].name;
  EXPECT_EQ(list->used, nameCount);
  // Runs to the capacity and not to the used count, because At gives null for a free slot and the
  // loop simply skips it.
  for (int32_t i = 0; i < list->capacity; ++i) {
    if (auto* rec = ArrayOf<SCtrlRec>::At(list, i)) {
      // Holds for aliases as well: key and record both carry the compiled type, not the name in
      // the text.
      EXPECT_EQ(ArrayKey1(list, i), static_cast<int32_t>(rec->type));
      // Must come before ArrayFree, which releases the slots but not the triggers and blocks that
      // the records own.
      SCtrlFree(rec);
    }
  }
  ArrayFree(list);
  TxtParseClose(txt);
}

}  // namespace
