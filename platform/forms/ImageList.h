#pragma once

#include "platform/Export.h"

#include <QIcon>
#include <QObject>
#include <QString>

#include <vector>

namespace plat {

// Named icons addressed by index. The host owns one and shares it with every form.
class PLAT_API ImageList final : public QObject {
  Q_OBJECT
public:
  explicit ImageList(QObject* parent = nullptr);

  int add(const QString& name, const QIcon& icon); // returns the new index
  int indexOf(const QString& name) const;          // -1 when unknown
  QIcon icon(int index) const;                     // null icon when out of range
  QString name(int index) const;
  int count() const { return static_cast<int>(entries_.size()); }

private:
  struct Entry {
    QString name;
    QIcon icon;
  };
  std::vector<Entry> entries_;
};

} // namespace plat
