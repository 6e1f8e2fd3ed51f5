#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>

// mpMain: the window's invisible media player. It plays one file at a time
// through a back end and raises its reports as the notify signal, always
// queued on the user-interface thread, so a report is handled after the
// handler that sent the command has returned.

// An error of the player, shown by the window's error box. what() is UTF-8.
class EMCIDeviceError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

inline constexpr char kNoDeviceText[] = "MCI デバイスがありません";
inline constexpr char kUnknownDeviceErrorText[] = "原因不明のエラー";
// An open on a machine with nothing to play the sound through.
inline constexpr char kNoSoundDeviceText[] = "サウンドデバイスがありません";

// What actually makes the sound. One file at a time; all calls on the
// user-interface thread.
class MediaBackend : public QObject {
  Q_OBJECT
public:
  struct OpenResult {
    bool ok = false;
    QString errorText;  // why the open failed; empty when there is no description
  };

  // Whether the machine has a sound output to play through. Asked at every
  // open, since a device may come or go while the program runs.
  [[nodiscard]] virtual bool hasSoundOutput() const = 0;
  // Opens fileName and waits until it is ready to play or has failed. The
  // player closes an earlier file first. A failed open leaves nothing of the
  // file behind: the next open starts afresh.
  virtual OpenResult open(const QString& fileName) = 0;
  // Starts playing from the current position (the start after an open);
  // returns at once. The end comes later as playbackEnded.
  virtual void play() = 0;
  // Stops playing and waits for it; the position stays.
  virtual void stop() = 0;
  // Releases the file; no playbackEnded follows for it.
  virtual void close() = 0;

signals:
  // A play ran to the end of the file (failed false), or stopped on its own
  // because of an error (failed true, errorText says why).
  void playbackEnded(bool failed, const QString& errorText);
};

class TMediaPlayer : public QObject {
  Q_OBJECT
public:
  // The kinds of report; the window ignores them.
  enum class NotifyValue { Successful, Superseded, Aborted, Failure };
  Q_ENUM(NotifyValue)

  // With the real back end (Qt Multimedia), which starts its engine only at
  // the first open.
  explicit TMediaPlayer(QObject* parent = nullptr);
  TMediaPlayer(std::unique_ptr<MediaBackend> backend, QObject* parent = nullptr);
  // Closes a file that is still open; no report follows.
  ~TMediaPlayer() override;

  // Puts another back end in place (tests put in a fake); a file open on the
  // old one is closed without a report.
  void setBackend(std::unique_ptr<MediaBackend> backend);
  [[nodiscard]] MediaBackend* backend() const { return backend_.get(); }

  // The file the next open plays.
  void setFileName(const QString& fileName) { fileName_ = fileName; }
  [[nodiscard]] QString fileName() const { return fileName_; }

  // The one-shot report setting: whether the next command asks for a
  // report. Unset, open, stop and close ask for none and play asks for one.
  // The next command consumes it.
  void setNotify(bool ask);

  // Closes an open file first, then opens fileName(). Throws EMCIDeviceError
  // "サウンドデバイスがありません" when the machine has no sound output (the
  // file is not opened then), or with the back end's description of a failed
  // open, "原因不明のエラー" when it has none; no file is open afterwards.
  void open();
  // Plays from the current position without waiting. Throws
  // EMCIDeviceError "MCI デバイスがありません" when no file is open.
  void play();
  // Stops and waits; a play waiting for its report is reported as cut
  // short. Throws EMCIDeviceError "MCI デバイスがありません" when no file is
  // open.
  void stop();
  // Releases the file; does nothing when none is open.
  void close();

  [[nodiscard]] bool isOpen() const { return open_; }
  [[nodiscard]] bool isPlaying() const { return playing_; }
  // The last error of the device during play; kept, never raised.
  [[nodiscard]] QString errorMessage() const { return errorMessage_; }

signals:
  // The player reported: a command that asked for a report completed, was
  // cut short, superseded, or failed.
  void notify(TMediaPlayer::NotifyValue value);

private:
  bool takeReportRequest(bool askByDefault);
  void report(NotifyValue value);
  void deliverReports();
  void scheduleDelivery();
  void onPlaybackEnded(bool failed, const QString& errorText);
  void releaseDevice();

  std::unique_ptr<MediaBackend> backend_;
  QString fileName_;
  QString errorMessage_;
  bool notifySet_ = false;
  bool notifyAsk_ = false;
  bool open_ = false;
  bool playing_ = false;
  bool playReportAsked_ = false;
  bool opening_ = false;
  bool deliveryScheduled_ = false;
  std::deque<NotifyValue> reports_;
};
