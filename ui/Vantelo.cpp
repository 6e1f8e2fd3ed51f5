#include "ui/Vantelo.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScreen>
#include <QShortcutEvent>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <stdexcept>

#include "engine/percent_text.h"
#include "platform/current_directory.h"
#include "settings/options_file.h"
#include "settings/settings_file.h"
#include "ui/app_icon.h"
#include "ui/dialogs.h"
#include "ui/drive_list.h"
#include "ui/error_box.h"
#include "ui/file_list.h"
#include "ui/file_system.h"
#include "ui/folder_list.h"
#include "ui/help_window.h"
#include "ui/media_player.h"
#include "ui/screen_fit.h"
#include "ui/window_font.h"
#include "wave/output_file.h"

using namespace vantelo;

namespace {

// The window's place and outer size on the screen, frame, title bar and menu
// bar included.
constexpr QRect kOuterGeometry(191, 108, 543, 391);
// The client area below the menu bar never gets smaller than this (the
// bottom row of controls ends at 336), so that a window manager with a tall
// title bar does not cut it off.
constexpr int kClientHeight = 340;

constexpr char kFileMask[] = "*.wav";
constexpr char kSaveFilter[] = "Wave File(.wav)|*.wav";
constexpr char kDefaultExt[] = "wav";
// The help file in the start-up directory, named without its extension.
constexpr char kHelpFileName[] = "VanteloC";
// T, not O: Alt+O is "Output File(&O)"'s, and a menu-bar item with the same
// letter would take it from the button for good.
constexpr char kOptionsCaption[] = "オプション(&T)";
constexpr char kAnyLayoutCaption[] = "他のチャンクを含むファイルも処理(&A)";

QString shown(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }
std::string bytesOf(const QString& text) { return QFile::encodeName(text).toStdString(); }

template <class Widget>
Widget* place(Widget* widget, int left, int top, int width, int height) {
  widget->setGeometry(left, top, width, height);
  return widget;
}

QLabel* label(QWidget* parent, const char* text, int left, int top, int width, int height) {
  return place(new QLabel(QString::fromUtf8(text), parent), left, top, width, height);
}

QPushButton* button(QWidget* parent, const char* text, int left, int top, int width, int height) {
  return place(new QPushButton(QString::fromUtf8(text), parent), left, top, width, height);
}

QRadioButton* radio(QWidget* parent, const char* text, int left, int top) {
  return place(new QRadioButton(QString::fromUtf8(text), parent), left, top, 73, 17);
}

// A group box that draws nothing: it only gathers controls under a name
// for screen readers.
class SilentGroup final : public QGroupBox {
public:
  using QGroupBox::QGroupBox;

protected:
  void paintEvent(QPaintEvent*) override {}
};

// A caption without its access-key hint: "ノイズ除去(&D)" is read "ノイズ除去".
QString withoutAccessKey(QString caption) {
  static const QRegularExpression hint(QStringLiteral("\\(&.\\)$"));
  return caption.remove(hint).remove(QLatin1Char('&'));
}

void setColor(QWidget* widget, QPalette::ColorRole role, QColor color) {
  QPalette palette = widget->palette();
  palette.setColor(role, color);
  widget->setPalette(palette);
}

}  // namespace

TForm1::TForm1(QWidget* parent, Dialogs& dialogs, ThreadStarter startThread)
    : QMainWindow(parent),
      dialogs_(dialogs),
      startThread_(std::move(startThread)),
      bridge_(new JobBridge(*this, dialogs, this)) {
  setWindowTitle(QString::fromUtf8(kApplicationTitle));
  setWindowIcon(vanteloIcon());
  setFont(windowFont());
  buildControls();
  buildMenu();
  connectHandlers();
  shareAccessKeys();
  nameForScreenReaders();
  setAcceptDrops(true);
  setOuterGeometry();
  // The window opens whatever goes wrong here: an error ends only the step
  // it happens in, shows in the error box, and the lists that had not moved
  // stay where they are. The two lists read the same folder, so one box
  // tells of both.
  if (const std::exception_ptr listError = edFolder->readError() ? edFolder->readError() : edFile->readError()) {
    showErrorBox(dialogs_, listError);
  }
  reportErrors(dialogs_, [this] { FormCreate(); });
}

