// SPDX-License-Identifier: MIT
// -f: files, and every day file of folders, read as they grow.
#ifndef DAYCAT_FOLLOW_H_
#define DAYCAT_FOLLOW_H_

#include "daycat/run.h"

namespace daycat {

// Follows the pipeline's inputs (each a FILE or DIR; or standard input
// alone) until a stop is asked for or the output fails. A file that cannot be
// read is said and counts against the run; a change to a file (cut back,
// deleted, replaced) is said and does not.
void Follow(Run& run);

}  // namespace daycat

#endif  // DAYCAT_FOLLOW_H_
