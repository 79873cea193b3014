/*
 * Builds an archive through minizip, and can then overwrite one size or checksum field directly in
 * the file's bytes, leaving the member's data as it was.
 */
#include "support/zip-fixture.h"

#include <stdlib.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

bool ZipFixtureWrite(const std::string& path, const std::vector<ZipFixtureMember>& members) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const ZipFixtureMember& m : members) {
    zip_fileinfo info{};
    int method = m.stored ? 0 : Z_DEFLATED;
    int level = m.stored ? 0 : Z_DEFAULT_COMPRESSION;
    // After a failure the remaining steps are skipped, but control still reaches zipClose, which
    // releases the handle.
    ok = ok && zipOpenNewFileInZip64(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 0) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, m.data.data(), static_cast<unsigned>(m.data.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

namespace {
// Zip stores numbers low byte first: 0x01020304 becomes 04 03 02 01.
void PutU32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace

bool ZipFixturePatch(const std::string& path, ZipFixtureField field, uint32_t value) {
  std::string bytes = FileReadAll(path);
  // 30 and 46 are the fixed sizes of a local header and a central entry, so the writes below stay
  // inside bytes.
  if (bytes.size() < 30 || bytes.compare(0, 4, "PK\x03\x04") != 0) return false;
  size_t central = bytes.find(std::string("PK\x01\x02", 4));
  if (central == std::string::npos || central + 46 > bytes.size()) return false;
  size_t local = 0;
  switch (field) {
    // A central entry has two more bytes ahead of these fields than a local header, hence 14
    // against 16.
    case ZipFixtureField::kCrc: local += 14, central += 16; break;
    case ZipFixtureField::kCompressedSize: local += 18, central += 20; break;
    case ZipFixtureField::kUncompressedSize: local += 22, central += 24; break;
  }
  PutU32(bytes, local, value);
  PutU32(bytes, central, value);
  return FileWriteAll(path, bytes);
}

