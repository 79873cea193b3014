// A ring of PCM played without a break on one voice: one sound-library sample
// played looped, which a decoder fills block by block ahead of the play
// position. The ring holds unsigned PCM (stereo interleaved); 16-bit data is
// written signed and stored with its top bit flipped. Silence is the unsigned
// midpoint, laid ahead of the play position whenever the decoder falls
// behind, so an underrun plays silence, never old audio.
//
// Every operation takes the audio lock (snd-lib.h), so a decoder's thread and
// the game thread may call them at once.
#pragma once
#include <cstdint>
#include <vector>

struct SAMPLE;

struct PcmStream {
  SAMPLE* sample;  // the ring: total frames
  int32_t voice;   // -1 none
  int32_t writePos;  // frame of the next write
  int32_t lastPos;   // play position at the last update
  int32_t blockLen;  // frames per block
  int32_t blocks;
  int32_t total;       // blockLen x blocks frames
  int32_t frameBytes;  // channels x bits / 8
  int32_t pan;         // 0..255, given to the voice when it starts
  int32_t startVolume; // 0..255, given to the voice when it starts
  int32_t paused;
  int32_t started;     // the voice runs
  int32_t prebuffer;   // frames buffered before the voice starts
  int32_t posValid;    // data was written since the last stop
  std::vector<uint8_t> silenced;  // per block: filled with silence since the last write
  int32_t tailSilenced;  // silence laid past the write position since the last write
  int32_t buffered;      // frames written and not yet played
  int64_t written;       // frames written since the last stop
  // The bytes of a part frame that a write left over, completed by the next.
  uint8_t partial[4];
  int32_t partialLen;
};

constexpr int32_t kPcmStreamDefaultBlockLen = 576;
constexpr int32_t kPcmStreamMinBlocks = 4;

// The stream, or null when the format is not 8 or 16 bits at a rate of 1 or
// more, the ring would be too large, or its sample cannot be made. blockLen
// 0 becomes 576, blocks below 4 become 4, prebufferBlocks below 0 become 0.
// The ring starts silent.
PcmStream* PcmStreamCreate(int32_t rate, int32_t bits, int32_t stereo, int32_t blockLen, int32_t blocks,
                           int32_t prebufferBlocks, int32_t pan, int32_t volume);
// Gets a voice (none to be had: 1, tried again at the next start) and starts
// it once the pre-buffer is full; 0 otherwise, also when already started.
// Nothing starts while paused.
int PcmStreamStart(PcmStream* stream);
// As PcmStreamStart, starting the voice whatever is buffered.
int PcmStreamStartNow(PcmStream* stream);
// Counts the frames played since the last update and lays silence ahead of
// the play position when little or nothing is buffered. The play position.
int32_t PcmStreamUpdate(PcmStream* stream);
// Bytes a write may bring now.
int32_t PcmStreamRoom(PcmStream* stream);
// Frames written and not yet played.
int32_t PcmStreamBuffered(PcmStream* stream);
// 0 taken; 1 refused whole (no room, a negative count, a voice lock that
// yields nothing). A part frame at the end is kept for the next write.
int PcmStreamWrite(PcmStream* stream, const void* data, int32_t bytes);
// Pausing stops a running voice; resuming restarts only a voice that had
// started.
void PcmStreamPause(PcmStream* stream, int32_t paused);
// Releases the voice and forgets what was buffered (the ring's data stays).
void PcmStreamStop(PcmStream* stream);
// Null is ignored.
void PcmStreamDestroy(PcmStream* stream);
// 0..255: the running voice's volume, or the volume it starts with.
void PcmStreamSetVolume(PcmStream* stream, int32_t volume);
// 0..255: the running voice's pan.
void PcmStreamSetPan(PcmStream* stream, int32_t pan);
