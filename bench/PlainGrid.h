#pragma once

#include "bench/BenchStatement.h"

#include <QAbstractTableModel>

class QTableView;

#include <array>
#include <span>
#include <vector>

namespace bench {

// A column of the browser's grid as a plain table shows it: its field, its caption, its kind.
struct GridColumn {
  const char* field;
  const char* title;
  enum Kind { Text, Sex, Month, Day, Check } kind = Text;
};

// The grid's columns in its order; with the extensions on, two more stand at its end.
constexpr std::array<GridColumn, 16> gridColumnsWithExtensions{
    {{"Name", "姓名"},
     {"Ident", "身份证"},
     {"Sex", "性别", GridColumn::Sex},
     {"Birthday", "出生日期", GridColumn::Month},
     {"Organise", "名称"},
     {"Property", "性质"},
     {"JobList", "从事专业"},
     {"Opinion", "推荐", GridColumn::Check},
     {"School", "毕业院校"},
     {"JobTitle", "职称"},
     {"Address", "通讯地址"},
     {"CallOn", "联系方式"},
     {"EnterFor", "报名方式"},
     {"AskDate", "日期", GridColumn::Day},
     {"Disabled", "暂停", GridColumn::Check},
     {"CanAttend", "暂不能出席至", GridColumn::Day}}};
constexpr std::span<const GridColumn> gridColumns(gridColumnsWithExtensions.data(), 14);

// The rows read, as a plain table model over them shows them: each text made as the view asks
// for it, as the grid's model makes its texts from the row cache.
class PlainGridModel final : public QAbstractTableModel {
public:
  explicit PlainGridModel(std::span<const GridColumn> columns);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The rows read, sorted by name in pinyin order (one key per distinct name), put in at once.
  // The rows stay the caller's: clear() before they go.
  void show(const BenchStatement& statement, const BenchStatement::Rows& read);
  void clear();

  std::span<const GridColumn> columns() const { return columns_; }

private:
  std::span<const GridColumn> columns_;
  const BenchStatement::Rows* rows_ = nullptr;
  std::vector<size_t> from_; // the result's column of each shown one
  std::vector<int> order_;   // the rows read, in the order shown
};

// The table's columns fitted to their texts as Qt fits them; check boxes keep their width.
void fitTextColumns(QTableView& table, const PlainGridModel& grid);

} // namespace bench
