#include "ui/about.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "ui/app_icon.h"
#include "vantelo_version.h"

namespace {

// The Japanese UI font the window is laid out for, or the nearest one
// installed.
QFont aboutFont(int pixelSize) {
  const QString wanted = QStringLiteral("ＭＳ Ｐゴシック");
  QFont font(QFontDatabase::hasFamily(wanted) ? wanted : QStringLiteral("Noto Sans CJK JP"));
  font.setPixelSize(pixelSize);
  return font;
}

QLabel* label(QWidget* parent, const QString& text, int left, int top, int width, int height) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(left, top, width, height);
  return l;
}

// Labels size themselves to their text: a font wider or taller than the
// one the layout was drawn with grows them to the right and downwards
// instead of cutting the text.
void fitToText(QLabel* l) {
  QSize need = l->wordWrap() ? QSize(l->width(), l->heightForWidth(l->width())) : l->sizeHint();
  l->resize(std::max(l->width(), need.width()), std::max(l->height(), need.height()));
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("バージョン情報"));
  // A fixed dialog border: no resizing, no minimise or maximise.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(298, 213);
  setFont(aboutFont(12));
  setWindowIcon(vanteloIcon());

  // A raised inner bevel inside a lowered outer one.
  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(8, 8, 281, 161);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Panel1->setLineWidth(1);
  auto* inner = new QFrame(Panel1);
  inner->setGeometry(1, 1, 279, 159);
  inner->setFrameStyle(QFrame::Panel | QFrame::Raised);
  inner->setLineWidth(1);

  ProgramIcon = label(Panel1, QString(), 8, 8, 33, 33);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setPixmap(vanteloIcon().pixmap(32, 32));
  ProgramIcon->setScaledContents(true);

  ProductName = label(Panel1, QStringLiteral("Vantelo"), 56, 8, 75, 16);
  ProductName->setObjectName(QStringLiteral("ProductName"));
  ProductName->setFont(aboutFont(16));

  Version = label(Panel1, QStringLiteral("Version ") + QString::fromLatin1(vantelo::kVersion), 64, 32, 57, 12);
  Version->setObjectName(QStringLiteral("Version"));

  // The years as LICENSE states them, with an en dash between two.
  Copyright = label(Panel1,
                    QStringLiteral("© %1 Vantelo 開発チーム")
                        .arg(QString::fromLatin1(vantelo::kCopyrightYears).replace(QLatin1Char('-'), QChar(0x2013))),
                    8, 80, 169, 12);
  Copyright->setObjectName(QStringLiteral("Copyright"));

  // Two lines at the label's width, what it is and its licence; the space
  // marks where the first ends.
  Comments = label(Panel1, QStringLiteral("ノイズ除去ツール MIT ライセンス"), 8, 104, 97, 24);
  Comments->setObjectName(QStringLiteral("Comments"));
  Comments->setWordWrap(true);
  Comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  for (QLabel* l : {ProductName, Version, Copyright, Comments}) fitToText(l);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(111, 180, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::showEvent(QShowEvent* event) {
  // Centred on the screen the first time; afterwards it opens where it was
  // left, which the window keeps by itself while it is hidden.
  if (!shownBefore_) {
    shownBefore_ = true;
    QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
      QRect area = screen->availableGeometry();
      QRect frame = frameGeometry();
      QPoint frameOffset = pos() - frame.topLeft();
      frame.moveCenter(area.center());
      move(frame.topLeft() + frameOffset);
    }
  }
  QDialog::showEvent(event);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  // The window has no cancel button: Escape does nothing. It closes with
  // "OK", Enter or its close box.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}
