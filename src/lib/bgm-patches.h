// The MIDI patch set of Allegro's DIGMID synthesiser, made from a timidity
// configuration of GUS patches (Debian's freepats). The synthesiser reads its
// own index: no "dir", "bank" or "drumset" lines, programs counted from 1,
// drums inside a "129 begin_multipatch" ... "end_multipatch" block.
#pragma once
#include <string>

constexpr const char* kBgmFreepatsConfig = "/etc/timidity/freepats.cfg";
constexpr const char* kBgmPatchSetFile = "tarox-patches.cfg";

// The index made from a configuration's text: bank 0's programs as program
// + 1 and drum set 0's notes inside the drum block, each patch as a path
// joined to its "dir" folder (relative folders from configFolder), options
// dropped. Only patches for which exists(path) holds are listed; *patches
// receives their number.
std::string BgmPatchSetConvert(const std::string& config, const std::string& configFolder,
                               bool (*exists)(const char* path), int* patches);
// Converts the configuration file into folder/kBgmPatchSetFile (saved
// atomically). The path written, or empty when there is no patch set: the
// file is missing, names no existing patch, or the save failed.
std::string BgmPatchSetWrite(const char* configPath, const char* folder);
// Freepats into the system's temporary folder.
std::string BgmPatchSetMake();
