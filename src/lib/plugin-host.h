// The music plug-in host: the plug-ins the configuration registers, each a
// shared object with the file extensions it plays (music-plugin.h). The host
// loads the plug-in for a file's extension, lets it decode on its own thread
// into the program's output module (music-out.h), handles its end-of-file
// message on the game thread and restarts a looped file. Plug-ins are named
// only by the configuration; a file's content never chooses one.
//
// Game thread only, apart from the message post a plug-in makes.
#pragma once
#include <cstdint>
#include <string>

#include "lib/music-plugin.h"

constexpr int32_t kPluginPathSize = 512;  // a path of 511 characters at most
constexpr int32_t kPluginFileNameSize = 260;

// One registered plug-in.
struct PluginEntry {
  std::string extensions;  // comma-separated, lower case, no whitespace
  int32_t loopType;        // 0..2: how a looped file restarts
  char path[kPluginPathSize];
};

// Makes the table once: 0 when made now; 1 when capacity <= 0 or a table
// already exists.
int PluginTableInit(int capacity);
// Adds a configuration value "[looptype=N,] path, ext[,ext...]": 1, or 0 for
// a full table, an empty value, a value without a comma, a looptype value
// without a second comma, or a path of 512 characters or more.
int PluginRegister(const char* value);
// The entry whose list holds the name's extension exactly (the loaded one
// tried first), or -1.
int PluginFindForFile(const char* name);
// The registered entry, or null.
const PluginEntry* PluginEntryGet(int index);
int PluginCount();

// Loads entry index (the loaded plug-in stays when it is that one; another
// is stopped, told to quit and unloaded first). configOnly skips the volume.
// 0 when the library does not load, lacks the entry point, gives no record,
// a record of another version or one missing an entry the host calls; the
// reason goes to the status log.
int PluginLoad(int index, int configOnly);
int PluginLoadForFile(const char* name);
// Runs each plug-in's configuration in table order; 0 with "Couldn't
// initialize plugin %s!" in the library error text at the first that does
// not load.
int PluginConfigAll();

int PluginHostInit();
// Stops, quits and unloads the plug-in, frees the table and the output's
// stream.
void PluginHostShutdown();
// Starts the file with the plug-in for its extension; the output starts at
// the next poll. 0 when no plug-in plays it, the name has 260 characters or
// more, or the plug-in's play fails.
int PluginPlay(const char* file, int loop);
// Once a frame: the plug-in's end-of-file message, the deferred start, the
// restart of a looped file and the output's voice. 0 when a restart failed or
// no file is left to start.
int PluginPoll();
void PluginStop();
// Clamped to 0..255; the output's volume and the host's.
void PluginVolumeSet(int volume);
// The host's volume; safe from any thread.
int PluginVolumeGet();
void PluginPause();
void PluginResume();
int PluginIsPaused();
void PluginSeek(int milliseconds);

// The handle plug-ins get as their main window, and the message post they
// call with it: 1 when the message was queued (end of file), else 0.
MusicHostWindow PluginHostWindow();
int PluginHostPostMessage(MusicHostWindow window, int32_t message);
