// The terrace stage as built into the run folder: it reads back through
// the engine's readers, holds every key a stage definition takes with the
// values the demo needs, and everything it names exists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "game/common.h"
#include "game/game-state.h"
#include "game/stage.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/bg.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "support/content-refs.h"
#include "support/game-fixture.h"

namespace {

// Ends in a slash so that names can be appended directly. The stage name stays relative to this
// folder, because that is the form the configuration uses and the tests compare it as text.
const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";
const std::string kStage = "stages/terrace.def";

class StageContentTest : public ::testing::Test {
 protected:
  // Without built content the tests are skipped rather than failed. Once the stage file exists, an
  // empty parse is a failure, and the test body does not run.
  void SetUp() override {
    if (!FileExists((kRun + kStage).c_str())) GTEST_SKIP() << "no built content in " << kRun;
    lines_ = DefLines(kRun, kStage);
    ASSERT_FALSE(lines_.empty());
  }

  // The layers (the "BG" groups) with their keys.
  struct Layer {
    std::string name;
    std::vector<DefLine> keys;
    // The first line with the key wins. A missing key and an empty value both give an empty
    // string, so Has is false for either.
    std::string Get(const std::string& key) const {
      for (const DefLine& d : keys) {
        if (d.key == key) return d.value;
      }
      return "";
    }
    bool Has(const std::string& key) const { return !Get(key).empty(); }
    // Only the first letter counts, in lower case: "Normal" and "n" both give "n". No type gives
    // an empty string.
    std::string Type() const {
      const std::string t = Get("type");
      return t.empty() ? "" : std::string(1, char(std::tolower(static_cast<unsigned char>(t[0]))));
    }
    // Reads up to four comma-separated numbers; index must be 0 to 3. Parts that are not given
    // stay 0, so a missing key also reads as 0, and a test that depends on the key being there has
    // to ask Has as well.
    float Num(const std::string& key, int index) const {
      float v[4] = {0, 0, 0, 0};
      TxtParseVScan(Get(key).c_str(), "%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3]);
      return v[index];
    }
  };
  std::vector<Layer> Layers() const {
    std::vector<Layer> out;
    for (const DefLine& d : lines_) {
      if (!DefInFamily(d.group, "BG")) continue;
      // A new layer starts when the group name changes, so neighbouring layer groups need
      // different names to be counted apart. The file's order is kept, and the background test
      // relies on it.
      if (out.empty() || out.back().name != d.group) out.push_back({d.group, {}});
      out.back().keys.push_back(d);
    }
    return out;
  }
  float Value(const std::string& group, const std::string& key) const {
    const DefLine* d = DefFind(lines_, group, key);
    // NAN compares unequal to everything and is neither less nor greater, so a missing key fails
    // the expectation instead of passing as 0.
    return d ? std::strtof(d->value.c_str(), nullptr) : NAN;
  }

