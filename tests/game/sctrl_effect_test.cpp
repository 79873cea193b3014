// The effect, sound, pause and clipboard controllers over the controller
// fixture's players: one table of (fixture state, controller text) against
// (the effects outside the player it changed, the warning), then the end of
// a state pass and of a tick once a helper has destroyed itself, and the
// sound controllers over Allegro's own library with its null drivers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <allegro.h>

#include "game/afterimg.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/helper.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/sctrl-run.h"
#include "game/sctrl.h"
#include "game/state-def.h"
#include "lib/array.h"
#include "lib/draw-queue.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/text-ring.h"
#include "support/duel-driver.h"
#include "support/field-snapshot.h"
#include "support/sctrl-fixture.h"
#include "support/snd-fake.h"
#include "support/txt-text.h"

namespace {

using snapshot::Changes;
using snapshot::Fields;
using snapshot::Num;

// Joins the ring's lines into one string with '|' between them, so a row can state the whole
// clipboard in one literal. No bar is written while the text is still empty, so blank lines at the
// start leave no trace, while a blank line further on still adds its bar.
std::string ClipboardText(TextRing* ring) {
  std::string text;
  TextRingVisit(
      ring,
      [](const char* line, void* out) {
        // The lambda captures nothing and gets the string back through the void pointer, which
        // must therefore be the address of a std::string.
        auto* s = static_cast<std::string*>(out);
        if (!s->empty()) *s += '|';
        *s += line;
      },
      &text);
  return text;
}

// Every playing sound channel as key@pan.
std::string Sounds() {
  // Entries come out in channel order, not in the order the sounds were started, and silent
  // channels are skipped, so silence gives an empty string.
  std::string text;
  for (int32_t c = 0; c < 256; ++c) {
    if (SndChannelIsPlaying(c) != 1) continue;
    if (!text.empty()) text += ',';
    text += Num(SndChannelKey(c)) + "@" + Num(SndChannelGetPan(c));
  }
  return text;
}

// Samples a palette effect by its time, its red add and its red multiplier; a change to green or
// blue alone would not show in a row. A null effect reads "none", which keeps the snapshot usable
// when the stage or the whole game has no such effect.
std::string Fx(const PalFx* fx) {
  return fx ? Num(fx->time) + "," + Num(fx->addR) + "," + Num(fx->mulR) : "none";
}

// Writes each word of the group mask in decimal with a dot after it, the last one included. A mask
// whose second word is 44 reads "0.44.0.0.0.".
std::string Groups(const PalGroupFlag& g) {
  std::string text;
  for (uint32_t w : g.words) text += Num(w) + ".";
  return text;
}

// Lists the match's free-standing animations in slot order as [action x,y flip mask], the mask
// being the first key of the slot. A missing list gives an empty string, just as an empty one
// does.
std::string Anims() {
  std::string text;
  SlotArray* list = gGame->animList ? gGame->animList->instances : nullptr;
  for (int32_t i = 0; list && i < list->capacity; ++i) {
    if (!list->slots[i].used) continue;
    const AnimInstance* a = ArrayOf<AnimInstance>::At(list, i);
    // AnimPlayerActionNo is given a non-const player, hence the cast; it is used here only to read
    // the action number.
    text += "[" + Num(AnimPlayerActionNo(const_cast<AnimPlayer*>(&a->player))) + " " + Num(a->x) + "," + Num(a->y) +
            " flip" + Num(a->flip) + " mask" + Num(list->slots[i].key1) + "]";
  }
  return text;
}

// Reads the sparks from the explod call log rather than from the pool. The pool shows the
// resulting explod separately, so a SuperPause spark appears in both "sparks" and "explods".
std::string Sparks() {
  std::string text;
  const ExplodCallLog& log = ExplodCallLogGet();
  // The count is tested along with the log's size, so a count above kExplodCallLogMax cannot lead
  // the loop past the stored entries.
  for (int32_t i = 0; i < log.sparkCount && i < kExplodCallLogMax; ++i) {
    const SparkCall& s = log.sparks[i];
    text += "[" + Num(s.sparkNo) + " " + Num(s.x) + "," + Num(s.y) + " own" + Num(s.fromPlayer) + " flip" +
            Num(s.flip) + "]";
  }
  return text;
}

// Writes a trail as active:time,length,timegap and its tick, or "none" for an owner without one.
// The tick is included because restarting a trail is otherwise invisible when its parameters stay
// the same.
std::string Trail(const AfterImage* t) {
  if (!t) return "none";
  const AfterImageParams& a = t->params;
  return Num(t->active) + ":" + Num(a.time) + "," + Num(a.length) + "," + Num(a.timeGap) + " tick" + Num(t->tick);
}

// The player's projectiles as [id trail].
std::string Projectiles(const PlayerRec* p) {
  // A player without a projectile list gives an empty string. ProjListAt may return null for a
  // slot, and such slots are skipped.
  std::string text;
  SlotArray* list = p->projList ? p->projList->projectiles : nullptr;
  for (int32_t i = 0; list && i < list->capacity; ++i) {
    const ProjRec* r = ProjListAt(p->projList, i);
    if (r) text += "[" + Num(r->id) + " " + Trail(r->afterImage) + "]";
  }
  return text;
}

// Every explod in use: [owner id action x,y stage shakes remove bind].
std::string Explods() {
  // Walks the pool in slot order, so the expected strings must list explods in the order they took
  // their slots. A null pool gives an empty string.
  std::string text;
  const ExplodPool* pool = gGame->explods;
  for (int32_t i = 0; pool && i < pool->capacity; ++i) {
    const ExplodRec& e = pool->slots[i];
    if (!e.inUse) continue;
    // The action number is read from the running animation, not from the controller's value, so it
    // proves which action was really started.
    text += "[" + Num(e.owner) + " " + Num(e.id) + " " + Num(AnimPlayerActionNo(const_cast<AnimPlayer*>(&e.anim))) +
            " " + Num(static_cast<double>(e.posX)) + "," + Num(static_cast<double>(e.posY)) + " stage" +
            Num(e.stageCoords) + " shakes" + Num(e.shakes) + " remove" + Num(e.removeTime) + " bind" +
            Num(e.bindTime) + "]";
  }
  return text;
}

// The helper slots 6 to 8: the player id of an enabled helper's root, else -.
std::string HelperSlots() {
  // Writes one mark for each slot without separators: if a helper whose root has id 1 sits in slot
  // 6 and the others are free, the text is "1--". A record that exists but is not enabled counts
  // as free, which is what the fixture's prepared records are.
  std::string text;
  for (int32_t slot = 6; slot <= 8; ++slot) {
    const PlayerRec* h = gGame->slots[slot];
    text += h && h->enabled && h->root ? Num(h->root->id) : "-";
  }
  return text;
}

// What the controllers of this family may change, in a fixed order.
Fields Effects(SCtrlFixture& f) {
  // The order of these additions is the order in which changed names appear in the rows' expected
  // text, so moving one line here means rewriting rows. A field added here is also checked in rows
  // that expect no change at all.
  Fields out;
  auto add = [&](const std::string& name, const std::string& value) { out.emplace_back(name, value); };
  const GameState& g = *gGame;
  add("sounds", Sounds());
  add("shake", Num(g.shakeTime) + "," + Num(g.shakeTick) + "," + Num(g.shakeFrequency) + "," +
                   Num(g.shakeAmplitude) + "," + Num(g.shakePhase));
  add("envColor", Num(g.envColorTime) + "," + Num(g.envColorUnder) + "," + Num(g.envColor));
  add("anims", Anims());
  add("palFx", Fx(&f.p1->palFx));
  add("bgPalFx", Fx(g.bgPalFx));
  add("allPalFx", Fx(g.allPalFx));
  // Record 0 is the ordinary pause and record 1 the super pause; only the second is also read for
  // darkening.
  const PauseRecord& pause = g.pauseRecord[0];
  add("pause", Num(pause.timeLeft) + "," + Num(pause.pauseBg) + "," + Num(pause.endCmdBufTime));
  const PauseRecord& super = g.pauseRecord[1];
  add("superPause", Num(super.timeLeft) + "," + Num(super.pauseBg) + "," + Num(super.endCmdBufTime));
  add("darken", Num(super.darken) + ":" + Groups(super.darkenGroups));
  add("sparks", Sparks());
  add("trails", Num(AfterImageCountActive(g.afterImagePool)));
  add("explods", Explods());
  add("helpers", HelperSlots());
  // The same nine fields are taken from four players, so an effect that reaches the wrong player
  // shows up under that player's prefix. A change to the shared power gauge appears under p1, p3
  // and the helper together.
  for (PlayerRec* p : {f.p1, f.p2, f.p3, f.helper}) {
    const std::string who = p == f.p1 ? "p1." : p == f.p2 ? "p2." : p == f.p3 ? "p3." : "helper.";
    add(who + "moveTimes", Num(p->pauseMoveTime) + "," + Num(p->superMoveTime));
    add(who + "immune", Num(p->getHit.immuneTime));
    add(who + "defenceMul", Num(p->defenceMul));
    add(who + "power", Num(PlayerPowerGet(p)));
    add(who + "fallShake", Num(p->getHit.fallShake.time));
    add(who + "clipboard", ClipboardText(p->clipboard));
    add(who + "enabled", Num(p->enabled));
    add(who + "trail", Trail(p->afterImage));
    add(who + "projectiles", Projectiles(p));
  }
  return out;
}

// fightfx animations of their own: 0 and 200, the spark 100 and the dust
// puff 120 (six ticks).
const char* const kFightFxAir =
    "[Begin Action 0]\n0,0, 0,0, 3\n"
    "[Begin Action 100]\n0,0, 0,0, 3\n"
    "[Begin Action 120]\n0,0, 0,0, 2\n0,0, 0,0, 4\n"
    "[Begin Action 200]\n0,0, 0,0, 5\n";

// The controller fixture with sound on the recording backend (installed
// before the characters load, so they keep their sounds); fightfx
// animations (above) with the main character's sprites, and a sound archive
// of group 5; the explod pools (six explods); the empty helper records of
// slots 6 to 8.
class EffectFx {
 public:
  // The members are already built when this body runs, so the recording backend is installed and
  // the characters are loaded. What follows replaces parts of the global game, and the destructor
  // takes them out again.
  EffectFx() {
    GameState& g = *gGame;
    fightFxAnims = AnimTextParse(kFightFxAir);
    EXPECT_NE(fightFxAnims, nullptr);
    g.fight.fightFxAnims = fightFxAnims;
    g.fight.fightFxSprites = f.mainChar()->sprites;
    // The limits are set before the pools are made from them. Six places let the dust rows reach
    // both a nearly full pool (five taken) and a full one.
    g.explodMax = 6;
    g.sysExplodMax = 1;
    EXPECT_EQ(ExplodPoolsMake(), 1);
    // The records are put into their slots without being enabled, so a Helper controller finds
    // three free places. They are also kept in a list of their own, because the destructor has to
    // free them.
    for (int32_t slot = 6; slot <= 8; ++slot) {
      PlayerRec* r = PlayerCreate(nullptr);
      r->slot = slot;
      g.slots[slot] = r;
      empty.push_back(r);
    }
    // Sample 5,0 exists only so that group 5 can be found here; the rows use group 11 for a sound
    // of the character's own.
    fightFxSounds = SndArchiveCreate(2);
    SndArchiveAdd(fightFxSounds, SndFake::MakeSample(100, 11025), 5, 0);
    g.fight.commonSounds = fightFxSounds;
    // A camera away from the origin makes stage and screen coordinates differ, so a controller
    // that mixes them up gives wrong numbers. With p1 at x 100 the screen x is 100 - 10 = 90, and
    // y 0 becomes 0 + 4 = 4.
    g.cameraX = g.cameraIntX = 10;
    g.cameraY = g.cameraIntY = -4;
    // The animation list and the call log must start empty, since the snapshots print everything
    // in them.
    AnimListClear(g.animList);
    ExplodCallLogClear();
    // One trail, so that a second owner finds the pool exhausted.
    AfterImagePoolFree(g.afterImagePool);
    // The old pool is freed first; the new one holds a single trail, and the destructor of this
    // class leaves it in the game.
    g.afterImagePool = AfterImagePoolCreate(1);
    // The drawn positions depend on the camera, so they are worked out again after it has been
    // moved; the expected positions of animations, sparks and dust rest on them.
    for (PlayerRec* p : {f.p1, f.p2, f.p3, f.helper}) PlayerScreenPosUpdate(p);
  }
  // Runs before the members are destroyed, so the game, its players and the sound backend are all
  // still there while the borrowed pointers are taken out.
  ~EffectFx() {
    GameState& g = *gGame;
    for (PlayerRec* r : empty) {
      // A row may have turned the record into a live helper. It is disabled by slot number, so
      // this has to come before the slot is cleared and the record destroyed.
      if (r->enabled) PlayerEnableSet(r->slot, 0);
      g.slots[r->slot] = nullptr;
      PlayerDestroy(r);
    }
    ExplodPoolsFree();
    AnimListClear(g.animList);
    // The game's pointer is cleared before the set is freed, so the game is not left pointing at
    // freed animations. The sprites below belong to the main character and are only unhooked, not
    // freed.
    g.fight.fightFxAnims = nullptr;
    AnimFree(fightFxAnims);
    g.fight.fightFxSprites = nullptr;
    g.fight.commonSounds = nullptr;
    // Channels may still be playing a sample of the fightfx archive, so they are stopped before
    // that archive is freed.
    SndStopAll();
    SndArchiveFree(fightFxSounds);
    // The sound configuration is not part of the fixture; one row turns stereo effects off, and
    // without this reset the rows after it would find every sound centred.
    SndGameConfigSet(SndGameConfig{});
    g.pauseRecord[0] = g.pauseRecord[1] = PauseRecord{};
    g.envColorTime = g.envColorUnder = g.envColor = 0;
    g.shakeTime = g.shakeTick = 0;
    g.cameraX = g.cameraY = 0.0f;
    g.cameraIntX = g.cameraIntY = 0;
  }
  // Puts a target into the holder's list directly, so no hit has to be played out first. The entry
  // is filed under the target's id, which it also carries itself.
  void Target(PlayerRec* holder, PlayerRec* target) {
    TargetEntry e{};
    e.target = target;
    e.targetId = target->id;
    ArrayAdd(holder->targets, &e, target->id, 0);
  }
  // A sound on the player's channel.
  void Play(PlayerRec* p, int32_t channel) {
    // The channel key is derived from slot, channel and slot count, so channel 2 of two players
    // gives two different keys. The sample is 5,0 of the fightfx archive for whichever player is
    // named.
    SndChannelPlay(SndPlayerKey(p->slot, channel, gGame->playerSlotCount), fightFxSounds, 5, 0, 100);
  }
  // Uses the same key formula as Play, so that expected texts name the channel a controller should
  // have touched.
  int32_t Key(PlayerRec* p, int32_t channel) { return SndPlayerKey(p->slot, channel, gGame->playerSlotCount); }
  // Runs one controller of text for player before the row's controller.
  void Before(PlayerRec* p, const std::string& text) {
    // The prepared controller is compiled as state 6, apart from the row's own state 5. It goes
    // through the real controller code, so the starting state is one the game itself can produce.
    StateDefTable* table = f.Compile("[Statedef 6]\n[State 6, 1]\ntrigger1 = 1\n" + text + "\n");
    // A failed ASSERT returns from this function only; the row goes on, but the test is already
    // marked as failed.
    ASSERT_NE(table, nullptr) << text;
    SCtrlFixture::Run(p, SCtrlFixture::First(table, 6));
  }

