#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>

namespace vantelo::test {

// A value of a flat JSON object: null, a string (escapes decoded, lone
// surrogates \udcXX as the byte XX) or a number kept as written.
struct JsonValue {
  enum class Kind { Null, String, Number } kind = Kind::Null;
  std::string text;  // the string, or the number as written
};

// Parses one line holding one flat JSON object (no nested objects or
// arrays), strictly: nullopt when it is not valid JSON of that shape.
std::optional<std::map<std::string, JsonValue>> parseJsonObject(const std::string& line);

}  // namespace vantelo::test