TForm1::~TForm1() {
  // Before the window's own parts go: it stops its excerpts through them.
  delete reviewWindow_;
  if (!jobRunning()) return;
  closing_ = true;
  if (checkThread != nullptr) checkThread->requestStop();
  if (delThread != nullptr) delThread->requestStop();
  while (jobRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void TForm1::buildControls() {
  auto* client = new QWidget(this);
  setCentralWidget(client);

  Label1 = label(client, "Input File", 8, 8, 89, 25);
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setAutoFillBackground(true);
  // Its own dark text on its own light face, so it reads in a dark theme too.
  setColor(Label1, QPalette::Window, QColor(192, 192, 192));
  setColor(Label1, QPalette::WindowText, Qt::black);
  lbDEL = label(client, "修正数", 8, 320, 36, 12);
  lbDEL->hide();
  Label3 = label(client, "実行率", 8, 292, 36, 12);
  Label4 = label(client, "感度", 192, 320, 24, 12);
  lbCHECK = label(client, "検出数", 8, 320, 36, 12);
  // In the free space between the count and "感度", in brackets so that it
  // reads as said of the count, not of the sensitivity.
  lbWIDE = label(client, "（ワイド）", 118, 320, 60, 12);
  lbWIDE->setToolTip(QStringLiteral("ワイドモードで得た数です"));
  lbWIDE->hide();
  // Drawn over Label1 as its raised frame; clicks go through to the label.
  Bevel1 = place(new QFrame(client), 8, 8, 89, 25);
  Bevel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Bevel1->setAttribute(Qt::WA_TransparentForMouseEvents);

  edFolder = place(new FolderListBox(client, dialogs_), 16, 64, 161, 137);
  edFile = place(new FileListBox(kFileMask, client), 184, 40, 241, 161);
  cdOutFile = button(client, "Output File(&O)", 8, 216, 89, 25);
  ckAUTO = place(new QCheckBox(QStringLiteral("自動で出力ファイル名を設定"), client), 112, 224, 217, 17);
  ckAUTO->setChecked(true);
  edOutFile = place(new QLineEdit(client), 16, 248, 425, 20);
  cdDel = button(client, "ノイズ除去(&D)", 440, 40, 81, 33);
  cdCheck = button(client, "ノイズ検出(&C)", 440, 80, 81, 33);
  cdStop = button(client, "中止(&S)", 440, 120, 81, 33);
  cdEnd = button(client, "終了(&X)", 440, 160, 81, 33);
  edNum = place(new QLineEdit(QStringLiteral("0"), client), 48, 316, 65, 20);
  edRate = place(new QLineEdit(client), 448, 288, 49, 20);
  setColor(edRate, QPalette::Base, QColor(0, 255, 255));
  setColor(edRate, QPalette::Text, Qt::black);
  pbRate = place(new QProgressBar(client), 48, 290, 393, 17);
  pbRate->setRange(0, 100);
  pbRate->setValue(0);
  pbRate->setTextVisible(false);
  // The three radio buttons are one group: siblings that exclude each other,
  // in a box that spans them exactly, so that they keep their places.
  rdGroup = place(new SilentGroup(client), 232, 318, 201, 17);
  rdLow = radio(rdGroup, "LOW", 0, 0);
  rdMid = radio(rdGroup, "MID", 64, 0);
  rdHigh = radio(rdGroup, "HIGH", 128, 0);
  rdMid->setChecked(true);
  // Of the group only the chosen button is a tab stop; the arrow keys move
  // within the group.
  for (QRadioButton* r : {rdLow, rdMid, rdHigh}) {
    const auto syncTabStop = [r](bool checked) { r->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus); };
    syncTabStop(r->isChecked());
    connect(r, &QRadioButton::toggled, r, syncTabStop);
  }
  cbDrive1 = place(new DriveComboBox(client), 16, 40, 161, 18);
  // What a screen reader says for the controls that have no caption of
  // their own: the text that labels them on the window.
  edFile->setAccessibleName(Label1->text());
  edFolder->setAccessibleName(QStringLiteral("フォルダー"));
  edOutFile->setAccessibleName(QStringLiteral("Output File"));
  edNum->setAccessibleName(lbCHECK->text());
  edRate->setAccessibleName(Label3->text());
  pbRate->setAccessibleName(Label3->text());
  // Not a control on screen: the player is never shown, and its media engine
  // starts only with the first playback.
  mpMain = new TMediaPlayer(this);

  const QWidget* order[] = {edFolder, edFile, cdOutFile, ckAUTO, edOutFile, cdDel, cdCheck, cdStop,
                            cdEnd,    edNum,  edRate,    rdLow,  rdMid,     rdHigh, cbDrive1};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
    setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
  }
}