  // Member order matters here: the sound backend is declared before the fixture, so it is
  // installed before the characters load and removed only after they are gone.
  SndFakeInstalled sound;
  SCtrlFixture f;
  SndArchive* fightFxSounds = nullptr;
  AnimSet* fightFxAnims = nullptr;
  // The records made for slots 6 to 8, owned by this class whether or not a row has enabled them.
  std::vector<PlayerRec*> empty;
};

// Chooses who runs the row's controller; rows that do not name a runner use p1.
enum Runner { kP1, kHelper };

// One case of the tables. The expected change is a function rather than a string because player
// ids, channel keys and the power maximum are known only once the row's fixture exists.
struct Row {
  const char* what;
  std::function<void(EffectFx&)> state;  // the fixture state before the controller runs
  const char* group;                     // the controller's keys (trigger1 = 1 is added)
  std::function<std::string(EffectFx&)> changed;
  const char* warning;
  Runner runner = kP1;
};

void NoState(EffectFx&) {}

// Wraps a fixed expected text for rows that need nothing from the fixture. The text is captured by
// value, since the argument is usually a temporary that is gone when the row runs. An empty text
// demands that no watched field changed.
std::function<std::string(EffectFx&)> Is(const std::string& text) {
  return [text](EffectFx&) { return text; };
}

// Gives each row a new fixture, so rows cannot influence one another and may be reordered. The
// controller is compiled first, then the row's state is set, then the controller runs between two
// snapshots and only the differences are compared.
void RunRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    EffectFx fx;
    SCtrlFixture& f = fx.f;
    ASSERT_NE(f.p1, nullptr);
    std::string error;
    StateDefTable* table =
        f.Compile(std::string("[Statedef 5]\n[State 5, 1]\ntrigger1 = 1\n") + row.group + "\n", &error);
    // This ASSERT ends the whole table, so the rows after one that fails to compile are not run.
    ASSERT_NE(table, nullptr) << row.what << ": " << error;
    row.state(fx);
    // Warnings from compiling and from preparing the state are dropped here, so the comparison
    // below sees only those of the controller under test.
    f.TakeWarnings();
    // Taken after the state was prepared, so the preparation itself does not count as a change.
    const Fields before = Effects(f);
    PlayerRec* runner = row.runner == kHelper ? f.helper : f.p1;
    // The result must be 0 for each row, including those with illegal parameters and the one in
    // which a helper destroys itself.
    EXPECT_EQ(SCtrlFixture::Run(runner, SCtrlFixture::First(table, 5)), 0) << row.what;
    // The expected text is built after the run and from the same fixture, so it can read ids and
    // limits that belong to this row.
    EXPECT_EQ(Changes(before, Effects(f)), row.changed(fx)) << row.what;
    EXPECT_EQ(f.TakeWarnings(), row.warning) << row.what;
    // The backend counts calls made on a voice in the wrong way; a controller may produce the
    // right sounds and still fail here.
    EXPECT_EQ(fx.sound.fake.badVoiceCalls, 0) << row.what;
  }
}

