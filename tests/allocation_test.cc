// A call allocates nothing. This binary supplies the allocator itself, so it
// counts every allocation in the process, those the C library makes for
// itself included, and passes each on to the C library's own allocator.
#include <malloc.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include <gtest/gtest.h>

#include "library_loader.h"
#include "scratch_dir.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {
bool counting = false;
long allocations = 0;

void Count() {
  if (counting) ++allocations;
}
}  // namespace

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
  if (pointer == nullptr) return ENOMEM;
  *out = pointer;
  return 0;
}
void free(void* pointer) { __libc_free(pointer); }
}

namespace {

class AllocationTest : public testing_support::ScratchDirTest {};

long AllocationsDuring(void (*work)()) {
  allocations = 0;
  counting = true;
  work();
  counting = false;
  return allocations;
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
            0);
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
            0);
}

}  // namespace
