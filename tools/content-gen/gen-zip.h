// Packs files into a zip archive with minizip, each stored under its base
// name at the archive's root (the layout the character loader's zip path
// expects: "name.def" and the files it names side by side).
#pragma once
#include <string>
#include <vector>

bool GenZipWrite(const std::string& path, const std::vector<std::string>& files, std::string* error);
