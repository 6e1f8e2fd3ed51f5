#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantelo::cli {

// One JSON object on one line, built field by field. Strings are the bytes
// of paths and messages: valid UTF-8 is kept, any other byte is written as
// the escape \udcXX (the lone surrogate that Python's surrogateescape reads
// back as that byte), so the line is valid JSON for every path. Numbers are
// written in the C locale whatever the locale.
class JsonLine {
public:
  JsonLine& text(std::string_view name, std::string_view value);
  JsonLine& textOrNull(std::string_view name, const std::optional<std::string>& value);
  JsonLine& number(std::string_view name, std::int64_t value);
  JsonLine& number(std::string_view name, std::optional<std::int64_t> value);
  JsonLine& number(std::string_view name, std::optional<double> value, int decimals);

  // The object, with its closing brace and a line end.
  [[nodiscard]] std::string line() const { return body_ + "}\n"; }

private:
  void name(std::string_view name);
  std::string body_ = "{";
};

// value as a JSON string, quotes included.
[[nodiscard]] std::string jsonString(std::string_view value);

}  // namespace vantelo::cli
