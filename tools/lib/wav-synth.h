// Synthesises demo sounds from a small text description: tones, sweeps, noise
// bursts and silences, each with a linear attack and decay. The format is
// described at the top of tools/packer/pack-wav.cpp.
#pragma once
#include <string>

#include "wav-write.h"

// False with a message naming the line for a description that cannot be played.
bool WavSynthParse(const std::string& spec, WavData* out, std::string* error);
