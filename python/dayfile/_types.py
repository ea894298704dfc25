# SPDX-License-Identifier: MIT
"""The numpy dtypes of the arrays, made from the rows the compiled core
fills, so that their layout is written in one place."""
import numpy as np

from . import _core

MARK = np.dtype(_core.row_layout(_core.Table.mark))
CLOSING = np.dtype(_core.row_layout(_core.Table.closing))
DAMAGE = np.dtype(_core.row_layout(_core.Table.damage))
