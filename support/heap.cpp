// Global operator new and delete, replaced so that AllocatedBytes can report the
// bytes held by live allocations. Every block carries a header in front of the
// caller's bytes that records the size asked for. AllocatedBytes lives in this
// file so that linking anything that asks for it pulls the replacement in.
#include "support/heap.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<int64_t> g_live{0};

// The header in front of an ordinary block: the size asked for. Its width keeps
// the caller's bytes aligned as malloc aligned them.
constexpr size_t kHeader = alignof(std::max_align_t) > sizeof(size_t)
                               ? alignof(std::max_align_t)
                               : sizeof(size_t);

void* Allocate(size_t size) noexcept {
  if (size > std::numeric_limits<size_t>::max() - kHeader) return nullptr;
  auto* base = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (base == nullptr) return nullptr;
  *reinterpret_cast<size_t*>(base) = size;
  g_live.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  return base + kHeader;
}

void Release(void* p) noexcept {
  if (p == nullptr) return;
  unsigned char* base = static_cast<unsigned char*>(p) - kHeader;
  g_live.fetch_sub(static_cast<int64_t>(*reinterpret_cast<size_t*>(base)),
                   std::memory_order_relaxed);
  std::free(base);
}

// Over-aligned blocks: the caller's bytes start `align` bytes past the first
// aligned address of an ordinary block, and the two words just before them hold
// the size and the start of the block. (Plain malloc: not every C runtime has
// aligned_alloc.)
void* AllocateAligned(size_t size, std::align_val_t al) noexcept {
  size_t align = static_cast<size_t>(al);
  if (align < kHeader) align = kHeader;
  if (align < 2 * sizeof(void*)) align = 2 * sizeof(void*);
  if (size > std::numeric_limits<size_t>::max() - 2 * align) return nullptr;
  auto* base = static_cast<unsigned char*>(std::malloc(size + 2 * align));
  if (base == nullptr) return nullptr;
  const uintptr_t at = reinterpret_cast<uintptr_t>(base);
  unsigned char* user = base + ((align - at % align) % align) + align;
  reinterpret_cast<size_t*>(user)[-1] = size;
  reinterpret_cast<void**>(user)[-2] = base;
  g_live.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed);
  return user;
}

void ReleaseAligned(void* p) noexcept {
  if (p == nullptr) return;
  g_live.fetch_sub(static_cast<int64_t>(static_cast<size_t*>(p)[-1]), std::memory_order_relaxed);
  std::free(static_cast<void**>(p)[-2]);
}

void* AllocateOrThrow(size_t size) {
  for (;;) {
    if (void* p = Allocate(size)) return p;
    std::new_handler h = std::get_new_handler();
    if (h == nullptr) throw std::bad_alloc();
    h();
  }
}

void* AllocateAlignedOrThrow(size_t size, std::align_val_t al) {
  for (;;) {
    if (void* p = AllocateAligned(size, al)) return p;
    std::new_handler h = std::get_new_handler();
    if (h == nullptr) throw std::bad_alloc();
    h();
  }
}

}  // namespace

int32_t AllocatedBytes() {
  int64_t v = g_live.load(std::memory_order_relaxed);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(size_t size, std::align_val_t al) { return AllocateAlignedOrThrow(size, al); }
void* operator new[](size_t size, std::align_val_t al) { return AllocateAlignedOrThrow(size, al); }
void* operator new(size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, al);
}
void* operator new[](size_t size, std::align_val_t al, const std::nothrow_t&) noexcept {
  return AllocateAligned(size, al);
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete[](void* p, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { ReleaseAligned(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  ReleaseAligned(p);
}
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  ReleaseAligned(p);
}