// p1's channel 2 and p2's channel 3 are playing.
void TwoSounds(EffectFx& fx) {
  // Two players on two different channels let a row tell "this player's channel" from "this
  // channel number": StopSnd on channel 3 run by p1 must leave p2's sound alone.
  fx.Play(fx.f.p1, 2);
  fx.Play(fx.f.p2, 3);
}

// Builds the text that Sounds gives for these channels, all with the same pan. The pairs must be
// given in the order in which their channels come up in the scan, as nothing is sorted here.
std::string Playing(EffectFx& fx, std::initializer_list<std::pair<PlayerRec*, int32_t>> channels, int32_t pan = 0) {
  std::string text;
  for (auto [p, channel] : channels) {
    if (!text.empty()) text += ',';
    text += Num(fx.Key(p, channel)) + "@" + Num(pan);
  }
  return "sounds=" + text;
}

// Pan is checked against SndPanFromX of a screen x. A pan of 200 is relative to the player, 90 +
// 200 = 290; an abspan of -120 is relative to the centre, 160 - 120 = 40. Where two sounds need
// different pans, two expected texts are joined, and substr(7) cuts the second "sounds=" off.
TEST(SCtrlEffect, SoundControllers) {
  // p1 stands at x 100 and the camera at 10: its screen x is 90.
  const std::vector<Row> rows = {
      {"playsnd plays on the player's channel", NoState, "type = PlaySnd\nvalue = F5, 0\nchannel = 2",
       [](EffectFx& fx) { return Playing(fx, {{fx.f.p1, 2}}, SndPanFromX(90)); }, ""},
      {"playsnd of the character's own sounds", NoState, "type = PlaySnd\nvalue = 11, 0\nchannel = 1",
       [](EffectFx& fx) { return Playing(fx, {{fx.f.p1, 1}}, SndPanFromX(90)); }, ""},
      {"stopsnd -1 silences every sound of the match", TwoSounds, "type = StopSnd\nchannel = -1", Is("sounds="),
       ""},
      {"stopsnd stops only the player's channel", TwoSounds, "type = StopSnd\nchannel = 2",
       [](EffectFx& fx) { return Playing(fx, {{fx.f.p2, 3}}); }, ""},
      {"stopsnd of another channel of the player", TwoSounds, "type = StopSnd\nchannel = 3", Is(""), ""},
      {"stopsnd channel 32", TwoSounds, "type = StopSnd\nchannel = 32", Is(""), "stopped illegal channel number 32"},
      {"stopsnd channel -2", TwoSounds, "type = StopSnd\nchannel = -2", Is(""), "stopped illegal channel number -2"},
      {"sndpan follows the player's screen x", TwoSounds, "type = SndPan\nchannel = 2\npan = 200",
       [](EffectFx& fx) { return Playing(fx, {{fx.f.p1, 2}}, SndPanFromX(290)) + "," +
                                 Playing(fx, {{fx.f.p2, 3}}).substr(7); },
       ""},
      {"sndpan with abspan is measured from the screen's centre", TwoSounds,
       "type = SndPan\nchannel = 2\nabspan = -120",
       [](EffectFx& fx) { return Playing(fx, {{fx.f.p1, 2}}, SndPanFromX(40)) + "," +
                                 Playing(fx, {{fx.f.p2, 3}}).substr(7); },
       ""},
      {"sndpan without stereo effects centres the sound",
       [](EffectFx& fx) {
         fx.Play(fx.f.p1, 2);
         // The pan is first moved away from the centre, so that going back to 0 shows as a change;
         // a sound already at 0 would make the row pass without the controller doing anything.
         SndChannelSetPan(SndKeyFindChannel(fx.Key(fx.f.p1, 2)), 90);
         // Only the stereo setting differs from the default configuration.
         SndGameConfig config;
         config.stereoEffects = 0;
         SndGameConfigSet(config);
       },
       "type = SndPan\nchannel = 2\npan = 100", [](EffectFx& fx) { return Playing(fx, {{fx.f.p1, 2}}); }, ""},
      {"sndpan on a channel that is not playing", TwoSounds, "type = SndPan\nchannel = 5\npan = 100", Is(""), ""},
      {"sndpan channel -1", TwoSounds, "type = SndPan\nchannel = -1\npan = 100", Is(""),
       "attemted to pan illegal channel number -1"},
      {"sndpan channel 32", TwoSounds, "type = SndPan\nchannel = 32\npan = 100", Is(""),
       "attemted to pan illegal channel number 32"},
  };
  RunRows(rows);
}

