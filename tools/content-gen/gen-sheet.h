// The contact sheet: every action of the built characters drawn element by
// element, with their collision boxes, read back through the engine's own
// sprite and animation readers.
#pragma once
#include <string>
#include <vector>

bool GenSheetWrite(const std::string& pcxPath, const std::string& pngPath, const std::vector<std::string>& defs,
                   std::string* error);
