#pragma once

#include <QMediaPlayer>

#include <memory>

#include "ui/media_player.h"

class QAudioOutput;

// The player's real back end: Qt Multimedia. The media engine starts at
// the first open, not when the window is made.
//
// A machine without a sound device still plays: the engine then sends the
// sound to a null output that keeps time, so a playback lasts as long as the
// file and its end is reported as usual. Should the output fail instead,
// the error ends the playback and is reported as its (failed) end, so the
// window never waits for an end that cannot come.
class QtMediaBackend : public MediaBackend {
  Q_OBJECT
public:
  QtMediaBackend();
  ~QtMediaBackend() override;

  OpenResult open(const QString& fileName) override;
  void play() override;
  void stop() override;
  void close() override;

private:
  void ensurePlayer();
  void onStatusChanged(QMediaPlayer::MediaStatus status);
  void onError(QMediaPlayer::Error error);

  // The output outlives the player that sends to it.
  std::unique_ptr<QAudioOutput> output_;
  std::unique_ptr<QMediaPlayer> player_;
  bool playing_ = false;
};
