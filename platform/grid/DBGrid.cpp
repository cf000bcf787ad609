/*
 * Keeps a table view and a dataset on the same record, in both directions. A row the user picks
 * goes to the dataset through setRecNo, and a move of the dataset comes back through
 * followDataSet, with a flag that stops the second from triggering the first. Widths, visibility
 * and sort markers live in the grid's own columns and are applied to the view again after each
 * model reset. An optional overlay view shares the model, selection and delegate to hold column 0
 * in place.
 */
#include "platform/grid/DBGrid.h"

#include "platform/data/DataSet.h"
#include "platform/forms/ErrorBoundary.h"
#include "platform/grid/GridDelegate.h"
#include "platform/grid/GridHeader.h"
#include "platform/grid/GridModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

namespace plat {

struct DBGrid::Private {
  std::unique_ptr<GridModel> model;
  GridHeader* header = nullptr;
  GridDelegate* delegate = nullptr;
  QTableView* frozen = nullptr; // shows column 0 over the scrolling columns
  // True while followDataSet moves the current cell, so the row-change handler does not send that
  // move back to the dataset as a user's choice.
  bool syncing = false;
  QMetaObject::Connection sourceLink;
  std::vector<QMetaObject::Connection> dataSetLinks;
};

namespace {

// Shared by the constructor and setReadOnly, so leaving read-only mode brings back the same
// triggers.
constexpr QAbstractItemView::EditTriggers editingTriggers =
    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed |
    QAbstractItemView::SelectedClicked;

} // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), d(std::make_unique<Private>())
{
  d->model = std::make_unique<GridModel>(*this);
  d->header = new GridHeader(*this, this);
  setHorizontalHeader(d->header);
  d->delegate = new GridDelegate(*this);
  setItemDelegate(d->delegate);
  // Creates the selection model that the currentRowChanged connection below needs, so it has to
  // come before that connection.
  setModel(d->model.get());
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(editingTriggers);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

  connect(d->header, &QHeaderView::sectionClicked, this, boundary([this](int section) {
            if (OnTitleClick)
              OnTitleClick(section);
          }));
  // Hiding a section reports size 0; storing that would lose the width the column needs when it is
  // shown again.
  connect(d->header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    if (section >= 0 && section < columnCount() && size > 0)
      columns_[static_cast<size_t>(section)].width = size;
    updateFrozenColumn();
  });
  // The frozen column's rows keep the heights the user gives the grid's rows.
  connect(verticalHeader(), &QHeaderView::sectionResized, this, [this](int row, int, int size) {
    if (d->frozen)
      d->frozen->setRowHeight(row, size);
  });
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            DataSet* shown = dataSet();
            if (d->syncing || !current.isValid() || !shown || !shown->active())
              return;
            // Leaving a row posts it; a refused post keeps the dataset, and so the grid, there.
            guarded([&] { shown->setRecNo(current.row()); });
            // If row 5 is clicked while the dataset refuses to leave record 3, recNo stays 3 and
            // the grid must return there. The return is queued because the view is still in the
            // middle of its own row change.
            if (shown->active() && shown->recNo() != current.row())
              QMetaObject::invokeMethod(
                  this, [this] { followDataSet(); }, Qt::QueuedConnection);
          });
  connect(d->model.get(), &QAbstractItemModel::modelReset, this, [this] {
    // A reset forgets the sections' sizes; the columns keep them.
    for (int index = 0; index < columnCount(); ++index) {
      setColumnWidth(index, column(index).width);
      setColumnHidden(index, !column(index).visible);
    }
    showSortMarkers();
    updateFrozenColumn();
    followDataSet();
  });
  connect(d->model.get(), &QAbstractItemModel::rowsInserted, this, [this] { followDataSet(); });
  connect(d->model.get(), &QAbstractItemModel::rowsRemoved, this, [this] { followDataSet(); });
}

DBGrid::~DBGrid()
{
  // Qt would drop these connections only in the QObject base destructor, after d is gone, and
  // their handlers use d.
  disconnect(d->sourceLink);
  for (const auto& link : d->dataSetLinks)
    disconnect(link);
  // The headers and the overlay read the columns: they must not outlive them.
  d->header->detach();
  if (d->frozen) {
    static_cast<GridHeader*>(d->frozen->horizontalHeader())->detach();
    d->frozen->setModel(nullptr);
  }
  // The model dies with d, before the QTableView base does, so the view lets go of it first.
  setModel(nullptr);
}

