// The program's output module for music plug-ins: it takes the decoded PCM a
// plug-in writes from its own thread and plays it through one PcmStream of
// eight 8192-byte blocks, kept across files of one format so a looped file
// plays on without a break. Every entry runs under the audio lock.
#pragma once
#include <cstdint>

#include "lib/music-plugin.h"

struct PcmStream;

constexpr int32_t kMusicOutputBlockBytes = 8192;
constexpr int32_t kMusicOutputBlocks = 8;
constexpr int32_t kMusicOutputMaxRate = 192000;

// The record handed to plug-ins; the host fills hMainWindow and hDllInstance.
Out_Module* MusicOutputModule();

// The host's side, on the game thread.
// The loop flag of the host's last play: a looped file reports its end while
// six blocks are still queued, early enough to restart it before they run out.
void MusicOutputLoopSet(int32_t loop);
// While held, Close does nothing, so a loop restart keeps the voice running.
void MusicOutputCloseHold(int32_t hold);
// Starts the stream's voice (when there is a stream).
void MusicOutputStart();
// Once a frame while a file plays: a voice that could not be had is asked
// for again, and started once the pre-buffer is full, or once anything is
// buffered and the plug-in has asked whether it still plays (a file shorter
// than the pre-buffer).
void MusicOutputService();

// The current stream, or null (tests read the ring under the audio lock).
PcmStream* MusicOutputStream();
