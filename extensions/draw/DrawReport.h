#pragma once

#include "extensions/draw/DrawRecord.h"
#include "platform/printing/PrintDocument.h"

#include <QString>
#include <QStringList>

#include <vector>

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
    bool wide = false; // across the page rather than half of it
  };
  struct Table {
    QString title;
    QStringList header;
    std::vector<QStringList> rows;
  };
  // The content as data, page by page: what the printed pages show.
  struct Page {
    std::vector<Row> rows;
    std::vector<Table> tables;
    bool sealed = false;    // the record's number and hash close the page
    QStringList signatures; // the lines to sign, each a role
  };
  std::vector<Page> pages() const;

  const DrawRecord& record() const { return record_; }
  QString title() const;
  plat::PrintDocument document() const;
  // Empty when written, otherwise why not, for the user.
  [[nodiscard]] QString writePdf(const QString& fileName) const;

private:
  DrawRecord record_;
};

} // namespace draw
