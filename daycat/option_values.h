// SPDX-License-Identifier: MIT
// What the values of daycat's options say: counts, threads, and the lists
// that --record, --kind and --by take.
#ifndef DAYCAT_OPTION_VALUES_H_
#define DAYCAT_OPTION_VALUES_H_

#include <cstddef>
#include <string>

#include "reader/selection.h"

namespace daycat {

// A count of entries (-n): decimal digits only, no sign, no more than
// there could ever be. False with `error` set.
bool ParseCount(const std::string& text, std::size_t& count,
                std::string& error);

// A number of threads (-j), 1 to `most`. False with `error` set.
bool ParseThreads(const std::string& text, std::size_t most,
                  std::size_t& threads, std::string& error);

// "mark,closing,...": which entries to keep. False with `error` set.
bool ParseRecords(const std::string& list, day::Selection& selection,
                  std::string& error);
// "A,B" or "AB": which kinds of mark record to keep.
bool ParseKinds(const std::string& list, day::Selection& selection,
                std::string& error);

// "kind,host", "host", "kind" or "none": what --stats tells rows apart by.
bool ParseBy(const std::string& list, bool& by_kind, bool& by_host,
             std::string& error);

}  // namespace daycat

#endif  // DAYCAT_OPTION_VALUES_H_
