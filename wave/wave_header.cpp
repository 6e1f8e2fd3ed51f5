#include "wave/wave_header.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/error_text.h"

namespace vantelo {
namespace {

constexpr std::uint32_t kMinFmtSize = 16;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kStereo = 2;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::int64_t kRiffHeaderSize = 12;  // RIFF id, RIFF size, WAVE id
constexpr std::int64_t kChunkHeaderSize = 8;  // id and size
// How many chunks past the fmt body a refusal looks at to say what hid the data.
constexpr int kChunksToExplain = 64;

std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}

// Compares four bytes with an upper-case id, ignoring the case of ASCII letters.
bool idEquals(const std::uint8_t* p, const char (&id)[5]) {
  for (int i = 0; i < 4; ++i) {
    std::uint8_t c = p[i];
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    if (c != static_cast<std::uint8_t>(id[i])) return false;
  }
  return true;
}

// A chunk id as the user may read it: printable ASCII as it stands, other
// bytes as \xNN.
std::string idText(const std::uint8_t* p) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 4; ++i) {
    if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '\\' && p[i] != '"') {
      s += static_cast<char>(p[i]);
    } else {
      s += "\\x";
      s += kHex[p[i] >> 4];
      s += kHex[p[i] & 0xF];
    }
  }
  return s;
}

std::string bytesText(std::int64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

const char* formatName(std::uint16_t tag) {
  switch (tag) {
    case 0x0002: return "ADPCM";
    case 0x0003: return "IEEE float";
    case 0x0006: return "A-law";
    case 0x0007: return "mu-law";
    case 0x0011: return "IMA ADPCM";
    case 0x0050: return "MPEG";
    case 0x0055: return "MPEG layer 3";
    case 0xFFFE: return "extensible";
    default: return nullptr;
  }
}

std::string formatTagText(std::uint16_t tag) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex = "0x";
  for (int shift = 12; shift >= 0; shift -= 4) hex += kHex[(tag >> shift) & 0xF];
  const char* name = formatName(tag);
  return "format tag " + hex + " (" + (name ? std::string(name) + "; " : std::string()) + "PCM 1 needed)";
}

// Reads for the header, refusing with the reason when a read fails or the
// file ends first: the tests must never look at bytes the file did not supply.
class HeaderReads {
public:
  HeaderReads(ByteSource& source, std::string* reason) : source_(source), reason_(reason) {}

  ByteSource& source() { return source_; }

  bool refuse(std::string why) {
    if (reason_) *reason_ = std::move(why);
    return false;
  }

  bool read(std::int64_t offset, std::span<std::uint8_t> out, const char* what) {
    const std::int64_t got = source_.readAt(offset, out);
    if (got < 0) return refuse(std::string("read error in the ") + what + ": " + systemErrorText(errno));
    if (got < static_cast<std::int64_t>(out.size())) return refuse(std::string("the file ends inside the ") + what);
    return true;
  }

private:
  ByteSource& source_;
  std::string* reason_;
};

// Reads chunk headers through a small cache, so that walking a file of many
// small chunks costs one read per few hundred of them.
class ChunkCursor {
public:
  explicit ChunkCursor(ByteSource& source) : source_(source) {}

  // Copies the 8 bytes at offset; the count delivered (fewer at the end of
  // the file), or -1 on an error.
  std::int64_t readHeader(std::int64_t offset, std::span<std::uint8_t, kChunkHeaderSize> out) {
    if (offset < start_ || offset + kChunkHeaderSize > start_ + length_) {
      const std::int64_t got = source_.readAt(offset, cache_);
      if (got < 0) return -1;
      start_ = offset;
      length_ = got;
    }
    const std::int64_t n = std::clamp<std::int64_t>(start_ + length_ - offset, 0, kChunkHeaderSize);
    std::copy_n(cache_.begin() + (offset - start_), n, out.begin());
    return n;
  }

private:
  ByteSource& source_;
  std::array<std::uint8_t, 4096> cache_{};
  std::int64_t start_ = 0;
  std::int64_t length_ = 0;
};

// The RIFF and WAVE ids at the start of the file.
bool checkIds(HeaderReads& reads, const std::uint8_t* riff) {
  // The first 4 bytes should be the RIFF id, bytes 8 to 11 the WAVE id.
  if (!idEquals(riff, "RIFF")) return reads.refuse("not a RIFF file (it begins with \"" + idText(riff) + "\")");
  if (!idEquals(riff + 8, "WAVE")) {
    return reads.refuse("RIFF file of type \"" + idText(riff + 8) + "\" (WAVE needed)");
  }
  return true;
}

