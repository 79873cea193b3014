// Zip archives written by the tests themselves (through minizip's writer),
// and in-place edits of their header fields to fake broken archives.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/temp-dir.h"

struct ZipFixtureMember {
  std::string name;
  std::string data;
  bool stored = false;  // method 0 instead of deflate
};

bool ZipFixtureWrite(const std::string& path, const std::vector<ZipFixtureMember>& members);

enum class ZipFixtureField { kCrc, kCompressedSize, kUncompressedSize };

// Sets a field of the first member in both its local header and its central
// directory entry, so that minizip's consistency check still passes.
bool ZipFixturePatch(const std::string& path, ZipFixtureField field, uint32_t value);

