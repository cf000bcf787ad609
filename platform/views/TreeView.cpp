#include "platform/views/TreeView.h"

#include "platform/forms/ErrorBoundary.h"
#include "platform/forms/ImageList.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScopedValueRollback>

#include <utility>

namespace plat {

namespace {

// Display and edit are one value, as in any tree widget item.
bool isCaption(int column, int role)
{
  return column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole);
}

} // namespace

// A changed image repaints the node's row; setting the same one again costs nothing.
void TreeNode::setImageIndex(int index)
{
  if (std::exchange(image_, index) != index)
    changed();
}

void TreeNode::setSelectedIndex(int index)
{
  if (std::exchange(selected_, index) != index)
    changed();
}

void TreeNode::setStateIndex(int index)
{
  if (std::exchange(state_, index) != index)
    changed();
}

int TreeNode::level() const
{
  int level = 0;
  for (const QTreeWidgetItem* up = parent(); up; up = up->parent())
    ++level;
  return level;
}

void TreeNode::deleteChildren()
{
  qDeleteAll(takeChildren());
}

void TreeNode::setData(int column, int role, const QVariant& value)
{
  if (!isCaption(column, role)) {
    QTreeWidgetItem::setData(column, role, value);
    return;
  }
  if (caption_ == value)
    return;
  caption_ = value;
  changed();
}

void TreeNode::changed()
{
  // A node not yet in a tree has no view to tell: the level being built costs nothing here.
  QTreeWidget* tree = treeWidget();
  if (!tree)
    return;
  // Qt's own notice names the node's columns as it holds them, and a node holds none: the tree
  // names the one column it shows.
  if (auto* own = qobject_cast<TreeView*>(tree))
    own->nodeChanged(this);
  else
    emitDataChanged();
}

QVariant TreeNode::data(int column, int role) const
{
  if (isCaption(column, role))
    return caption_;
  // Nothing is stored per node: thousands of nodes share the few icons the tree has composed.
  if (column != 0 || role != Qt::DecorationRole)
    return QTreeWidgetItem::data(column, role);
  const auto* tree = qobject_cast<const TreeView*>(treeWidget());
  if (!tree)
    return {};
  return tree->composedIcon(image_, selected_ >= 0 ? selected_ : image_, state_);
}

QIcon TreeView::composedIcon(int image, int selected, int state) const
{
  if (!images_ && !stateImages_)
    return {};
  // Trees hold thousands of nodes but only a few distinct image combinations: compose each once.
  const auto key = std::make_tuple(image, selected, state);
  if (const auto found = iconCache_.find(key); found != iconCache_.end())
    return found->second;

  // The state image stands left of the image, as in a classic tree; its column is kept for every
  // node once the tree has state images, so the captions stay aligned.
  const QSize size = imageSize();
  const auto compose = [&](int imageIndex) {
    QPixmap pixmap(stateImages_ ? size.width() * 2 : size.width(), size.height());
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    int x = 0;
    if (stateImages_) {
      if (state >= 0)
        stateImages_->icon(state).paint(&painter, QRect(QPoint(0, 0), size));
      x = size.width();
    }
    if (images_ && imageIndex >= 0)
      images_->icon(imageIndex).paint(&painter, QRect(QPoint(x, 0), size));
    return pixmap;
  };
  QIcon icon;
  icon.addPixmap(compose(image), QIcon::Normal);
  icon.addPixmap(compose(selected), QIcon::Selected);
  iconCache_.emplace(key, icon);
  return icon;
}

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent)
{
  setColumnCount(1);
  setHeaderHidden(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every node is one line beside an image of one size, as in a classic tree; the view need not
  // measure each row of a level of thousands.
  setUniformRowHeights(true);
  // Expansion goes through our own handlers, so the expanding event runs first.
  setExpandsOnDoubleClick(false);

  // Changes that no user asked for (a removed current node) still report where the selection went.
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { currentMoved(current); });
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { expandedByQt(item); });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { collapsedByQt(item); });
}

TreeView::~TreeView()
{
  // Free the nodes and their records while the tree is whole and without running any handler.
  blockSignals(true);
  clear();
}

void TreeView::nodeChanged(TreeNode* node)
{
  const QModelIndex index = indexFromItem(node);
  if (index.isValid())
    emit model()->dataChanged(index, index);
}

void TreeView::setImages(ImageList* images)
{
  images_ = images;
  refreshIcons();
}

