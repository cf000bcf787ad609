#pragma once

#include "platform/Export.h"
#include "platform/printing/PrintBlock.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace plat {

class DBGrid;

struct PLAT_API PrintColumn {
  PrintColumn(QString title, QString upperTitle = {}, Qt::Alignment alignment = Qt::AlignLeft)
      : title(std::move(title)), upperTitle(std::move(upperTitle)), alignment(alignment)
  {
  }
  QString title;
  QString upperTitle; // adjacent columns with the same upper title share one cell
  Qt::Alignment alignment = Qt::AlignLeft;
};

// A table whose header is repeated on every page. Columns take the width their texts need,
// shared out over the page's width; a text too long for its column wraps, and a row is never
// split across pages unless it is taller than a page.
class PLAT_API PrintTable final : public PrintBlock {
public:
  explicit PrintTable(std::vector<PrintColumn> columns);
  // The grid's visible columns and rows, as the grid shows them.
  static std::unique_ptr<PrintTable> fromGrid(const DBGrid& grid);

  void setCaption(QString caption) { caption_ = std::move(caption); }
  void setEmptyText(QString text) { emptyText_ = std::move(text); }
  void addRow(QStringList row);

  double naturalWidth(const PrintStyle& style) const override;
  std::vector<std::unique_ptr<PrintBand>> bands(const PrintStyle& style, double width) const override;

private:
  struct Widths {
    int dpi = 0;
    std::vector<double> least;   // the longest word, or a short text whole
    std::vector<double> natural; // every text on one line
    std::vector<double> cells;   // each text on one line, row by row
  };
  // Measured once per resolution: the paper's choice, the pages and their count share it.
  const Widths& measure(const PrintStyle& style) const;
  std::vector<double> fit(const Widths& widths, double width) const;

  std::vector<PrintColumn> columns_;
  std::vector<QStringList> rows_;
  QString caption_;
  QString emptyText_ = QStringLiteral("（无）");
  mutable Widths measured_;
};

} // namespace plat
