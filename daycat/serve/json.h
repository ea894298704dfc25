// SPDX-License-Identifier: MIT
// JSON text written as it goes: objects, arrays, strings escaped so that
// nothing a file or a name holds can end a string early, numbers as
// integers or finite decimals, null.
#ifndef DAYCAT_SERVE_JSON_H_
#define DAYCAT_SERVE_JSON_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace daycat {

class Json {
 public:
  Json& BeginObject();
  Json& EndObject();
  Json& BeginArray();
  Json& EndArray();
  // The name of the next member of an object.
  Json& Key(std::string_view name);
  Json& String(std::string_view text);
  Json& Int(std::int64_t value);
  Json& Double(double value);  // null where not finite
  Json& Bool(bool value);
  Json& Null();

  const std::string& text() const { return text_; }
  std::string Take() { return std::move(text_); }

 private:
  void Separate();
  std::string text_;
  // Whether the open object or array has a member yet.
  std::vector<bool> has_member_;
  bool after_key_ = false;
};

// `text` as a JSON string, quotes included: control characters, quotes,
// backslashes, bytes that are not UTF-8 (as U+FFFD), and '<', '>', '&' and
// the line separators escaped.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace daycat

#endif  // DAYCAT_SERVE_JSON_H_
