#pragma once

#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <span>

namespace vantelo {

// What plays an excerpt: the main window's media player. A seam, so that
// tests can listen without a sound device.
class ExcerptPlayer {
public:
  virtual ~ExcerptPlayer() = default;
  // Plays the wave file file; throws what the player throws.
  virtual void playExcerpt(const QString& file) = 0;
  // Stops and releases a playback of a file in folder, if one is going.
  virtual void stopExcerpts(const QString& folder) = 0;
};

// A private folder (mode 0700) of short wave files for the player, removed
// with everything in it when this goes. Each excerpt gets a new name, so
// that the file a player still holds is never written over.
class ExcerptFiles {
public:
  ExcerptFiles();
  [[nodiscard]] QString folder() const { return dir_.path(); }
  // Writes samples (interleaved stereo) at rate as stem-N.wav; returns its
  // name. Throws std::runtime_error when the folder or the file cannot be made.
  [[nodiscard]] QString write(const QString& stem, std::span<const std::int16_t> samples, std::uint32_t rate);
  // Removes an excerpt no longer played.
  void remove(const QString& file);

private:
  QTemporaryDir dir_;
  int next_ = 1;
};

}  // namespace vantelo