// Reads the fmt body at offset into info.fmtBody and tests it: 16-bit PCM
// stereo. The size is checked against the bound and the file before any
// room is made for it.
bool readFmt(HeaderReads& reads, WaveInfo& info, std::int64_t offset, std::uint32_t fmtSize, std::int64_t fileSize,
             HeaderLayout layout) {
  const std::string chunk = "fmt chunk of " + bytesText(fmtSize);
  if (fmtSize < kMinFmtSize) return reads.refuse(chunk + " (at least 16 needed)");
  if (fmtSize > kMaxFmtSize) return reads.refuse(chunk + " (at most 65536 read)");
  // Copied as it stands into the output, an odd body would lose the pad
  // byte that a walk over the output's chunks expects.
  if (layout == HeaderLayout::AnyChunks && fmtSize % 2 == 1) return reads.refuse(chunk + ", an odd length");
  if (offset + fmtSize > fileSize) return reads.refuse(chunk + " runs past the end of the file");
  info.fmtBody.assign(fmtSize, 0);
  if (!reads.read(offset, info.fmtBody, "fmt chunk")) return false;

  const std::uint8_t* fmt = info.fmtBody.data();
  const std::uint16_t formatTag = le16(fmt + 0);
  const std::uint16_t channels = le16(fmt + 2);
  const std::uint16_t bits = le16(fmt + 14);
  std::string why;
  auto add = [&why](const std::string& part) { why += (why.empty() ? "" : "; ") + part; };
  if (bits != kBitsPerSample) add(std::to_string(bits) + "-bit samples (16-bit needed)");
  if (formatTag != kFormatPcm) add(formatTagText(formatTag));
  if (channels != kStereo) add(std::to_string(channels) + (channels == 1 ? " channel" : " channels") + " (2 needed)");
  return why.empty() || reads.refuse(why);
}

// Says why the search found no data chunk, by walking the chunks that follow
// the fmt body as a RIFF reader would.
std::string missingDataReason(ByteSource& source, std::int64_t bodyEnd, std::int64_t fileSize) {
  const std::string notFound = "data chunk not found within 512 bytes after the fmt chunk";
  ChunkCursor cursor(source);
  std::array<std::uint8_t, kChunkHeaderSize> head{};
  std::string passed;   // the chunks walked over
  std::string hidesIt;  // the first of them whose length is not a multiple of 4
  std::int64_t pos = bodyEnd;
  for (int step = 0; step < kChunksToExplain; ++step) {
    if (fileSize - pos < kChunkHeaderSize) return notFound + " (none in the file)";
    if (cursor.readHeader(pos, head) != kChunkHeaderSize) return notFound;
    if (idEquals(head.data(), "DATA")) {
      if ((pos - bodyEnd) % 4 != 0) {
        return notFound + " (found " + hidesIt + ": a chunk whose length is not a multiple of 4 hides it; see --any-layout)";
      }
      return notFound + " (it begins " + std::to_string(pos - bodyEnd) + " bytes after it, behind " + passed +
             "; see --any-layout)";
    }
    const std::uint32_t size = le32(head.data() + 4);
    const std::int64_t length = kChunkHeaderSize + size + (size & 1);
    const std::string chunk = idText(head.data()) + ", " + bytesText(length);
    if (pos + length > fileSize) return notFound + " (found " + chunk + ", running past the end of the file)";
    if (hidesIt.empty() && length % 4 != 0) hidesIt = chunk;
    if (step < 3) passed += (passed.empty() ? "" : "; ") + chunk;
    if (step == 3) passed += "; ...";
    pos += length;
  }
  return notFound;
}

// Fills the sizes of info once the data chunk header is in info.dataHeader;
// refuses a data chunk that runs past the end of the file (the sum formed
// without 32-bit wrap-around).
bool acceptData(HeaderReads& reads, WaveInfo& info, std::int64_t dataOffset, std::int64_t fileSize) {
  const std::uint32_t dataSize = le32(&info.dataHeader[4]);
  const std::int64_t over = dataOffset + std::int64_t{dataSize} - fileSize;
  if (over > 0) return reads.refuse("data chunk runs " + bytesText(over) + " past the end of the file");
  info.bytesPerSample = kBitsPerSample / 8;
  info.channels = kStereo;
  info.fileSize = static_cast<std::int32_t>(fileSize);
  info.dataOffset = static_cast<std::int32_t>(dataOffset);
  info.dataSize = dataSize;
  info.sampleCount = static_cast<std::int32_t>(dataSize / static_cast<std::uint32_t>(info.bytesPerSample));
  return true;
}