// A null source is accepted: the old link is dropped and linkDataSet passes a null dataset to the
// model.
void DBGrid::setDataSource(DataSource* source)
{
  disconnect(d->sourceLink);
  source_ = source;
  if (source)
    d->sourceLink = connect(source, &DataSource::dataSetReplaced, this, [this] { linkDataSet(); });
  linkDataSet();
}

void DBGrid::linkDataSet()
{
  // Also runs when the source swaps its dataset, so the old links go first; otherwise the grid
  // would follow two datasets at once.
  for (const auto& link : d->dataSetLinks)
    disconnect(link);
  d->dataSetLinks.clear();
  DataSet* shown = dataSet();
  d->model->setDataSet(shown);
  if (!shown)
    return;
  d->dataSetLinks.push_back(connect(shown, &DataSet::currentChanged, this, [this] { followDataSet(); }));
  // Whatever starts a post, the text still in the cell editor is part of the record.
  d->dataSetLinks.push_back(connect(shown, &DataSet::updateRecordRequested, this, [this, shown] {
    // An editor open on another row holds text that does not belong to the record being posted, so
    // it is left alone.
    if (d->delegate->editorRow() == shown->recNo())
      d->delegate->commitOpenEditor();
  }));
  // A cancelled or closed record takes the editor's text with it.
  d->dataSetLinks.push_back(connect(shown, &DataSet::stateChanged, this, [this, shown] {
    if (!shown->editing())
      d->delegate->discardOpenEditor();
  }));
}

bool DBGrid::cellEditorOpen() const
{
  return d->delegate->editorOpen();
}

DataSet* DBGrid::dataSet() const
{
  return source_ ? source_->dataSet() : nullptr;
}

int DBGrid::addColumn(const GridColumn& column)
{
  columns_.push_back(column);
  d->model->columnsChanged();
  updateGeometries();
  return columnCount() - 1;
}

int DBGrid::columnByField(const QString& fieldName) const
{
  // Field names match without regard to case; the first matching column wins.
  for (int index = 0; index < columnCount(); ++index)
    if (column(index).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
      return index;
  return -1;
}

void DBGrid::setColumnReadOnly(int index, bool readOnly)
{
  // at() throws std::out_of_range for a bad index; a negative one becomes a huge size_t and is
  // caught the same way.
  columns_.at(static_cast<size_t>(index)).readOnly = readOnly;
  viewport()->update();
}

void DBGrid::setColumnVisible(int index, bool visible)
{
  // The flag is kept beside the view's own state because a model reset hides or shows the columns
  // from it.
  columns_.at(static_cast<size_t>(index)).visible = visible;
  setColumnHidden(index, !visible);
}

void DBGrid::setSortMarker(int index, SortMarker marker)
{
  // Clearing every column first leaves at most one marker in the grid.
  for (auto& each : columns_)
    each.marker = SortMarker::None;
  columns_.at(static_cast<size_t>(index)).marker = marker;
  showSortMarkers();
}

void DBGrid::showSortMarkers()
{
  // Stays -1 when no column is marked, which makes the header show no indicator. Should several
  // columns have been added with markers, the last one counts.
  int marked = -1;
  Qt::SortOrder order = Qt::AscendingOrder;
  for (int index = 0; index < columnCount(); ++index) {
    if (column(index).marker != SortMarker::None) {
      marked = index;
      order = column(index).marker == SortMarker::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    }
  }
  // The view turns the marker off whenever sorting is off, and the grid never sorts itself.
  for (QHeaderView* header :
       {static_cast<QHeaderView*>(d->header), d->frozen ? d->frozen->horizontalHeader() : nullptr}) {
    if (!header)
      continue;
    header->setSortIndicatorShown(true);
    header->setSortIndicator(marked, order);
  }
}

void DBGrid::setReadOnly(bool readOnly)
{
  readOnly_ = readOnly;
  setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers : editingTriggers);
  // The overlay has edit triggers of its own, so column 0 would stay editable without this.
  if (d->frozen)
    d->frozen->setEditTriggers(editTriggers());
  viewport()->update();
}