TEST(SCtrlEffect, ScreenShakeColourAnimationsAndPaletteEffects) {
  // The colour numbers are 5:6:5 values: full red is 31 * 2048 = 63488 and full green 63 * 32 =
  // 2016. The value 300, -5, 128 is clamped to 255, 0, 128, and blue 128 becomes 16, giving 63488
  // + 16 = 63504. Animation positions are stage coordinates: 90 + 10 + 10 = 110 for x and 4 - 20 -
  // 4 = -20 for y; facing left turns x into 90 - 10 + 10 = 90.
  const std::vector<Row> rows = {
      {"envshake into the match's shake", NoState, "type = EnvShake\ntime = 20\nfreq = 30\nampl = -6",
       Is("shake=20,0,30,-6,0"), ""},
      {"envshake restarts a running shake",
       [](EffectFx&) {
         // A shake already in progress, 4 ticks in. The row expects the tick back at 0, and
         // frequency 60 and amplitude -4 because the controller names neither.
         gGame->shakeTime = 9;
         gGame->shakeTick = 4;
       },
       "type = EnvShake\ntime = 20", Is("shake=20,0,60,-4,0"), ""},
      {"fallenvshake copies the fall's shake once",
       [](EffectFx& fx) {
         // All four values differ from the defaults, so the row proves that each is copied. The
         // time of the player's own copy must then be 0, which keeps a second FallEnvShake from
         // starting the shake again.
         ScreenShake& s = fx.f.p1->getHit.fallShake;
         s.time = 12;
         s.freq = 45.0f;
         s.ampl = 3.0f;
         s.phase = 90.0f;
       },
       "type = FallEnvShake", Is("shake=12,0,45,3,90 p1.fallShake=0"), ""},
      {"fallenvshake without a fall shake", NoState, "type = FallEnvShake", Is(""), ""},
      {"envcolor with time 0 lasts one tick", NoState, "type = EnvColor\nvalue = 255, 0, 0\ntime = 0",
       Is("envColor=1,0,63488"), ""},
      {"envcolor with time -1 lasts until changed", NoState, "type = EnvColor\nvalue = 0, 255, 0\ntime = -1\nunder = 1",
       Is("envColor=-1,1,2016"), ""},
      {"envcolor time -2 becomes -1", NoState, "type = EnvColor\ntime = -2", Is("envColor=-1,0,65535"), ""},
      {"envcolor time -3", NoState, "type = EnvColor\ntime = -3", Is("envColor=1,0,65535"),
       "set illegal envcolortime"},
      {"envcolor time + 1 does not wrap", NoState, "type = EnvColor\ntime = 2147483647",
       Is("envColor=2147483647,0,65535"), ""},
      {"envcolor components are clamped and packed 5:6:5", NoState, "type = EnvColor\nvalue = 300, -5, 128",
       Is("envColor=2,0,63504"), ""},
      // p1's screen position is (90, 4): the camera is at (10, -4).
      {"gamemakeanim over the players", NoState, "type = GameMakeAnim\nvalue = 200\npos = 10, -20",
       Is("anims=[200 110,-20 flip0 mask1]"), ""},
      {"gamemakeanim under the players, facing left",
       [](EffectFx& fx) { fx.f.p1->facing = -1; }, "type = GameMakeAnim\nvalue = 200\npos = 10, -20\nunder = 1",
       Is("anims=[200 90,-20 flip1 mask2]"), ""},
      {"gamemakeanim random 1 never moves it", NoState, "type = GameMakeAnim\nvalue = 200\nrandom = 1",
       Is("anims=[200 100,0 flip0 mask1]"), ""},
      {"gamemakeanim negative random", NoState, "type = GameMakeAnim\nvalue = 200\nrandom = -1",
       Is("anims=[200 100,0 flip0 mask1]"), "negative random param for GameMakeAnim"},
      {"gamemakeanim negative value plays action 0", NoState, "type = GameMakeAnim\nvalue = -4",
       Is("anims=[0 100,0 flip0 mask1]"), "made negative gameanim"},
      {"gamemakeanim of a missing action", NoState, "type = GameMakeAnim\nvalue = 4321", Is(""), ""},
      {"palfx on the player", NoState, "type = PalFX\ntime = 10\nadd = 20, 0, 0", Is("palFx=10,20,256"), ""},
      {"bgpalfx on the stage", NoState, "type = BGPalFX\ntime = 5\nmul = 128, 128, 128", Is("bgPalFx=5,0,128"), ""},
      {"allpalfx on everything", NoState, "type = AllPalFX\ntime = -1", Is("allPalFx=-1,0,256"), ""},
  };
  RunRows(rows);
}

// The other rows need exact positions, so a real random range gets a test of its own: random = 5
// must stay within two pixels either way and must reach all five offsets on both axes.
TEST(SCtrlEffect, AnimationsWithRandomOffsetsStayInTheirRange) {
  EffectFx fx;
  StateDefTable* table =
      fx.f.Compile("[Statedef 5]\n[State 5, 1]\ntrigger1 = 1\ntype = GameMakeAnim\nvalue = 200\nrandom = 5\n");
  ASSERT_NE(table, nullptr);
  // One counter for each offset from -2 to 2, for x and y separately.
  std::vector<int> seenX(5), seenY(5);
  for (int run = 0; run < 200; ++run) {
    // The list is emptied before each run, so the loop below looks only at the animation just made
    // and the list cannot fill up over 200 runs.
    AnimListClear(gGame->animList);
    SCtrlFixture::Run(fx.f.p1, SCtrlFixture::First(table, 5));
    SlotArray* list = gGame->animList->instances;
    for (int32_t i = 0; i < list->capacity; ++i) {
      if (!list->slots[i].used) continue;
      const AnimInstance* a = ArrayOf<AnimInstance>::At(list, i);
      // a mod 5 - 2: from two to the left to two to the right.
      ASSERT_GE(a->x - 100, -2);
      // The range checks are ASSERTs because the offsets are used as indexes just below; a value
      // out of range must end the test before it writes outside the counters.
      ASSERT_LE(a->x - 100, 2);
      ASSERT_GE(a->y, -2);
      ASSERT_LE(a->y, 2);
      // Without a random offset x is 100 and y is 0, so x - 98 and y + 2 both map the offsets -2
      // to 2 onto 0 to 4.
      ++seenX[a->x - 98];
      ++seenY[a->y + 2];
    }
  }
  // If the five offsets are equally likely, one of them staying away for all 200 runs is
  // practically impossible, so a zero here means that the range is too narrow or shifted.
  for (int i = 0; i < 5; ++i) {
    EXPECT_GT(seenX[i], 0) << i;
    EXPECT_GT(seenY[i], 0) << i;
  }
}

// p1 has p2 (not guarding) and p3 (guarding) as targets.
void Targets(EffectFx& fx) {
  fx.Target(fx.f.p1, fx.f.p2);
  fx.Target(fx.f.p1, fx.f.p3);
  // The guarding target must be passed over by p2defmul; it is in the list so that a change to its
  // defence would show up under "p3.".
  fx.f.p3->guarding = 1;
}

// Sets the match-wide multiplier that a SuperPause falls back on when it has no p2defmul or a
// negative one. A value of 4 gives the target a defence multiplier of 1 / 4 = 0.25, while 0 and
// below leave it unchanged.
void Configured(float mul) { gGame->superTargetDefenceMul = mul; }

