// A minimal PNG writer (true colour, no filtering) so that pictures made
// here can be looked at without other tools.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// rgb: width x height pixels of red, green, blue.
bool GenPngWrite(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
