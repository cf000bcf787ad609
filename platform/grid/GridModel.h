#pragma once

#include <QAbstractTableModel>
#include <QPointer>

#include <vector>

namespace plat {

class DBGrid;
class DataSet;

// The grid's rows straight from the dataset's row cache: nothing is copied, so a grid of
// 100,000 rows costs what its visible cells cost.
class GridModel final : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit GridModel(DBGrid& grid);
  ~GridModel() override;

  void setDataSet(DataSet* dataSet);
  void columnsChanged();
  QString text(int row, int column) const; // as the grid shows it
  bool editable(int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
  void reset();
  QVariant cellValue(int row, int column) const;
  DBGrid& grid_;
  QPointer<DataSet> dataSet_;
  std::vector<QMetaObject::Connection> links_;
  std::vector<int> fields_; // field index of each column, -1 when the dataset lacks it
  int rows_ = 0;            // as last announced to the views
};

} // namespace plat
