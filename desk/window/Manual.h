#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace desk {

// The user manual: one Markdown file a chapter, in the order of their names. A chapter names
// the windows it describes on its first line, as "<!-- 窗口: TClass ... -->", so F1 in a
// window finds its chapter without the host knowing the module's windows.
class Manual final {
public:
  struct Chapter {
    QString fileName; // within the folder
    QString title;    // its first heading
    QStringList windows;
    QString markdown; // without the line of windows
  };

  // The manual beside the program: installed, or in the build tree, which mirrors the layout.
  // Empty when there is none.
  static QString folderFor(const QString& programDir);

  explicit Manual(QString folder);

  const QString& folder() const { return folder_; }
  const std::vector<Chapter>& chapters() const { return chapters_; }

  // The chapter of the first of these class names that one describes; -1 for none.
  int chapterOf(const QStringList& classNames) const;
  // The chapters whose text holds the word, ignoring case.
  std::vector<int> search(const QString& word) const;
  // The pictures a chapter shows, as written there (relative to the folder).
  static QStringList picturesOf(const QString& markdown);

private:
  QString folder_;
  std::vector<Chapter> chapters_;
};

} // namespace desk
