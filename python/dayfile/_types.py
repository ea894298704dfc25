# SPDX-License-Identifier: MIT
"""The numpy dtypes of the arrays and the categories of `kind`, made from
what the compiled core fills, so that they are written in one place."""
import numpy as np

from . import _core

MARK = np.dtype(_core.row_layout(_core.Table.mark))
CLOSING = np.dtype(_core.row_layout(_core.Table.closing))
DAMAGE = np.dtype(_core.row_layout(_core.Table.damage))
# The letters of the `kind` categories, in the order of their codes.
KIND_CATEGORIES = tuple(_core.KIND_CATEGORIES)
