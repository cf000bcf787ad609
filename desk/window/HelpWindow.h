#pragma once

#include "desk/window/Manual.h"

#include <QWidget>

class QLineEdit;
class QListWidget;
class QTextBrowser;

namespace desk {

// The manual in a window of its own: the contents on the left with a search box above them,
// the chosen chapter on the right.
class HelpWindow final : public QWidget {
  Q_OBJECT
public:
  HelpWindow(Manual manual, QWidget* parent);

  const Manual& manual() const { return manual_; }
  int currentChapter() const { return current_; }
  QTextBrowser* browser() const { return browser_; }
  QListWidget* contents() const { return contents_; }
  QLineEdit* searchBox() const { return search_; }

  void showChapter(int index);
  // The chapter of the window with these class names (most derived first); the first without one.
  void showChapterOf(const QStringList& classNames);
  // Leaves in the contents the chapters holding the word, opens the first and selects the word
  // there; asked again for the same word, goes on to the next place.
  void search(const QString& word);

  // How wide the pictures are drawn, in pixels.
  static constexpr int pictureWidth = 560;

private:
  void findInChapter(const QString& word);
  void fitPictures();

  Manual manual_;
  QLineEdit* search_;
  QListWidget* contents_;
  QTextBrowser* browser_;
  int current_ = -1;
  QString lastSearch_;
};

} // namespace desk
