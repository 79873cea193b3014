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
