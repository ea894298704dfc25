# SPDX-License-Identifier: MIT
"""The numpy dtypes of the arrays, laid out as the compiled core fills them."""
import numpy as np

MARK = np.dtype({
    "names": ["file", "offset", "number", "time_ms", "time", "kind",
              "value1", "value2", "value3", "value4"],
    "formats": ["<u4", "<u8", "<i4", "<i8", "<M8[ms]", "<U1",
                "<i4", "<i4", "<i4", "<i4"],
    "offsets": [24, 0, 28, 8, 16, 32, 36, 40, 44, 48],
    "itemsize": 56,
})

CLOSING = np.dtype({
    "names": ["file", "offset", "time_ms", "time",
              "value1", "value2", "value3", "value4", "value5"],
    "formats": ["<u4", "<u8", "<i8", "<M8[ms]",
                "<i4", "<i4", "<i4", "<i4", "<i4"],
    "offsets": [24, 0, 8, 16, 28, 32, 36, 40, 44],
    "itemsize": 48,
})

DAMAGE = np.dtype({
    "names": ["file", "offset", "length", "incomplete"],
    "formats": ["<u4", "<u8", "<u8", "?"],
    "offsets": [16, 0, 8, 20],
    "itemsize": 24,
})