  std::vector<DefLine> lines_;
};

TEST_F(StageContentTest, BuildHoldsTheStageAndTheConfigurationNamesIt) {
  for (const char* file : {"stages/terrace.def", "stages/terrace.sff", "data/tarox.cfg"}) {
    EXPECT_TRUE(FileExists((kRun + file).c_str())) << file;
  }
  const auto cfg = DefLines(kRun, "data/tarox.cfg");
  const DefLine* start = DefFind(cfg, "Debug", "startstage");
  ASSERT_NE(start, nullptr) << "data/tarox.cfg: [Debug] startstage";
  // The configuration must spell the path exactly as the tests do, since this is a plain text
  // comparison.
  EXPECT_EQ(start->value, kStage);
}

// One case per reader: the definition parser.
TEST_F(StageContentTest, DefinitionParserReadsTheStage) {
  TxtFile* txt = TxtParseOpen((kRun + kStage).c_str());
  ASSERT_NE(txt, nullptr);
  for (const char* group :
       {"Info", "Camera", "PlayerInfo", "Scaling", "Bound", "StageInfo", "Shadow", "Reflection", "Music", "BGdef"}) {
    EXPECT_GE(TxtParseGroupFind(txt, group), 0) << kStage << ": no [" << group << "]";
  }
  // Every layer the background reader counts has a type it knows.
  int layers = 0;
  for (const char* h = TxtParseGroupFirst(txt); h; h = TxtParseGroupNext(txt)) {
    // Skips the header's first character. The space after "bg" keeps out the BGdef group and the
    // controller groups.
    if (!StrPrefixNoCase(h + 1, "bg ")) continue;
    ++layers;
    // The value is looked up in the group the parser stands on, so this has to come before the
    // loop moves to the next group.
    const char* type = TxtParseGetValue(txt, "type");
    ASSERT_NE(type, nullptr) << h;
    EXPECT_NE(std::string("anpdh").find(char(std::tolower(static_cast<unsigned char>(type[0])))), std::string::npos)
        << h << " type " << type;
  }
  EXPECT_GE(layers, 10);
  TxtParseClose(txt);
}

// The sprite reader.
TEST_F(StageContentTest, SpriteReaderReadsTheStageArchive) {
  SprArchive* sprites = SprReadFile((kRun + "stages/terrace.sff").c_str());
  ASSERT_NE(sprites, nullptr);
  EXPECT_GE(SprArchiveSpriteCount(sprites), 14);
  // Walks the full capacity and skips unused slots, because the slot number, not a running count,
  // addresses a sprite.
  for (int32_t s = 0; s < sprites->sprites->capacity; ++s) {
    if (!sprites->sprites->slots[s].used) continue;
    const Sprite* spr = SprArchiveSprite(sprites, s);
    // Parallax rows and the blitters take 8-bit pictures only.
    EXPECT_EQ(spr->bitsPerPixel, 8) << ArrayKey1(sprites->sprites, s) << "," << ArrayKey2(sprites->sprites, s);
  }
  // The sky covers the whole screen from its top centre.
  const Sprite* sky = SprArchiveSpriteByKey(sprites, 0, 0);
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(sky->width, 320);
  EXPECT_EQ(sky->height, 240);
  // Half the width of 320, so the picture is centred on its axis; the zero vertical axis hangs it
  // from its top edge.
  EXPECT_EQ(sky->axisX, 160);
  EXPECT_EQ(sky->axisY, 0);
  SprArchiveFree(sprites);
}

// The animation reader, on the stage file itself.
TEST_F(StageContentTest, AnimationReaderReadsTheStageActions) {
  // The actions stand in the stage definition itself, so the same path goes to the animation
  // reader.
  AnimSet* anims = AnimLoad((kRun + kStage).c_str());
  ASSERT_NE(anims, nullptr) << UtilErrorText();
  SprArchive* sprites = SprReadFile((kRun + "stages/terrace.sff").c_str());
  ASSERT_NE(sprites, nullptr);
  for (int action : {10, 20}) {
    AnimAction* a = ArrayOf<AnimAction>::Get(anims->actions, 0, action);
    ASSERT_NE(a, nullptr) << "action " << action;
    EXPECT_GT(a->totalTime, 0) << "a layer's action loops: action " << action;
    for (int32_t e = 0; e < a->elementCount; ++e) {
      const AnimElement* elem = ArrayOf<AnimElement>::Get(a->elements, 0, e);
      ASSERT_NE(elem, nullptr);
      // Each element must name a picture of the stage's own archive. The message counts elements
      // from 1 while the loop counts from 0.
      EXPECT_GE(SprArchiveFind(sprites, elem->group, elem->image), 0)
          << "action " << action << " element " << e + 1 << " shows " << elem->group << "," << elem->image;
    }
  }
  SprArchiveFree(sprites);
  AnimFree(anims);
}

// The background reader: every layer group a layer, every controller group
// a controller, the floor's rows from its top width to its bottom width.
TEST_F(StageContentTest, BackgroundReaderReadsTheStageLayers) {
  Background* bg = BgLoad((kRun + kStage).c_str(), "BG");
  ASSERT_NE(bg, nullptr) << UtilErrorText();
  const auto layers = Layers();
  // Compares the engine's reading with the fixture's own parse of the same file. It must hold
  // before the loop below, which pairs layer i of the background with group i of the file.
  ASSERT_EQ(bg->layers->used, static_cast<int32_t>(layers.size()));
  int ctrls = 0;
  for (const DefLine& d : lines_) {
    // Every controller group has one type line, so counting those counts controllers. The space
    // after "bgctrl" leaves out the BGCtrlDef groups.
    if (d.key == "type" && StrPrefixNoCase(d.group.c_str(), "bgctrl ")) ++ctrls;
  }
  EXPECT_EQ(bg->ctrlCount, ctrls);
  for (int32_t i = 0; i < static_cast<int32_t>(layers.size()); ++i) {
    const BgLayer* layer = BgLayerGet(bg, i);
    ASSERT_NE(layer, nullptr) << layers[i].name;
    EXPECT_EQ(layer->id, static_cast<int32_t>(layers[i].Num("id", 0))) << layers[i].name;
    if (layers[i].Type() == "p") {
      ASSERT_NE(layer->rowWidths, nullptr) << layers[i].name;
      // The width key gives the top and the bottom width; the first and last rows must carry them
      // exactly, with whatever lies between left untested.
      EXPECT_EQ(layer->rowWidths[0], static_cast<int32_t>(layers[i].Num("width", 0))) << layers[i].name;
      EXPECT_EQ(layer->rowWidths[layer->height - 1], static_cast<int32_t>(layers[i].Num("width", 1)))
          << layers[i].name;
    }
  }
  BgFree(bg);
}

// The stage reader: the settings, the background and the layer the z offset
// follows.
TEST_F(StageContentTest, StageReaderLoadsTheStage) {
  // Built before the first use of gGame, and it outlives the StageUnload at the end.
  GameFixture game;
  // StageLoad takes no argument: it loads the path found in this field.
  StrCopy(gGame->nextStagePath, sizeof gGame->nextStagePath, (kRun + kStage).c_str());
  ASSERT_EQ(StageLoad(), 1) << ErrGameText();
  const StageInfo& s = gGame->stage;
  // The expected values are read from the definition rather than written here, so the stage can be
  // retuned without touching this test. The scale is compared with float tolerance because it may
  // be a fraction.
  EXPECT_EQ(s.boundLeft, Value("Camera", "boundleft"));
  EXPECT_EQ(s.boundRight, Value("Camera", "boundright"));
  EXPECT_EQ(s.startX[0], Value("PlayerInfo", "p1startx"));
  EXPECT_EQ(s.startX[1], Value("PlayerInfo", "p2startx"));
  EXPECT_FLOAT_EQ(s.botScale, Value("Scaling", "botscale"));
  EXPECT_EQ(s.shadowIntensity, Value("Shadow", "intensity"));
  EXPECT_EQ(s.reflectionIntensity, Value("Reflection", "intensity"));
  EXPECT_EQ(gGame->stageZOffsetBase, Value("StageInfo", "zoffset"));
  ASSERT_NE(gGame->stageBg, nullptr);
  // The link is a layer id, not a position in the file.
  EXPECT_NE(BgLayerFindById(gGame->stageBg, gGame->stageZOffsetLink), nullptr) << "zoffsetlink names a layer";
  StageUnload();
}

// Every key of the stage definition's groups.
TEST_F(StageContentTest, EveryKeyOfTheStageGroupsIsPresent) {
  // Only presence is checked here, so a key with an odd value still passes; the values that matter
  // are tested separately.
  const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
      {"Info", {"name"}},
      {"Camera",
       {"startx", "starty", "boundleft", "boundright", "boundhigh", "boundlow", "verticalfollow", "tension",
        "floortension"}},
      {"PlayerInfo",
       {"p1startx", "p1starty", "p1startz", "p1facing", "p2startx", "p2starty", "p2startz", "p2facing", "leftbound",
        "rightbound", "topbound", "botbound"}},
      {"Scaling", {"topz", "botz", "topscale", "botscale"}},
      {"Bound", {"screenleft", "screenright"}},
      {"StageInfo", {"zoffset", "zoffsetlink", "autoturn", "resetbg"}},
      {"Shadow", {"intensity", "color", "yscale", "fade.range"}},
      {"Reflection", {"intensity"}},
      {"Music", {"bgmusic", "bgvolume"}},
      {"BGdef", {"spr"}},
  };
  for (const auto& [group, keys] : table) {
    for (const std::string& key : keys) {
      EXPECT_NE(DefFind(lines_, group, key), nullptr) << kStage << ": [" << group << "] " << key << " is missing";
    }
  }
  // The select reader takes the name quoted only.
  const DefLine* name = DefFind(lines_, "Info", "name");
  ASSERT_NE(name, nullptr);
  // A size above 2 also refuses a pair of quotes with nothing between them.
  EXPECT_TRUE(name->value.size() > 2 && name->value.front() == '"' && name->value.back() == '"')
      << kStage << ":" << name->line << ": [Info] name must be quoted";
}

TEST_F(StageContentTest, SettingsGiveTheStageItsShape) {
  // Wider than the screen, with a vertical follow.
  EXPECT_GT(Value("Camera", "boundright") - Value("Camera", "boundleft"), 0);
  // Screen y grows downwards, so a negative upper bound is what gives the camera room to rise.
  EXPECT_LT(Value("Camera", "boundhigh"), 0);
  EXPECT_GT(Value("Camera", "verticalfollow"), 0);
  // Players deeper in are drawn larger.
  EXPECT_LT(Value("Scaling", "topz"), Value("Scaling", "botz"));
  EXPECT_LT(Value("Scaling", "topscale"), Value("Scaling", "botscale"));
  EXPECT_EQ(Value("StageInfo", "autoturn"), 1);
  EXPECT_GT(Value("Reflection", "intensity"), 0);
  // Player one stands on the left and faces right (1); player two stands on the right and faces
  // left (-1).
  EXPECT_LT(Value("PlayerInfo", "p1startx"), Value("PlayerInfo", "p2startx"));
  EXPECT_EQ(Value("PlayerInfo", "p1facing"), 1);
  EXPECT_EQ(Value("PlayerInfo", "p2facing"), -1);
  int r, g, b;
  // The scan returns how many numbers it converted: a colour needs all three, the fade range both.
  EXPECT_EQ(TxtParseVScan(DefFind(lines_, "Shadow", "color")->value.c_str(), "%i,%i,%i", &r, &g, &b), 3);
  EXPECT_EQ(TxtParseVScan(DefFind(lines_, "Shadow", "fade.range")->value.c_str(), "%i,%i", &r, &g), 2);
}

// The layer kinds a background can have, each at least once.
TEST_F(StageContentTest, LayersUseEveryKindOfLayer) {
  const auto layers = Layers();
  ASSERT_FALSE(layers.empty());
  // Passes when at least one layer satisfies the test; the first argument only names the missing
  // kind in the failure message.
  auto any = [&](const char* what, auto test) {
    bool found = false;
    for (const Layer& l : layers) found = found || test(l);
    EXPECT_TRUE(found) << kStage << ": no " << what;
  };
  any("sky fixed to the screen (delta 0,0)",
      [](const Layer& l) { return l.Type() == "n" && l.Num("delta", 0) == 0 && l.Num("delta", 1) == 0; });
  // A set, so two tiled layers that scroll at the same rate count once. Layers with a velocity are
  // left out, since their movement would not show depth by delta alone.
  std::set<float> tiledDeltas;
  for (const Layer& l : layers) {
    if (l.Type() == "n" && l.Num("tile", 0) == 1 && !l.Has("velocity")) tiledDeltas.insert(l.Num("delta", 0));
  }
  EXPECT_GE(tiledDeltas.size(), 2u) << "hills and walls tiled endlessly on x, at different deltas";
  any("layer moving by velocity", [](const Layer& l) { return l.Num("velocity", 0) != 0; });
  any("parallax floor with width, yscalestart and yscaledelta",
      [](const Layer& l) { return l.Type() == "p" && l.Has("width") && l.Has("yscalestart") && l.Has("yscaledelta"); });
  any("animation layer", [](const Layer& l) { return l.Type() == "a" && l.Has("actionno"); });
  // The window counts only when all four of its numbers can be read.
  any("windowed layer", [](const Layer& l) {
    float v[4];
    return TxtParseVScan(l.Get("window").c_str(), "%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3]) == 4;
  });
  any("foreground layer (layerno 1)", [](const Layer& l) { return l.Get("layerno") == "1"; });
  // Layers that draw colour 0 as see-through need mask 1 (only the sky is opaque).
  for (const Layer& l : layers) {
    // A normal layer with delta 0,0 is taken to be the opaque sky and needs no mask; the other
    // normal layers do.
    if (l.Type() == "n" && !(l.Num("delta", 0) == 0 && l.Num("delta", 1) == 0)) {
      EXPECT_EQ(l.Get("mask"), "1") << kStage << ": [" << l.name << "] draws its transparent colour without mask = 1";
    }
  }
}

TEST_F(StageContentTest, ControllersLoopOverVisiblePosaddAndSinx) {
  std::set<std::string> types;
  bool loops = false;
  for (const DefLine& d : lines_) {
    // Text that is not a number reads as 0 and so does not count as a loop. With several looptime
    // lines the last one decides.
    if (StrPrefixNoCase(d.group.c_str(), "bgctrldef") && d.key == "looptime") loops = std::atoi(d.value.c_str()) > 0;
    if (StrPrefixNoCase(d.group.c_str(), "bgctrl ") && d.key == "type") {
      // Lowered first, so that "PosAdd" in the file matches "posadd" below.
      std::string t = d.value;
      for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
      types.insert(t);
    }
  }
  EXPECT_TRUE(loops) << "a [BGCtrlDef] with a looptime";
  for (const char* type : {"visible", "posadd", "sinx"})
    EXPECT_TRUE(types.count(type)) << "a " << type << " controller";
}

// Everything the stage names exists: its archive, every layer's sprite and
// action, the layer ids of zoffsetlink and the controllers, the music (from
// the start folder), and the configuration's start stage.
TEST_F(StageContentTest, EverythingTheStageNamesExists) {
  const DefLine* music = DefFind(lines_, "Music", "bgmusic");
  ASSERT_NE(music, nullptr);
  // Given from the start folder, not from the folder of the stage file.
  EXPECT_EQ(music->value, "sound/terrace.xm");
  // Collects problems over both checks, so a single run reports all that it found instead of
  // stopping at the first.
  ContentRefs refs(kRun);
  refs.CheckStage(kStage);
  refs.CheckConfig("data/tarox.cfg");
  EXPECT_TRUE(refs.Problems().empty()) << refs.Report();
}

}  // namespace
