#include "ui/qt_media_backend.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QTimer>
#include <QUrl>

namespace {

// An open that takes longer than this has gone wrong somewhere in the
// engine; the window must not wait for it for ever.
constexpr int kOpenTimeoutMs = 15000;

QString describe(QMediaPlayer::Error error) {
  switch (error) {
    case QMediaPlayer::ResourceError:
    case QMediaPlayer::FormatError:
      return QStringLiteral("このファイルは再生できません");
    case QMediaPlayer::AccessDeniedError:
      return QStringLiteral("ファイルを読み取れません");
    default:
      return {};  // no description: the player says "原因不明のエラー"
  }
}

}  // namespace

QtMediaBackend::QtMediaBackend()
    : QtMediaBackend([] { return !QMediaDevices::audioOutputs().isEmpty(); }) {}

QtMediaBackend::QtMediaBackend(OutputProbe hasSoundOutput) : hasSoundOutput_(std::move(hasSoundOutput)) {}

QtMediaBackend::~QtMediaBackend() {
  if (player_) disconnect(player_.get(), nullptr, this, nullptr);
}

bool QtMediaBackend::hasSoundOutput() const { return hasSoundOutput_(); }

void QtMediaBackend::discardPlayer() {
  playing_ = false;
  if (!player_) return;
  disconnect(player_.get(), nullptr, this, nullptr);
  player_.reset();
  output_.reset();
}

void QtMediaBackend::ensurePlayer() {
  if (player_) return;
  player_ = std::make_unique<QMediaPlayer>();
  output_ = std::make_unique<QAudioOutput>();
  player_->setAudioOutput(output_.get());
  connect(player_.get(), &QMediaPlayer::mediaStatusChanged, this, &QtMediaBackend::onStatusChanged);
  connect(player_.get(), &QMediaPlayer::errorOccurred, this,
          [this](QMediaPlayer::Error error, const QString&) { onError(error); });
}

MediaBackend::OpenResult QtMediaBackend::open(const QString& fileName) {
  // Missing and unreadable files are told apart here, in words the user
  // can act on; the engine would only say that it failed.
  QFileInfo info(fileName);
  if (fileName.isEmpty() || !info.exists()) return {false, QStringLiteral("指定されたファイルが見つかりません")};
  if (!info.isFile() || !info.isReadable()) return {false, QStringLiteral("ファイルを読み取れません")};

  ensurePlayer();
  playing_ = false;
  player_->setSource(QUrl());
  player_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));

  // The engine loads in the background; the open waits for it, as the
  // window expects an open that has either succeeded or failed. Input is
  // held back meanwhile, so the user cannot start anything else.
  auto loading = [this] {
    return player_->error() == QMediaPlayer::NoError &&
           (player_->mediaStatus() == QMediaPlayer::LoadingMedia ||
            player_->mediaStatus() == QMediaPlayer::NoMedia);
  };
  if (loading()) {
    QEventLoop loop;
    connect(player_.get(), &QMediaPlayer::mediaStatusChanged, &loop, [&] {
      if (!loading()) loop.quit();
    });
    connect(player_.get(), &QMediaPlayer::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kOpenTimeoutMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  }

  if (player_->error() != QMediaPlayer::NoError || player_->mediaStatus() == QMediaPlayer::InvalidMedia) {
    QString text = describe(player_->error());
    discardPlayer();
    return {false, text};
  }
  if (loading()) {
    discardPlayer();
    return {false, QString()};
  }
  return {true, QString()};
}

void QtMediaBackend::play() {
  if (!player_) return;
  playing_ = true;
  player_->play();
}

void QtMediaBackend::stop() {
  playing_ = false;
  // A pause keeps the position, as a stopped device does.
  if (player_) player_->pause();
}

void QtMediaBackend::close() {
  playing_ = false;
  if (!player_) return;
  player_->stop();
  player_->setSource(QUrl());
}

void QtMediaBackend::onStatusChanged(QMediaPlayer::MediaStatus status) {
  if (status != QMediaPlayer::EndOfMedia || !playing_) return;
  playing_ = false;
  emit playbackEnded(false, QString());
}

void QtMediaBackend::onError(QMediaPlayer::Error error) {
  if (!playing_) return;
  playing_ = false;
  QString text = describe(error);
  emit playbackEnded(true, text.isEmpty() ? QString::fromUtf8(kUnknownDeviceErrorText) : text);
}
