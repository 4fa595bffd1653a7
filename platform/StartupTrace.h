// Start-up timestamps on stderr when TESSARAN_TRACE_STARTUP is set: milliseconds since the first mark
// (the start of main), for finding where the time to the first painted picture goes.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>

inline void StartupMark(const char* what) {
  static const bool on = std::getenv("TESSARAN_TRACE_STARTUP") != nullptr;
  if (!on) return;
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point first = Clock::now();
  std::fprintf(stderr, "startup %8.2f ms  %s\n",
               std::chrono::duration<double, std::milli>(Clock::now() - first).count(), what);
}
