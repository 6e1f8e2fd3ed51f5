// TForm1: the main window, its controls, menus and the jobs it starts.
#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <exception>
#include <string>

#include "engine/pass.h"
#include "jobs/Unit1.h"
#include "jobs/Unit2.h"
#include "jobs/worker_thread.h"
#include "ui/dialogs.h"
#include "ui/excerpt_files.h"
#include "ui/job_bridge.h"
#include "ui/review_window.h"
#include "ui/save_dialog.h"

class QAction;
class QCheckBox;
class QDialog;
class QFrame;
class QGroupBox;
class QKeySequence;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TMediaPlayer;
class THelpWindow;

namespace vantelo {
class DriveComboBox;
class FileListBox;
class FolderListBox;
}  // namespace vantelo

// The main window: the file picker, the output name, the job buttons, the
// progress display and the menu. It is the ProgressSink of every pass, and
// every message of the program shows over it. Its controls and fields belong
// to the user-interface thread; jobs reach it through its JobBridge.
class TForm1 : public QMainWindow, public vantelo::JobWindow, public vantelo::ExcerptPlayer {
  Q_OBJECT
public:
  // Every box and dialog of the window shows through dialogs, and its jobs
  // start their threads through startThread.
  explicit TForm1(QWidget* parent = nullptr, vantelo::Dialogs& dialogs = vantelo::qtDialogs(),
                  vantelo::ThreadStarter startThread = vantelo::startSystemThread);
  // A job still running is asked to stop and let end first: it reports here.
  ~TForm1() override;

  // Controls, in the window's order.
  QLabel* Label1;
  QLabel* lbDEL;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* lbCHECK;
  // Beside the count once a pass of the wide mode has reported it: which
  // mode the count on display came from. Hidden for the spike test.
  QLabel* lbWIDE;
  QFrame* Bevel1;
  vantelo::FolderListBox* edFolder;
  vantelo::FileListBox* edFile;
  QPushButton* cdOutFile;
  QCheckBox* ckAUTO;
  QLineEdit* edOutFile;
  QPushButton* cdDel;
  QPushButton* cdCheck;
  QPushButton* cdStop;
  QPushButton* cdEnd;
  QLineEdit* edNum;
  QLineEdit* edRate;
  QProgressBar* pbRate;
  // Holds the three radio buttons, for a screen reader's group name "感度";
  // it draws nothing.
  QGroupBox* rdGroup;
  QRadioButton* rdLow;
  QRadioButton* rdMid;
  QRadioButton* rdHigh;
  vantelo::DriveComboBox* cbDrive1;
  // The invisible media player that plays the input. Tests put a back end
  // of their own in through setBackend.
  TMediaPlayer* mpMain;
  vantelo::SaveDialog dlSAVE;

  // Main menu.
  QMenu* mFile;
  QAction* m_End;
  QAction* N2;
  QAction* S1;
  QMenu* mOptions;
  // Processes files with other chunks before the data chunk (the chunk
  // walk); kept in the settings file.
  QAction* mAnyLayout;
  // Checkable: the wide repair mode for the next job.
  QAction* mWideMode;
  // Opens the review of the last pass's clicks; enabled once a pass has run.
  QAction* mReview;
  QMenu* m_HELP;
  QAction* Help1;
  QAction* N1;

  // The wave file a job reads, the file a removal writes (byte strings,
  // empty for none), and the start-up directory.
  std::string inputPath;
  std::string outputPath;
  std::string homeDir;

  // The running job of each kind, or none. Set when the job starts and
  // cleared when it ends; the window never deletes a job.
  vantelo::CheckThread* checkThread = nullptr;
  vantelo::DelThread* delThread = nullptr;

