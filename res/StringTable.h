// The program's string table and the start-up call that hands it and the other resources to platform/.
#pragma once

#include <span>

#include "platform/Strings.h"

namespace res {

// Every string of the program, in ascending id order.
std::span<const StringTableEntry> StringTable();

// Registers the string table with platform/ (LoadString, FormatString). Call once at start-up, before
// other threads exist; calling it again is harmless.
void InitResources();

}  // namespace res
