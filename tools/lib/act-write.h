// ACT palette writer: 256 RGB triples, 768 bytes. The engine reads the first
// triple of the file as colour 255 and the last as colour 0, so the writer
// stores the colours from 255 down to 0.
#pragma once
#include "pcx-write.h"
#include "tool-io.h"

ToolBytes ActWrite(const ToolPalette& palette);
