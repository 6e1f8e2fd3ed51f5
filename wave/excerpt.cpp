/*
 * Reads a short stretch of a wave file into memory and builds a wave file image from samples.
 * readExcerpt opens the file, lets the header parser find the data, cuts the wanted range to the
 * file and decodes it. stereoWaveBytes goes the other way, writing header and samples through the
 * little-endian helpers.
 */
#include "wave/excerpt.h"

#include <algorithm>

#include "platform/file.h"

namespace vantelo {
namespace {

// Borrows the handle without closing it; the UniqueFile in readExcerpt owns it and must outlive
// this.
class HandleSource final : public ByteSource {
public:
  explicit HandleSource(FileHandle handle) : handle_(handle) {}
  std::int64_t size() override { return fileLength(handle_); }
  std::int64_t readAt(std::int64_t offset, std::span<std::uint8_t> out) override {
    return readFullyAt(handle_, offset, out.data(), out.size());
  }

private:
  FileHandle handle_;
};

void put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::uint8_t* p, std::uint32_t v) {
  put16(p, static_cast<std::uint16_t>(v));
  put16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

ExcerptStatus readExcerpt(const std::string& path, HeaderLayout layout, std::int64_t firstFrame,
                          std::int64_t frameCount, Excerpt& out) {
  // Nothing of an earlier excerpt survives a failure. After ReadFailed the rate and file length
  // are set, but samples is empty.
  out = Excerpt{};
  UniqueFile file(openExclusiveRead(path));
  if (!file.isOpen()) return ExcerptStatus::NotOpened;
  HandleSource source(file.get());
  WaveInfo info;
  if (!parseWaveHeader(source, info, layout)) return ExcerptStatus::Refused;
  out.sampleRate = sampleRateOf(info);
  out.fileFrames = info.sampleCount / 2;
  // A start before the file moves to 0 without shortening the count; a count past the end is cut.
  // In a file of 1000 frames, 300 from 900 gives 100.
  const std::int64_t first = std::clamp<std::int64_t>(firstFrame, 0, out.fileFrames);
  const std::int64_t count = std::clamp<std::int64_t>(frameCount, 0, out.fileFrames - first);
  out.firstFrame = first;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 4);
  const std::int64_t got = readFullyAt(file.get(), info.dataOffset + first * 4, bytes.data(), bytes.size());
  // A short read fails as a whole rather than giving part of the stretch.
  if (got != static_cast<std::int64_t>(bytes.size())) return ExcerptStatus::ReadFailed;
  out.samples.resize(static_cast<std::size_t>(count) * 2);
  for (std::size_t i = 0; i < out.samples.size(); ++i) {
    // The cast restores the sign: bytes FF FF make 65535, which becomes -1.
    out.samples[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
  return ExcerptStatus::Read;
}

std::vector<std::uint8_t> stereoWaveBytes(std::span<const std::int16_t> samples, std::uint32_t rate) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> bytes(44 + std::size_t{dataBytes});
  std::uint8_t* h = bytes.data();
  std::copy_n("RIFF", 4, h);
  // The RIFF size leaves out its own first 8 bytes, 44 - 8 = 36: two frames have 8 data bytes, so
  // it states 44 in a file of 52.
  put32(h + 4, 36 + dataBytes);
  std::copy_n("WAVEfmt ", 8, h + 8);
  put32(h + 16, 16);
  put16(h + 20, 1);  // PCM
  put16(h + 22, 2);
  put32(h + 24, rate);
  put32(h + 28, rate * 4);
  put16(h + 32, 4);
  put16(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  put32(h + 40, dataBytes);
  for (std::size_t i = 0; i < samples.size(); ++i) put16(h + 44 + 2 * i, static_cast<std::uint16_t>(samples[i]));
  return bytes;
}

}  // namespace vantelo
