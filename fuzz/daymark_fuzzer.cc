// SPDX-License-Identifier: MIT
// Any date, any time bit pattern, any flags and values into Daymark.
#include <cstddef>
#include <cstdint>
#include <string>

#include "daymark.h"
#include "writer_harness.h"

// Works out from the fuzz input the bytes one Daymark call should produce, then passes them to
// CheckOneCall with a closure that makes that call. Expected bytes and call share the same locals,
// and the order of the Take calls fixes how input maps to arguments.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::ArgumentReader in(data, size);
  const fuzz::DateAndTime d = fuzz::TakeDateAndTime(in);
  const auto number = in.Take<std::int32_t>();
  std::uint16_t flags[4];
  for (auto& flag : flags) flag = in.Take<std::uint16_t>();
  std::int32_t values[4];
  for (auto& value : values) value = in.Take<std::int32_t>();

  // The kind rule: exactly one flag equal to 1 names the kind.
  const char letters[] = {'A', 'B', 'M', 'T'};
  int set = 0;
  char kind = 'X';
  for (int i = 0; i < 4; ++i) {
    if (flags[i] == 1) {
      ++set;
      kind = letters[i];
    }
  }
  // Flags 0,0,1,0 give 'M', and so do 2,0,1,0, since only an exact 1 counts. With 1,1,0,0 the loop
  // leaves 'B' and set at 2, so this line must turn it into 'X'.
  if (set != 1) kind = 'X';

  std::string expected = "BON";
  fuzz::AppendLe(expected, static_cast<std::uint32_t>(number), 4);
  fuzz::AppendLe(expected,
                 static_cast<std::uint64_t>(fuzz::ExpectedMillis(d.time_1904)),
                 8);
  expected += kind;
  for (std::int32_t value : values) {
    fuzz::AppendLe(expected, static_cast<std::uint32_t>(value), 4);
  }
  expected += "EON";

  fuzz::CheckOneCall(d.year, d.month, d.day, expected, [&] {
    Daymark(d.year, d.month, d.day, d.time_1904, number, flags[0], flags[1],
            flags[2], flags[3], values[0], values[1], values[2], values[3]);
  });
  return 0;
}
