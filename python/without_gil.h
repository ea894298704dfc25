// SPDX-License-Identifier: MIT
// Work done with the GIL released, for as long as it takes.
#ifndef PYTHON_WITHOUT_GIL_H_
#define PYTHON_WITHOUT_GIL_H_

#include <pybind11/pybind11.h>

namespace dayfile_python {

// Runs `work` with the GIL released. The GIL is taken back outside any
// destructor: once the interpreter is exiting, taking it ends the thread by
// unwinding its stack, which a destructor could not let through.
template <typename Work>
void WithoutGil(const Work& work) {
  PyThreadState* state = PyEval_SaveThread();
  try {
    work();
  } catch (...) {
    PyEval_RestoreThread(state);
    throw;
  }
  PyEval_RestoreThread(state);
}

}  // namespace dayfile_python

#endif  // PYTHON_WITHOUT_GIL_H_
