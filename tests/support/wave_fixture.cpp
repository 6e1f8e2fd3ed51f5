/*
 * Builds wave files in memory for tests, moves bytes to and from disk, and records what a pass
 * reports. WaveBuilder's setters store the parts and return the builder for chaining; build() then
 * lays them out and works out the sizes that no setter has stated. headerCopy() and
 * withTrueSizes() give the header bytes to compare an output with. PassRecorder writes the calls
 * it receives into one list of events, so a test can check their order across progress and
 * messages.
 */
#include "support/wave_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vantelo::test {

void putLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

namespace {
void putId(std::vector<std::uint8_t>& out, const std::string& id) {
  // A shorter or longer id would shift all that follows and make dataOffset() wrong, so a mistake
  // in a test stops here.
  if (id.size() != 4) throw std::invalid_argument("chunk ids are four bytes");
  out.insert(out.end(), id.begin(), id.end());
}
}  // namespace

// Gives the 16-byte fmt body at a fixed 44100 samples a second. For 2 channels of 16 bits the byte
// rate is 44100 * 2 * 16 / 8 = 176400 and a frame takes 4 bytes. Odd combinations are written as
// asked, without a check.
std::vector<std::uint8_t> WaveBuilder::pcmFmt(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits) {
  std::vector<std::uint8_t> body;
  putLe16(body, tag);
  putLe16(body, channels);
  putLe32(body, 44100);
  putLe32(body, 44100u * channels * bits / 8);
  putLe16(body, static_cast<std::uint16_t>(channels * bits / 8));
  putLe16(body, bits);
  return body;
}

WaveBuilder& WaveBuilder::riffId(std::string id) { riffId_ = std::move(id); return *this; }
WaveBuilder& WaveBuilder::waveId(std::string id) { waveId_ = std::move(id); return *this; }
WaveBuilder& WaveBuilder::dataId(std::string id) { dataId_ = std::move(id); return *this; }
WaveBuilder& WaveBuilder::fmtChunkId(std::string id) { fmtId_ = std::move(id); return *this; }
// The flag marks the size as stated, so that 0 can be stated too.
WaveBuilder& WaveBuilder::riffSize(std::uint32_t size) { riffSize_ = size; riffSizeSet_ = true; return *this; }
WaveBuilder& WaveBuilder::format(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits) {
  fmt_ = pcmFmt(tag, channels, bits);
  return *this;
}
WaveBuilder& WaveBuilder::fmtBody(std::vector<std::uint8_t> body) { fmt_ = std::move(body); return *this; }
// Calls add up in order. The size field leaves out the pad byte: a 3-byte body states 3 but takes
// 8 + 3 + 1 = 12 bytes. With pad false the next chunk starts at an odd place.
WaveBuilder& WaveBuilder::chunkBeforeData(std::string id, std::vector<std::uint8_t> body, bool pad) {
  putId(between_, id);
  putLe32(between_, static_cast<std::uint32_t>(body.size()));
  between_.insert(between_.end(), body.begin(), body.end());
  if (pad && body.size() % 2 == 1) between_.push_back(0);
  return *this;
}
WaveBuilder& WaveBuilder::bytesBeforeData(std::vector<std::uint8_t> bytes) {
  between_.insert(between_.end(), bytes.begin(), bytes.end());
  return *this;
}
WaveBuilder& WaveBuilder::samples(std::vector<std::int16_t> samples) { samples_ = std::move(samples); return *this; }
WaveBuilder& WaveBuilder::dataSize(std::uint32_t size) { dataSize_ = size; dataSizeSet_ = true; return *this; }
WaveBuilder& WaveBuilder::trailer(std::vector<std::uint8_t> bytes) { trailer_ = std::move(bytes); return *this; }

// The 20 bytes are the RIFF id, its size, the WAVE id, the fmt id and its size, four each; the 8
// are the data chunk's id and size. With the default fmt body and nothing between, the samples
// start at 20 + 16 + 8 = 44.
std::size_t WaveBuilder::dataOffset() const { return 20 + fmt_.size() + between_.size() + 8; }

