// SPDX-License-Identifier: MIT
// A table's rows as the numpy arrays of a pandas frame's columns, filled
// without the GIL (frame_columns.h), in one block (column_block.h).
#ifndef PYTHON_FRAME_ARRAYS_H_
#define PYTHON_FRAME_ARRAYS_H_

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstdint>

#include "python/tables.h"

namespace dayfile_python {

// The rows of `rows` (an array of the table's dtype) as the contiguous
// columns of a frame, in the dtype's order: `file` and `kind` as
// categorical codes (`file_codes[i]` the code of file i, `code_dtype` their
// type), `time` as datetime64[ns]. Marks and closings only.
pybind11::list FrameArrays(
    const pybind11::array& rows, Table table,
    const pybind11::array_t<std::int64_t, pybind11::array::c_style>& file_codes,
    const pybind11::dtype& code_dtype, unsigned threads);

}  // namespace dayfile_python

#endif  // PYTHON_FRAME_ARRAYS_H_
