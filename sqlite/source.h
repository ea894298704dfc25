// SPDX-License-Identifier: MIT
// What a source argument names: a day file, or a folder of them. The one
// place the extension turns its argument into files.
#ifndef SQLITE_SOURCE_H_
#define SQLITE_SOURCE_H_

#include <string>
#include <vector>

#include "reader/reader.h"
#include "reader/sources.h"
#include "reader/status.h"

namespace daysql {

// Whether `source` can be read: a folder, or a regular file. A device, a
// FIFO or a socket is refused, since a scan of it might never end.
day::Status CheckSource(const std::string& source);

// The files `source` names, as every front end expands them (a file, a
// folder's day files, a pattern's matches: reader/sources.h); "-" is a
// file of that name. A folder or pattern that gives no day file is
// ENOENT, "no day files". Each comes with its host.
day::Status ExpandSource(const std::string& source,
                         std::vector<day::Source>& files);

// Opens one of those files, a regular file only, by its own name ("-" is a
// file so named, not standard input).
day::Status OpenSourceFile(const std::string& path, day::Reader& reader);

}  // namespace daysql

#endif  // SQLITE_SOURCE_H_
