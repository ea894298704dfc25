// SPDX-License-Identifier: MIT
// The package's three tables, and each one's row as numpy sees it: the
// package's dtypes are made from these layouts (dayfile/_types.py), so the
// layout is written once, beside the rows (rows.h).
#ifndef PYTHON_TABLES_H_
#define PYTHON_TABLES_H_

#include <pybind11/pybind11.h>

namespace dayfile_python {

enum class Table { kMark, kClosing, kDamage };

// The fields of a row of `table`, in the order users see them, as the
// dict numpy.dtype takes (names, formats, offsets, itemsize).
pybind11::dict RowLayout(Table table);

}  // namespace dayfile_python

#endif  // PYTHON_TABLES_H_
