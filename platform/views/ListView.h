#pragma once

#include "platform/Export.h"
#include "platform/forms/ImageList.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QDropEvent;
class QMimeData;
class QStandardItemModel;
class QStackedLayout;
class QStandardItem;

namespace plat {

// One entry of a list view. Sub-item k is shown as column k+1 in report style.
struct PLAT_API ListItem {
  QString caption;
  QStringList subItems;
  int imageIndex = -1;
};

enum class ViewStyle { Report, SmallIcon, List };

// List view on Qt model/view: report, small-icon and list styles over one model, single or
// multi selection, drag and drop between lists. Events fire after a change is complete.
class PLAT_API ListView final : public QWidget {
  Q_OBJECT
public:
  explicit ListView(QWidget* parent = nullptr);
  ~ListView() override;

  // Items
  int count() const;
  ListItem item(int index) const;
  void setItem(int index, const ListItem& item);
  int add(const ListItem& item);                     // appends; returns the new index
  void addItems(const std::vector<ListItem>& items); // appends all in one insertion, one change
  void remove(int index);
  void clear();
  QString caption(int index) const;
  QString subItem(int index, int sub) const; // empty when missing
  int imageIndex(int index) const;

  // Selection
  bool multiSelect() const { return multiSelect_; }
  void setMultiSelect(bool multi);
  int selectedIndex() const;                  // first selected item in list order, -1 for none
  std::vector<int> selectedIndexes() const;   // in list order
  void setSelected(int index, bool selected); // adds to or removes from the selection
  void selectOnly(int index);                 // -1 clears the selection
  void setHideSelection(bool hide);           // false keeps the selection visible unfocused

  // Look
  static constexpr int SmallIconColumnWidth = 112; // small icons sit on columns this wide
  ViewStyle viewStyle() const { return style_; }
  void setViewStyle(ViewStyle style);
  // The current style laid out afresh, as for a new width.
  void relayout();
  void addColumn(const QString& caption, int width = -1); // -1: takes the free width
  int columnCount() const;
  void setShowColumnHeaders(bool show);
  void setSmallImages(ImageList* images);
  ImageList* smallImages() const { return images_; }
  void setReadOnly(bool readOnly); // captions editable in place or not (default read-only)
  // Every item laid out at the size of the first: long lists lay out without measuring each.
  void setUniformItemSizes(bool uniform);

  // Drag and drop between lists
  void setDragEnabled(bool enabled);
  bool dragEnabled() const { return dragEnabled_; }
  QAbstractItemView* view() const;                 // the view of the current style
  QWidget* viewport() const;                       // where drags enter and drop
  static QString mimeType();                       // the mime data carries the source list
  std::unique_ptr<QMimeData> makeDragData() const; // what a drag from this list carries

  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

  std::function<void()> OnChange;                   // items or selection changed
  std::function<void()> OnDblClick;                 // double-click anywhere in the list
  std::function<bool(ListView* source)> OnDragOver; // empty or true accepts
  std::function<void(ListView* source)> OnDragDrop;
  std::function<void()> OnResize;

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void fireChange();
  void applyImages();
  void applyColumns();
  void applyPalette();
  void setupView(QAbstractItemView* view);
  QStandardItem* makeCell(const ListItem& item) const;
  void showSubItems(int row);
  void startDrag();
  bool dragEvent(QEvent* event); // drag enter, move and drop on a viewport
  static ListView* sourceOf(const QDropEvent& event);
  QPoint pressPos_;
  bool pressed_ = false;
  bool hideSelection_ = true;
  bool readOnly_ = true;
  int muted_ = 0; // our own multi-step changes report once, at their end
  QStandardItemModel* model_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QAbstractItemView* report_ = nullptr;
  QAbstractItemView* icons_ = nullptr;
  QPointer<ImageList> images_;
  ViewStyle style_ = ViewStyle::Report;
  bool multiSelect_ = false;
  bool dragEnabled_ = false;
  int tag_ = 0;
  std::vector<int> columnWidths_;
};

} // namespace plat