  // Event handlers.
  void FormCreate();
  void FormClose();
  void cbDrive1Change();
  void edFolderChange();
  void edFileChange();
  void edOutFileChange();
  void cdOutFileClick();
  void cdCheckClick();
  void cdDelClick();
  void cdStopClick();
  void cdEndClick();
  void m_EndClick();
  void N2Click();
  void S1Click();
  void mpMainNotify();
  void Help1Click();
  void N1Click();
  void mAnyLayoutClick();
  void mReviewClick();
  // F5, and a change of the folder on disk: the file list read again.
  void refreshFileList();
  // A file or folder dropped onto the window: a folder is entered, a wave
  // file is selected in its folder, as if picked in the lists.
  void openDropped(const std::string& path);

  // Jobs.
  void startJob(vantelo::PassMode mode);
  void setBusy(bool busy);
  void endJob(vantelo::WorkerThread& job, std::exception_ptr error) override;
  [[nodiscard]] vantelo::Sensitivity sensitivity() const;
  [[nodiscard]] vantelo::RepairMode repairMode() const;

  // Progress display.
  void setMode(vantelo::PassMode mode) override;
  void setRange(std::int32_t total) override;
  void setPosition(std::int32_t position) override;
  void setCount(std::int32_t count) override;

  // A modal box over this window, as every message of the program shows.
  vantelo::Answer messageBox(const std::string& text, vantelo::Buttons buttons);
  // A message of a job's pass. Once the window is closing, nothing is shown
  // any more: an OK box counts as answered, a question as declined.
  vantelo::Answer jobMessageBox(const std::string& text, vantelo::Buttons buttons) override;

  // The version window that "バージョン(&V)" shows.
  void setAboutBox(QDialog* box) { aboutBox_ = box; }
  // The review window "修復の確認(&R)..." opened; none while it is closed.
  [[nodiscard]] vantelo::TReviewWindow* reviewWindow() const { return reviewWindow_; }
  // The review's excerpts play through mpMain, as "再生(&P)" does, and
  // "停止(&S)" stops them.
  void playExcerpt(const QString& file) override;
  void stopExcerpts(const QString& folder) override;

  // The help window "ヘルプ(&H)" opens; none until it is first chosen.
  [[nodiscard]] THelpWindow* helpWindow() const { return helpWindow_; }

signals:
  // The close went ahead: the window is gone and the program may end.
  void closed();

protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

  // The frame the window manager has put around the window: none until it
  // has reported one. Tests stand in for a window manager here.
  [[nodiscard]] virtual QMargins reportedFrame() const;
  // Where windows may go on the screen the window opens on (its panels
  // left out). Tests stand in for a small screen here.
  [[nodiscard]] virtual QRect availableScreenArea() const;

private:
  void buildControls();
  void buildMenu();
  void nameForScreenReaders();
  void connectHandlers();
  void shareAccessKeys();
  [[nodiscard]] bool menuBarClaims(const QKeySequence& key) const;
  [[nodiscard]] bool pressAccessKey(const QKeySequence& key);
  void requestJobStops();
  void stopPlaybackForClose();
  void saveSettings();
  [[nodiscard]] bool playing() const;
  void playFile(const QString& file);
  void setOuterGeometry();
  void fitToReportedFrame();
  void restoreFocusAfterBusy();
  void offerReview();
  [[nodiscard]] bool jobRunning() const { return checkThread != nullptr || delThread != nullptr; }

  vantelo::Dialogs& dialogs_;
  vantelo::ThreadStarter startThread_;
  vantelo::JobBridge* bridge_;
  // The mode of the job last started: its pass's reports are the next ones.
  vantelo::RepairMode jobRepair_ = vantelo::RepairMode::Spike;
  QDialog* aboutBox_ = nullptr;
  THelpWindow* helpWindow_ = nullptr;
  QPointer<vantelo::TReviewWindow> reviewWindow_;
  // What the last job leaves to review; its marks are the job's until it ends.
  vantelo::ReviewSource review_;
  bool closing_ = false;
  bool placed_ = false;
  // Whether the window manager's frame has been taken into the outer size,
  // and the frame the size was last worked out with.
  bool fitted_ = false;
  QMargins placedFrame_;
  // The control that had the focus before the busy state, and the one the
  // busy state moved it to.
  QPointer<QWidget> focusBeforeBusy_;
  QPointer<QWidget> focusInBusy_;
};
