/*
 * Shows one list of captioned items either as a report with columns or as a wrapped icon list,
 * with both views reading the same item model and sharing one selection model. The cell in column
 * 0 carries the whole item (caption, sub-items, image index), and the cells of further columns are
 * filled from it. Work that touches the model in several steps raises muted_ so that the model's
 * signals stay quiet; where items were changed, it then reports once through fireChange. Mouse and
 * drag events of both viewports pass through eventFilter, which starts drags itself and puts
 * incoming ones to the hooks together with their source list.
 */
#include "platform/views/ListView.h"

#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/ImageList.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDrag>
#include <QDropEvent>
#include <QHeaderView>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <algorithm>
#include <map>
#include <set>

namespace plat {

namespace {

// Both roles sit on the cell in column 0. The image index is kept beside the icon so that icons
// can be rebuilt when another image list is set.
constexpr int SubItemsRole = Qt::UserRole + 1;
constexpr int ImageRole = Qt::UserRole + 2;

// Lists alive in this process, so a list named by a drag's mime data is checked before use.
std::set<const ListView*>& liveLists()
{
  static std::set<const ListView*> lists;
  return lists;
}

// The source list as "process id:address".
QByteArray dragPayload(const ListView* list)
{
  // Both numbers are decimal: process 4120 with a list at 0x1000 gives "4120:4096". sourceOf
  // splits at the colon and compares both halves, so the two must change together.
  return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
         QByteArray::number(reinterpret_cast<quintptr>(list));
}

// On the small-icon grid every item is its cell, so laying out a long list measures no text (and
// no item takes another's size); what does not fit the cell is elided.
class GridCellDelegate final : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    // Only the small-icon style sets a valid grid. In the list style gridSize() is invalid, and
    // the cell is measured by its caption as usual.
    const auto* view = qobject_cast<const QListView*>(option.widget);
    if (view && view->gridSize().isValid())
      return view->gridSize();
    return QStyledItemDelegate::sizeHint(option, index);
  }
};

} // namespace

ListView::ListView(QWidget* parent) : QWidget(parent)
{
  // Registered for as long as the object lives; the destructor takes the entry out, so an address
  // found in the set belongs to a living list.
  liveLists().insert(this);
  model_ = new QStandardItemModel(0, 1, this);

  auto* report = new QTreeView(this);
  report->setRootIsDecorated(false);
  report->setItemsExpandable(false);
  report->setUniformRowHeights(true);
  report->setAllColumnsShowFocus(true);
  report->header()->setStretchLastSection(false);
  report->header()->setSectionsMovable(false);
  report->setModel(model_);
  report_ = report;

  auto* icons = new QListView(this);
  icons->setModel(model_);
  icons->setResizeMode(QListView::Adjust);
  icons->setWrapping(true);
  icons->setItemDelegate(new GridCellDelegate(icons));
  icons_ = icons;

  // One selection for both views: switching the style keeps what is selected.
  QItemSelectionModel* unused = icons_->selectionModel();
  // Both views must already have model_ here, since a selection model can only serve a view of its
  // own model. Qt does not delete the selection model that is replaced, hence the delete below. A
  // later setModel on either view would give it a new selection model and end the sharing.
  icons_->setSelectionModel(report_->selectionModel());
  delete unused;

  setupView(report_);
  setupView(icons_);

  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);
  stack_->addWidget(report_);
  stack_->addWidget(icons_);
  setViewStyle(ViewStyle::Report);
  setMultiSelect(false);
  applyPalette();

  // Edits made in place by the user reach OnChange through these signals too, not only calls to
  // the methods below.
  connect(model_, &QAbstractItemModel::rowsRemoved, this, [this] { fireChange(); });
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { fireChange(); });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { fireChange(); });
  connect(model_, &QAbstractItemModel::dataChanged, this, [this] { fireChange(); });
  connect(report_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { fireChange(); });
}

