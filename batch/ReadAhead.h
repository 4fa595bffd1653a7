// Work for the slides of a pass done on a few threads ahead of the steps that use it: results are
// taken strictly in step order, and no thread runs more than `window` slides ahead of the step, so
// memory stays bounded however long the list. Destruction stops the threads, waits for them and drops
// what was made and not taken.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

class CAlbumItem;

template <class Result>
class CReadAhead {
 public:
  using Work = std::function<Result(const std::string& path)>;

  // One path per slide, in step order. Fewer threads than asked may start; with none, Take always
  // declines and the steps do their own work.
  CReadAhead(std::vector<CAlbumItem*> slides, std::vector<std::string> paths, int threads, int window, Work work)
      : m_slides(std::move(slides)),
        m_paths(std::move(paths)),
        m_window(size_t(std::max(window, 1))),
        m_work(std::move(work)),
        m_ring(m_window) {
    for (int i = 0; i < threads; ++i) {
      try {
        m_threads.emplace_back([this] { Loop(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~CReadAhead() {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread& t : m_threads) t.join();
  }
  CReadAhead(const CReadAhead&) = delete;
  CReadAhead& operator=(const CReadAhead&) = delete;

  // The result for `slide` when it is the next slide in step order, waiting until it is made; false
  // (nothing taken) for any other slide.
  bool Take(const CAlbumItem* slide, Result* out) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_threads.empty() || m_taken >= m_slides.size() || m_slides[m_taken] != slide) return false;
    std::optional<Result>& slot = m_ring[m_taken % m_window];
    m_changed.wait(lock, [&] { return slot.has_value(); });
    *out = std::move(*slot);
    slot.reset();
    ++m_taken;
    lock.unlock();
    m_changed.notify_all();
    return true;
  }

 private:
  void Loop() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      m_changed.wait(lock, [&] { return m_stop || (m_next < m_slides.size() && m_next < m_taken + m_window); });
      if (m_stop) return;
      const size_t i = m_next++;
      lock.unlock();
      std::optional<Result> made;
      try {
        made.emplace(m_work(m_paths[i]));
      } catch (...) {
        made.emplace();  // a default result is a failed one
      }
      lock.lock();
      m_ring[i % m_window] = std::move(made);
      m_changed.notify_all();
    }
  }

  const std::vector<CAlbumItem*> m_slides;
  const std::vector<std::string> m_paths;
  const size_t m_window;
  const Work m_work;
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::optional<Result>> m_ring;  // slide i in slot i % window
  size_t m_next = 0;                          // the next slide a thread may start
  size_t m_taken = 0;                         // the next slide a step takes
  bool m_stop = false;
  std::vector<std::thread> m_threads;
};
