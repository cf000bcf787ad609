#pragma once

#include "platform/Export.h"
#include "platform/controls/DataControls.h"

#include <QPointer>
#include <QStringList>
#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

namespace plat {

enum class SortMarker { None, Ascending, Descending };

struct PLAT_API GridColumn {
  QString fieldName;
  QString title;
  QString upperTitle; // adjacent columns with the same upper title share one cell
  int width = 64;
  bool readOnly = false;
  bool checkBox = false; // a boolean shown and edited as a check box
  QStringList keyList;   // stored values of a pick list...
  QStringList pickList;  // ...and the texts shown for them; NULL or a value outside shows pickList[0]
  QString displayFormat; // for dates: YYYY, MM, DD, hh, mm, ss
  bool visible = true;
  SortMarker marker = SortMarker::None;
};

// Data grid on a data source: the model reads the dataset's row cache, so 100,000 rows stay
// smooth. The current row is the dataset's current record; editing in place goes through the
// dataset (typing starts edit, leaving the row posts).
class PLAT_API DBGrid final : public QTableView {
  Q_OBJECT
public:
  explicit DBGrid(QWidget* parent = nullptr);
  ~DBGrid() override;

  void setDataSource(DataSource* source);
  DataSource* dataSource() const { return source_; }
  DataSet* dataSet() const;

  int addColumn(const GridColumn& column);
  int columnCount() const { return static_cast<int>(columns_.size()); }
  const GridColumn& column(int index) const { return columns_.at(static_cast<size_t>(index)); }
  int columnByField(const QString& fieldName) const; // -1 when no column shows it
  void setColumnReadOnly(int index, bool readOnly);
  void setColumnVisible(int index, bool visible);
  void setSortMarker(int index, SortMarker marker); // clears every other marker
  SortMarker sortMarker(int index) const { return column(index).marker; }

  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly);
  void setFrozenFirstColumn(bool frozen);
  void setRowsResizable(bool resizable); // the user drags a row's lower edge in the row header
  bool rowsResizable() const { return rowsResizable_; }

  // An in-place editor is open: what it holds is not in the record yet. A post takes it first.
  bool cellEditorOpen() const;

  // What the grid shows: for printing and tests.
  int rowCount() const;
  QString displayText(int row, int column) const;
  QString upperTitle(int column) const { return column_(column).upperTitle; }

  std::function<void(int column)> OnTitleClick;

  void showSortMarkers(); // puts the columns' markers on the titles

protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void linkDataSet();
  void followDataSet(); // the grid's current row becomes the dataset's
  void updateFrozenColumn();
  const GridColumn& column_(int index) const { return column(index); }
  struct Private;
  std::unique_ptr<Private> d;
  QPointer<DataSource> source_;
  std::vector<GridColumn> columns_;
  bool readOnly_ = false;
  bool rowsResizable_ = false;
};

} // namespace plat