void DBGrid::setFrozenFirstColumn(bool frozen)
{
  if (!frozen) {
    // The overlay is only hidden, and a later call with true shows the same view again without
    // repeating its connections.
    if (d->frozen)
      d->frozen->hide();
    return;
  }
  if (!d->frozen) {
    // An overlay view on the same model and selection shows column 0 while the others scroll.
    auto* view = new QTableView(this);
    view->setHorizontalHeader(new GridHeader(*this, view));
    view->setModel(d->model.get());
    // Must follow setModel, which gives the view a selection model of its own; sharing the grid's
    // keeps the current cell common to both views.
    view->setSelectionModel(selectionModel());
    view->setItemDelegate(d->delegate);
    view->setSelectionMode(selectionMode());
    view->setEditTriggers(editTriggers());
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Keyboard focus stays with the grid, whose keyPressEvent handles Esc.
    view->setFocusPolicy(Qt::NoFocus);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameStyle(QFrame::NoFrame);
    viewport()->stackUnder(view);
    connect(view->horizontalHeader(), &QHeaderView::sectionClicked, this, boundary([this](int section) {
              if (OnTitleClick)
                OnTitleClick(section);
            }));
    // The two scroll bars drive each other without looping, because setValue emits valueChanged
    // only when the value really changes.
    connect(view->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, view->verticalScrollBar(),
            &QAbstractSlider::setValue);
    d->frozen = view;
  }
  // Shown before the update below, which skips a hidden overlay.
  d->frozen->show();
  showSortMarkers();
  updateFrozenColumn();
}

void DBGrid::setRowsResizable(bool resizable)
{
  rowsResizable_ = resizable;
  verticalHeader()->setSectionResizeMode(resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
}

void DBGrid::updateFrozenColumn()
{
  QTableView* view = d->frozen;
  // isHidden() is true only for an overlay hidden explicitly, so the layout is also kept current
  // while the grid itself is not yet on screen.
  if (!view || view->isHidden())
    return;
  for (int index = 1; index < d->model->columnCount(); ++index)
    view->setColumnHidden(index, true);
  if (d->model->columnCount() > 0)
    view->setColumnWidth(0, columnWidth(0));
  view->verticalHeader()->setDefaultSectionSize(verticalHeader()->defaultSectionSize());
  view->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
  // With a vertical header 20 wide, a frame of 1, column 0 at 80, a header 24 high and a viewport
  // of 300, the overlay sits at (21, 1) and measures 80 by 324.
  view->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(),
                    d->model->columnCount() > 0 ? columnWidth(0) : 0,
                    viewport()->height() + horizontalHeader()->height());
  view->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

void DBGrid::resizeEvent(QResizeEvent* event)
{
  QTableView::resizeEvent(event);
  updateFrozenColumn();
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
  DataSet* shown = dataSet();
  // While a cell is being edited Esc is left to the view; otherwise it cancels the record.
  // Accepting it keeps the key from going on to a parent, where a dialog would close.
  if (event->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState && shown &&
      shown->editing()) {
    guarded([shown] { shown->cancel(); });
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

int DBGrid::rowCount() const
{
  return d->model->rowCount();
}

QString DBGrid::displayText(int row, int column) const
{
  return d->model->text(row, column);
}

void DBGrid::followDataSet()
{
  const DataSet* shown = dataSet();
  // The record number can be negative or lie past the rows the model has so far; the handlers for
  // inserted rows and resets call again once the model has changed.
  if (!shown || !shown->active() || shown->recNo() < 0 || shown->recNo() >= d->model->rowCount())
    return;
  const QModelIndex current = currentIndex();
  // On the right row already, the cell is left as it is, so the user's column and selection
  // survive.
  if (current.isValid() && current.row() == shown->recNo())
    return;
  // Keeps the current column, or starts at 0, and steps right past hidden ones: with 0 and 1
  // hidden and no current cell, it picks 2. The last column is taken even if hidden.
  int columnShown = current.isValid() ? current.column() : 0;
  while (columnShown < d->model->columnCount() - 1 && isColumnHidden(columnShown))
    ++columnShown;
  d->syncing = true;
  selectionModel()->setCurrentIndex(d->model->index(shown->recNo(), columnShown),
                                    QItemSelectionModel::ClearAndSelect);
  d->syncing = false;
}

} // namespace plat
