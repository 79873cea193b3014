/*
 * Writes out, as text, a character whose states spawn objects on each tick until a variable stops
 * them. SpawnFloodFiles pairs the definition and the states file with their paths; States builds
 * the latter from two copies of the same four spawns, one for the player and one for its helpers.
 * The lasting flag reaches both copies and takes away whatever would end the spawned objects.
 */
#include "support/spawn-flood.h"

namespace {

// The st entry must match the file name used in SpawnFloodFiles, and the animation numbers in the
// states refer to brakka.air.
const char* const kDef =
    "; Brakka's body and moves with a states file that spawns on every tick.\n"
    "[Info]\nname = \"Flood\"\ndisplayname = \"Flood\"\n"
    "[Files]\ncmd = brakka.cmd\ncns = brakka.cns\nst = flood.st\nstcommon = common.cns\n"
    "sprite = brakka.sff\nanim = brakka.air\nsound = brakka.snd\npal1 = brakka1.act\n";

// The four spawns; TRIGGER is the running player's test of the stop
// variable.
std::string Spawns(const std::string& state, const std::string& trigger, bool lasting) {
  const std::string head = "[State " + state + ", ";
  return head + "explod]\ntype = Explod\ntrigger1 = " + trigger +
         "\nanim = 1300\nid = 7\npos = 0, -40\npostype = p1\nremovetime = " + (lasting ? "-1" : "30") + "\n\n" +
         head +
         "projectile]\ntype = Projectile\ntrigger1 = " + trigger +
         "\nprojid = 7\nprojanim = 1010\nprojhitanim = 1011\nprojremanim = 1011\nprojcancelanim = 1011\n"
         "offset = 20, -50\nvelocity = " + (lasting ? "0" : "8") + ", 0\nprojremovetime = " + (lasting ? "-1" : "60") +
         "\nattr = S, SP\ndamage = 0, 0\n"
         "pausetime = 0, 0\nafterimage.time = 8\nafterimage.length = 6\n\n" +
         head + "helper]\ntype = Helper\ntrigger1 = " + trigger +
         "\nhelpertype = normal\nid = 3000\nstateno = 3000\npos = 20, 0\npostype = p1\nkeyctrl = 0\n\n" + head +
         "trail]\ntype = AfterImage\ntrigger1 = " + trigger + "\ntime = 12\nlength = 8\n\n";
}

std::string States(bool lasting) {
  const std::string stop = std::to_string(kSpawnFloodStopVar);
  return "; The player floods from its special state, each helper from its own.\n[Statedef -3]\n\n" +
         Spawns("-3", "!ishelper && var(" + stop + ") = 0", lasting) +
         "[Statedef 3000]\ntype = S\nmovetype = A\nphysics = N\nanim = 1110\nctrl = 0\n\n" +
         Spawns("3000", "root,var(" + stop + ") = 0", lasting) +
         "[State 3000, hit]\ntype = HitDef\ntrigger1 = time = 0\nattr = S, SA\ndamage = 0, 0\n"
         "pausetime = 0, 0\n\n" +
         (lasting ? "" : "[State 3000, end]\ntype = DestroySelf\ntrigger1 = time >= 20\n");
}

}  // namespace

std::vector<std::pair<std::string, std::string>> SpawnFloodFiles(bool lasting) {
  return {{std::string(SpawnFloodFolder()) + SpawnFloodDef(), kDef},
          {std::string(SpawnFloodFolder()) + "flood.st", States(lasting)}};
}
