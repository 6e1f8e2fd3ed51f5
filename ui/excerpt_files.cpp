/*
 * Writes short stereo clips as wave files into one temporary folder; write hands out a file's
 * name, and remove can delete that file before the folder goes.
 */
#include "ui/excerpt_files.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

#include "wave/excerpt.h"

namespace vantelo {

ExcerptFiles::ExcerptFiles() : dir_(QDir::tempPath() + QStringLiteral("/vantelo-review-XXXXXX")) {}

QString ExcerptFiles::write(const QString& stem, std::span<const std::int16_t> samples, std::uint32_t rate) {
  // A QTemporaryDir that could not be made does not throw but only reports itself invalid, so the
  // failure surfaces here.
  if (!dir_.isValid()) throw std::runtime_error("一時フォルダーを作成できません");
  const QString name = dir_.filePath(QStringLiteral("%1-%2.wav").arg(stem).arg(next_++));
  const std::vector<std::uint8_t> bytes = stereoWaveBytes(samples, rate);
  // QFile buffers what it writes, so a full disk may show only at the flush.
  QFile file(name);
  // A new name only: never a file someone else has put there.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.flush()) {
    file.remove();
    throw std::runtime_error("一時ファイルを書き込めません");
  }
  return name;
}

void ExcerptFiles::remove(const QString& file) {
  if (!file.isEmpty()) QFile::remove(file);
}

}  // namespace vantelo
