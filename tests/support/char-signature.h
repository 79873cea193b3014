// A text that describes a compiled state table completely (numbers, entry
// settings, every controller's type, flags, triggers and parameter slots),
// so two tables compiled from the same files can be compared whole.
#pragma once
#include <string>

#include <cstdint>

struct StateDefTable;

std::string StateTableSignature(const StateDefTable* table);

// Controllers compiled into all of a table's states.
int32_t StateTableControllerCount(const StateDefTable* table);