void TForm1::buildMenu() {
  mFile = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
  m_End = mFile->addAction(QStringLiteral("終了(&X)"));
  N2 = menuBar()->addAction(QStringLiteral("再生(&P)"));
  S1 = menuBar()->addAction(QStringLiteral("停止(&S)"));
  S1->setVisible(false);
  mOptions = menuBar()->addMenu(QString::fromUtf8(kOptionsCaption));
  mOptions->setObjectName(QStringLiteral("mOptions"));
  mAnyLayout = mOptions->addAction(QString::fromUtf8(kAnyLayoutCaption));
  mAnyLayout->setObjectName(QStringLiteral("mAnyLayout"));
  mAnyLayout->setCheckable(true);
  mWideMode = mOptions->addAction(QStringLiteral("ワイドモード（幅の広いクリックも修復）(&W)"));
  mWideMode->setObjectName(QStringLiteral("mWideMode"));
  mWideMode->setCheckable(true);
  mOptions->addSeparator();
  mReview = mOptions->addAction(QStringLiteral("修復の確認(&R)..."));
  mReview->setObjectName(QStringLiteral("mReview"));
  mReview->setEnabled(false);
  m_HELP = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
  Help1 = m_HELP->addAction(QStringLiteral("ヘルプ(&H)"));
  N1 = m_HELP->addAction(QStringLiteral("バージョン(&V)"));
}

void TForm1::connectHandlers() {
  // Every handler runs through reportErrors: what escapes it shows in the
  // error box and never unwinds through the toolkit.
  const auto on = [this](auto* sender, auto signal, void (TForm1::*handler)()) {
    connect(sender, signal, this, [this, handler] { reportErrors(dialogs_, [&] { (this->*handler)(); }); });
  };
  on(cbDrive1, &DriveComboBox::changed, &TForm1::cbDrive1Change);
  on(edFolder, &FolderListBox::changed, &TForm1::edFolderChange);
  on(edFile, &FileListBox::changed, &TForm1::edFileChange);
  on(edOutFile, &QLineEdit::textEdited, &TForm1::edOutFileChange);
  on(cdOutFile, &QPushButton::clicked, &TForm1::cdOutFileClick);
  on(cdCheck, &QPushButton::clicked, &TForm1::cdCheckClick);
  on(cdDel, &QPushButton::clicked, &TForm1::cdDelClick);
  on(cdStop, &QPushButton::clicked, &TForm1::cdStopClick);
  on(cdEnd, &QPushButton::clicked, &TForm1::cdEndClick);
  on(m_End, &QAction::triggered, &TForm1::m_EndClick);
  on(N2, &QAction::triggered, &TForm1::N2Click);
  on(S1, &QAction::triggered, &TForm1::S1Click);
  on(mpMain, &TMediaPlayer::notify, &TForm1::mpMainNotify);
  on(Help1, &QAction::triggered, &TForm1::Help1Click);
  on(N1, &QAction::triggered, &TForm1::N1Click);
  on(mAnyLayout, &QAction::triggered, &TForm1::mAnyLayoutClick);
  on(mReview, &QAction::triggered, &TForm1::mReviewClick);
  // F5 works wherever the focus is in the window, with no menu item of its own.
  auto* refresh = new QAction(this);
  refresh->setShortcut(QKeySequence(Qt::Key_F5));
  addAction(refresh);
  on(refresh, &QAction::triggered, &TForm1::refreshFileList);
}

