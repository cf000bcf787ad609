/*
 * Shows the manual as a chapter list with a search box beside a Markdown browser. A click,
 * showChapterOf and the search all lead to showChapter, which loads the text and records current_.
 * The search goes on from current_ and lastSearch_, so Enter pressed again moves to the next place
 * and then to the next chapter. The constructor fills the list but opens no chapter.
 */
#include "desk/window/HelpWindow.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace desk {

HelpWindow::HelpWindow(Manual manual, QWidget* parent)
    : QWidget(parent, Qt::Window), manual_(std::move(manual)), search_(new QLineEdit(this)),
      contents_(new QListWidget(this)), browser_(new QTextBrowser(this))
{
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("使用说明"));
  resize(900, 640);
  search_->setObjectName(QStringLiteral("Search"));
  search_->setPlaceholderText(QStringLiteral("搜索，回车找下一处"));
  search_->setClearButtonEnabled(true);
  contents_->setObjectName(QStringLiteral("Contents"));
  browser_->setObjectName(QStringLiteral("Browser"));
  browser_->setOpenExternalLinks(true);

  auto* left = new QWidget(this);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->addWidget(search_);
  leftLayout->addWidget(contents_, 1);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(left);
  split->addWidget(browser_);
  split->setStretchFactor(1, 1);
  split->setSizes({200, 700});
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(split);

  for (std::size_t i = 0; i < manual_.chapters().size(); ++i) {
    auto* item = new QListWidgetItem(manual_.chapters()[i].title, contents_);
    // The other methods find a chapter through this number, not through the row.
    item->setData(Qt::UserRole, static_cast<int>(i));
  }
  if (manual_.chapters().empty())
    browser_->setPlainText(
        QStringLiteral("找不到使用说明：程序旁的 share/expert-register/manual 文件夹不存在。"));

  connect(contents_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { showChapter(item->data(Qt::UserRole).toInt()); });
  connect(search_, &QLineEdit::returnPressed, this, [this] { search(search_->text()); });
  // Typing alone starts no search; clearing the box brings the hidden chapters back without Enter.
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (text.isEmpty())
      search(text);
  });
}

void HelpWindow::showChapter(int index)
{
  if (index < 0 || index >= static_cast<int>(manual_.chapters().size()))
    return;
  current_ = index;
  const Manual::Chapter& chapter = manual_.chapters()[static_cast<std::size_t>(index)];
  // Pictures are named relative to the chapter's file.
  browser_->document()->setBaseUrl(QUrl::fromLocalFile(QDir(manual_.folder()).filePath(chapter.fileName)));
  browser_->setSearchPaths({manual_.folder()});
  // fitPictures changes the document that setMarkdown builds, so it has to run after each load.
  browser_->setMarkdown(chapter.markdown);
  fitPictures();
  // Selecting the row does not load the chapter again, since only itemClicked is connected.
  for (int row = 0; row < contents_->count(); ++row)
    if (contents_->item(row)->data(Qt::UserRole).toInt() == index)
      contents_->setCurrentRow(row);
  setWindowTitle(QStringLiteral("使用说明 - ") + chapter.title);
}

void HelpWindow::fitPictures()
{
  // The screenshots are a whole screen wide; drawn at that size they would fill the window.
  QTextCursor cursor(browser_->document());
  for (QTextBlock block = browser_->document()->begin(); block.isValid(); block = block.next())
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QTextFragment part = fragment.fragment();
      QTextImageFormat picture = part.charFormat().toImageFormat();
      if (!part.charFormat().isImageFormat() || picture.width() > 0)
        continue;
      // Only the width is set; Qt scales the height to match. Pictures with a width of their own
      // were skipped above.
      picture.setWidth(pictureWidth);
      cursor.setPosition(part.position());
      cursor.setPosition(part.position() + part.length(), QTextCursor::KeepAnchor);
      cursor.setCharFormat(picture);
    }
}

void HelpWindow::showChapterOf(const QStringList& classNames)
{
  // A negative answer becomes chapter 0; with an empty manual showChapter then returns at its
  // range check.
  showChapter(std::max(manual_.chapterOf(classNames), 0));
}

void HelpWindow::search(const QString& word)
{
  const QString wanted = word.trimmed();
  const std::vector<int> hits = manual_.search(wanted);
  for (int row = 0; row < contents_->count(); ++row) {
    const int chapter = contents_->item(row)->data(Qt::UserRole).toInt();
    contents_->item(row)->setHidden(!wanted.isEmpty() &&
                                    std::find(hits.begin(), hits.end(), chapter) == hits.end());
  }
  // When a word has no hits, the whole list is hidden but the open page stays. Clearing
  // lastSearch_ makes the next search start afresh.
  if (wanted.isEmpty() || hits.empty()) {
    lastSearch_.clear();
    return;
  }
  const auto here = std::find(hits.begin(), hits.end(), current_);
  // The same word again: with hits 1 and 3 and chapter 1 open, find moves on within chapter 1;
  // after its last place chapter 3 opens, and after that chapter 1 again. A single hit chapter
  // starts over at its top.
  if (wanted == lastSearch_ && here != hits.end()) {
    if (browser_->find(wanted))
      return;
    // The last place in this chapter: on to the next chapter that holds the word.
    const auto next = std::next(here) == hits.end() ? hits.begin() : std::next(here);
    showChapter(*next);
  } else if (here == hits.end()) {
    showChapter(hits.front());
  } else {
    browser_->moveCursor(QTextCursor::Start);
  }
  lastSearch_ = wanted;
  findInChapter(wanted);
}

void HelpWindow::findInChapter(const QString& word)
{
  // find searches forward from the cursor and leaves the match selected, so a later find goes on
  // behind it.
  browser_->moveCursor(QTextCursor::Start);
  browser_->find(word);
}

} // namespace desk
