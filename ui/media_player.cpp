#include "ui/media_player.h"

#include <QMetaObject>

#include "ui/qt_media_backend.h"

namespace {

// Holds back the player's reports while an open waits, so that none of them
// runs inside the handler that opens.
class FlagGuard {
public:
  explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagGuard() { flag_ = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

private:
  bool& flag_;
};

}  // namespace

TMediaPlayer::TMediaPlayer(QObject* parent)
    : TMediaPlayer(std::make_unique<QtMediaBackend>(), parent) {}

TMediaPlayer::TMediaPlayer(std::unique_ptr<MediaBackend> backend, QObject* parent)
    : QObject(parent) {
  setBackend(std::move(backend));
}

TMediaPlayer::~TMediaPlayer() { releaseDevice(); }

void TMediaPlayer::setBackend(std::unique_ptr<MediaBackend> backend) {
  releaseDevice();
  if (backend_) disconnect(backend_.get(), nullptr, this, nullptr);
  backend_ = std::move(backend);
  if (backend_) connect(backend_.get(), &MediaBackend::playbackEnded, this, &TMediaPlayer::onPlaybackEnded);
}

void TMediaPlayer::releaseDevice() {
  if (open_ && backend_) backend_->close();
  open_ = false;
  playing_ = false;
  playReportAsked_ = false;
}

void TMediaPlayer::setNotify(bool ask) {
  notifySet_ = true;
  notifyAsk_ = ask;
}

bool TMediaPlayer::takeReportRequest(bool askByDefault) {
  bool ask = notifySet_ ? notifyAsk_ : askByDefault;
  notifySet_ = false;
  return ask;
}

void TMediaPlayer::open() {
  if (open_) close();
  const bool ask = takeReportRequest(false);
  // Without a sound output the engine would play into nothing, keeping time
  // in silence, and the user would hear nothing and be told nothing.
  if (!backend_->hasSoundOutput()) throw EMCIDeviceError(kNoSoundDeviceText);
  MediaBackend::OpenResult result;
  {
    FlagGuard guard(opening_);
    result = backend_->open(fileName_);
  }
  // Reports that came due while the open waited go out after it.
  if (!reports_.empty()) scheduleDelivery();
  if (!result.ok) {
    throw EMCIDeviceError(result.errorText.isEmpty() ? std::string(kUnknownDeviceErrorText)
                                                     : result.errorText.toStdString());
  }
  open_ = true;
  errorMessage_.clear();
  if (ask) report(NotifyValue::Successful);
}

void TMediaPlayer::play() {
  if (!open_) throw EMCIDeviceError(kNoDeviceText);
  const bool ask = takeReportRequest(true);
  // A newer play takes the place of one still waiting for its report.
  if (playReportAsked_) report(NotifyValue::Superseded);
  playReportAsked_ = ask;
  playing_ = true;
  backend_->play();
}

void TMediaPlayer::stop() {
  if (!open_) throw EMCIDeviceError(kNoDeviceText);
  const bool ask = takeReportRequest(false);
  backend_->stop();
  if (playing_ && playReportAsked_) report(NotifyValue::Aborted);
  playing_ = false;
  playReportAsked_ = false;
  if (ask) report(NotifyValue::Successful);
}

void TMediaPlayer::close() {
  if (!open_) return;
  const bool ask = takeReportRequest(false);
  backend_->close();
  if (playing_ && playReportAsked_) report(NotifyValue::Aborted);
  open_ = false;
  playing_ = false;
  playReportAsked_ = false;
  if (ask) report(NotifyValue::Successful);
}

void TMediaPlayer::onPlaybackEnded(bool failed, const QString& errorText) {
  if (!playing_) return;
  playing_ = false;
  if (failed) errorMessage_ = errorText;
  if (playReportAsked_) report(failed ? NotifyValue::Failure : NotifyValue::Successful);
  playReportAsked_ = false;
}

void TMediaPlayer::report(NotifyValue value) {
  reports_.push_back(value);
  scheduleDelivery();
}

void TMediaPlayer::scheduleDelivery() {
  if (deliveryScheduled_) return;
  deliveryScheduled_ = true;
  QMetaObject::invokeMethod(this, &TMediaPlayer::deliverReports, Qt::QueuedConnection);
}

void TMediaPlayer::deliverReports() {
  deliveryScheduled_ = false;
  if (opening_) return;  // open() schedules them again when it is done
  while (!reports_.empty()) {
    NotifyValue value = reports_.front();
    reports_.pop_front();
    emit notify(value);
  }
}
