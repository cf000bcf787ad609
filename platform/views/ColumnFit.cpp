#include "platform/views/ColumnFit.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>

namespace plat {

namespace {

// The view's own option, which initViewItemOption gives only to the view and its friends.
class OptionOf final : public QTableView {
public:
  static QStyleOptionViewItem of(const QTableView& view)
  {
    QStyleOptionViewItem option;
    (view.*&OptionOf::initViewItemOption)(&option);
    return option;
  }
};

// The width of a cell that shows its text and nothing else depends on that text alone; a cell
// with an icon, a check box, its own font, alignment or size is measured each time.
bool showsTextAlone(const QModelIndex& index)
{
  for (const int role :
       {Qt::SizeHintRole, Qt::DecorationRole, Qt::CheckStateRole, Qt::FontRole, Qt::TextAlignmentRole})
    if (index.data(role).isValid())
      return false;
  return true;
}

// Kept per text is the width of the text as shown: another type's value that prints alike may
// be shown otherwise (a number in the locale's form).
QString keyOf(const QVariant& shown)
{
  if (shown.typeId() == QMetaType::QString)
    return shown.toString();
  return QString::number(shown.typeId()) + QLatin1Char(':') + shown.toString();
}

// Per column: a fit reads a few hundred rows, and a register that grows must not grow this.
constexpr qsizetype MostKept = 20000;

} // namespace

int ColumnFit::widthWithHeader(const QTableView& view, int column)
{
  return std::max(width(view, column), view.horizontalHeader()->sectionSizeHint(column));
}

int ColumnFit::width(const QTableView& view, int column)
{
  const QAbstractItemModel* model = view.model();
  if (!model)
    return -1;
  const QAbstractItemView& base = view; // the table view hides the measure its base offers
  view.ensurePolished();
  if (column < 0)
    return base.sizeHintForColumn(column);
  if (columns_.size() <= static_cast<size_t>(column))
    columns_.resize(static_cast<size_t>(column) + 1);
  Column& kept = columns_[static_cast<size_t>(column)];
  QAbstractItemDelegate* delegate = view.itemDelegateForColumn(column);
  if (!delegate)
    delegate = view.itemDelegate();
  const Look look{view.font().key(), view.locale().name(), view.styleSheet(), view.style(),
                  delegate,          view.iconSize(),      view.wordWrap()};
  if (!(kept.look == look) || kept.widths.size() > MostKept) {
    kept.widths.clear();
    kept.look = look;
  }
  const QStyleOptionViewItem option = OptionOf::of(view);
  const QModelIndex root = view.rootIndex();
  const int rows = model->rowCount(root);
  const QHeaderView& header = *view.verticalHeader();
  // The columns' header says how many rows a column's fit reads.
  const int most = view.horizontalHeader()->resizeContentsPrecision();
  bool handedBack = false; // a persistent editor measures itself, as only the view knows how
  const auto measure = [&](int logicalRow, int hint) {
    const QModelIndex index = model->index(logicalRow, column, root);
    if (view.isPersistentEditorOpen(index)) {
      handedBack = true;
      return hint;
    }
    if (!showsTextAlone(index))
      return std::max(hint, delegate->sizeHint(option, index).width());
    const QString key = keyOf(index.data(Qt::DisplayRole));
    auto found = kept.widths.constFind(key);
    if (found == kept.widths.constEnd())
      found = kept.widths.insert(key, delegate->sizeHint(option, index).width());
    return std::max(hint, *found);
  };

  // The rows Qt's table measures: those in view, then outward from them, above and below in
  // turn, until the header's precision is reached; a precision of 0 keeps to the rows in view,
  // -1 reads every row.
  const int top = std::max(0, header.visualIndexAt(0));
  int bottom = header.visualIndexAt(view.viewport()->height());
  if (!view.isVisible() || bottom == -1)
    bottom = rows - 1;
  int hint = 0;
  int done = 0;
  int row = top;
  for (; row <= bottom; ++row) {
    const int logical = header.logicalIndex(row);
    if (header.isSectionHidden(logical))
      continue;
    hint = measure(logical, hint);
    ++done;
    if (done == most)
      break;
  }
  if (most != 0 && done != most) {
    int above = top - 1;
    int below = row;
    while (done != most && (above >= 0 || below < rows)) {
      int logical = -1;
      if ((done % 2 && above >= 0) || below == rows) {
        while (above >= 0) {
          logical = header.logicalIndex(above--);
          if (!header.isSectionHidden(logical))
            break;
          logical = -1;
        }
      } else {
        while (below < rows) {
          logical = header.logicalIndex(below++);
          if (!header.isSectionHidden(logical))
            break;
          logical = -1;
        }
      }
      if (logical < 0)
        continue;
      hint = measure(logical, hint);
      ++done;
    }
  }
  if (handedBack)
    return base.sizeHintForColumn(column);
  return view.showGrid() ? hint + 1 : hint;
}

} // namespace plat