void TForm1::nameForScreenReaders() {
  // By what they are for, not by what they hold ("/"), and without the
  // access-key hint, which a screen reader says letter by letter.
  // A combo box's name is its value on this platform; its caption comes from
  // the label that has it as buddy. The label is not shown: the window has
  // no room for it.
  cbDrive1->setAccessibleName(QStringLiteral("ドライブ"));
  auto* driveCaption = new QLabel(cbDrive1->accessibleName(), centralWidget());
  driveCaption->setBuddy(cbDrive1);
  driveCaption->hide();
  rdGroup->setAccessibleName(Label4->text());
  Bevel1->setAccessibleName(Label1->text());
  for (QAbstractButton* control : centralWidget()->findChildren<QAbstractButton*>()) {
    control->setAccessibleName(withoutAccessKey(control->text()));
  }
}

// ---- Access keys -----------------------------------------------------------

// Alt and a caption's underlined letter. The menu bar's items come first, as
// on the platform the program comes from: while "停止(&S)" shows, Alt+S stops
// the playback; while it is hidden, Alt+S presses "中止(&S)". Qt would call
// two holders of one key ambiguous and do nothing, so a control whose key a
// menu-bar item also has leaves that key to the menu bar, which passes on
// what no shown item of its own claims.
void TForm1::shareAccessKeys() {
  for (QAbstractButton* control : centralWidget()->findChildren<QAbstractButton*>()) {
    const QKeySequence key = QKeySequence::mnemonic(control->text());
    if (key.isEmpty()) continue;
    for (const QAction* item : menuBar()->actions()) {
      if (QKeySequence::mnemonic(item->text()) == key) control->setShortcut(QKeySequence());
    }
  }
  menuBar()->installEventFilter(this);
}

bool TForm1::menuBarClaims(const QKeySequence& key) const {
  const QList<QAction*> items = menuBar()->actions();
  return std::any_of(items.begin(), items.end(), [&](const QAction* item) {
    return item->isVisible() && item->isEnabled() && QKeySequence::mnemonic(item->text()) == key;
  });
}

bool TForm1::pressAccessKey(const QKeySequence& key) {
  for (QAbstractButton* control : centralWidget()->findChildren<QAbstractButton*>()) {
    if (control->isVisible() && control->isEnabled() && QKeySequence::mnemonic(control->text()) == key) {
      // As Qt presses a button for its own access key: shown pressed, then clicked.
      control->animateClick();
      return true;
    }
  }
  return false;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == menuBar() && event->type() == QEvent::Shortcut) {
    const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
    if (!menuBarClaims(key)) {
      (void)pressAccessKey(key);
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

QMargins TForm1::reportedFrame() const {
  return windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
}

void TForm1::setOuterGeometry() {
  const QMargins frame = reportedFrame();
  placedFrame_ = frame;
  const int width = kOuterGeometry.width() - frame.left() - frame.right();
  const int height = kOuterGeometry.height() - frame.top() - frame.bottom();
  const int clientHeight = std::max(height, menuBar()->sizeHint().height() + kClientHeight);
  resize(width, clientHeight);
  // The place given, unless part of the window would be off the screen (a
  // large scale factor on a small screen): then as near to it as fits.
  const QRect outer(kOuterGeometry.topLeft(), QSize(kOuterGeometry.width(), clientHeight + frame.top() + frame.bottom()));
  move(fitOnScreen(outer, availableScreenArea()));
}

QRect TForm1::availableScreenArea() const {
  const QScreen* at = QGuiApplication::screenAt(kOuterGeometry.center());
  if (at == nullptr) at = screen();
  return at != nullptr ? at->availableGeometry() : QRect();
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The frame is known only once the window exists on the screen.
  if (!placed_) {
    placed_ = true;
    setOuterGeometry();
    fitToReportedFrame();
  }
}

void TForm1::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  fitToReportedFrame();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  fitToReportedFrame();
}

void TForm1::fitToReportedFrame() {
  // A window manager frames the window some time after it has been shown,
  // and reports its frame with the move that follows. The outer size takes
  // it in once; later sizes are the user's.
  if (!placed_ || fitted_) return;
  const QMargins frame = reportedFrame();
  if (frame.isNull()) return;
  fitted_ = true;
  if (frame != placedFrame_) setOuterGeometry();
}

// ---- Start-up and closing -------------------------------------------------

void TForm1::FormCreate() {
  // Recorded before anything else: the settings file and the help file are
  // looked up here, wherever the lists go afterwards.
  homeDir = currentDirectory();
  mAnyLayout->setChecked(readAnyLayout(homeDir));
  mWideMode->setChecked(readWideMode(homeDir));
  const std::optional<std::string> folder = folderToRestore(homeDir);
  if (!folder) return;
  // The drive comes from the folder itself; the folder list is set to it
  // directly, so a drive the drive list's handler passes over is restored too.
  const char drive = driveOfFolder(*folder).front();
  cbDrive1->setDrive(drive);
  edFolder->setDrive(drive);
  edFolder->setDirectory(*folder);
}

void TForm1::FormClose() {
  // The steps of the close, in order. A step that fails shows its error and
  // the later ones still run: a running job is always asked to stop, and the
  // close always goes ahead, even when the settings cannot be written.
  for (void (TForm1::*step)() : {&TForm1::stopPlaybackForClose, &TForm1::saveSettings, &TForm1::requestJobStops}) {
    reportErrors(dialogs_, [&] { (this->*step)(); });
  }
}

void TForm1::stopPlaybackForClose() {
  if (reviewWindow_ != nullptr) reviewWindow_->close();
  // The menu stays as it is: the window is going.
  if (!playing()) return;
  mpMain->stop();
  mpMain->close();
}

void TForm1::saveSettings() {
  const char drive = cbDrive1->drive();
  const std::string driveText = drive == '\0' ? std::string() : std::string(1, drive);
  const SaveResult location = saveLocation(homeDir, driveText, edFolder->directory());
  // A file that cannot be written is told once; a folder that cannot be
  // stored still lets the mode be kept.
  if (location == SaveResult::WriteFailed || !saveWideMode(homeDir, mWideMode->isChecked())) {
    throw std::runtime_error(settingsWriteErrorText(homeDir));
  }
  if (location == SaveResult::FolderNotStorable) throw std::runtime_error(folderNotStorableText(homeDir));
}

void TForm1::requestJobStops() {
  if (checkThread != nullptr) checkThread->requestStop();
  if (delThread != nullptr) delThread->requestStop();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!closing_) {
    closing_ = true;
    FormClose();
  }
  if (jobRunning()) {
    // The pass is let end in its normal way, closing its files; endJob
    // closes the window again once it has.
    event->ignore();
    hide();
    return;
  }
  event->accept();
  emit closed();
}

