// SPDX-License-Identifier: MIT
// Any date, any time bit pattern and any values into Dayseal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dayseal.h"
#include "writer_harness.h"

// Builds the bytes expected of one Dayseal call from the same arguments the call receives, and
// hands both to CheckOneCall. The values are taken from the input after the date and time, yet
// come before the time in the expected bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  fuzz::ArgumentReader in(data, size);
  const fuzz::DateAndTime d = fuzz::TakeDateAndTime(in);
  std::int32_t values[5];
  for (auto& value : values) value = in.Take<std::int32_t>();

  std::string expected = "EOEBOT";
  for (std::int32_t value : values) {
    // The cast keeps the bit pattern of a negative value, so -1 goes in as 0xFFFFFFFF.
    fuzz::AppendLe(expected, static_cast<std::uint32_t>(value), 4);
  }
  fuzz::AppendLe(expected,
                 static_cast<std::uint64_t>(fuzz::ExpectedMillis(d.time_1904)),
                 8);
  expected += "EOTEOF";

  fuzz::CheckOneCall(d.year, d.month, d.day, expected, [&] {
    Dayseal(d.year, d.month, d.day, d.time_1904, values[0], values[1],
            values[2], values[3], values[4]);
  });
  return 0;
}
