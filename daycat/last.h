// SPDX-License-Identifier: MIT
// -n: only the last N selected entries of the whole input.
#ifndef DAYCAT_LAST_H_
#define DAYCAT_LAST_H_

#include <cstddef>
#include <vector>

#include "daycat/run.h"

namespace daycat {

// Shows the last `count` entries the selection keeps, found from the last
// source back; each source that could not be read is said in its place.
void ReadLast(Run& run, const std::vector<Source>& sources, std::size_t count);

}  // namespace daycat

#endif  // DAYCAT_LAST_H_
