#pragma once

#include "platform/Export.h"
#include "platform/forms/ImageList.h"

#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace plat {

// A record attached to a tree node; the node owns it.
class PLAT_API NodeRecord {
public:
  virtual ~NodeRecord() = default;
};

class TreeView;

// A node with text, image, selected image, state image and an owned record.
class PLAT_API TreeNode final : public QTreeWidgetItem {
public:
  TreeNode() = default;
  explicit TreeNode(const QString& text) : caption_(text) {}

  QString text() const { return caption_.toString(); }
  void setText(const QString& text) { setData(0, Qt::DisplayRole, text); }

  int imageIndex() const { return image_; }
  void setImageIndex(int index);
  int selectedIndex() const { return selected_; }
  void setSelectedIndex(int index);
  int stateIndex() const { return state_; }
  void setStateIndex(int index);

  using QTreeWidgetItem::setData;
  NodeRecord* data() const { return record_.get(); }
  void setData(std::unique_ptr<NodeRecord> record) { record_ = std::move(record); }
  std::unique_ptr<NodeRecord> takeData() { return std::move(record_); }

  TreeNode* parentNode() const { return static_cast<TreeNode*>(parent()); }
  TreeNode* child(int index) const { return static_cast<TreeNode*>(QTreeWidgetItem::child(index)); }
  int count() const { return childCount(); }
  bool hasChildren() const { return childCount() > 0; }
  int level() const; // 0 for a top-level node
  bool expanded() const { return isExpanded(); }

  void deleteChildren();

  // The icon is composed from the image indexes when the view asks for it.
  QVariant data(int column, int role) const override;
  void setData(int column, int role, const QVariant& value) override;

private:
  void changed(); // repaints the node's row
  // The caption held as one value rather than in Qt's per-column role lists, which cost several
  // allocations a node in a level of thousands.
  QVariant caption_;
  int image_ = -1;
  int selected_ = -1;
  int state_ = -1;
  std::unique_ptr<NodeRecord> record_;
};

// Tree view with the events of a classic component tree: changing (before the selection
// moves), change, expanding (before), expanded and collapsed. Handlers run inside the error
// boundary when Qt triggers them.
class PLAT_API TreeView final : public QTreeWidget {
  Q_OBJECT
public:
  explicit TreeView(QWidget* parent = nullptr);
  ~TreeView() override;

  void setImages(ImageList* images);
  void setStateImages(ImageList* images);
  ImageList* images() const { return images_; }
  ImageList* stateImages() const { return stateImages_; }

  // Adds a node as the last child of parent (top level when parent is null). The parent may be a
  // node that is not in the tree yet.
  TreeNode* addChild(TreeNode* parent, const QString& text);
  TreeNode* addChild(TreeNode* parent, std::unique_ptr<TreeNode> node);
  // A node outside the tree, to be given its caption, images, record and children before
  // addChildren puts it in.
  std::unique_ptr<TreeNode> newNode(const QString& text) const;
  // Adds the nodes, with what they hold, as the last children of parent in one insertion, so the
  // view lays out a level of thousands once.
  void addChildren(TreeNode* parent, std::vector<std::unique_ptr<TreeNode>> nodes);
  void deleteNode(TreeNode* node); // frees the node, its children and their records

  TreeNode* selected() const;
  void select(TreeNode* node); // runs OnChanging and OnChange as a user's click does
  TreeNode* topNode(int index) const { return static_cast<TreeNode*>(topLevelItem(index)); }

  void expandNode(TreeNode* node);   // runs OnExpanding, then OnExpanded
  void collapseNode(TreeNode* node); // runs OnCollapsed

  bool isReadOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly);

  // Every node, depth first, for walking the whole tree.
  template <class Fn> void forEachNode(Fn&& fn) const
  {
    for (int i = 0; i < topLevelItemCount(); ++i)
      walk(static_cast<TreeNode*>(topLevelItem(i)), fn);
  }

  std::function<bool(TreeNode* node)> OnChanging; // false keeps the selection
  std::function<void(TreeNode* node)> OnChange;
  std::function<bool(TreeNode* node)> OnExpanding; // false keeps the node collapsed
  std::function<void(TreeNode* node)> OnExpanded;
  std::function<void(TreeNode* node)> OnCollapsed;

  void keyboardSearch(const QString& search) override;

protected:
  // Every way a user moves the selection asks OnChanging first.
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

private:
  template <class Fn> static void walk(TreeNode* node, Fn& fn)
  {
    fn(node);
    for (int i = 0; i < node->childCount(); ++i)
      walk(node->child(i), fn);
  }
  friend class TreeNode;
  void nodeChanged(TreeNode* node);
  void refreshIcons();
  QIcon composedIcon(int image, int selected, int state) const;
  mutable std::map<std::tuple<int, int, int>, QIcon> iconCache_;
  bool allowChange(const QModelIndex& index); // a change that Qt starts, inside the boundary
  void userSelect(QTreeWidgetItem* item);
  void currentMoved(QTreeWidgetItem* current);
  // Expansion as the user asks for it: the events run inside the boundary.
  void userExpand(TreeNode* node);
  void userCollapse(TreeNode* node);
  bool runExpand(TreeNode* node); // OnExpanding, then the expansion; false when refused
  void expandedByQt(QTreeWidgetItem* item);
  void collapsedByQt(QTreeWidgetItem* item);
  QSize imageSize() const;
  bool inExpand_ = false;
  bool focusing_ = false;
  QPointer<ImageList> images_;
  QPointer<ImageList> stateImages_;
  bool readOnly_ = true;
  bool inSelect_ = false;
};

} // namespace plat