ListView::~ListView()
{
  liveLists().erase(this);
  // The views are child widgets, deleted by the QWidget base after this body has run, so their
  // viewports must stop filtering through this object now.
  report_->viewport()->removeEventFilter(this);
  icons_->viewport()->removeEventFilter(this);
  // No event may reach a handler of a list that is going away.
  disconnect(model_, nullptr, this, nullptr);
  // The selection model is a sender of its own, so cutting the item model's connections does not
  // cover it.
  disconnect(report_->selectionModel(), nullptr, this, nullptr);
}

void ListView::setupView(QAbstractItemView* view)
{
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setIconSize(QSize(16, 16));
  // Qt's own item drag stays off in both views; eventFilter recognises the gesture and startDrag
  // carries the list as the source.
  view->setDragEnabled(false);
  // Mouse and drag events of an item view are delivered to its viewport, so a filter on the view
  // itself would miss them.
  view->viewport()->installEventFilter(this);
}

int ListView::count() const
{
  return model_->rowCount();
}

// An index out of range gives a default ListItem. Sub-items come from the role and not from the
// visible cells: with two columns and three sub-items only the first is shown, yet all three are
// returned.
ListItem ListView::item(int index) const
{
  ListItem result;
  if (index < 0 || index >= count())
    return result;
  const QStandardItem* cell = model_->item(index, 0);
  result.caption = cell->text();
  result.subItems = cell->data(SubItemsRole).toStringList();
  result.imageIndex = imageIndex(index);
  return result;
}

// Column n shows sub-item n - 1, and a column beyond the sub-items is blanked, so text of an
// earlier, longer item does not linger. Cells are created on demand, because addItems and
// addColumn leave them out. The row must exist, and callers mute changes first, since each setText
// may signal.
void ListView::showSubItems(int row)
{
  const QStringList subItems = model_->item(row, 0)->data(SubItemsRole).toStringList();
  for (int column = 1; column < model_->columnCount(); ++column) {
    const QString text = column - 1 < subItems.size() ? subItems[column - 1] : QString();
    QStandardItem* cell = model_->item(row, column);
    if (!cell) {
      cell = new QStandardItem;
      cell->setEditable(false);
      model_->setItem(row, column, cell);
    }
    cell->setText(text);
  }
}

void ListView::setItem(int index, const ListItem& item)
{
  if (index < 0 || index >= count())
    return;
  // Each role set below can signal dataChanged. Muted, the handler runs once and sees the finished
  // item rather than a new caption with old sub-items.
  ++muted_;
  QStandardItem* cell = model_->item(index, 0);
  cell->setText(item.caption);
  cell->setData(item.subItems, SubItemsRole);
  cell->setData(item.imageIndex, ImageRole);
  cell->setIcon(images_ ? images_->icon(item.imageIndex) : QIcon());
  showSubItems(index);
  --muted_;
  fireChange();
}

// Builds the cell for column 0. It has no owner until the caller puts it into the model.
QStandardItem* ListView::makeCell(const ListItem& item) const
{
  auto* cell = new QStandardItem(item.caption);
  cell->setEditable(!readOnly_);
  cell->setData(item.subItems, SubItemsRole);
  cell->setData(item.imageIndex, ImageRole);
  if (images_)
    cell->setIcon(images_->icon(item.imageIndex));
  return cell;
}

// The row is complete before it enters the model, so the rowsInserted signal alone reports it and
// no muting is needed. The model takes ownership of the cells.
int ListView::add(const ListItem& item)
{
  QList<QStandardItem*> row;
  row << makeCell(item);
  for (int column = 1; column < model_->columnCount(); ++column) {
    auto* sub = new QStandardItem(column - 1 < item.subItems.size() ? item.subItems[column - 1] : QString());
    sub->setEditable(false);
    row << sub;
  }
  model_->appendRow(row);
  return count() - 1;
}

