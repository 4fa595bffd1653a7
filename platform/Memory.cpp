// One allocation path and one free path for every global block.
#include "platform/Memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

// Live blocks and their sizes. A table rather than a header before the data, so that asking about
// a pointer that is not a block never reads memory that is not ours.
struct BlockTable {
  std::mutex lock;
  std::unordered_map<const void*, size_t> sizes;
};

BlockTable& Blocks() {
  static BlockTable* table = new BlockTable;  // outlives static destructors that still free blocks
  return *table;
}

bool Lookup(const void* p, size_t* size) {
  if (p == nullptr) return false;
  BlockTable& t = Blocks();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.sizes.find(p);
  if (it == t.sizes.end()) return false;
  if (size) *size = it->second;
  return true;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
  // calloc(0) may return null; a zero-byte block is still a block.
  void* p = std::calloc(1, bytes ? bytes : 1);
  HGLOBAL h = GlobalAdopt(p, bytes);
  if (p && !h) std::free(p);
  return h;
}

HGLOBAL GlobalAdopt(void* p, size_t bytes) {
  if (p == nullptr) return nullptr;
  BlockTable& t = Blocks();
  try {
    std::lock_guard<std::mutex> guard(t.lock);
    t.sizes.emplace(p, bytes);
  } catch (...) {
    return nullptr;
  }
  return p;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  if (h == nullptr) return nullptr;
  BlockTable& t = Blocks();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    if (t.sizes.erase(h) == 0) return h;
  }
  std::free(h);
  return nullptr;
}

HGLOBAL GlobalReAlloc(HGLOBAL h, size_t bytes, UINT flags) {
  if (h == nullptr) return GlobalAlloc(flags, bytes);
  size_t old = 0;
  if (!Lookup(h, &old)) return nullptr;
  HGLOBAL fresh = GlobalAlloc(flags, bytes);
  if (fresh == nullptr) return nullptr;
  std::memcpy(fresh, h, old < bytes ? old : bytes);
  GlobalFree(h);
  return fresh;
}

size_t GlobalSize(HGLOBAL h) {
  size_t size = 0;
  return Lookup(h, &size) ? size : 0;
}

void* GlobalLock(HGLOBAL h) { return Lookup(h, nullptr) ? h : nullptr; }

BOOL GlobalUnlock(HGLOBAL h) { return Lookup(h, nullptr) ? TRUE : FALSE; }

HGLOBAL GlobalHandle(const void* p) { return Lookup(p, nullptr) ? const_cast<void*>(p) : nullptr; }
