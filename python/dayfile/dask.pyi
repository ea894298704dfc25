# SPDX-License-Identifier: MIT
import datetime
from typing import List, Optional, Sequence, Union

import numpy as np

import dask.dataframe as dd

from . import HostedSource, Source, TimeBound

def day_files(source: Source) -> List[str]: ...
def marks(source: HostedSource, since: TimeBound = ..., until: TimeBound = ...,
          index: Optional[str] = ..., divisions: bool = ...,
          clock: Optional[str] = ...) -> dd.DataFrame: ...
def closings(source: HostedSource, since: TimeBound = ..., until: TimeBound = ...,
             index: Optional[str] = ..., divisions: bool = ...,
             clock: Optional[str] = ...) -> dd.DataFrame: ...
def damage(source: HostedSource, since: TimeBound = ...,
           until: TimeBound = ...,
           clock: Optional[str] = ...) -> dd.DataFrame: ...
def stats(source: Source,
          every: Union[None, str, int, datetime.timedelta, np.timedelta64] = ...,
          by: Union[str, Sequence[str]] = ..., since: TimeBound = ...,
          until: TimeBound = ..., clock: Optional[str] = ...) -> dd.DataFrame: ...
