/*
 * Converts between 16-bit stereo WAV files and samples in memory. Reading loads the whole file,
 * then walks its chunks until a data chunk turns up behind an accepted fmt chunk. Writing builds
 * the header and body in memory first and then puts them out in one go. Numbers are assembled byte
 * by byte in little-endian order, so the result does not depend on the machine's own byte order.
 */
#include "bench/quality/wav16.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace vantelo::quality {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The top byte is widened to unsigned before the shift, since it could otherwise reach the sign
// bit of an int.
std::uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

void put32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

bool readAll(const std::string& path, std::vector<unsigned char>& bytes, std::string& error) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) {
    error = path + ": cannot open";
    return false;
  }
  unsigned char buffer[1 << 16];
  // fread returns 0 at the end of the file and on an error alike, so ferror has to tell them apart
  // afterwards.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  if (std::ferror(f.get())) {
    error = path + ": read error";
    return false;
  }
  return true;
}

}  // namespace

bool readStereoWave(const std::string& path, StereoWave& wave, std::string& error) {
  std::vector<unsigned char> bytes;
  if (!readAll(path, bytes, error)) return false;
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    error = path + ": not a RIFF/WAVE file";
    return false;
  }
  bool haveFormat = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const unsigned char* chunk = bytes.data() + at;
    // A streamed file may claim more data than it holds: take what is there.
    const std::size_t size = std::min<std::size_t>(le32(chunk + 4), bytes.size() - at - 8);
    // The 16 bytes are needed because the fields read below reach up to offset 24 of the chunk,
    // its 8-byte head included.
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      const std::uint16_t format = le16(chunk + 8), channels = le16(chunk + 10), bits = le16(chunk + 22);
      // Format 1 is plain PCM and 0xFFFE the extensible form, whose first 16 bytes have the same
      // layout.
      if ((format != 1 && format != 0xFFFE) || channels != 2 || bits != 16) {
        error = path + ": not 16-bit stereo PCM";
        return false;
      }
      wave.rate = le32(chunk + 12);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0 && haveFormat) {
      // Keeps whole frames only: 10 bytes give 10 / 4 * 2 = 4 samples, and the last 2 bytes are
      // dropped.
      wave.samples.resize(size / 4 * 2);
      for (std::size_t i = 0; i < wave.samples.size(); ++i)
        wave.samples[i] = static_cast<std::int16_t>(le16(chunk + 8 + 2 * i));
      return true;
    }
    // Chunks start at even offsets, so an odd body is followed by a pad byte: a size of 5 advances
    // by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  error = path + (haveFormat ? ": no data chunk" : ": no fmt chunk before the data");
  return false;
}

void stereoHeader(unsigned char* h, std::uint32_t rate, std::uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
  put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, 2);
  put32(h + 24, rate);
  // Bytes per second, at 4 bytes a frame: 44100 gives 176400.
  put32(h + 28, rate * 4);
  put16(h + 32, 4);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, dataBytes);
}

bool writeStereoWave(const std::string& path, const StereoWave& wave, std::string& error) {
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(wave.samples.size() * 2);
  unsigned char h[44];
  stereoHeader(h, wave.rate, dataBytes);
  std::vector<unsigned char> body(dataBytes);
  for (std::size_t i = 0; i < wave.samples.size(); ++i) put16(body.data() + 2 * i, static_cast<std::uint16_t>(wave.samples[i]));
  File f(std::fopen(path.c_str(), "wb"));
  // The && chain stops at a failed open, before the null handle is used. The flush brings out
  // errors of buffered writes while they can still be reported, as FileCloser ignores what fclose
  // returns.
  const bool ok = f && std::fwrite(h, 1, sizeof h, f.get()) == sizeof h &&
                  std::fwrite(body.data(), 1, body.size(), f.get()) == body.size() && std::fflush(f.get()) == 0;
  if (!ok) error = path + ": cannot write";
  return ok;
}

}  // namespace vantelo::quality
