// Music plug-ins on this platform. The configuration's "plugin" values name
// Windows libraries that cannot be loaded here: each value is checked for the
// form [looptype=N,] path, ext[,ext...] as written, so a malformed value is
// still refused, but no extension is recorded and no file is ever routed to
// a plug-in.
#pragma once

// Makes the table once: 0 when made now; 1 when capacity <= 0 or a table
// already exists.
int PluginTableInit(int capacity);
// 1 for a value of the plug-in form while the table has room, else 0.
int PluginRegister(const char* value);
// The plug-in that plays a file: always -1 here.
int PluginFindForFile(const char* name);
// Forgets the table.
void PluginHostShutdown();

// The host's service for the music. With no plug-in to load, starting the
// host succeeds, nothing ever plays and every control does nothing; only the
// volume is kept.
int PluginHostInit();
// 0: no plug-in plays the file.
int PluginPlay(const char* file, int loop);
void PluginStop();
// Once a frame: 1.
int PluginPoll();
// Clamped to 0..255.
void PluginVolumeSet(int volume);
int PluginVolumeGet();
void PluginPause();
void PluginResume();
// Runs every plug-in's configuration: 1 (there is none to run).
int PluginConfigAll();
