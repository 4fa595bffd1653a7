// The allocation bound over files, their cuts and variants declaring huge pictures (see HeapCheck.cpp).
#pragma once

#include <filesystem>
#include <vector>

namespace fuzzing {

// Loads each file whole, cut at ten places, as huge variants and with lying lengths, each in a child
// with bounded memory; prints every load that was killed, timed out or ran out of memory and a line
// per reader.
// 1 when any did, else 0; kSkipped in a sanitizer build.
constexpr int kSkipped = 77;
int HeapCheck(const std::vector<std::filesystem::path>& files, bool verbose);

}  // namespace fuzzing
