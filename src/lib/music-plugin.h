// The interface between the program and a music plug-in: a shared object
// that exports winampGetInModule2, which returns its decoder record
// (In_Module). The host fills the host's side of that record and hands the
// plug-in the program's output record (Out_Module), which takes the decoded
// PCM. Plug-ins are built against this header: the version fields say which
// form of the records they were built for, and the host refuses any other.
//
// Threads: the plug-in decodes on a thread of its own and calls the output
// entries from it; the host calls the decoder's entries on the game thread.
// The end of a file is told through the host's postMessage, which may be
// called from any thread.
#pragma once
#include <cstdint>

// The host's handle that a plug-in passes back to postMessage (and to its own
// configuration calls as their owner); opaque to the plug-in.
struct MusicHostWindowRec;
using MusicHostWindow = MusicHostWindowRec*;

constexpr int32_t kInModuleVersion = 0x100;
constexpr int32_t kOutModuleVersion = 0x10;
// Posted by a plug-in once its output has run out at the end of a file.
constexpr int32_t kMusicMessageEndOfFile = 1026;
// The name of the entry point a plug-in exports.
constexpr const char* kMusicPluginEntry = "winampGetInModule2";

struct Out_Module {
  int32_t version;  // kOutModuleVersion
  const char* description;
  intptr_t id;
  MusicHostWindow hMainWindow;  // filled by the host
  void* hDllInstance;           // filled by the host

  void (*Config)(MusicHostWindow parent);
  void (*About)(MusicHostWindow parent);
  void (*Init)();
  void (*Quit)();
  // Latency in milliseconds; negative when the format cannot be played.
  int (*Open)(int rate, int channels, int bits, int bufferMs, int prebufferMs);
  void (*Close)();
  // 0 taken; 1 no room (nothing taken: write it again later).
  int (*Write)(const char* data, int bytes);
  int (*CanWrite)();  // bytes a write may bring now
  int (*IsPlaying)();
  int (*Pause)(int pause);  // the previous pause state
  void (*SetVolume)(int volume);  // 0..255; -666: the host's volume
  void (*SetPan)(int pan);
  void (*Flush)(int milliseconds);
  int (*GetOutputTime)();
  int (*GetWrittenTime)();
};

struct In_Module {
  int32_t version;  // kInModuleVersion
  const char* description;
  MusicHostWindow hMainWindow;  // filled by the host
  void* hDllInstance;           // filled by the host
  int32_t UsesOutputPlug;       // not 0: the host sets outMod

  void (*Config)(MusicHostWindow parent);
  void (*Init)();
  void (*Quit)();
  int (*Play)(const char* file);  // 0 on success
  void (*Pause)();
  void (*UnPause)();
  int (*IsPaused)();
  void (*Stop)();  // returns once decoding has stopped
  void (*SetOutputTime)(int milliseconds);
  void (*SetVolume)(int volume);

  // The host's side, filled by the host before Init.
  void (*SAVSAInit)(int latency, int rate);
  void (*SAVSADeInit)();
  void (*SAAddPCMData)(const void* pcm, int channels, int bits, int time);
  int (*SAGetMode)();
  void (*SAAdd)(const void* data, int time, int type);
  void (*VSAAddPCMData)(const void* pcm, int channels, int bits, int time);
  int (*VSAGetMode)(int* spectrumChannels, int* waveChannels);
  void (*VSAAdd)(const void* data, int time);
  void (*VSASetInfo)(int channels, int rate);
  int (*dsp_isactive)();
  // Returns the number of samples left after processing.
  int (*dsp_dosamples)(int16_t* samples, int count, int bits, int channels, int rate);
  void (*SetInfo)(int bitrate, int rate, int stereo, int synched);
  // Queues a message for the host's game thread: 1 queued, 0 refused.
  // Safe from any thread.
  int (*postMessage)(MusicHostWindow window, int32_t message);
  Out_Module* outMod;
};

using MusicPluginEntry = In_Module* (*)();
