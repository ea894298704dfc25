# SPDX-License-Identifier: MIT
import datetime
import os
from typing import (List, Mapping, NamedTuple, Optional, Sequence, Tuple,
                    Union)

import numpy as np
import pandas as pd
from matplotlib.axes import Axes

__version__: str

Path = Union[str, bytes, os.PathLike]
Source = Union[Path, Sequence[Path]]
HostedSource = Union[Source, Mapping[str, Source]]
TimeBound = Union[None, str, datetime.datetime, datetime.date, np.datetime64]

MARK_DTYPE: np.dtype
CLOSING_DTYPE: np.dtype
DAMAGE_DTYPE: np.dtype
KIND_CATEGORIES: Tuple[str, ...]

class Frames(NamedTuple):
    marks: pd.DataFrame
    closings: pd.DataFrame
    damage: pd.DataFrame

class Day:
    files: List[str]
    hosts: List[str]
    marks: np.ndarray
    closings: np.ndarray
    damage: np.ndarray
    def __init__(self, files: List[str], marks: np.ndarray,
                 closings: np.ndarray, damage: np.ndarray,
                 hosts: Optional[Sequence[str]] = ...) -> None: ...
    def __len__(self) -> int: ...
    def _repr_html_(self) -> str: ...
    def to_pandas(self, index: Optional[str] = ...,
                  threads: Optional[int] = ...) -> Tuple[pd.DataFrame, pd.DataFrame]: ...
    def damage_frame(self) -> pd.DataFrame: ...
    def frames(self, index: Optional[str] = ...,
               threads: Optional[int] = ...) -> Frames: ...

def read(source: HostedSource, since: TimeBound = ..., until: TimeBound = ...,
         threads: Optional[int] = ..., clock: Optional[str] = ...) -> Day: ...
def stats(source: Source,
          every: Union[None, str, int, datetime.timedelta, np.timedelta64] = ...,
          by: Union[str, Sequence[str]] = ..., since: TimeBound = ...,
          until: TimeBound = ..., threads: Optional[int] = ...,
          clock: Optional[str] = ...) -> pd.DataFrame: ...
def plot(day: Day, ax: Optional[Axes] = ..., value: Optional[str] = ...) -> Axes: ...
def sqlite_extension() -> Optional[str]: ...
