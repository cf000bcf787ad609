/*
 * Stores name and icon pairs in a vector that only grows, so an index stays valid for the life of
 * the list.
 */
#include "platform/forms/ImageList.h"

namespace plat {

ImageList::ImageList(QObject* parent) : QObject(parent) {}

int ImageList::add(const QString& name, const QIcon& icon)
{
  entries_.push_back({name, icon});
  return count() - 1;
}

int ImageList::indexOf(const QString& name) const
{
  // Names match case-sensitively, and the first of several equal names wins.
  for (int i = 0; i < count(); ++i) {
    if (entries_[static_cast<size_t>(i)].name == name)
      return i;
  }
  return -1;
}

QIcon ImageList::icon(int index) const
{
  if (index < 0 || index >= count())
    return {};
  return entries_[static_cast<size_t>(index)].icon;
}

QString ImageList::name(int index) const
{
  if (index < 0 || index >= count())
    return {};
  return entries_[static_cast<size_t>(index)].name;
}

} // namespace plat
