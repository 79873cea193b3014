/*
 * Builds a small character in memory as a map from file name to bytes, then writes that map to a
 * folder or a zip. CharFilesMake fills the map, while Definition lists the same names as text;
 * both use the same name patterns and conditions, so they have to change together. State,
 * animation and sprite numbers are tied across the generated texts in the same way. SetKey and
 * EraseKey can edit the map before it is written, working line by line on the exact form "key =
 * value".
 */
#include "char-write.h"

#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "act-write.h"
#include "snd-write.h"
#include "spr-write.h"
#include "wav-write.h"

namespace {

std::string Bytes(const ToolBytes& b) { return std::string(b.begin(), b.end()); }

// The seed shifts green and blue and leaves red equal to the index, so palettes of different small
// seeds differ. Index 10 with seed 1 gives red 10, green 70 + 31 = 101 and blue 246.
ToolPalette Palette(int seed) {
  ToolPalette pal{};
  for (int i = 0; i < 256; ++i) {
    pal[static_cast<size_t>(i) * 3] = static_cast<uint8_t>(i);
    pal[static_cast<size_t>(i) * 3 + 1] = static_cast<uint8_t>((i * 7 + seed * 31) & 0xFF);
    pal[static_cast<size_t>(i) * 3 + 2] = static_cast<uint8_t>((255 - i + seed) & 0xFF);
  }
  return pal;
}

std::string Sprites(const CharSpec& spec) {
  const ToolPalette pal = Palette(0);
  std::vector<SprImage> images;
  uint8_t pixels[8 * 8];
  auto add = [&](int group, int image) {
    // The values run from 1 to 255, so index 0 is not used. In group 200, image 0, pixel 54 gets
    // 255 and pixel 55 wraps to 1.
    for (int i = 0; i < 64; ++i) pixels[i] = static_cast<uint8_t>((i + group + image) % 255 + 1);
    // The last argument is false for the first sprite and true for the later ones, which all pass
    // the same palette.
    images.push_back(SprImageFromPixels(group, image, 4, 8, 8, 8, pixels, pal, !images.empty()));
  };
  add(0, 0);
  add(9000, 0);
  add(200, 0);
  // Every hundred sprites start a new group: sprite 123 becomes group 1001, image 23.
  for (int i = 0; i < spec.sprites; ++i) add(1000 + i / 100, i % 100);
  return Bytes(SprWrite(images));
}

std::string Sounds() {
  // Both sounds hold the same eight sample bytes around 128, the silent level of 8-bit WAV data.
  WavData wav{8, 1, 11025, {128, 160, 192, 160, 128, 96, 64, 96}};
  return Bytes(SndEncode({{0, 0, WavEncode(wav)}, {11, 0, WavEncode(wav)}}));
}

// The file lines keep one blank on each side of the equals sign, because FileOf, SetKey and
// EraseKey look for exactly that. Optional files are named only under the conditions CharFilesMake
// uses to create them.
std::string Definition(const CharSpec& spec) {
  std::ostringstream d;
  d << "; generated character\n[Info]\nname = \"" << spec.name << "\"\ndisplayname = \"" << spec.name
    << " (generated)\"\nauthor = \"tarox tools\"\nversiondate = 6,14,2003\ntaroxversion = 6,14,2003\n\n[Files]\n";
  d << "cmd = " << spec.base << ".cmd\ncns = " << spec.base << ".cns\nst = " << spec.base << ".cns\n";
  if (spec.states > 0) d << "st0 = " << spec.base << "-more.st\n";
  if (spec.commonStates) d << "stcommon = common1.cns\n";
  d << "sprite = " << spec.base << ".sff\nanim = " << spec.base << ".air\n";
  if (spec.sound) d << "sound = " << spec.base << ".snd\n";
  for (int i = 1; i <= spec.palettes; ++i) d << "pal" << i << " = " << spec.base << i << ".act\n";
  if (!spec.aiFile.empty()) d << "ai = " << spec.aiFile << "\n";
  d << "\n[Arcade]\nintro.storyboard =\nending.storyboard =\n";
  return d.str();
}

// Both commands lead to state 200, which kConstants defines. The hadoken also asks for statetype
// S, while the punch asks only for ctrl.
const char* kCommands =
    "[Defaults]\ncommand.time = 15\ncommand.buffer.time = 1\n\n"
    "[Command]\nname = \"hadoken\"\ncommand = ~D, DF, F, x\n\n"
    "[Command]\nname = \"x\"\ncommand = x\ntime = 1\n\n"
    "[Command]\nname = \"holdfwd\"\ncommand = /$F\ntime = 1\n\n"
    "[Statedef -1]\n\n"
    "[State -1, hadoken]\ntype = ChangeState\nvalue = 200\n"
    "triggerall = command = \"hadoken\"\ntrigger1 = statetype = S\ntrigger1 = ctrl\n\n"
    "[State -1, punch]\ntype = ChangeState\nvalue = 200\ntriggerall = command = \"x\"\ntrigger1 = ctrl\n";

// This one text serves as both the cns and the st file. State 200 goes back to state 0 and returns
// ctrl when its animation ends, so it depends on action 200 from Animations.
const char* kConstants =
    "[Data]\nlife = 1000\npower = 3000\nattack = 100\ndefence = 100\nfall.defence_up = 50\n"
    "liedown.time = 60\nairjuggle = 15\nsparkno = 2\nguard.sparkno = 40\nko.echo = 0\nvolume = 0\n"
    "IntPersistIndex = 50\nFloatPersistIndex = 30\n\n"
    "[Size]\nxscale = 1\nyscale = 1\nground.back = 15\nground.front = 16\nair.back = 12\nair.front = 12\n"
    "height = 60\nattack.dist = 160\nproj.attack.dist = 90\nproj.doscale = 0\nhead.pos = -5, -90\n"
    "mid.pos = -5, -60\nshadowoffset = 0\ndraw.offset = 0,0\n\n"
    "[Velocity]\nwalk.fwd = 2.4\nwalk.back = -2.2\nrun.fwd = 4.6, 0\nrun.back = -4.5,-3.8\n"
    "jump.neu = 0,-8.4\njump.back = -2.55\njump.fwd = 2.5\n\n"
    "[Movement]\nairjump.num = 1\nairjump.height = 35\nyaccel = .44\nstand.friction = .85\n"
    "crouch.friction = .82\n\n"
    "[Statedef 0]\ntype = S\nphysics = S\nsprpriority = 0\n\n"
    "[State 0, 1]\ntype = ChangeAnim\ntrigger1 = Anim != 0\nvalue = 0\n\n"
    "[State 0, 2]\ntype = VelSet\ntrigger1 = Time = 0\ny = 0\n\n"
    "[Statedef 200]\ntype = S\nmovetype = A\nphysics = S\njuggle = 1\nvelset = 0, 0\nctrl = 0\n"
    "anim = 200\npoweradd = 20\nsprpriority = 2\n\n"
    "[State 200, 1]\ntype = HitDef\ntrigger1 = Time = 0\nattr = S, NA\ndamage = 23, 0\n"
    "animtype = Light\nguardflag = MA\nhitflag = MAF\npausetime = 8, 8\nsparkxy = -10, -76\n"
    "hitsound = 5, 0\nguardsound = 6, 0\nground.type = High\nground.slidetime = 5\n"
    "ground.hittime = 11\nground.velocity = -4\nair.velocity = -1.3,-3\n\n"
    "[State 200, 2]\ntype = ChangeState\ntrigger1 = AnimTime = 0\nvalue = 0\nctrl = 1\n";

// A hit passes from 5000 to 5001 once the shake is over, and from there to state 0 with ctrl once
// the hit is over.
const char* kCommon =
    "[Statedef 5000]\ntype = S\nmovetype = H\nphysics = N\nvelset = 0,0\n\n"
    "[State 5000, 1]\ntype = VarAdd\ntrigger1 = Time = 0\nsysvar(0) = 1\n\n"
    "[State 5000, 2]\ntype = ChangeState\ntrigger1 = HitShakeOver\nvalue = 5001\n\n"
    "[Statedef 5001]\ntype = S\nmovetype = H\nphysics = S\n\n"
    "[State 5001, 1]\ntype = ChangeState\ntrigger1 = HitOver\nvalue = 0\nctrl = 1\n";

// The frames use only sprites (0,0) and (200,0), which Sprites adds for any spec. Action 1000 + i
// belongs to the generated state of that number.
std::string Animations(const CharSpec& spec) {
  std::ostringstream a;
  a << "[Begin Action 0]\nClsn2Default: 1\n Clsn2[0] = -10,-60, 10,0\n0,0, 0,0, 10\n200,0, 0,0, 10\n\n";
  a << "[Begin Action 200]\nClsn1: 1\n Clsn1[0] = 10,-70, 40,-60\n200,0, 0,0, 3\n200,0, 0,0, 5\n\n";
  for (int i = 0; i < spec.states; ++i) a << "[Begin Action " << 1000 + i << "]\n0,0, 0,0, 4\n200,0, 0,0, 4\n\n";
  return a.str();
}

// Controller kinds the generated states rotate through.
const char* const kControllerTexts[] = {
    "type = VarSet\ntrigger1 = Time = %d\nv = %d\nvalue = Time * 2 + var(1)\n",
    "type = VelAdd\ntrigger1 = Time > %d && vel x < 3\nx = 0.25\ny = -0.5 * (var(%d) > 0)\n",
    "type = ChangeState\ntriggerall = Time >= %d\ntrigger1 = AnimTime = 0\ntrigger2 = var(%d) = 77\nvalue = 0\n",
    "type = PosAdd\ntrigger1 = Time = %d || stateno = 3\nx = ifelse(facing = 1, 1, -1) * %d\n",
};

// The search goes on behind the inserted text, so a replacement that contains the searched text
// cannot loop. The searched text must not be empty, as it would match at every position.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

// The state's number is also its animation number. Type and physics rotate through S, C and A:
// with first 1000, n = 4 gives state 1004 with type C and ctrl 0.
std::string CharStatesText(int first, int count, int controllers) {
  std::ostringstream s;
  char buffer[256];
  for (int n = 0; n < count; ++n) {
    const int number = first + n;
    s << "[Statedef " << number << "]\ntype = " << "SCA"[n % 3] << "\nmovetype = I\nphysics = "
      << "SCA"[n % 3] << "\nanim = " << first + n << "\nctrl = " << n % 2 << "\nvelset = 0, 0\n\n";
    for (int c = 0; c < controllers; ++c) {
      const int kind = (n + c) % 4;
      // Each text takes exactly two integers in this order: a time of 1 or more and a number from
      // 0 to 59. For n = 4 and c = 1 the kind is 1, with "Time > 2" and "var(5)".
      std::snprintf(buffer, sizeof buffer, kControllerTexts[kind], c + 1, (c + n) % 60);
      s << "[State " << number << ", " << c + 1 << "]\n" << buffer << "\n";
    }
  }
  return s.str();
}

CharFiles CharFilesMake(const CharSpec& spec) {
  CharFiles c;
  c.defFile = spec.base + ".def";
  c.files[c.defFile] = Definition(spec);
  c.files[spec.base + ".cmd"] = kCommands;
  c.files[spec.base + ".cns"] = kConstants;
  if (spec.states > 0) c.files[spec.base + "-more.st"] = CharStatesText(1000, spec.states, spec.controllersPerState);
  if (spec.commonStates) c.files["common1.cns"] = kCommon;
  c.files[spec.base + ".air"] = Animations(spec);
  c.files[spec.base + ".sff"] = Sprites(spec);
  if (spec.sound) c.files[spec.base + ".snd"] = Sounds();
  // Seeds start at 1, so pal1 already differs from the seed 0 palette of the sprites.
  for (int i = 1; i <= spec.palettes; ++i) c.files[spec.base + std::to_string(i) + ".act"] = Bytes(ActWrite(Palette(i)));
  return c;
}

std::string CharFiles::FileOf(const std::string& key) const {
  auto def = files.find(defFile);
  if (def == files.end()) return std::string();
  std::istringstream lines(def->second);
  std::string line;
  while (std::getline(lines, line)) {
    // rfind from position 0 tests for a prefix. The first match in the whole definition wins,
    // whatever its group, and the 3 skips " = ".
    if (line.rfind(key + " = ", 0) == 0) return line.substr(key.size() + 3);
  }
  return std::string();
}

void CharFiles::SetKey(const std::string& file, const std::string& group, const std::string& key,
                       const std::string& value) {
  // A name that is not in the map yet gets an empty entry here, which then ends up holding just
  // the group and the key.
  std::string& text = files[file];
  std::istringstream lines(text);
  std::string line, out;
  bool done = false;
  while (std::getline(lines, line)) {
    // One change is made, at whichever comes first: a line that starts with the key, or the group
    // header, which gets the new line right below it. All other lines are copied as they are.
    if (!done && line.rfind(key + " = ", 0) == 0) {
      out += key + " = " + value + "\n";
      done = true;
      continue;
    }
    out += line + "\n";
    if (!done && line == "[" + group + "]") {
      out += key + " = " + value + "\n";
      done = true;
    }
  }
  if (!done) out += "[" + group + "]\n" + key + " = " + value + "\n";
  text = out;
}

void CharFiles::EraseKey(const std::string& file, const std::string& key) {
  std::string& text = files[file];
  std::istringstream lines(text);
  std::string line, out;
  while (std::getline(lines, line)) {
    // Every line with the key goes, in any group.
    if (line.rfind(key + " = ", 0) == 0) continue;
    out += line + "\n";
  }
  text = out;
  ReplaceAll(text, "\n\n\n", "\n\n");
}

bool CharFiles::WriteFolder(const std::string& folder) const {
  std::error_code ec;
  for (const auto& [name, bytes] : files) {
    const std::filesystem::path path = std::filesystem::path(folder) / name;
    // The error code is not looked at, because a folder that could not be made shows up as a
    // failed open below.
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The first failure ends the loop; files written before it stay in the folder.
    if (!out) return false;
  }
  return true;
}

bool CharFiles::WriteZip(const std::string& path) const {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const auto& [name, bytes] : files) {
    zip_fileinfo info{};
    // Once ok is false, the remaining calls are skipped for this and all later files.
    ok = ok && zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                     Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  // zipClose stands first so that it runs even after a failure and releases the handle.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}
