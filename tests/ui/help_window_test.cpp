/*
 * Writes small HTML files to a temporary folder, asks the help window for them by name and reads
 * back the text its browser shows. The name is tried as given and then with ".html" appended, and
 * a failure appears as text in the same window. The last test opens the help file from the source
 * tree and checks its words and its internal links.
 */
#include "ui/help_window.h"

#include <QDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace {

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the window reads it.
void put(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

TEST(HelpWindow, ShowsTheFileAsNamedOrWithHtmlAppended) {
  vantelo::test::TempDir dir;
  put(dir.file("Plain"), "<html><body><h1>そのままの名前</h1></body></html>");
  put(dir.file("VanteloC.html"), "<html><body><h1>目次</h1><p>ノイズ除去の説明</p></body></html>");
  put(dir.file("Both"), "<p>拡張子なし</p>");
  put(dir.file("Both.html"), "<p>拡張子あり</p>");
  struct Case {
    std::string asked;
    std::string shown;
    const char* text;
  };
  const Case cases[] = {
      {dir.file("Plain"), dir.file("Plain"), "そのままの名前"},
      {dir.file("VanteloC"), dir.file("VanteloC.html"), "ノイズ除去の説明"},
      {dir.file("Both"), dir.file("Both"), "拡張子なし"},
  };
  // One window serves all the cases, so each call must replace the page and the file name left by
  // the one before.
  THelpWindow window;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    window.showContents(q(c.asked));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isModal());
    // Where both "Both" and "Both.html" exist, the name exactly as asked wins; the ending is only
    // a second try.
    EXPECT_EQ(window.shownFile(), q(c.shown));
    EXPECT_TRUE(window.browser()->toPlainText().contains(QString::fromUtf8(c.text)));
  }
}

TEST(HelpWindow, AMissingFileIsReportedInTheHelpWindow) {
  vantelo::test::TempDir dir;
  // A folder that bears the right name must not pass for a help file, so a mere check that the
  // path exists would not do.
  std::filesystem::create_directory(dir.file("Folder.html"));
  THelpWindow window;
  // Three ways to fail: no such file, a folder in its place, and a parent folder that does not
  // exist.
  for (const std::string& asked : {dir.file("VanteloC"), dir.file("Folder"), dir.file("none") + "/VanteloC"}) {
    SCOPED_TRACE(asked);
    window.showContents(q(asked));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.shownFile().isEmpty());
    QString text = window.browser()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("ヘルプファイルが見つかりません"))) << text.toStdString();
    // The message names the path with ".html" appended, even if the name was asked for without it.
    EXPECT_TRUE(text.contains(q(asked + ".html"))) << text.toStdString();
  }
}

TEST(HelpWindow, ShowsTheFileAgainOnceItIsThere) {
  vantelo::test::TempDir dir;
  THelpWindow window;
  put(dir.file("VanteloC.html"), "<p>第一版</p>");
  window.showContents(q(dir.file("VanteloC")));
  EXPECT_TRUE(window.browser()->toPlainText().contains(QStringLiteral("第一版")));
  std::filesystem::remove(dir.file("VanteloC.html"));
  // The same name is asked for again after the file has gone, so a page remembered from the first
  // call would show up here as a failure.
  window.showContents(q(dir.file("VanteloC")));
  EXPECT_TRUE(window.browser()->toPlainText().contains(QStringLiteral("見つかりません")));
  put(dir.file("VanteloC.html"), "<p>第二版</p>");
  window.showContents(q(dir.file("VanteloC")));
  EXPECT_TRUE(window.browser()->toPlainText().contains(QStringLiteral("第二版")));
}

// The help file that ships with the program opens and covers the controls.
TEST(HelpWindow, ShippedHelpFileOpens) {
  THelpWindow window;
  window.showContents(QStringLiteral(VANTELO_SOURCE_DIR "/help/VanteloC"));
  ASSERT_FALSE(window.shownFile().isEmpty());
  QString text = window.browser()->toPlainText();
  for (const char* word : {"ノイズ除去", "ノイズ検出", "中止", "終了", "再生", "停止", "LOW", "MID", "HIGH",
                           "_won.wav", "VanteloC.ini", "自動で出力ファイル名を設定", "Output File"}) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(text.contains(QString::fromUtf8(word)));
  }
  // Every link of the contents leads to a place in the file.
  QStringList names;
  // A link may come before the place it points to, so names and links are both gathered over the
  // whole document and compared only afterwards.
  QStringList links;
  for (QTextBlock block = window.browser()->document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      QTextCharFormat format = it.fragment().charFormat();
      names += format.anchorNames();
      // Only links within the page are kept, without their "#", so that "#top" would be compared
      // as "top".
      if (format.anchorHref().startsWith('#')) links += format.anchorHref().mid(1);
    }
  }
  // Without a minimum, a page with no links at all would pass the loop below without checking
  // anything.
  EXPECT_GE(links.size(), 5);
  // Captions read as the user sees them on the window: "ノイズ検出(C)".
  EXPECT_FALSE(text.contains(QLatin1Char('&')));
  EXPECT_TRUE(text.contains(QStringLiteral("ノイズ検出(C)")));
  for (const QString& link : links) {
    SCOPED_TRACE(link.toStdString());
    EXPECT_TRUE(names.contains(link));
  }
}

}  // namespace
