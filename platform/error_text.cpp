/*
 * Turns an error number into text, answering the program's own codes before asking strerror_r.
 */
#include "platform/error_text.h"

#include <cstring>

namespace vantelo {
namespace {

// strerror_r comes in two forms; both give the text here.
[[maybe_unused]] const char* pickErrorText(int result, const char* buffer) {
  return result == 0 ? buffer : "unknown error";
}
// The GNU form may return text that lies outside buffer.
[[maybe_unused]] const char* pickErrorText(const char* text, const char*) { return text; }

}  // namespace

std::string systemErrorText(int error) {
  switch (error) {
    case kErrorFileShrank: return "the file became shorter while it was read";
    case kErrorNamesInput: return "the file system takes this name for the input itself";
    default: break;
  }
  char buffer[256] = {};
  // strerror_r's return type, int or char*, picks the overload at compile time.
  return pickErrorText(strerror_r(error, buffer, sizeof buffer), buffer);
}

}  // namespace vantelo
