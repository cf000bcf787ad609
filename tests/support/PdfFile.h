#pragma once

#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

// A printed PDF as poppler reads it back: pages, paper, text and where each word lies.
class PdfFile final {
public:
  struct Word {
    int page;
    QRectF box; // in points, from the page's top left
    QString text;
  };

  // Empty when poppler's tools are installed, otherwise the reason a test skips.
  static QString missingTools();

  explicit PdfFile(QString path);

  int pages() const;
  bool landscape() const;
  // Each page's text without any blank: poppler adds or drops blanks between Chinese characters.
  QStringList pageTexts() const;
  QString text() const { return pageTexts().join(QString()); }
  std::vector<Word> words() const;
  // Each font's name, followed by " (not embedded)" when a reader would have to bring it.
  QStringList fonts() const;
  QSizeF pageSize() const; // points
  // The first two words that overlap or a word beyond the page, described; empty when none.
  QString firstClash() const;
  // Page 1 as a PNG, for a person to look at.
  bool firstPageImage(const QString& png, int dpi = 60) const;

private:
  QString info(const QString& key) const;
  QString path_;
};
