// SPDX-License-Identifier: MIT
// A call allocates nothing. This binary supplies the allocator itself, so it
// counts every allocation in the process, those the C library makes for
// itself included.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "counting_allocator.h"
#include "library_loader.h"
#include "scratch_dir.h"

namespace {

class AllocationTest : public testing_support::ScratchDirTest {};

std::uint64_t AllocationsDuring(void (*work)()) {
  const std::uint64_t before = counting_allocator::Allocations();
  {
    counting_allocator::Scope count;
    work();
  }
  return counting_allocator::Allocations() - before;
}

TEST_F(AllocationTest, TheCounterSeesTheCLibrarysOwnAllocations) {
  // A stream's buffer comes from inside the C library: if this is not
  // counted, a zero below would prove nothing.
  EXPECT_GT(AllocationsDuring([] {
              if (std::FILE* f = std::fopen("probe", "ab")) {
                std::fputc('x', f);
                std::fclose(f);
              }
            }),
            0u);
}

TEST_F(AllocationTest, CallsAllocateNothing) {
  const auto mark = testing_support::LoadDaymark();
  const auto seal = testing_support::LoadDayseal();
  mark(2026, 1, 5, 0.0, 0, 0, 0, 0, 0, 0, 0, 0, 0);  // binding done
  seal(2026, 1, 5, 0.0, 0, 0, 0, 0, 0);
  EXPECT_EQ(AllocationsDuring([] {
              for (int i = 0; i < 10000; ++i) {
                testing_support::LoadDaymark()(2026, 1, 5, 0.0, i, 1, 0, 0, 0,
                                               i, i, i, i);
                testing_support::LoadDayseal()(2026, 1, 5, 0.0, i, i, i, i, i);
                // The failure paths too: no file, and no name.
                testing_support::LoadDaymark()(2026, 1, 5, 0.0, i, 0, 0, 0, 0,
                                               0, 0, 0, 0);
                testing_support::LoadDayseal()(-1, 1, 5, 0.0, i, i, i, i, i);
              }
            }),
            0u);
}

}  // namespace