bool parseSearched(HeaderReads& reads, WaveInfo& info, std::int64_t fileSize) {
  if (!reads.read(0, info.headerBytes, "RIFF header")) return false;
  if (!checkIds(reads, info.headerBytes.data())) return false;

  // The chunk after the WAVE id is taken as the fmt chunk, whatever its id.
  const std::uint32_t fmtSize = info.fmtSize();
  if (!readFmt(reads, info, 20, fmtSize, fileSize, HeaderLayout::Searched)) {
    if (!idEquals(&info.headerBytes[12], "FMT ")) {
      reads.refuse("the first chunk is \"" + idText(&info.headerBytes[12]) + "\", not fmt (see --any-layout)");
    }
    return false;
  }

  // The data chunk's id is searched for in 4-byte steps, within the first
  // 512 bytes after the fmt body and before the end of the file.
  const std::int64_t bodyEnd = 20 + std::int64_t{fmtSize};
  const std::int64_t limit = std::min(fileSize - bodyEnd, kDataSearchWindow);
  for (std::int64_t off = 0; off < limit; off += 4) {
    // Where no chunk header fits before the end of the file, none is found.
    if (fileSize - bodyEnd - off < kChunkHeaderSize) break;
    if (!reads.read(bodyEnd + off, info.dataHeader, "data chunk header")) return false;
    if (idEquals(&info.dataHeader[0], "DATA")) return acceptData(reads, info, bodyEnd + off + 8, fileSize);
  }
  return reads.refuse(missingDataReason(reads.source(), bodyEnd, fileSize));
}

// A stop is looked for once per this many chunks: cheap beside the reads,
// and a fraction of a second apart however small the chunks.
constexpr std::int64_t kChunksPerStopCheck = 512;

bool parseWalked(HeaderReads& reads, WaveInfo& info, std::int64_t fileSize) {
  if (!reads.read(0, std::span(info.headerBytes).first(kRiffHeaderSize), "RIFF header")) return false;
  if (!checkIds(reads, info.headerBytes.data())) return false;

  ChunkCursor cursor(reads.source());
  std::array<std::uint8_t, kChunkHeaderSize> head{};
  bool haveFmt = false;
  for (std::int64_t pos = kRiffHeaderSize, step = 1;; ++step) {
    if (step % kChunksPerStopCheck == 0 && reads.source().stopRequested()) {
      return reads.refuse("stopped while the chunk list was walked");
    }
    if (fileSize - pos < kChunkHeaderSize) {
      return reads.refuse(haveFmt ? "no data chunk in the file" : "no fmt chunk in the file");
    }
    const std::int64_t got = cursor.readHeader(pos, head);
    if (got < 0) return reads.refuse("read error in the chunk list: " + systemErrorText(errno));
    if (got < kChunkHeaderSize) return reads.refuse("the file ends inside the chunk list");
    const std::uint32_t size = le32(head.data() + 4);
    if (idEquals(head.data(), "DATA")) {
      if (!haveFmt) return reads.refuse("data chunk before the fmt chunk");
      std::copy(head.begin(), head.end(), info.dataHeader.begin());
      return acceptData(reads, info, pos + kChunkHeaderSize, fileSize);
    }
    if (!haveFmt && idEquals(head.data(), "FMT ")) {
      // The output starts with the RIFF header and this chunk's header.
      std::copy(head.begin(), head.end(), info.headerBytes.begin() + kRiffHeaderSize);
      if (!readFmt(reads, info, pos + kChunkHeaderSize, size, fileSize, HeaderLayout::AnyChunks)) return false;
      haveFmt = true;
    }
    // Odd-sized chunks are followed by a pad byte.
    const std::int64_t next = pos + kChunkHeaderSize + size + (size & 1);
    if (next > fileSize) {
      return reads.refuse("chunk \"" + idText(head.data()) + "\" of " + bytesText(size) +
                          " runs past the end of the file, before any data chunk");
    }
    pos = next;
  }
}

}  // namespace

std::int64_t MemoryByteSource::readAt(std::int64_t offset, std::span<std::uint8_t> out) {
  if (offset < 0) return -1;
  if (offset >= static_cast<std::int64_t>(bytes_.size())) return 0;
  std::size_t n = std::min(out.size(), bytes_.size() - static_cast<std::size_t>(offset));
  std::memcpy(out.data(), bytes_.data() + offset, n);
  return static_cast<std::int64_t>(n);
}

std::uint32_t sampleRateOf(const WaveInfo& info) {
  return info.fmtBody.size() >= 8 ? le32(info.fmtBody.data() + 4) : 0;
}

bool parseWaveHeader(ByteSource& source, WaveInfo& info, HeaderLayout layout, std::string* reason) {
  HeaderReads reads(source, reason);
  const std::int64_t fileSize = source.size();
  if (fileSize < 0) return reads.refuse("the length of the file cannot be told");
  // The sizes of WaveInfo are 32-bit: a file of 2 GiB or more is refused.
  if (fileSize >= kMaxWaveFileSize) return reads.refuse("file of 2 GiB or more");
  if (fileSize < 20) return reads.refuse("file of " + bytesText(fileSize) + ", too short for a wave header");
  return layout == HeaderLayout::AnyChunks ? parseWalked(reads, info, fileSize) : parseSearched(reads, info, fileSize);
}

}  // namespace vantelo
