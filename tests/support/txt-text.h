// Parsed definition text from a string, for tests that feed groups to
// readers without writing files.
#pragma once
#include <string>

struct TxtFile;

// Parses text (a line end is added when it has none); null on failure.
TxtFile* TxtTextOpen(const std::string& text);

struct AnimSet;

// An animation set parsed from animation text; null on failure.
AnimSet* AnimTextParse(const std::string& text);
