// SPDX-License-Identifier: MIT
#include "python/owned_memory.h"

#include <new>

#include "python/row_memory.h"

namespace dayfile_python {

pybind11::capsule OwnerOf(void* data, std::size_t length) {
  // The length to unmap travels with the pointer.
  struct Owned {
    void* data;
    std::size_t length;
  };
  Owned* owned = nullptr;
  try {
    owned = new Owned{data, length};
  } catch (...) {
    RowMemory::Free(data, length);
    throw;
  }
  return pybind11::capsule(owned, [](void* p) {
    auto* o = static_cast<Owned*>(p);
    RowMemory::Free(o->data, o->length);
    delete o;
  });
}

}  // namespace dayfile_python
