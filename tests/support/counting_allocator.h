// SPDX-License-Identifier: MIT
// Counts heap allocations, the C library's own included. Linking
// counting_allocator.cc into an executable (with its symbols exported) puts
// it in front of the C library's allocator.
#ifndef TESTS_SUPPORT_COUNTING_ALLOCATOR_H_
#define TESTS_SUPPORT_COUNTING_ALLOCATOR_H_

#include <cstdint>

namespace counting_allocator {

// While one is alive, the allocations of its thread are counted; others'
// threads and the code around the scope (a test or benchmark framework) are
// not.
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// This thread's allocations counted so far.
std::uint64_t Allocations();

}  // namespace counting_allocator

#endif  // TESTS_SUPPORT_COUNTING_ALLOCATOR_H_
