// SPDX-License-Identifier: MIT
#include "counting_allocator.h"

#include <cerrno>
#include <cstddef>

extern "C" {
// The C library's own names for its allocator. The replacements below forward to these, because a
// call to malloc from here would come straight back to the replacement and recurse.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {
// Constant-initialised, so touching them needs no allocation of their own.
thread_local bool counting = false;
// Runs on from scope to scope and is never reset, so a measurement is the difference between two
// readings.
thread_local std::uint64_t allocations = 0;

void Count() {
  if (counting) ++allocations;
}
}  // namespace

// A flag rather than a depth: with two scopes nested on one thread, the end of the inner one stops
// the counting.
counting_allocator::Scope::Scope() { counting = true; }
counting_allocator::Scope::~Scope() { counting = false; }

std::uint64_t counting_allocator::Allocations() { return allocations; }

extern "C" {
void* malloc(std::size_t size) {
  Count();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  Count();
  return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
  Count();
  return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  Count();
  void* pointer = __libc_memalign(alignment, size);
  // The error is the return value, and *out is left untouched.
  if (pointer == nullptr) return ENOMEM;
  *out = pointer;
  return 0;
}
void free(void* pointer) { __libc_free(pointer); }
}