void TForm1::cdEndClick() { close(); }

void TForm1::m_EndClick() { close(); }

// ---- Input selection and output naming ----------------------------------

void TForm1::cbDrive1Change() {
  const char drive = cbDrive1->drive();
  // Only the letters b to y move the lists.
  if (!(drive > 'a' && drive < 'z')) return;
  edFolder->setDrive(drive);
  edFile->setDrive(drive);
}

void TForm1::edFolderChange() { edFile->setDirectory(edFolder->directory()); }

void TForm1::edFileChange() {
  const std::string path = edFile->fileName();
  if (!ckAUTO->isChecked()) {
    // The output is the user's own choice now; the input still follows the
    // selection, so that a job reads the file the user sees selected.
    inputPath = path;
    return;
  }
  outputPath = path;
  inputPath = path;
  if (path.empty()) return;
  outputPath = derivedOutputPath(path);
  edOutFile->setText(shown(outputPath));
}

void TForm1::edOutFileChange() {
  // A name typed by the user is the output, as one chosen in the dialog is.
  outputPath = bytesOf(edOutFile->text());
  ckAUTO->setChecked(false);
}

void TForm1::cdOutFileClick() {
  dlSAVE.overwritePrompt = true;
  dlSAVE.filter = QString::fromUtf8(kSaveFilter);
  dlSAVE.defaultExt = QString::fromUtf8(kDefaultExt);
  // Where the user is looking, not where the program was started.
  dlSAVE.initialDir = shown(edFolder->directory());
  if (!dlSAVE.execute(dialogs_, this)) return;
  outputPath = bytesOf(dlSAVE.fileName);
  edOutFile->setText(dlSAVE.fileName);
  ckAUTO->setChecked(false);
}

// ---- Jobs -------------------------------------------------------------------

void TForm1::cdCheckClick() { startJob(PassMode::Detect); }

void TForm1::cdDelClick() { startJob(PassMode::Remove); }

Sensitivity TForm1::sensitivity() const {
  if (rdLow->isChecked()) return Sensitivity::Low;
  if (rdHigh->isChecked()) return Sensitivity::High;
  return Sensitivity::Mid;
}

