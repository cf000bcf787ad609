#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QPainter;
class QPrinter;
class QWidget;

namespace plat {
class DBGrid;
}

namespace desk {

// Prints a grid's rows as the grid shows them: its visible columns with their titles and upper
// titles, under a title and a subtitle, with page numbers.
class GridPrinter final {
public:
  GridPrinter(const plat::DBGrid& grid, QString title, QString subtitle);

  // Renders every page to the printer (a PDF file, a paper printer, a preview).
  void print(QPrinter& printer) const;
  int pageCount(QPrinter& printer) const;

  // The user's way in: a print preview, or the print dialog (PDF among its printers).
  void preview(QWidget* parent) const;
  void printWithDialog(QWidget* parent) const;

private:
  struct Column {
    QString title;
    QString upperTitle;
    int width;
  };
  struct Layout;
  Layout layout(QPrinter& printer, QPainter* painter) const;
  int pages(const Layout& layout) const;
  void drawPage(QPainter& painter, const Layout& layout, int page, int pages) const;

  QString title_;
  QString subtitle_;
  std::vector<Column> columns_;
  std::vector<QStringList> rows_;
};

} // namespace desk
