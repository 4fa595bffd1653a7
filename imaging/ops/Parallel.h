// Splitting row loops across cores for operations whose result does not depend on the order.
#pragma once

#include <cstddef>
#include <functional>

namespace imaging {

// Runs fn(begin, end) over [0, rows) in contiguous bands, one band per thread. `bytes` is the work's
// size (bytes written); below a few megabytes, or with one thread allowed, it runs on the caller's
// thread alone. Bands must not write to each other's rows; an exception in a band is rethrown on the
// caller's thread once every band has ended.
void ParallelRows(int rows, size_t bytes, const std::function<void(int begin, int end)>& fn);

// Threads the operations may use: 0 means one per core (the default), 1 keeps everything on the
// calling thread (benchmarks of one core).
void SetOperationThreads(int threads);
int OperationThreads();

}  // namespace imaging
