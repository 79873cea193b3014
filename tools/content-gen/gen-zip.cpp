/*
 * Creates a zip and adds the files one after another. Each is read whole into memory, then its
 * entry is opened, written and closed before the next begins. The first failure ends the loop.
 */
#include "gen-zip.h"

#include <zip.h>

#include "tool-io.h"

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool GenZipWrite(const std::string& path, const std::vector<std::string>& files, std::string* error) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) {
    *error = "cannot create " + path;
    return false;
  }
  bool ok = true;
  for (const std::string& file : files) {
    ToolBytes data;
    if (!ToolFileRead(file, &data)) {
      *error = "cannot read " + file;
      ok = false;
      break;
    }
    // A fixed date keeps the archive the same from build to build.
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2003;
    info.tmz_date.tm_mon = 5;
    info.tmz_date.tm_mday = 14;
    const std::string name = BaseName(file);
    if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION) != ZIP_OK ||
        zipWriteInFileInZip(zip, data.data(), unsigned(data.size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK) {
      *error = "cannot add " + name + " to " + path;
      ok = false;
      break;
    }
  }
  // Closing also runs after a failed entry, because it releases the handle. Testing ok keeps the
  // earlier message from being replaced by this one.
  if (zipClose(zip, nullptr) != ZIP_OK && ok) {
    *error = "cannot finish " + path;
    ok = false;
  }
  return ok;
}
