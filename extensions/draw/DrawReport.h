#pragma once

#include "extensions/draw/DrawRecord.h"

#include <QString>
#include <QStringList>

#include <vector>

class QPagedPaintDevice;

namespace draw {

// The report of one sealed draw, to sign: what was drawn for which project, from how many, who
// sits on the panel, who stands by, who could not come, who was left out, and the record's hash
// that proves it later. One A4 page for a panel of 15 with 5 alternates and 10 bidders; a longer
// bidder list goes whole onto a second page.
class DrawReport final {
public:
  static constexpr int biddersOnFirstPage = 10;

  explicit DrawReport(DrawRecord record);

  struct Row {
    QString label;
    QString value;
  };
  struct Table {
    QString title;
    QStringList header;
    std::vector<QStringList> rows;
  };
  // The content as data, page by page: what any printer of it shows.
  struct Page {
    QString title;
    std::vector<Row> rows;
    std::vector<Table> tables;
    QStringList signatures; // the lines to sign, each a role
  };
  std::vector<Page> pages() const;

  const DrawRecord& record() const { return record_; }
  QString html(const Page& page) const;
  // Prints every page onto the device, A4 portrait.
  void print(QPagedPaintDevice& device) const;
  void writePdf(const QString& fileName) const;

private:
  DrawRecord record_;
};

} // namespace draw