RepairMode TForm1::repairMode() const { return mWideMode->isChecked() ? RepairMode::Wide : RepairMode::Spike; }

void TForm1::startJob(PassMode mode) {
  if (mode == PassMode::Remove && !outputPath.empty() && outputPath.front() != '/') {
    // A name typed without a folder goes where the user is looking, and
    // the box says where that is.
    outputPath = joinPath(edFolder->directory(), outputPath);
    edOutFile->setText(shown(outputPath));
  }
  // A thread that cannot start throws here, before anything has changed.
  JobInputs inputs{inputPath, outputPath, sensitivity()};
  inputs.layout = mAnyLayout->isChecked() ? HeaderLayout::AnyChunks : HeaderLayout::Searched;
  inputs.repair = repairMode();
  const RepairMode repair = inputs.repair;
  // The review shows one pass: the one before goes, and the files it read
  // are left to the new pass.
  if (reviewWindow_ != nullptr) reviewWindow_->close();
  mReview->setEnabled(false);
  inputs.marks = std::make_shared<RepairMarks>();
  ReviewSource review{inputs.marks, mode, repair, inputs.inputPath, inputs.layout, {}};
  if (mode == PassMode::Remove) review.repaired = inputs.outputPath;
  if (mode == PassMode::Detect) {
    checkThread = new CheckThread(*bridge_, std::move(inputs), startThread_);
  } else {
    delThread = new DelThread(*bridge_, std::move(inputs), startThread_);
  }
  // Its reports are carried here only after this handler has returned.
  jobRepair_ = repair;
  review_ = std::move(review);
  focusBeforeBusy_ = focusWidget();
  setBusy(true);
  cdStop->setEnabled(true);
  focusInBusy_ = focusWidget();
}

void TForm1::setBusy(bool busy) {
  cdDel->setEnabled(!busy);
  cdCheck->setEnabled(!busy);
  cdStop->setEnabled(!busy);
  cdEnd->setEnabled(!busy);
  cdOutFile->setEnabled(!busy);
  m_End->setEnabled(!busy);
}

void TForm1::cdStopClick() {
  requestJobStops();
  // The same stop as "停止(&S)": a job and a playback stop together.
  if (!playing()) return;
  mpMain->stop();
  mpMain->close();
  S1->setVisible(false);
  N2->setVisible(true);
}

void TForm1::restoreFocusAfterBusy() {
  // The busy state pushes the focus off the buttons it disables; it goes
  // back unless the user has put it somewhere else meanwhile.
  QWidget* const before = focusBeforeBusy_;
  const bool moved = focusWidget() != nullptr && focusWidget() != focusInBusy_;
  focusBeforeBusy_ = nullptr;
  focusInBusy_ = nullptr;
  if (before != nullptr && !moved && before->isEnabled() && before->isVisible()) before->setFocus(Qt::OtherFocusReason);
}

void TForm1::endJob(WorkerThread& job, std::exception_ptr error) {
  setBusy(false);
  restoreFocusAfterBusy();
  const bool removal = delThread != nullptr && &job == static_cast<WorkerThread*>(delThread);
  std::exception_ptr rereadError;
  // A closing window shows nothing more, the new file included.
  if (removal && !closing_) {
    try {
      edFile->reread();
    } catch (...) {
      rereadError = std::current_exception();
    }
  }
  if (checkThread != nullptr && &job == static_cast<WorkerThread*>(checkThread)) checkThread = nullptr;
  if (removal) delThread = nullptr;
  offerReview();

  if (error) showErrorBox(dialogs_, error);
  if (rereadError) std::rethrow_exception(rereadError);
  if (closing_ && !jobRunning()) {
    // After the job has gone: the bridge destroys it once this returns.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
  }
}

Answer TForm1::messageBox(const std::string& text, Buttons buttons) {
  return dialogs_.messageBox(this, QString::fromStdString(text), buttons);
}

Answer TForm1::jobMessageBox(const std::string& text, Buttons buttons) {
  if (closing_) return buttons == Buttons::YesNo ? Answer::No : Answer::Ok;
  return messageBox(text, buttons);
}

// ---- Progress display ------------------------------------------------------