void TreeView::setStateImages(ImageList* images)
{
  stateImages_ = images;
  refreshIcons();
}

QSize TreeView::imageSize() const
{
  return QSize(16, 16);
}

void TreeView::refreshIcons()
{
  iconCache_.clear();
  const QSize size = imageSize();
  setIconSize(stateImages_ ? QSize(size.width() * 2, size.height()) : size);
  viewport()->update();
}

std::unique_ptr<TreeNode> TreeView::newNode(const QString& text) const
{
  auto node = std::make_unique<TreeNode>(text);
  if (!readOnly_)
    node->setFlags(node->flags() | Qt::ItemIsEditable);
  return node;
}

TreeNode* TreeView::addChild(TreeNode* parent, const QString& text)
{
  return addChild(parent, newNode(text));
}

TreeNode* TreeView::addChild(TreeNode* parent, std::unique_ptr<TreeNode> node)
{
  if (parent)
    parent->addChild(node.get());
  else
    addTopLevelItem(node.get());
  return node.release();
}

void TreeView::addChildren(TreeNode* parent, std::vector<std::unique_ptr<TreeNode>> nodes)
{
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(nodes.size()));
  for (const auto& node : nodes)
    items.append(node.get());
  if (parent)
    parent->addChildren(items);
  else
    addTopLevelItems(items);
  for (auto& node : nodes)
    node.release();
}

void TreeView::deleteNode(TreeNode* node)
{
  delete node;
}

TreeNode* TreeView::selected() const
{
  return static_cast<TreeNode*>(currentItem());
}

void TreeView::select(TreeNode* node)
{
  if (node == selected())
    return;
  if (OnChanging && !OnChanging(node))
    return;
  {
    const QScopedValueRollback<bool> selecting(inSelect_, true);
    setCurrentItem(node);
  }
  if (node)
    scrollToItem(node);
  if (OnChange)
    OnChange(node);
}

bool TreeView::allowChange(const QModelIndex& index)
{
  if (!OnChanging)
    return true;
  auto* node = static_cast<TreeNode*>(itemFromIndex(index));
  bool allow = false;
  guarded([&] { allow = OnChanging(node); });
  return allow;
}

void TreeView::userSelect(QTreeWidgetItem* item)
{
  if (!item || item == currentItem())
    return;
  const QPersistentModelIndex target = indexFromItem(item);
  if (allowChange(target) && target.isValid())
    setCurrentItem(itemFromIndex(target));
}

void TreeView::currentMoved(QTreeWidgetItem* current)
{
  if (inSelect_ || !OnChange)
    return;
  auto* node = static_cast<TreeNode*>(current);
  guarded([&] { OnChange(node); });
}

void TreeView::keyboardSearch(const QString& search)
{
  // The next visible node whose caption starts with the typed text, from below the current one.
  if (search.isEmpty() || topLevelItemCount() == 0)
    return;
  QTreeWidgetItem* start = currentItem() ? currentItem() : topLevelItem(0);
  QTreeWidgetItem* item = start;
  do {
    item = itemBelow(item) ? itemBelow(item) : topLevelItem(0);
    if (item->text(0).startsWith(search, Qt::CaseInsensitive)) {
      userSelect(item);
      return;
    }
  } while (item != start);
}

QModelIndex TreeView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
  // Focus alone selects nothing, as in a classic tree.
  if (focusing_)
    return {};
  const QModelIndex next = QTreeWidget::moveCursor(cursorAction, modifiers);
  if (!next.isValid() || next == currentIndex())
    return next;
  const QPersistentModelIndex target(next);
  if (!allowChange(target) || !target.isValid())
    return currentIndex();
  return target;
}

void TreeView::focusInEvent(QFocusEvent* event)
{
  const QScopedValueRollback<bool> focusing(focusing_, true);
  QTreeWidget::focusInEvent(event);
}

bool TreeView::runExpand(TreeNode* node)
{
  if (OnExpanding && !OnExpanding(node))
    return false;
  // The expanding event may have found that there is nothing below after all.
  if (!node->hasChildren())
    return false;
  {
    const QScopedValueRollback<bool> expanding(inExpand_, true);
    node->setExpanded(true);
  }
  if (OnExpanded)
    OnExpanded(node);
  return true;
}

void TreeView::expandNode(TreeNode* node)
{
  if (node && !node->isExpanded())
    runExpand(node);
}