void ListView::addItems(const std::vector<ListItem>& items)
{
  if (items.empty())
    return;
  // Each cell is copied from a finished one of its image: one allocation for all its roles
  // instead of one per role set.
  std::map<int, std::unique_ptr<QStandardItem>> prototypes;
  // Makes the finished cell on the first request for an image index and hands out the same one
  // afterwards: a thousand items using images 0 and 1 need two icon lookups. The empty text and
  // sub-items are there to create the roles, which the loop below then overwrites in each clone.
  const auto prototype = [&](int imageIndex) -> const QStandardItem& {
    std::unique_ptr<QStandardItem>& cell = prototypes[imageIndex];
    if (!cell) {
      cell = std::make_unique<QStandardItem>(QString());
      cell->setEditable(!readOnly_);
      cell->setData(QStringList(), SubItemsRole);
      cell->setData(imageIndex, ImageRole);
      if (images_)
        cell->setIcon(images_->icon(imageIndex));
    }
    return *cell;
  };
  QList<QStandardItem*> cells;
  cells.reserve(static_cast<qsizetype>(items.size()));
  for (const ListItem& item : items) {
    QStandardItem* cell = prototype(item.imageIndex).clone();
    cell->setText(item.caption);
    cell->setData(item.subItems, SubItemsRole);
    cells << cell;
  }
  const int first = count();
  ++muted_;
  // Appends one row per cell, filling column 0 only; with more columns, showSubItems adds the
  // remaining cells from each new row's stored sub-items.
  model_->invisibleRootItem()->appendRows(cells);
  if (model_->columnCount() > 1)
    for (int row = first; row < count(); ++row)
      showSubItems(row);
  --muted_;
  fireChange();
}

void ListView::remove(int index)
{
  if (index < 0 || index >= count())
    return;
  // Item views announce a removal while the row still counts, and a single-selection view
  // selects the next row by itself; the list reports once, with the rest of the selection kept.
  std::vector<int> kept;
  for (int row : selectedIndexes()) {
    // Rows below the removed one move up by one: with 1, 2 and 4 selected, removing 2 keeps 1 and
    // 3. The selection therefore has to be read before the row goes.
    if (row != index)
      kept.push_back(row < index ? row : row - 1);
  }
  ++muted_;
  model_->removeRow(index);
  QItemSelection selection;
  for (int row : kept)
    selection.select(model_->index(row, 0), model_->index(row, model_->columnCount() - 1));
  // ClearAndSelect also drops whatever row the view picked during the removal; with nothing kept,
  // the empty selection simply clears.
  report_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  --muted_;
  fireChange();
}

void ListView::clear()
{
  if (count() == 0)
    return;
  ++muted_;
  // Removing the rows keeps the columns and their captions, which clearing the whole model would
  // discard.
  model_->removeRows(0, count());
  report_->selectionModel()->clear();
  --muted_;
  fireChange();
}

QString ListView::caption(int index) const
{
  return item(index).caption;
}

// Counts from 0 without the caption, so sub-item 0 is the text in column 1. An index out of range
// on either count gives an empty string.
QString ListView::subItem(int index, int sub) const
{
  const QStringList subItems = item(index).subItems;
  return sub >= 0 && sub < subItems.size() ? subItems[sub] : QString();
}

// Gives -1 for an index out of range as well as for a cell without a stored image.
int ListView::imageIndex(int index) const
{
  if (index < 0 || index >= count())
    return -1;
  const QVariant image = model_->item(index, 0)->data(ImageRole);
  return image.isValid() ? image.toInt() : -1;
}

void ListView::setMultiSelect(bool multi)
{
  multiSelect_ = multi;
  const auto mode = multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
  report_->setSelectionMode(mode);
  icons_->setSelectionMode(mode);
}