TEST(SCtrlEffect, PauseControllers) {
  // Each player's palettes in a group of its own: bit (slot) of word 1.
  auto groups = [](EffectFx& fx) {
    // The expected masks follow from these bits. All four players together make 46 (bits 1, 2, 3
    // and 5); without p1's bit that is 44, and without the helper's bit it is 14, so whoever runs
    // the SuperPause is the one not darkened.
    for (PlayerRec* q : {fx.f.p1, fx.f.p2, fx.f.p3, fx.f.helper}) q->palGroupFlag.words[1] = 1u << q->slot;
  };
  // The spark of a SuperPause at p1's drawn position (90, 4) in stage
  // coordinates: x 90 + 10, y 4 - 4.
  const std::vector<Row> rows = {
      {"pause", NoState, "type = Pause\ntime = 30\nmovetime = 5\nendcmdbuftime = 3\npausebg = 0",
       Is("pause=30,0,3 p1.moveTimes=5,0"), ""},
      {"pause without time pauses for 0", NoState, "type = Pause\nmovetime = 0", Is("pause=0,1,0"), ""},
      {"pause movetime above the time", NoState, "type = Pause\ntime = 10\nmovetime = 20",
       Is("pause=10,1,0"), "set illegal pausemovetime"},
      {"pause negative time", NoState, "type = Pause\ntime = -1", Is("pause=0,1,0"), "set illegal pausetime"},
      {"superpause with its defaults darkens everyone else",
       [groups](EffectFx& fx) {
         groups(fx);
         // Shorter than the 30 ticks of the default pause, so it must be raised to 30; another row
         // starts from 50 and must keep it.
         fx.f.p1->getHit.immuneTime = 4;
       },
       "type = SuperPause", Is("superPause=30,1,0 darken=1:0.44.0.0.0. sparks=[100 100,0 own0 flip0] "
          "explods=[0 0 100 100,0 stage1 shakes1 remove3 bind0] p1.immune=30"),
       ""},
      {"superpause by a player facing left with a spark of its own",
       [](EffectFx& fx) { fx.f.p1->facing = -1; },
       "type = SuperPause\ntime = 10\nmovetime = 10\nanim = S200\npos = 5, -30\ndarken = 0\nunhittable = 0",
       Is("superPause=10,1,0 sparks=[200 95,-30 own1 flip1] explods=[0 0 200 95,-30 stage1 shakes1 remove8 bind0] "
          "p1.moveTimes=0,10"),
       ""},
      {"superpause anim -1 makes no spark", NoState, "type = SuperPause\nanim = -1\nunhittable = 0",
       Is("superPause=30,1,0 darken=1:0.0.0.0.0."), ""},
      {"superpause anim below -1", NoState, "type = SuperPause\nanim = -2\ndarken = 0\nunhittable = 0",
       Is("superPause=30,1,0"), "negative spark animno ignored"},
      {"superpause movetime above the time", NoState,
       "type = SuperPause\ntime = 5\nmovetime = 6\nanim = -1\ndarken = 0\nunhittable = 0", Is("superPause=5,1,0"),
       "set illegal pausemovetime"},
      {"superpause keeps a longer immunity",
       [](EffectFx& fx) { fx.f.p1->getHit.immuneTime = 50; }, "type = SuperPause\nanim = -1\ndarken = 0",
       Is("superPause=30,1,0"), ""},
      {"superpause by a helper darkens everyone else", groups, "type = SuperPause\nanim = -1\nunhittable = 0",
       Is("superPause=30,1,0 darken=1:0.14.0.0.0."), "", kHelper},
      {"a darkening superpause after one without",
       [groups](EffectFx& fx) {
         groups(fx);
         // What an earlier darkening pause would have left behind. A SuperPause with darken = 0
         // must clear both the flag and the groups, from 1:0.6.0.0.0. to 0:0.0.0.0.0.
         gGame->pauseRecord[1].darken = 1;
         gGame->pauseRecord[1].darkenGroups.words[1] = 6;
       },
       "type = SuperPause\nanim = -1\nunhittable = 0\ndarken = 0", Is("superPause=30,1,0 darken=0:0.0.0.0.0."), ""},
      {"p2defmul 1 leaves the targets alone", Targets,
       "type = SuperPause\nanim = -1\ndarken = 0\nunhittable = 0\np2defmul = 1", Is("superPause=30,1,0"), ""},
      {"p2defmul 2 halves the targets that do not guard", Targets,
       "type = SuperPause\nanim = -1\ndarken = 0\nunhittable = 0\np2defmul = 2",
       Is("superPause=30,1,0 p2.defenceMul=0.5"), ""},
      {"p2defmul 0 takes the configured value",
       [](EffectFx& fx) {
         // The targets must be in place before the controller runs, as the fallback value is
         // applied to the entries of the runner's list.
         Targets(fx);
         Configured(4.0f);
       },
       "type = SuperPause\nanim = -1\ndarken = 0\nunhittable = 0", Is("superPause=30,1,0 p2.defenceMul=0.25"), ""},
      {"negative p2defmul takes the configured value",
       [](EffectFx& fx) {
         Targets(fx);
         Configured(4.0f);
       },
       "type = SuperPause\nanim = -1\ndarken = 0\nunhittable = 0\np2defmul = -2",
       Is("superPause=30,1,0 p2.defenceMul=0.25"), "negative p2defmul for SuperPause"},
      {"a configured value of 0 changes nothing",
       [](EffectFx& fx) {
         Targets(fx);
         // Zero has no usable reciprocal, so the row expects the targets' defence to stay as it
         // was.
         Configured(0.0f);
       },
       "type = SuperPause\nanim = -1\ndarken = 0\nunhittable = 0", Is("superPause=30,1,0"), ""},
      {"a configured value below 0 changes nothing",
       [](EffectFx& fx) {
         Targets(fx);
         Configured(-3.0f);
       },
       "type = SuperPause\nanim = -1\ndarken = 0\nunhittable = 0", Is("superPause=30,1,0"), ""},
      {"an infinite p2defmul changes nothing", Targets,
       "type = SuperPause\nanim = -1\ndarken = 0\nunhittable = 0\np2defmul = "
       "10000000000000000000000000000000000000000.0",
       Is("superPause=30,1,0"), ""},
      {"poweradd goes to the side's gauge", NoState,
       "type = SuperPause\nanim = -1\ndarken = 0\nunhittable = 0\npoweradd = 500",
       Is("superPause=30,1,0 p1.power=500 p3.power=500 helper.power=500"), ""},
      {"poweradd beyond the int range fills the gauge",
       [](EffectFx& fx) { PlayerPowerSet(fx.f.p1, 1000); },
       "type = SuperPause\nanim = -1\ndarken = 0\nunhittable = 0\npoweradd = 2147483647",
       [](EffectFx& fx) {
         // The gauge starts at 1000, so adding 2147483647 would not fit into 32 bits. The result
         // has to be the player's maximum, not a wrapped negative number, and it is read from the
         // player because the fixture decides it.
         const std::string max = Num(fx.f.p1->powerMax);
         return "superPause=30,1,0 p1.power=" + max + " p3.power=" + max + " helper.power=" + max;
       },
       ""},
      {"poweradd below the int range empties the gauge",
       [](EffectFx& fx) { PlayerPowerSet(fx.f.p1, 1000); },
       "type = SuperPause\nanim = -1\ndarken = 0\nunhittable = 0\npoweradd = -2147483647 - 1",
       Is("superPause=30,1,0 p1.power=0 p3.power=0 helper.power=0"), ""},
      {"superpause sound from the fightfx sounds at the player's screen x", NoState,
       "type = SuperPause\nanim = -1\ndarken = 0\nunhittable = 0\nsound = 5, 0",
       [](EffectFx&) { return "sounds=-1@" + Num(SndPanFromX(90)) + " superPause=30,1,0"; }, ""},
      {"superpause sound of the character's own", NoState,
       "type = SuperPause\nanim = -1\ndarken = 0\nunhittable = 0\nsound = S11, 0",
       [](EffectFx&) { return "sounds=-1@" + Num(SndPanFromX(90)) + " superPause=30,1,0"; }, ""},
  };
  RunRows(rows);
}

// An existing line tells the controllers apart: DisplayToClipboard replaces it, AppendToClipboard
// carries on behind it, and ClearClipboard leaves nothing.
void ClipboardHolds(EffectFx& fx) { TextRingPut(fx.f.p1->clipboard, "old"); }