void TForm1::setMode(PassMode mode) {
  if (mode == PassMode::Detect) {
    lbDEL->hide();
    lbCHECK->show();
  } else {
    lbDEL->show();
    lbCHECK->hide();
  }
  edNum->setAccessibleName((mode == PassMode::Detect ? lbCHECK : lbDEL)->text());
  // The count that follows is the running job's, in its mode.
  lbWIDE->setVisible(jobRepair_ == RepairMode::Wide);
  repaint();
}

void TForm1::setRange(std::int32_t total) {
  if (total == 0) {
    setPosition(0);
    return;
  }
  pbRate->setMaximum(total);
  pbRate->setMinimum(0);
  pbRate->setValue(0);
}

void TForm1::setPosition(std::int32_t position) {
  pbRate->setValue(position);
  edRate->setText(QString::fromStdString(percentText(position, pbRate->maximum(), localeDecimalSeparator())));
  edRate->repaint();
}

void TForm1::setCount(std::int32_t count) {
  edNum->setText(QString::number(count));
  edNum->repaint();
}

// ---- Playback, help and version ----------------------------------------

bool TForm1::playing() const {
  // Which of the two menu commands shows is the whole playback state.
  return S1->isVisible();
}

void TForm1::N2Click() {
  if (inputPath.empty()) return;
  playFile(shown(inputPath));
}

void TForm1::playFile(const QString& file) {
  S1->setVisible(true);
  N2->setVisible(false);
  mpMain->setFileName(file);
  try {
    mpMain->open();
  } catch (const EMCIDeviceError&) {
    // Nothing plays, so nothing may look as if it did: "停止(&S)" would
    // stand for a device that is not open.
    N2->setVisible(true);
    S1->setVisible(false);
    throw;
  }
  mpMain->play();
  // The stop that ends this playback asks for a report as well.
  mpMain->setNotify(true);
}

void TForm1::playExcerpt(const QString& file) {
  if (playing()) {
    S1Click();
    // The report of the playback cut short comes now, not over the next one.
    QCoreApplication::sendPostedEvents(mpMain, QEvent::MetaCall);
  }
  playFile(file);
}

void TForm1::stopExcerpts(const QString& folder) {
  if (playing() && mpMain->fileName().startsWith(folder + QLatin1Char('/'))) S1Click();
}

void TForm1::offerReview() {
  // A pass that could not start (a refused file, an unanswered question)
  // leaves nothing to review; one that was stopped leaves what it found.
  const std::optional<PassOutcome> outcome = review_.marks ? review_.marks->outcome() : std::nullopt;
  const bool ran = outcome == PassOutcome::Completed || outcome == PassOutcome::Stopped;
  if (!ran) return;
  // Only a whole removal has a repaired file to compare with.
  if (outcome != PassOutcome::Completed) review_.repaired.clear();
  mReview->setEnabled(true);
}

void TForm1::mReviewClick() {
  if (review_.marks == nullptr || jobRunning()) return;
  if (reviewWindow_ == nullptr) reviewWindow_ = new TReviewWindow(review_, *this, dialogs_, this);
  reviewWindow_->show();
  reviewWindow_->raise();
  reviewWindow_->activateWindow();
}

void TForm1::S1Click() {
  N2->setVisible(true);
  S1->setVisible(false);
  mpMain->stop();
  mpMain->close();
}

void TForm1::mpMainNotify() {
  // The close with which the next open begins asks for no report.
  mpMain->setNotify(false);
  N2->setVisible(true);
  S1->setVisible(false);
}

void TForm1::Help1Click() {
  // One help window beside the main window; it tells of a missing file itself.
  if (helpWindow_ == nullptr) helpWindow_ = new THelpWindow(this);
  helpWindow_->showContents(shown(joinPath(homeDir, kHelpFileName)));
}

void TForm1::mAnyLayoutClick() {
  // The choice holds for this run even when it cannot be kept for the next.
  if (!saveAnyLayout(homeDir, mAnyLayout->isChecked())) throw std::runtime_error(settingsWriteErrorText(homeDir));
}

void TForm1::refreshFileList() { edFile->refresh(); }

void TForm1::N1Click() {
  if (aboutBox_ != nullptr) dialogs_.showModal(*aboutBox_);
}