std::vector<int> ListView::selectedIndexes() const
{
  std::vector<int> rows;
  // A selected row yields one index per column, so row 4 of a three-column list comes up three
  // times. Sorting first is required, as std::unique only drops neighbours that are equal.
  const QModelIndexList indexes = report_->selectionModel()->selectedIndexes();
  for (const QModelIndex& index : indexes)
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// The lowest selected row, which in a multiple selection need not be the current one; -1 when
// nothing is selected.
int ListView::selectedIndex() const
{
  const std::vector<int> rows = selectedIndexes();
  return rows.empty() ? -1 : rows.front();
}

void ListView::setSelected(int index, bool selected)
{
  if (index < 0 || index >= count())
    return;
  QItemSelectionModel* selection = report_->selectionModel();
  const QModelIndex cell = model_->index(index, 0);
  if (!selected) {
    selection->select(cell, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    return;
  }
  // A single-selection list holds one item at most.
  const auto command = multiSelect_ ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect;
  // Also moves the current item, so keyboard navigation goes on from here. Deselecting above
  // leaves the current item where it is.
  selection->setCurrentIndex(cell, command | QItemSelectionModel::Rows);
}

// Unlike setSelected, an index out of range is not ignored but clears the selection, so the -1 of
// selectedIndex can be passed back in.
void ListView::selectOnly(int index)
{
  QItemSelectionModel* selection = report_->selectionModel();
  if (index < 0 || index >= count()) {
    selection->clearSelection();
    return;
  }
  selection->setCurrentIndex(model_->index(index, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListView::setHideSelection(bool hide)
{
  hideSelection_ = hide;
  applyPalette();
}

// Hiding only paints the selection of an unfocused view in the colours of ordinary rows; the rows
// stay selected. Otherwise the inactive colours copy the active ones, so the selection looks the
// same with and without focus.
void ListView::applyPalette()
{
  for (QAbstractItemView* view : {report_, icons_}) {
    QPalette palette = view->palette();
    if (hideSelection_) {
      palette.setColor(QPalette::Inactive, QPalette::Highlight,
                       palette.color(QPalette::Inactive, QPalette::Base));
      palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                       palette.color(QPalette::Inactive, QPalette::Text));
    } else {
      palette.setColor(QPalette::Inactive, QPalette::Highlight,
                       palette.color(QPalette::Active, QPalette::Highlight));
      palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                       palette.color(QPalette::Active, QPalette::HighlightedText));
    }
    view->setPalette(palette);
  }
}

void ListView::setViewStyle(ViewStyle style)
{
  style_ = style;
  auto* icons = static_cast<QListView*>(icons_);
  if (style == ViewStyle::Report) {
    stack_->setCurrentWidget(report_);
  } else {
    // Small icons run in rows across the width on fixed columns, a list in columns down the
    // height as wide as its captions.
    const bool smallIcons = style == ViewStyle::SmallIcon;
    icons->setFlow(smallIcons ? QListView::LeftToRight : QListView::TopToBottom);
    // The taller of icon and text plus 4 pixels: a 16 pixel icon beside a font 15 high gives rows
    // of 20.
    const int rowHeight = std::max(icons->iconSize().height(), icons->fontMetrics().height()) + 4;
    // An empty QSize is invalid and removes the grid, which sends GridCellDelegate back to
    // measuring captions.
    icons->setGridSize(smallIcons ? QSize(SmallIconColumnWidth, rowHeight) : QSize());
    icons->setWrapping(true);
    icons->doItemsLayout();
    stack_->setCurrentWidget(icons_);
  }
  // Focus given to the list has to go to the view now on top. view() reads style_, which is why
  // that is set first.
  setFocusProxy(view());
}

void ListView::relayout()
{
  // Through the list style and back would measure every caption: the list style has no grid.
  setViewStyle(style_);
}

// The model starts with one column, so the first call only captions column 0, and the second is
// the first to widen the model. Sub-items that had no column until now appear, as showSubItems
// reads them from the stored role.
void ListView::addColumn(const QString& caption, int width)
{
  columnWidths_.push_back(width);
  const int columns = static_cast<int>(columnWidths_.size());
  if (model_->columnCount() < columns)
    model_->setColumnCount(columns);
  model_->setHeaderData(columns - 1, Qt::Horizontal, caption);
  ++muted_;
  for (int row = 0; row < count(); ++row)
    showSubItems(row);
  --muted_;
  applyColumns();
}

// A negative width makes the column stretch. Every column is set again, so widths the user has
// dragged return to the given ones when a column is added.
void ListView::applyColumns()
{
  auto* header = static_cast<QTreeView*>(report_)->header();
  for (int column = 0; column < static_cast<int>(columnWidths_.size()); ++column) {
    const int width = columnWidths_[static_cast<size_t>(column)];
    if (width < 0) {
      header->setSectionResizeMode(column, QHeaderView::Stretch);
    } else {
      header->setSectionResizeMode(column, QHeaderView::Interactive);
      header->resizeSection(column, width);
    }
  }
}

// Counts the columns added by addColumn, so it is 0 before the first call although the model
// already has one.
int ListView::columnCount() const
{
  return static_cast<int>(columnWidths_.size());
}

void ListView::setShowColumnHeaders(bool show)
{
  static_cast<QTreeView*>(report_)->setHeaderHidden(!show);
}

void ListView::setSmallImages(ImageList* images)
{
  images_ = images;
  applyImages();
}

// Looks each icon up again by the stored image index, so the image list may be set after the
// items; without a list the icons are removed. Muted and not reported, as no item has changed its
// content.
void ListView::applyImages()
{
  ++muted_;
  for (int row = 0; row < count(); ++row) {
    QStandardItem* cell = model_->item(row, 0);
    cell->setIcon(images_ ? images_->icon(imageIndex(row)) : QIcon());
  }
  --muted_;
}

// Editing needs both a trigger on the view and an editable cell, so both are switched. Only
// captions become editable; sub-item cells are created as not editable. Changing the flag signals
// dataChanged, hence the muting.
void ListView::setReadOnly(bool readOnly)
{
  readOnly_ = readOnly;
  const auto triggers = readOnly ? QAbstractItemView::NoEditTriggers
                                 : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked;
  report_->setEditTriggers(triggers);
  icons_->setEditTriggers(triggers);
  ++muted_;
  for (int row = 0; row < count(); ++row)
    model_->item(row, 0)->setEditable(!readOnly);
  --muted_;
}

void ListView::setUniformItemSizes(bool uniform)
{
  static_cast<QListView*>(icons_)->setUniformItemSizes(uniform);
}

void ListView::setDragEnabled(bool enabled)
{
  dragEnabled_ = enabled;
  for (QAbstractItemView* each : {report_, icons_})
    each->viewport()->setAcceptDrops(enabled);
}

QAbstractItemView* ListView::view() const
{
  return style_ == ViewStyle::Report ? report_ : icons_;
}

QWidget* ListView::viewport() const
{
  return view()->viewport();
}

QString ListView::mimeType()
{
  return QStringLiteral("application/x-expert-listview-source");
}

// muted_ is a counter, not a flag, so muted sections may nest and the report waits for the
// outermost one to end.
void ListView::fireChange()
{
  if (muted_ == 0 && OnChange)
    guarded(OnChange);
}

void ListView::resizeEvent(QResizeEvent* event)
{
  QWidget::resizeEvent(event);
  if (OnResize)
    guarded(OnResize);
}

ListView* ListView::sourceOf(const QDropEvent& event)
{
  // The source is usually a view or viewport inside the list, so the search climbs the parents
  // until it meets a ListView.
  for (QObject* object = event.source(); object; object = object->parent()) {
    if (auto* list = qobject_cast<ListView*>(object))
      return list;
  }
  // Drops that Qt does not trace back to a widget of ours carry the source in the mime data.
  const QMimeData* mime = event.mimeData();
  if (!mime || !mime->hasFormat(mimeType()))
    return nullptr;
  // An address means something only within its own process, so a payload with another process id
  // is refused before the address is looked at.
  const QList<QByteArray> parts = mime->data(mimeType()).split(':');
  if (parts.size() != 2 || parts[0].toLongLong() != QCoreApplication::applicationPid())
    return nullptr;
  bool valid = false;
  const auto address = static_cast<quintptr>(parts[1].toULongLong(&valid));
  if (!valid)
    return nullptr;
  // The address is only compared with the living lists and not followed, so a list destroyed
  // during the drag yields null.
  for (const ListView* list : liveLists()) {
    if (reinterpret_cast<quintptr>(list) == address)
      return const_cast<ListView*>(list);
  }
  return nullptr;
}

// Handles enter, move and drop alike, as Qt derives the enter and move events from QDropEvent. It
// returns true on each path, so the views' own drop handling does not see these events.
bool ListView::dragEvent(QEvent* event)
{
  auto* drop = static_cast<QDropEvent*>(event);
  const bool ours = drop->mimeData() && drop->mimeData()->hasFormat(mimeType());
  ListView* source = ours ? sourceOf(*drop) : nullptr;
  if (!dragEnabled_ || !source) {
    drop->ignore();
    return true;
  }
  // A drop goes straight to OnDragDrop without asking OnDragOver again; the answer to the
  // preceding enter or move decided whether it could happen.
  if (event->type() == QEvent::Drop) {
    drop->setDropAction(Qt::MoveAction);
    drop->accept();
    if (OnDragDrop)
      guarded([&] { OnDragDrop(source); });
    return true;
  }
  bool accept = !OnDragOver; // a hook that fails refuses the drop
  if (OnDragOver)
    guarded([&] { accept = OnDragOver(source); });
  if (accept) {
    drop->setDropAction(Qt::MoveAction);
    drop->accept();
  } else {
    drop->ignore();
  }
  return true;
}

std::unique_ptr<QMimeData> ListView::makeDragData() const
{
  auto mime = std::make_unique<QMimeData>();
  mime->setData(mimeType(), dragPayload(this));
  return mime;
}

void ListView::startDrag()
{
  // The drag is a child of this list and Qt disposes of it once it ends.
  auto* drag = new QDrag(this);
  // QDrag takes ownership of the mime data, hence the release.
  drag->setMimeData(makeDragData().release());
  drag->exec(Qt::MoveAction);
}

bool ListView::eventFilter(QObject* watched, QEvent* event)
{
  if (watched != report_->viewport() && watched != icons_->viewport())
    return QWidget::eventFilter(watched, event);
  switch (event->type()) {
  case QEvent::DragEnter:
  case QEvent::DragMove:
  case QEvent::Drop:
    return dragEvent(event);
  // The view was not shown the enter, so it is not shown the leave either.
  case QEvent::DragLeave:
    return true;
  case QEvent::MouseButtonPress: {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The press still goes on to the view, which selects the row under it; the move case relies on
    // that when it asks for a selected item. Pressing another button resets the flag.
    pressed_ = mouse->button() == Qt::LeftButton;
    pressPos_ = mouse->position().toPoint();
    break;
  }
  case QEvent::MouseMove: {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The distance is the sum of both axes: from (10, 10) to (15, 16) is 11, enough where the
    // platform asks for 10. Smaller movements remain a click.
    if (pressed_ && dragEnabled_ && (mouse->buttons() & Qt::LeftButton) &&
        (mouse->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance() &&
        selectedIndex() >= 0) {
      // Cleared before the drag, because exec returns only after it has ended and the button
      // release may not arrive here; otherwise a later move could start a second drag.
      pressed_ = false;
      startDrag();
      return true;
    }
    break;
  }
  case QEvent::MouseButtonRelease:
    pressed_ = false;
    break;
  case QEvent::MouseButtonDblClick:
    if (OnDblClick)
      guarded(OnDblClick);
    break;
  default:
    break;
  }
  return QWidget::eventFilter(watched, event);
}

} // namespace plat
