#pragma once

// A media back end for window and player tests: no engine, no sound. Opens
// succeed unless told otherwise, and a playback ends only when the test says
// so. Include only from tests that link the Qt layer.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "ui/media_player.h"

namespace vantelo::test {

class FakeMediaBackend : public MediaBackend {
public:
  // The next open fails with this description (empty: no description).
  void failNextOpen(const QString& text) {
    failOpen_ = true;
    failText_ = text;
  }

  // Ends a running playback as the engine would at the end of the file, or
  // because of an error.
  void finishPlayback() { end(false, QString()); }
  void failPlayback(const QString& text) { end(true, text); }

  bool hasSoundOutput() const override { return soundOutput; }
  OpenResult open(const QString& fileName) override {
    calls->append(QStringLiteral("open ") + fileName);
    if (duringOpen) duringOpen();
    if (failOpen_) {
      failOpen_ = false;
      return {false, failText_};
    }
    openFile = fileName;
    return {true, QString()};
  }
  void play() override {
    calls->append(QStringLiteral("play"));
    playing = true;
  }
  void stop() override {
    calls->append(QStringLiteral("stop"));
    playing = false;
  }
  void close() override {
    calls->append(QStringLiteral("close"));
    playing = false;
    openFile.clear();
  }

  // Every call in order: "open <file>", "play", "stop", "close". Shared, so
  // that a test can still read it after the player has destroyed the fake.
  std::shared_ptr<QStringList> calls = std::make_shared<QStringList>();
  // Runs inside open, where the real engine waits for the file to load.
  std::function<void()> duringOpen;
  QString openFile;   // the file open now; empty when none
  bool soundOutput = true;  // whether the machine has a sound output
  bool playing = false;

private:
  void end(bool failed, const QString& text) {
    if (!playing) return;
    playing = false;
    emit playbackEnded(failed, text);
  }

  bool failOpen_ = false;
  QString failText_;
};

}  // namespace vantelo::test
