// Row bands on std::thread for the geometry, promotion and display conversions.
#include "imaging/ops/Parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace imaging {

namespace {

std::atomic<int> g_threads{0};

// Below this much output a second thread costs more than it saves.
constexpr size_t kMinBytesPerThread = size_t(2) << 20;

}  // namespace

void SetOperationThreads(int threads) { g_threads = std::max(0, threads); }

int OperationThreads() {
  const int set = g_threads.load();
  if (set > 0) return set;
  return int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

void ParallelRows(int rows, size_t bytes, const std::function<void(int begin, int end)>& fn) {
  if (rows <= 0) return;
  const size_t bySize = std::max<size_t>(1, bytes / kMinBytesPerThread);
  const int n = int(std::min<size_t>({size_t(OperationThreads()), bySize, size_t(rows)}));
  if (n <= 1) {
    fn(0, rows);
    return;
  }
  std::vector<std::exception_ptr> errors(static_cast<size_t>(n));
  std::vector<std::thread> workers;
  workers.reserve(size_t(n - 1));
  auto band = [&](int i) {
    try {
      fn(int(int64_t(rows) * i / n), int(int64_t(rows) * (i + 1) / n));
    } catch (...) {
      errors[size_t(i)] = std::current_exception();
    }
  };
  int started = 1;
  try {
    for (; started < n; ++started) workers.emplace_back(band, started);
  } catch (...) {
    // No more threads: the caller does the bands that did not start.
  }
  band(0);
  for (int i = started; i < n; ++i) band(i);
  for (auto& t : workers) t.join();
  for (auto& e : errors)
    if (e) std::rethrow_exception(e);
}

}  // namespace imaging