TEST(SCtrlEffect, ClipboardControllers) {
  // Several texts contain %% so that a second round of formatting would be noticed: "100%% of
  // %d%%s" must end as "100% of 7%s", with the %s left as plain text. In the wrapping row %080d
  // gives 80 characters, of which 76 fill the first line and "0005" goes to the next.
  const std::vector<Row> rows = {
      {"displaytoclipboard formats int and float results", ClipboardHolds,
       "type = DisplayToClipboard\ntext = \"i=%d f=%.1f\"\nparams = 1, 2.5", Is("p1.clipboard=i=1 f=2.5"), ""},
      {"a percent sign in the result stays one", ClipboardHolds,
       "type = DisplayToClipboard\ntext = \"100%% of %d%%s\"\nparams = 7", Is("p1.clipboard=100% of 7%s"), ""},
      {"appendtoclipboard adds to the current line", ClipboardHolds,
       "type = AppendToClipboard\ntext = \" and %d%%d\"\nparams = 2", Is("p1.clipboard=old and 2%d"), ""},
      {"a new line in the text starts a line", ClipboardHolds,
       "type = AppendToClipboard\ntext = \"\\n%i\"\nparams = 3", Is("p1.clipboard=old|3"), ""},
      {"a long text wraps at the line's width", NoState,
       "type = DisplayToClipboard\ntext = \"%080d\"\nparams = 5",
       Is("p1.clipboard=" + std::string(76, '0') + "|0005"), ""},
      {"clearclipboard", ClipboardHolds, "type = ClearClipboard", Is("p1.clipboard="), ""},
      {"a helper writes its own clipboard", NoState, "type = DisplayToClipboard\ntext = \"h%d\"\nparams = 9",
       Is("helper.clipboard=h9"), "", kHelper},
  };
  RunRows(rows);
}

// Both controllers run in the same state pass, so each must format its own text with its own
// parameters, and the percent sign left by the first must not be read as a format by the second.
TEST(SCtrlEffect, TwoClipboardControllersInOneTick) {
  EffectFx fx;
  StateDefTable* table = fx.f.Compile(
      "[Statedef 5]\n[State 5, 1]\ntrigger1 = 1\ntype = DisplayToClipboard\ntext = \"a%d%%\"\nparams = 1\n"
      "[State 5, 2]\ntrigger1 = 1\ntype = AppendToClipboard\ntext = \"b%d%%\"\nparams = 2\n");
  ASSERT_NE(table, nullptr);
  // StateRunCurrent finds its controllers through the player's state number and state set, so both
  // are set here; RunRows hands over a single controller instead and needs neither.
  fx.f.p1->stateNo = 5;
  fx.f.p1->stateSet = table;
  EXPECT_EQ(StateRunCurrent(fx.f.p1), 0);
  EXPECT_EQ(ClipboardText(fx.f.p1->clipboard), "a1%b2%");
}

// p1's trail runs with time 5, 7 ticks in.
void TrailRuns(EffectFx& fx) {
  // The controller names only the time, so length 20 and timegap 1 are the defaults that the later
  // rows expect to see unchanged.
  fx.Before(fx.f.p1, "type = AfterImage\ntime = 5");
  // The tick is moved away from 0 by hand, so that a restart can be told from a trail that simply
  // ran on.
  fx.f.p1->afterImage->tick = 7;
}

// p2 holds the pool's only trail.
void PoolTaken(EffectFx& fx) { fx.Before(fx.f.p2, "type = AfterImage\ntime = -1"); }

TEST(SCtrlEffect, AfterImageControllers) {
  // Rows that start a trail also show "trails=1", while rows on a running trail do not, since the
  // number of active trails stays the same. With the pool's one trail taken, a player gets no
  // trail, but a projectile is still made, just without one.
  const std::vector<Row> rows = {
      {"afterimage takes a trail from the pool and starts it", NoState,
       "type = AfterImage\ntime = 12\nlength = 8\ntimegap = 2", Is("trails=1 p1.trail=1:12,8,2 tick0"), ""},
      {"afterimage on a running trail restarts it", TrailRuns, "type = AfterImage\ntime = 20\nlength = 10",
       Is("p1.trail=1:20,10,1 tick0"), ""},
      {"afterimage with the pool exhausted does nothing", PoolTaken, "type = AfterImage\ntime = 12", Is(""), ""},
      {"afterimage time below -1", NoState, "type = AfterImage\ntime = -3", Is("trails=1 p1.trail=1:1,20,1 tick0"),
       "illegal time for afterimage"},
      {"afterimage length beyond the trail's frames", NoState, "type = AfterImage\nlength = 500",
       Is("trails=1 p1.trail=1:1,60,1 tick0"), "length for afterimage exceeds maximum of 60"},
      {"afterimagetime restarts the tick count with the time", TrailRuns, "type = AfterImageTime\ntime = 30",
       Is("p1.trail=1:30,20,1 tick0"), ""},
      {"afterimagetime by value", TrailRuns, "type = AfterImageTime\nvalue = 9", Is("p1.trail=1:9,20,1 tick0"), ""},
      {"afterimagetime below -1", TrailRuns, "type = AfterImageTime\ntime = -2", Is("p1.trail=1:1,20,1 tick0"),
       "set illegal afterimagetime"},
      {"afterimagetime without a trail", NoState, "type = AfterImageTime\ntime = 30", Is(""), ""},
      {"a projectile with after-image keys takes a trail", NoState,
       "type = Projectile\nprojid = 3\nprojanim = 200\nafterimage.time = 15\nafterimage.length = 6",
       Is("trails=1 p1.projectiles=[3 1:15,6,1 tick0]"), ""},
      {"a projectile finds the pool exhausted", PoolTaken,
       "type = Projectile\nprojid = 3\nprojanim = 200\nafterimage.time = 15", Is("p1.projectiles=[3 none]"), ""},
  };
  RunRows(rows);
}

// p1 has explods of IDs 7 and 8, p2 one of ID 7.
void ThreeExplods(EffectFx& fx) {
  // Three explods in slot order: p1's ID 7, p1's ID 8 and p2's ID 7. The shared ID shows whether a
  // controller is limited to its own player, and the ID 8 whether it is limited to the ID. The
  // bind time of 3 differs from the default of 1 and from the new values used by the rows.
  fx.Before(fx.f.p1, "type = Explod\nanim = 200\nid = 7\nbindtime = 3");
  fx.Before(fx.f.p1, "type = Explod\nanim = 200\nid = 8\nbindtime = 3");
  fx.Before(fx.f.p2, "type = Explod\nanim = 200\nid = 7\nbindtime = 3");
}

