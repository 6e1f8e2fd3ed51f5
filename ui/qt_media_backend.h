#pragma once

#include <QMediaPlayer>

#include <functional>
#include <memory>

#include "ui/media_player.h"

class QAudioOutput;

// The player's real back end: Qt Multimedia. The media engine starts at
// the first open, not when the window is made.
//
// A machine has a sound output when the system lists one. Without one the
// engine would still play, into a null output that keeps time in silence;
// the player refuses to open instead. Should the output fail during a
// playback, the error ends it and is reported as its (failed) end, so the
// window never waits for an end that cannot come.
class QtMediaBackend : public MediaBackend {
  Q_OBJECT
public:
  // Whether the machine has a sound output; by default the system's list
  // of audio outputs is not empty. Tests hand in their own answer.
  using OutputProbe = std::function<bool()>;

  QtMediaBackend();
  explicit QtMediaBackend(OutputProbe hasSoundOutput);
  ~QtMediaBackend() override;

  [[nodiscard]] bool hasSoundOutput() const override;
  OpenResult open(const QString& fileName) override;
  void play() override;
  void stop() override;
  void close() override;

private:
  void ensurePlayer();
  // Drops the engine after a failed open: it keeps its error for the next
  // file, so every later open would fail the same way.
  void discardPlayer();
  void onStatusChanged(QMediaPlayer::MediaStatus status);
  void onError(QMediaPlayer::Error error);

  OutputProbe hasSoundOutput_;
  // The output outlives the player that sends to it.
  std::unique_ptr<QAudioOutput> output_;
  std::unique_ptr<QMediaPlayer> player_;
  bool playing_ = false;
};
