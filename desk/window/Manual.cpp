/*
 * Reads a folder's Markdown files once, in the constructor, and keeps each as a chapter in memory.
 * Lookup by window class and text search then work on those chapters without going back to the
 * disk. Both answer with positions in the chapter list, which does not change after construction.
 */
#include "desk/window/Manual.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace desk {

namespace {

const QString windowsMark = QStringLiteral("<!-- 窗口:");

} // namespace

QString Manual::folderFor(const QString& programDir)
{
  const QString folder = QDir::cleanPath(programDir + QStringLiteral("/" EXPERT_MANUAL_RELDIR));
  return QDir(folder).exists() ? folder : QString();
}

Manual::Manual(QString folder) : folder_(std::move(folder))
{
  if (folder_.isEmpty())
    return;
  const QDir dir(folder_);
  for (const QString& name : dir.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
      continue;
    Chapter chapter;
    chapter.fileName = name;
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // A first line "<!-- 窗口: TFoo TBar -->" gives the windows TFoo and TBar and is taken out of
    // the text, so searches do not hit class names there.
    if (!lines.isEmpty() && lines.first().startsWith(windowsMark)) {
      QString names = lines.takeFirst().mid(windowsMark.size());
      names.remove(QStringLiteral("-->"));
      chapter.windows = names.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    // Only a top-level heading counts: "## Part" fails the test because its second character is no
    // blank.
    for (const QString& line : lines)
      if (line.startsWith(QLatin1String("# "))) {
        chapter.title = line.mid(2).trimmed();
        break;
      }
    if (chapter.title.isEmpty())
      chapter.title = name;
    chapter.markdown = lines.join(QLatin1Char('\n'));
    chapters_.push_back(std::move(chapter));
  }
}

int Manual::chapterOf(const QStringList& classNames) const
{
  // Names are the outer loop, so an earlier name wins over an earlier chapter: for {TB, TA},
  // chapter 5 naming TB beats chapter 0 naming TA.
  for (const QString& name : classNames)
    for (std::size_t i = 0; i < chapters_.size(); ++i)
      if (chapters_[i].windows.contains(name))
        return static_cast<int>(i);
  return -1;
}

std::vector<int> Manual::search(const QString& word) const
{
  std::vector<int> found;
  const QString wanted = word.trimmed();
  if (wanted.isEmpty())
    return found;
  for (std::size_t i = 0; i < chapters_.size(); ++i)
    if (chapters_[i].markdown.contains(wanted, Qt::CaseInsensitive))
      found.push_back(static_cast<int>(i));
  return found;
}

QStringList Manual::picturesOf(const QString& markdown)
{
  // The capture stops at a blank or ")", so ![Plan](img/a.png "Title") gives img/a.png.
  static const QRegularExpression picture(QStringLiteral(R"(!\[[^\]]*\]\(([^)\s]+)[^)]*\))"));
  QStringList pictures;
  for (auto match = picture.globalMatch(markdown); match.hasNext();)
    pictures << match.next().captured(1);
  return pictures;
}

} // namespace desk