std::vector<std::uint8_t> WaveBuilder::build() const {
  std::vector<std::uint8_t> sampleData = sampleBytes(samples_);
  std::vector<std::uint8_t> out;
  putId(out, riffId_);
  // The RIFF size counts all that follows its own field. Two samples with the default header give
  // 4 + 8 + 16 + 8 + 4 = 40 in a file of 48 bytes.
  putLe32(out, riffSizeSet_ ? riffSize_
                            : static_cast<std::uint32_t>(4 + 8 + fmt_.size() + between_.size() + 8 +
                                                         sampleData.size() + trailer_.size()));
  putId(out, waveId_);
  putId(out, fmtId_);
  putLe32(out, static_cast<std::uint32_t>(fmt_.size()));
  out.insert(out.end(), fmt_.begin(), fmt_.end());
  out.insert(out.end(), between_.begin(), between_.end());
  putId(out, dataId_);
  putLe32(out, dataSizeSet_ ? dataSize_ : static_cast<std::uint32_t>(sampleData.size()));
  out.insert(out.end(), sampleData.begin(), sampleData.end());
  out.insert(out.end(), trailer_.begin(), trailer_.end());
  return out;
}

std::vector<std::uint8_t> WaveBuilder::headerCopy() const {
  std::vector<std::uint8_t> all = build();
  // The chunks between fmt and data are left out, but both size fields keep the values build()
  // gave them for the whole file.
  std::vector<std::uint8_t> out(all.begin(), all.begin() + 20 + static_cast<std::ptrdiff_t>(fmt_.size()));
  const auto data = all.begin() + static_cast<std::ptrdiff_t>(dataOffset()) - 8;
  out.insert(out.end(), data, data + 8);
  return out;
}

std::vector<std::uint8_t> withTrueSizes(std::vector<std::uint8_t> output) {
  // Output too short to hold the fmt size, or the data header below, comes back unchanged, so a
  // cut-off file can be passed in.
  if (output.size() < 20) return output;
  // The top byte is widened before the shift, because as an int it could reach the sign bit.
  const std::size_t fmtSize = output[16] | output[17] << 8 | output[18] << 16 | std::size_t{output[19]} << 24;
  const std::size_t dataStart = 28 + fmtSize;
  if (output.size() < dataStart) return output;
  auto put = [&](std::size_t at, std::size_t value) {
    for (int i = 0; i < 4; ++i) output[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  // For 48 bytes with a 16-byte fmt body, dataStart is 44, the RIFF size becomes 40 and the data
  // size 4.
  put(4, output.size() - 8);
  put(dataStart - 4, output.size() - dataStart);
  return output;
}

std::vector<std::uint8_t> sampleBytes(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> out;
  out.reserve(samples.size() * 2);
  for (std::int16_t s : samples) putLe16(out, static_cast<std::uint16_t>(s));
  return out;
}

void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write fixture " + path);
}

// In one read where the size is known: the robustness tests read whole
// outputs after every kill or failure, and a character at a time that was
// most of their time.
std::vector<std::uint8_t> readFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::error_code error;
  // Something other than a regular file, such as a pipe, has no size to ask for; it counts as 0
  // here and is read entirely by the last step.
  const std::uintmax_t size = std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
  std::vector<std::uint8_t> bytes(error ? 0 : size);
  f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Cut to what really arrived, in case the file shrank after its size was taken.
  bytes.resize(static_cast<std::size_t>(f.gcount()));
  // What a pipe holds, or what grew since the size was taken.
  f.clear();
  bytes.insert(bytes.end(), std::istreambuf_iterator<char>(f.rdbuf()), std::istreambuf_iterator<char>());
  return bytes;
}

void PassRecorder::setMode(PassMode mode) {
  events.push_back(mode == PassMode::Detect ? "mode detect" : "mode remove");
}
void PassRecorder::setRange(std::int32_t total) { events.push_back("range " + std::to_string(total)); }
void PassRecorder::setPosition(std::int32_t position) {
  positions.push_back(position);
  events.push_back("position " + std::to_string(position));
}
void PassRecorder::setCount(std::int32_t count) {
  lastCount = count;
  events.push_back("count " + std::to_string(count));
}
Answer PassRecorder::fileMessageBox(const std::string& path, int error, const std::string& text, Buttons buttons) {
  // Path and error are kept for OK boxes alone, so a question does not overwrite what the last one
  // was told.
  if (buttons == Buttons::Ok) {
    lastPath = path;
    lastError = error;
  }
  return messageBox(text, buttons);
}

Answer PassRecorder::messageBox(const std::string& text, Buttons buttons) {
  messages.push_back(text);
  if (buttons == Buttons::Ok) {
    events.push_back("message " + text);
    return Answer::Ok;
  }
  // The hook runs before the script is looked at, so it can still add the answer to this very
  // question. The text is already in messages by then, while the event line follows once the
  // answer is known.
  if (onQuestion) onQuestion();
  Answer a = Answer::No;
  if (!answers.empty()) {
    a = answers.front();
    answers.pop_front();
  }
  events.push_back("question " + text + (a == Answer::Yes ? " yes" : " no"));
  return a;
}

}  // namespace vantelo::test
