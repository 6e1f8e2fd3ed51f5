#include "cli/done_output.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file.h"
#include "wave/wave_reader.h"

namespace vantelo::cli {
namespace {

// The header of an ordinary file, read without the exclusive lock (a pass
// of another worker may hold it) and without waiting on a FIFO.
bool readHeader(const std::string& path, HeaderLayout layout, WaveInfo& info) {
  UniqueFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (!file.isOpen() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string reason;
  return readWaveInfoFrom(file.get(), info, layout, &reason);
}

}  // namespace

bool isCompleteRepair(const std::string& input, const std::string& output, HeaderLayout inputLayout) {
  WaveInfo in;
  WaveInfo out;
  if (!readHeader(input, inputLayout, in) || !readHeader(output, HeaderLayout::Searched, out)) return false;
  const auto& a = in.headerBytes;
  const auto& b = out.headerBytes;
  // Bytes 4 to 7 are the RIFF size, the output's own.
  const bool header = std::equal(a.begin(), a.begin() + 4, b.begin()) && std::equal(a.begin() + 8, a.end(), b.begin() + 8);
  const bool dataId = std::equal(in.dataHeader.begin(), in.dataHeader.begin() + 4, out.dataHeader.begin());
  const std::int64_t sampleBytes = std::int64_t{in.sampleCount} * 2;
  return header && dataId && in.fmtBody == out.fmtBody && out.dataOffset == 20 + static_cast<std::int64_t>(in.fmtSize()) + 8 &&
         std::int64_t{out.dataSize} == sampleBytes && std::int64_t{out.fileSize} == out.dataOffset + sampleBytes;
}

}  // namespace vantelo::cli
