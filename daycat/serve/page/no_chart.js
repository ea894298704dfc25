// SPDX-License-Identifier: MIT
// Stands in for the chart library where daycat was built without it: the
// page says so rather than failing with a script error.
'use strict';
window.daycatNoChart = true;
