/*
 * Runs poppler's command-line tools on one PDF and parses what they print. Each query starts its
 * tool anew and nothing is cached, so an answer describes the file as it is at that moment. A tool
 * that does not start, or takes longer than 120 seconds, counts as empty output, which becomes
 * zero pages, an invalid size or an empty list. The layout check builds on the word boxes and the
 * page size.
 */
#include "tests/support/PdfFile.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

QString run(const QString& program, const QStringList& arguments)
{
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(120000))
    return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

QString PdfFile::missingTools()
{
  for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm", "pdffonts"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      return QStringLiteral("%1 (poppler-utils) is not installed").arg(QString::fromLatin1(tool));
  return {};
}

PdfFile::PdfFile(QString path) : path_(std::move(path)) {}

QString PdfFile::info(const QString& key) const
{
  const QString text = run(QStringLiteral("pdfinfo"), {path_});
  // The multiline option lets ^ and $ match at each line, so "Pages:   3" gives "3" for the key
  // Pages. The key enters the pattern unescaped and must hold no special characters. Without a
  // matching line the result is empty.
  const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(key),
                                QRegularExpression::MultilineOption);
  return line.match(text).captured(1).trimmed();
}

int PdfFile::pages() const
{
  return info(QStringLiteral("Pages")).toInt();
}

QSizeF PdfFile::pageSize() const
{
  // From "595.28 x 841.89 pts (A4)" this takes 595.28 and 841.89; what follows the unit is
  // ignored.
  const auto match = QRegularExpression(QStringLiteral("([\\d.]+) x ([\\d.]+) pts"))
                         .match(info(QStringLiteral("Page size")));
  return match.hasMatch() ? QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) : QSizeF();
}

bool PdfFile::landscape() const
{
  const QSizeF size = pageSize();
  // A square page is not landscape, nor is an unreadable one, whose width and height are both -1.
  return size.width() > size.height();
}

QStringList PdfFile::pageTexts() const
{
  // pdftotext ends each page with a form feed, so two pages split into three parts, the last one
  // empty. Only that one part is removed, which keeps a blank last page in the list.
  QStringList pages = run(QStringLiteral("pdftotext"), {path_, QStringLiteral("-")}).split(QLatin1Char('\f'));
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
    pages.removeLast();
  for (QString& page : pages)
    page.remove(QRegularExpression(QStringLiteral("\\s")));
  return pages;
}

std::vector<PdfFile::Word> PdfFile::words() const
{
  const QString html =
      run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path_, QStringLiteral("-")});
  std::vector<Word> result;
  int page = 0;
  // Matches either the start of a page or a whole word. Meeting both in document order lets the
  // loop count pages from 1 and give each word the current number.
  const QRegularExpression tag(QStringLiteral("<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" "
                                              "xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
  for (auto it = tag.globalMatch(html); it.hasNext();) {
    const auto match = it.next();
    if (match.captured(0).startsWith(QLatin1String("<page"))) {
      ++page;
      continue;
    }
    const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
    const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
    result.push_back({page, QRectF(topLeft, bottomRight), match.captured(5)});
  }
  return result;
}

QStringList PdfFile::fonts() const
{
  QStringList result;
  const QStringList lines =
      run(QStringLiteral("pdffonts"), {path_}).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  // Two lines of headings; then name, type, encoding, emb, sub, uni, object and ID.
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const QStringList columns = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A font's type may itself contain a blank, as in "CID TrueType", so emb is counted from the
    // end: the object ID takes two columns, uni, sub and emb come before it, which makes emb the
    // fifth from last.
    if (columns.size() >= 7)
      result << columns.first() + (columns[columns.size() - 5] == QLatin1String("yes")
                                       ? QString()
                                       : QStringLiteral(" (not embedded)"));
  }
  return result;
}

QString PdfFile::firstClash() const
{
  std::vector<Word> all = words();
  const QRectF paper(QPointF(0, 0), pageSize());
  // Sorted by page and then by top edge, so the inner loop can stop at the first word that starts
  // at or below this word's bottom, or on another page.
  std::sort(all.begin(), all.end(), [](const Word& a, const Word& b) {
    return a.page != b.page ? a.page < b.page : a.box.top() < b.box.top();
  });
  auto describe = [](const Word& word) {
    return QStringLiteral("page %1 \"%2\" at (%3, %4)-(%5, %6)")
        .arg(word.page)
        .arg(word.text)
        .arg(word.box.left())
        .arg(word.box.top())
        .arg(word.box.right())
        .arg(word.box.bottom());
  };
  for (size_t i = 0; i < all.size(); ++i) {
    const Word& word = all[i];
    // Words of all pages are measured against the one size that pageSize reads.
    if (!paper.contains(word.box))
      return describe(word) + QStringLiteral(" lies beyond the paper");
    for (size_t j = i + 1; j < all.size() && all[j].page == word.page && all[j].box.top() < word.box.bottom();
         ++j) {
      // Glyph boxes of lines that follow each other may touch; a real overlap covers a good part.
      const QRectF common = word.box.intersected(all[j].box);
      // For two boxes 10 points high, the shared area must be more than 3 points high and more
      // than 0.5 wide to count.
      if (common.width() > 0.5 && common.height() > 0.3 * std::min(word.box.height(), all[j].box.height()))
        return describe(word) + QStringLiteral(" overlaps ") + describe(all[j]);
    }
  }
  return {};
}

bool PdfFile::firstPageImage(const QString& png, int dpi) const
{
  const QFileInfo target(png);
  // pdftoppm adds ".png" itself, so it gets the path without its last suffix: "/tmp/a.b.png" is
  // passed as "/tmp/a.b".
  const QString stem = target.absolutePath() + QLatin1Char('/') + target.completeBaseName();
  QProcess process;
  process.start(QStringLiteral("pdftoppm"),
                {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                 QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                 QStringLiteral("-singlefile"), path_, stem});
  return process.waitForFinished(120000) && process.exitCode() == 0 &&
         QFile::exists(stem + QStringLiteral(".png"));
}