// The explods' and helpers' own rules are those of their modules; these
// rows show what the controllers hand them.
TEST(SCtrlEffect, ExplodAndHelperControllers) {
  // p1 (id 1..) binds to its screen position: pos is the offset from it.
  auto p1 = [](EffectFx& fx) { return Num(fx.f.p1->id); };
  auto p2 = [](EffectFx& fx) { return Num(fx.f.p2->id); };
  // The remove times come from the animations' lengths: fightfx action 200 has one element of 5
  // ticks, hence remove5, while the player's own action 200 gives remove8. An offset such as
  // 10,-20 stays as written because these explods keep their position relative to the player they
  // are bound to.
  const std::vector<Row> rows = {
      {"explod of the player's own animation", NoState, "type = Explod\nanim = 200\nid = 7\npos = 10, -20",
       [p1](EffectFx& fx) { return "explods=[" + p1(fx) + " 7 200 10,-20 stage0 shakes1 remove8 bind1]"; }, ""},
      {"explod of the fightfx animations", NoState, "type = Explod\nanim = F200\nbindtime = -1",
       [p1](EffectFx& fx) { return "explods=[" + p1(fx) + " 0 200 0,0 stage0 shakes1 remove5 bind-1]"; }, ""},
      {"explod of a missing action", NoState, "type = Explod\nanim = 4321", Is(""), ""},
      {"modifyexplod changes the player's explods of the ID", ThreeExplods,
       "type = ModifyExplod\nid = 7\nbindtime = 9",
       [p1, p2](EffectFx& fx) {
         // Only p1's ID 7 gets the new bind time of 9; the same ID owned by p2 and p1's other
         // explod keep 3.
         return "explods=[" + p1(fx) + " 7 200 0,0 stage0 shakes1 remove8 bind9][" + p1(fx) +
                " 8 200 0,0 stage0 shakes1 remove8 bind3][" + p2(fx) + " 7 200 0,0 stage0 shakes1 remove8 bind3]";
       },
       ""},
      {"removeexplod -1 removes every explod of the player", ThreeExplods, "type = RemoveExplod",
       [p2](EffectFx& fx) { return "explods=[" + p2(fx) + " 7 200 0,0 stage0 shakes1 remove8 bind3]"; }, ""},
      {"removeexplod of one ID", ThreeExplods, "type = RemoveExplod\nid = 7",
       [p1, p2](EffectFx& fx) {
         // The first slot is free again and simply left out of the text; the remaining explods
         // keep their slots and so their order.
         return "explods=[" + p1(fx) + " 8 200 0,0 stage0 shakes1 remove8 bind3][" + p2(fx) +
                " 7 200 0,0 stage0 shakes1 remove8 bind3]";
       },
       ""},
      {"removeexplod of an ID below -1 removes them all", ThreeExplods, "type = RemoveExplod\nid = -2",
       [p2](EffectFx& fx) { return "explods=[" + p2(fx) + " 7 200 0,0 stage0 shakes1 remove8 bind3]"; },
       "removal of illegal explod ID"},
      {"explodbindtime of every explod of the player", ThreeExplods, "type = ExplodBindTime\ntime = 5",
       [p1, p2](EffectFx& fx) {
         // Without an ID the controller reaches both explods of p1, but not the one of p2.
         return "explods=[" + p1(fx) + " 7 200 0,0 stage0 shakes1 remove8 bind5][" + p1(fx) +
                " 8 200 0,0 stage0 shakes1 remove8 bind5][" + p2(fx) + " 7 200 0,0 stage0 shakes1 remove8 bind3]";
       },
       ""},
      {"explodbindtime of one ID by value", ThreeExplods, "type = ExplodBindTime\nid = 8\nvalue = 0",
       [p1, p2](EffectFx& fx) {
         // A bind time of 0 is accepted without a warning, and the explod stays in the pool.
         return "explods=[" + p1(fx) + " 7 200 0,0 stage0 shakes1 remove8 bind3][" + p1(fx) +
                " 8 200 0,0 stage0 shakes1 remove8 bind0][" + p2(fx) + " 7 200 0,0 stage0 shakes1 remove8 bind3]";
       },
       ""},
      {"explodbindtime of an ID below -1", ThreeExplods, "type = ExplodBindTime\nid = -2\ntime = 4",
       [p1, p2](EffectFx& fx) {
         // An ID below -1 brings a warning and is then treated like -1, so both of p1's explods
         // change.
         return "explods=[" + p1(fx) + " 7 200 0,0 stage0 shakes1 remove8 bind4][" + p1(fx) +
                " 8 200 0,0 stage0 shakes1 remove8 bind4][" + p2(fx) + " 7 200 0,0 stage0 shakes1 remove8 bind3]";
       },
       "illegal ID to explodbindtime"},
      {"explodbindtime of a time below -1", ThreeExplods, "type = ExplodBindTime\nid = 8\ntime = -2",
       [p1, p2](EffectFx& fx) {
         // A time below -1 brings a warning and is stored as -1; the other explods keep their 3.
         return "explods=[" + p1(fx) + " 7 200 0,0 stage0 shakes1 remove8 bind3][" + p1(fx) +
                " 8 200 0,0 stage0 shakes1 remove8 bind-1][" + p2(fx) + " 7 200 0,0 stage0 shakes1 remove8 bind3]";
       },
       "illegal explodbindtime"},
      {"helper takes the first free slot", NoState, "type = Helper\nstateno = 1000",
       [p1](EffectFx& fx) { return "helpers=" + p1(fx) + "--"; }, ""},
      {"a helper's helper has the first player as its root", NoState, "type = Helper\nstateno = 1000",
       [p1](EffectFx& fx) { return "helpers=" + p1(fx) + "--"; }, "", kHelper},
      {"helper with every slot taken does nothing",
       [](EffectFx& fx) {
         // Three helpers fill slots 6 to 8. They belong to the other side's player, so one that
         // was replaced or moved would change the "helpers" field.
         for (int i = 0; i < 3; ++i) fx.Before(fx.f.p2, "type = Helper\nstateno = 1000");
       },
       "type = Helper\nstateno = 1000", Is(""), ""},
      {"destroyself takes a helper out", NoState, "type = DestroySelf", Is("helper.enabled=0"), "", kHelper},
      {"destroyself does nothing for a player", NoState, "type = DestroySelf", Is(""), ""},
  };
  RunRows(rows);
}

// Dust: puffs of fightfx action 120 from the player's drawn position (90, 4
// with the camera at 10, -4), in stage coordinates, unshaken, gone when the
// action has played; the two small random offsets keep each within a pixel.
TEST(SCtrlEffect, MakeDust) {
  // One MakeDust run: the controller's keys, the timer it runs at, the number of puffs expected
  // and the warning.
  struct Case {
    const char* keys;
    int32_t phaseTimer;
    int puffs;
    const char* warning;
    int fill = 0;  // explods taken before
  };
  // Puffs appear when the timer is a multiple of the spacing: with spacing 3, timers 0 and 3 give
  // one and timers 4 and 5 none. A second position adds a second puff. Spacing 0 warns and acts
  // like 1, so timer 7 still gives a puff. The last two cases leave one free explod place and
  // none.
  const Case cases[] = {
      {"pos = 10, -5\nspacing = 3", 3, 1, ""},
      {"pos = 10, -5\nspacing = 3", 0, 1, ""},
      {"pos = 10, -5\nspacing = 3", 4, 0, ""},
      {"pos = 10, -5", 5, 0, ""},  // the default spacing is 3
      {"pos = 10, -5\npos2 = -20, -7\nspacing = 1", 7, 2, ""},
      {"pos = 10, -5\nspacing = 0", 7, 1, "makedust spacing <= 0"},
      {"pos = 10, -5\npos2 = -20, -7\nspacing = 1", 1, 1, "", 5},
      {"pos = 10, -5\nspacing = 1", 1, 0, "", 6},
  };
  for (const Case& c : cases) {
    EffectFx fx;
    // The places are filled with explods of action 200, which the count below leaves out because
    // it looks for action 120 only.
    for (int i = 0; i < c.fill; ++i) fx.Before(fx.f.p2, "type = Explod\nanim = 200");
    StateDefTable* table =
        fx.f.Compile(std::string("[Statedef 5]\n[State 5, 1]\ntrigger1 = 1\ntype = MakeDust\n") + c.keys + "\n");
    ASSERT_NE(table, nullptr) << c.keys;
    // Set after the filling explods were made, so the timer is the case's own value just for the
    // controller under test.
    gGame->phaseTimer = c.phaseTimer;
    fx.f.TakeWarnings();
    EXPECT_EQ(SCtrlFixture::Run(fx.f.p1, SCtrlFixture::First(table, 5)), 0) << c.keys;
    EXPECT_EQ(fx.f.TakeWarnings(), c.warning) << c.keys;
    const ExplodPool* pool = gGame->explods;
    int puffs = 0;
    for (int32_t i = 0; i < pool->capacity; ++i) {
      const ExplodRec& e = pool->slots[i];
      if (!e.inUse || AnimPlayerActionNo(const_cast<AnimPlayer*>(&e.anim)) != 120) continue;
      // The puffs are expected in the order pos, pos2, so the second one found in the pool is
      // compared with the second position.
      const bool second = puffs == 1;
      ++puffs;
      // The player's drawn position in stage coordinates is 90 + 10 = 100 and 4 - 4 = 0. The base
      // is one less on each axis and the checks allow two above it, so pos 10, -5 accepts x 109 to
      // 111 and y -6 to -4, and pos2 -20, -7 accepts x 79 to 81 and y -8 to -6.
      const float x = second ? -20.0f + 99.0f : 10.0f + 99.0f, y = second ? -7.0f - 1.0f : -5.0f - 1.0f;
      EXPECT_GE(e.posX, x) << c.keys;
      EXPECT_LE(e.posX, x + 2.0f) << c.keys;
      EXPECT_GE(e.posY, y) << c.keys;
      EXPECT_LE(e.posY, y + 2.0f) << c.keys;
      EXPECT_EQ(e.stageCoords, 1) << c.keys;
      EXPECT_EQ(e.shakes, 0) << c.keys;
      EXPECT_EQ(e.bindTime, 0) << c.keys;
      // The two elements of fightfx action 120 last 2 + 4 ticks.
      EXPECT_EQ(e.removeTime, 6) << c.keys;
      EXPECT_EQ(e.anim.priority, 10) << c.keys;
      EXPECT_EQ(e.anim.queue, gGame->drawQueue) << c.keys;
    }
    // The number of puffs is checked last, after each one found has been compared; a case
    // expecting none never enters the comparisons if it behaves.
    EXPECT_EQ(puffs, c.puffs) << c.keys << " at " << c.phaseTimer;
    gGame->phaseTimer = 0;
  }
}

