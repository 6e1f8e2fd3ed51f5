#include "platform/ini.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/file.h"

namespace vantelo {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view trimBlanks(std::string_view s) {
  std::size_t first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  std::size_t last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// One line of the file: its text without the line break, and where the
// whole line, break included, lies in the file.
struct Line {
  std::string_view text;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool hasBreak = false;
};

std::vector<Line> splitLines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    Line line;
    line.begin = pos;
    line.hasBreak = nl != std::string_view::npos;
    line.end = line.hasBreak ? nl + 1 : text.size();
    std::string_view body = text.substr(pos, (line.hasBreak ? nl : text.size()) - pos);
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    line.text = body;
    lines.push_back(line);
    pos = line.end;
  }
  return lines;
}

// The name of a section header line, or nothing for any other line.
std::optional<std::string_view> sectionName(std::string_view line) {
  std::string_view t = trimBlanks(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  t.remove_prefix(1);
  std::size_t close = t.find(']');
  if (close != std::string_view::npos) t = t.substr(0, close);
  return trimBlanks(t);
}

// Whether the line is an entry for key; the entry's value goes to value.
bool matchesKey(std::string_view line, std::string_view key, std::string_view* value = nullptr) {
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  if (!equalsIgnoringCase(trimBlanks(line.substr(0, eq)), key)) return false;
  if (value != nullptr) *value = trimBlanks(line.substr(eq + 1));
  return true;
}

// Where the first section of that name lies: its header line and the line
// after its last line (the next header, or the end).
struct SectionSpan {
  std::size_t header = 0;
  std::size_t stop = 0;
};

std::optional<SectionSpan> findSection(const std::vector<Line>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto name = sectionName(lines[i].text);
    if (!name || !equalsIgnoringCase(*name, section)) continue;
    SectionSpan span{i, i + 1};
    while (span.stop < lines.size() && !sectionName(lines[span.stop].text)) ++span.stop;
    return span;
  }
  return std::nullopt;
}

enum class ReadStatus { Ok, Missing, Failed };

// Opens without blocking (a FIFO of that name must not hang the window) and
// accepts only an ordinary file.
int openOrdinary(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

ReadStatus readWholeFile(const std::string& path, std::string& out, FileOps& files) {
  out.clear();
  UniqueFile file(openOrdinary(path, O_RDONLY));
  if (!file.isOpen()) return errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
  char chunk[8192];
  for (;;) {
    std::int64_t n = files.read(file.get(), -1, chunk, sizeof chunk);
    if (n < 0) return ReadStatus::Failed;
    out.append(chunk, static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < sizeof chunk) return ReadStatus::Ok;
  }
}

// Puts contents in place of the file's text from its start and cuts the
// file after it.
bool replaceContents(FileHandle fd, const std::string& contents, FileOps& files) {
  return seekTo(fd, 0) &&
         files.write(fd, contents.data(), contents.size()) ==
             static_cast<std::int64_t>(contents.size()) &&
         files.truncate(fd, static_cast<std::int64_t>(contents.size()));
}

}  // namespace

std::optional<std::string> findProfileValue(std::string_view text, std::string_view section,
                                            std::string_view key) {
  std::vector<Line> lines = splitLines(text);
  auto span = findSection(lines, section);
  if (!span) return std::nullopt;
  for (std::size_t i = span->header + 1; i < span->stop; ++i) {
    std::string_view value;
    if (matchesKey(lines[i].text, key, &value)) return std::string(value);
  }
  return std::nullopt;
}

std::string setProfileValue(std::string_view text, std::string_view section, std::string_view key,
                            std::string_view value) {
  std::vector<Line> lines = splitLines(text);
  // New lines end the way the file's lines already do.
  const std::string_view lineBreak =
      (!lines.empty() && lines.front().hasBreak && lines.front().end >= 2 &&
       text[lines.front().end - 2] == '\r') ? "\r\n" : "\n";
  std::string entry = std::string(key) + "=" + std::string(value);

  std::string out;
  auto span = findSection(lines, section);
  if (!span) {
    out.assign(text);
    if (!out.empty() && out.back() != '\n') out += lineBreak;
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on
    // "[" + std::string.
    out += '[';
    out += section;
    out += ']';
    out += lineBreak;
    out += entry;
    out += lineBreak;
    return out;
  }

  for (std::size_t i = span->header + 1; i < span->stop; ++i) {
    if (!matchesKey(lines[i].text, key)) continue;
    const Line& line = lines[i];
    // Keep the line's own break; only its text changes.
    std::size_t textEnd = line.begin + line.text.size();
    out.assign(text.substr(0, line.begin));
    out += entry;
    out.append(text.substr(textEnd));
    return out;
  }

  // A new key goes after the section's last entry, so that blank lines
  // between this section and the next stay where they are.
  std::size_t last = span->header;
  for (std::size_t i = span->header + 1; i < span->stop; ++i) {
    if (!trimBlanks(lines[i].text).empty()) last = i;
  }
  const Line& after = lines[last];
  out.assign(text.substr(0, after.end));
  if (!after.hasBreak) out += lineBreak;
  out += entry;
  out += lineBreak;
  out.append(text.substr(after.end));
  return out;
}

std::string readProfileString(const std::string& path, std::string_view section,
                              std::string_view key, const std::string& defaultValue) {
  std::string text;
  if (readWholeFile(path, text, systemFileOps()) != ReadStatus::Ok) return defaultValue;
  auto value = findProfileValue(text, section, key);
  if (!value) return defaultValue;
  if (value->size() > kProfileValueRoom) {
    std::size_t cut = kProfileValueRoom;
    // Back off to the start of a UTF-8 character rather than split it.
    while (cut > 0 && (static_cast<unsigned char>((*value)[cut]) & 0xC0) == 0x80) --cut;
    value->resize(cut);
  }
  return *value;
}

bool writeProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value, FileOps& files) {
  if (section.empty() || key.empty()) return false;
  std::string old;
  ReadStatus status = readWholeFile(path, old, files);
  // A file that exists but cannot be read would lose its other lines.
  if (status == ReadStatus::Failed) return false;
  const bool created = status == ReadStatus::Missing;
  const std::string updated = setProfileValue(old, section, key, value);

  int fd = openOrdinary(path, O_WRONLY | O_CREAT);
  if (fd < 0) return false;
  bool ok = true;
  // Reserve the room first, so that a full disk refuses the write before
  // anything of the old text has been overwritten.
  if (updated.size() > old.size()) {
    int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(updated.size()));
    if (rc == ENOSPC || rc == EDQUOT || rc == EFBIG || rc == EIO) ok = false;
  }
  if (ok && !replaceContents(fd, updated, files)) {
    ok = false;
    // Put the old text back (it fits where it was) rather than leave half
    // a file.
    (void)replaceContents(fd, old, files);
  }
  if (::close(fd) != 0) ok = false;
  if (!ok && created) ::unlink(path.c_str());
  return ok;
}

}  // namespace vantelo
