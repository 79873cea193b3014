#include "gen-sheet.h"

bool GenSheetWrite(const std::string&, const std::string&, const std::vector<std::string>&, std::string* error) {
  *error = "the contact sheet is not built yet";
  return false;
}