// ---- A helper that destroys itself ----

// The helper's states: the controllers after a DestroySelf, and the states
// that would run after it, count in var(1) to var(4).
const char* const kDestroyStates =
    "[Statedef 0]\n[State 0, 1]\ntype = Null\ntrigger1 = 0\n"
    "[Statedef 5]\n"
    "[State 5, 1]\ntype = VarAdd\ntrigger1 = 1\nv = 1\nvalue = 1\n"
    "[State 5, 2]\ntype = DestroySelf\ntrigger1 = var(10) = 1\n"
    "[State 5, 3]\ntype = VarAdd\ntrigger1 = 1\nv = 2\nvalue = 1\n"
    "[State 5, 4]\ntype = DisplayToClipboard\ntrigger1 = 1\ntext = \"after\"\n"
    "[Statedef -2]\n"
    "[State -2, 1]\ntype = DestroySelf\ntrigger1 = var(10) = 2\n"
    "[State -2, 2]\ntype = VarAdd\ntrigger1 = 1\nv = 3\nvalue = 1\n"
    "[Statedef -1]\n[State -1, 1]\ntype = VarAdd\ntrigger1 = 1\nv = 4\nvalue = 1\n";

// A helper set up to run the states above, with var(10) choosing where it destroys itself: 1 in
// state 5, 2 in state -2, and any other value nowhere.
class DestroyFx {
 public:
  DestroyFx() {
    DuelStageSet();
    std::string error;
    table = fx.Compile(kDestroyStates, &error);
    EXPECT_NE(table, nullptr) << error;
    h = fx.helper;
    h->stateSet = table;
    // With these settings a full tick of the helper reaches state -2, state -1 and state 5, which
    // the counts "1,1,1,1" of the undisturbed case confirm. Without that, a zero counter would
    // prove nothing about the destruction.
    h->stateNo = 5;
    h->stateTime = 1;
    h->noKeyCtrl = 0;
    h->helperType = 1;  // runs the special states -2 and -3 too
  }
  // Gives var(1) to var(4) in order: state 5 before its DestroySelf, state 5 after it, state -2
  // after its DestroySelf, and state -1.
  std::string Counts() const {
    return std::to_string(h->var[1]) + "," + std::to_string(h->var[2]) + "," + std::to_string(h->var[3]) + "," +
           std::to_string(h->var[4]);
  }

  // Declared before the fixture so that the sound backend outlives the characters that use it.
  SndFakeInstalled sound;
  SCtrlFixture fx;
  StateDefTable* table = nullptr;
  PlayerRec* h = nullptr;
};

// The controller before DestroySelf has counted once, while the VarAdd and the clipboard text
// after it must not run. The last two counters are 0 because only the current state is run here.
TEST(SCtrlEffect, ADestroyedHelperEndsItsStatePass) {
  DestroyFx d;
  d.h->var[10] = 1;
  EXPECT_EQ(StateRunCurrent(d.h), 0);
  // Destroying the helper only disables its record; the record itself stays, which is why its
  // variables and clipboard can still be read.
  EXPECT_EQ(d.h->enabled, 0);
  EXPECT_EQ(d.Counts(), "1,0,0,0");
  EXPECT_EQ(ClipboardText(d.h->clipboard), "");
}

TEST(SCtrlEffect, ADestroyedHelperEndsItsSpecialStatePass) {
  DestroyFx d;
  d.h->var[10] = 2;
  // Only state -2 is run, so the third counter is the one that matters: it stands right behind the
  // DestroySelf and must stay 0.
  EXPECT_EQ(StateRunSpecial(d.h, -2, 7), 0);
  EXPECT_EQ(d.h->enabled, 0);
  EXPECT_EQ(d.Counts(), "0,0,0,0");
}

// Compares three whole ticks. If the helper goes in state 5, the special states have already
// counted and give "1,0,1,1"; if it goes in state -2, neither state -1 nor state 5 may run, giving
// "0,0,0,0".
TEST(SCtrlEffect, ADestroyedHelperSkipsTheRestOfItsTick) {
  struct Case {
    int32_t when;  // var(10): 1 in its state, 2 in state -2, 0 never
    const char* counts;
  };
  for (Case c : {Case{0, "1,1,1,1"}, Case{1, "1,0,1,1"}, Case{2, "0,0,0,0"}}) {
    DestroyFx d;
    d.h->var[10] = c.when;
    // Read before the update, since the check on the state time needs the value from before the
    // tick.
    const int32_t stateTime = d.h->stateTime;
    PlayerUpdate(d.h);
    EXPECT_EQ(d.Counts(), c.counts) << c.when;
    EXPECT_EQ(d.h->enabled, c.when == 0 ? 1 : 0) << c.when;
    // The bookkeeping after the states runs only for a helper still there.
    EXPECT_EQ(d.h->stateTime, c.when == 0 ? stateTime + 1 : stateTime) << c.when;
  }
}

// ---- Allegro's own sound library ----

// With the null drivers nothing plays: the controllers change nothing and
// nothing breaks.
TEST(SCtrlEffectAllegro, SoundControllersOverTheNullDrivers) {
  // This style starts the test program anew for the child process instead of going on from a plain
  // fork, so Allegro is installed in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Allegro is set up only in the child, so nothing of it remains for other tests. The exit code
  // names the step that failed: 2 installing Allegro, 3 installing sound, 4 compiling, 1 a failed
  // check. The inner block destroys the fixture before SndRemove, and the archive is freed only
  // after StopSnd -1 has run. _exit skips the handlers registered with atexit, and the empty
  // pattern accepts whatever the child prints.
  EXPECT_EXIT(
      {
        if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) _exit(2);
        if (SndInstall(0, 0, 0) != 1) _exit(3);
        int failures = 0;
        {
          SCtrlFixture f;
          SndArchive* fx = SndArchiveCreate(1);
          SndArchiveAdd(fx, create_sample(8, 0, 8000, 10), 5, 0);
          gGame->fight.commonSounds = fx;
          StateDefTable* table = f.Compile(
              "[Statedef 5]\n"
              "[State 5, 1]\ntrigger1 = 1\ntype = PlaySnd\nvalue = F5, 0\nchannel = 2\n"
              "[State 5, 2]\ntrigger1 = 1\ntype = SndPan\nchannel = 2\npan = 50\n"
              "[State 5, 3]\ntrigger1 = 1\ntype = SuperPause\nsound = 5, 0\nanim = -1\n"
              "[State 5, 4]\ntrigger1 = 1\ntype = StopSnd\nchannel = 2\n"
              "[State 5, 5]\ntrigger1 = 1\ntype = StopSnd\nchannel = -1\n");
          if (!table) _exit(4);
          f.p1->stateNo = 5;
          f.p1->stateSet = table;
          for (int tick = 0; tick < 3; ++tick) failures += StateRunCurrent(f.p1) != 0;
          failures += gGame->pauseRecord[1].timeLeft != 30;
          failures += !f.TakeWarnings().empty();
          gGame->fight.commonSounds = nullptr;
          SndArchiveFree(fx);
        }
        SndRemove();
        _exit(failures == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