void TreeView::collapseNode(TreeNode* node)
{
  if (!node || !node->isExpanded())
    return;
  {
    const QScopedValueRollback<bool> collapsing(inExpand_, true);
    node->setExpanded(false);
  }
  if (OnCollapsed)
    OnCollapsed(node);
}

void TreeView::userExpand(TreeNode* node)
{
  guarded([&] { expandNode(node); });
}

void TreeView::userCollapse(TreeNode* node)
{
  guarded([&] { collapseNode(node); });
}

void TreeView::expandedByQt(QTreeWidgetItem* item)
{
  // Expanded by a path of Qt's own: the events follow, and a refusal folds the node again.
  if (inExpand_)
    return;
  auto* node = static_cast<TreeNode*>(item);
  guarded([&] {
    if (OnExpanding && !OnExpanding(node)) {
      const QScopedValueRollback<bool> collapsing(inExpand_, true);
      node->setExpanded(false);
      return;
    }
    if (OnExpanded)
      OnExpanded(node);
  });
}

void TreeView::collapsedByQt(QTreeWidgetItem* item)
{
  if (inExpand_ || !OnCollapsed)
    return;
  auto* node = static_cast<TreeNode*>(item);
  guarded([&] { OnCollapsed(node); });
}

void TreeView::setReadOnly(bool readOnly)
{
  readOnly_ = readOnly;
  setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                           : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  forEachNode([readOnly](TreeNode* node) {
    node->setFlags(readOnly ? node->flags() & ~Qt::ItemIsEditable : node->flags() | Qt::ItemIsEditable);
  });
}

namespace {

// The expand button of a row lies in the indentation just left of the item.
bool onBranch(const QTreeView& tree, const QModelIndex& index, const QPoint& pos)
{
  const QRect item = tree.visualRect(index);
  const QRect branch(item.left() - tree.indentation(), item.top(), tree.indentation(), item.height());
  return branch.contains(pos);
}

} // namespace

void TreeView::mousePressEvent(QMouseEvent* event)
{
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  if (event->button() == Qt::LeftButton && index.isValid() && onBranch(*this, index, pos)) {
    auto* node = static_cast<TreeNode*>(itemFromIndex(index));
    if (node->hasChildren()) {
      if (node->isExpanded())
        userCollapse(node);
      else
        userExpand(node);
      event->accept();
      return;
    }
  }
  if (index.isValid() && index != currentIndex()) {
    const QPersistentModelIndex target(index);
    if (!allowChange(target) || !target.isValid()) {
      event->accept();
      return;
    }
    // OnChanging may have reshaped the tree under the cursor: select the node that was clicked.
    if (indexAt(pos) != target) {
      setCurrentItem(itemFromIndex(target));
      event->accept();
      return;
    }
  }
  QTreeWidget::mousePressEvent(event);
}

void TreeView::mouseMoveEvent(QMouseEvent* event)
{
  // Dragging with a button down would move the selection past OnChanging.
  if (event->buttons() != Qt::NoButton) {
    event->accept();
    return;
  }
  QTreeWidget::mouseMoveEvent(event);
}

void TreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  if (event->button() != Qt::LeftButton || !index.isValid()) {
    QTreeWidget::mouseDoubleClickEvent(event);
    return;
  }
  auto* node = static_cast<TreeNode*>(itemFromIndex(index));
  // On the button the second click toggles again; on the caption a double-click toggles once.
  if (!onBranch(*this, index, pos))
    QTreeWidget::mouseDoubleClickEvent(event);
  if (node->hasChildren() && state() == NoState) {
    if (node->isExpanded())
      userCollapse(node);
    else
      userExpand(node);
  }
  event->accept();
}

void TreeView::keyPressEvent(QKeyEvent* event)
{
  auto* node = static_cast<TreeNode*>(currentItem());
  if (node && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Plus:
    case Qt::Key_Asterisk:
      if (!node->isExpanded() && node->hasChildren()) {
        userExpand(node);
        event->accept();
        return;
      }
      if (event->key() == Qt::Key_Asterisk) {
        event->accept();
        return;
      }
      break;
    case Qt::Key_Left:
    case Qt::Key_Minus:
      if (node->isExpanded()) {
        userCollapse(node);
        event->accept();
        return;
      }
      break;
    default:
      break;
    }
  }
  QTreeWidget::keyPressEvent(event);
}

} // namespace plat
