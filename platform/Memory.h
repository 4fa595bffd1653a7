// Global memory blocks: zero-filled, they know their size, and a data pointer leads back to its block.
#pragma once

#include <cstddef>
#include <utility>

#include "platform/Types.h"

// A block's handle is the address of its data: blocks never move, so locking is the identity.
using HGLOBAL = void*;

// Allocation flags are accepted for the callers' sake; every block is zero-filled and fixed.
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_SHARE = 0x2000;
constexpr UINT GMEM_DDESHARE = GMEM_SHARE;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A new zero-filled block of `bytes` (0 allowed); null when memory runs out.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
// Makes a block of memory from calloc/malloc (as the imaging library hands its images over) a global
// block without copying it; it is then freed by GlobalFree. Null when p is null or cannot be recorded.
HGLOBAL GlobalAdopt(void* p, size_t bytes);
// Frees a block; returns null on success and the handle itself when it is not a block.
HGLOBAL GlobalFree(HGLOBAL h);
// A block of `bytes` with the old contents, the growth zero-filled; null (the old block kept) on failure.
HGLOBAL GlobalReAlloc(HGLOBAL h, size_t bytes, UINT flags);
// The size asked for at allocation; 0 for null or a pointer that is not a block.
size_t GlobalSize(HGLOBAL h);
void* GlobalLock(HGLOBAL h);
BOOL GlobalUnlock(HGLOBAL h);
// The block whose data starts at p; null when p is not the start of a block.
HGLOBAL GlobalHandle(const void* p);

// Owns one block and frees it on destruction.
class GlobalBlock {
 public:
  GlobalBlock() = default;
  explicit GlobalBlock(size_t bytes) : h_(GlobalAlloc(GHND, bytes)) {}
  static GlobalBlock Adopt(HGLOBAL h) { GlobalBlock b; b.h_ = h; return b; }
  GlobalBlock(GlobalBlock&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  GlobalBlock& operator=(GlobalBlock&& o) noexcept {
    if (this != &o) reset(std::exchange(o.h_, nullptr));
    return *this;
  }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  ~GlobalBlock() { reset(); }

  explicit operator bool() const { return h_ != nullptr; }
  HGLOBAL get() const { return h_; }
  BYTE* data() const { return static_cast<BYTE*>(h_); }
  size_t size() const { return GlobalSize(h_); }
  // Gives up ownership; the caller frees the block.
  HGLOBAL release() { return std::exchange(h_, nullptr); }
  void reset(HGLOBAL h = nullptr) {
    if (h_ && h_ != h) GlobalFree(h_);
    h_ = h;
  }

 private:
  HGLOBAL h_ = nullptr;
};
