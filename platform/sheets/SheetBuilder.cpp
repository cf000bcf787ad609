/*
 * Gathers cells into the current row and, at each endRow, into the content. Cells hold small
 * values themselves and refer by index to texts and other values in one store, which every row
 * shares and keeps alive after the builder is gone.
 */
#include "platform/sheets/SheetBuilder.h"

#include <QDate>

namespace plat {

SheetBuilder::SheetBuilder(size_t sharedTexts)
    : values_(std::make_shared<SheetValues>()), shared_(sharedTexts, 0)
{
}

quint32 SheetBuilder::store(const QString& text)
{
  // The start is the length before appending, so this must come first.
  values_->texts.push_back({static_cast<quint32>(values_->chars.size()), static_cast<quint32>(text.size())});
  values_->chars += text;
  return static_cast<quint32>(values_->texts.size() - 1);
}

void SheetBuilder::addText(int column, const QString& text)
{
  if (text.isEmpty())
    return;
  SheetCell cell;
  cell.column = column;
  cell.index = store(text);
  row_.push_back(cell);
}

void SheetBuilder::addShared(int column, size_t index, const QString& text)
{
  if (text.isEmpty())
    return;
  // Zero means not stored yet, so places are kept one higher: the text at index 0 is noted as 1. A
  // repeated text is stored once.
  quint32& place = shared_[index];
  if (place == 0)
    place = store(text) + 1;
  SheetCell cell;
  cell.column = column;
  cell.index = place - 1;
  row_.push_back(cell);
}

void SheetBuilder::add(int column, const QVariant& value)
{
  SheetCell cell;
  cell.column = column;
  switch (value.typeId()) {
  case QMetaType::QString:
    addText(column, value.toString());
    return;
  case QMetaType::Double:
    cell.type = SheetCell::Type::Number;
    cell.number = value.toDouble();
    break;
  case QMetaType::Bool:
    cell.type = SheetCell::Type::Bool;
    cell.flag = value.toBool();
    break;
  case QMetaType::QDate:
    cell.type = SheetCell::Type::Date;
    cell.day = value.toDate().toJulianDay();
    break;
  default:
    if (value.isNull())
      return;
    cell.type = SheetCell::Type::Other;
    cell.index = static_cast<quint32>(values_->others.size());
    values_->others.push_back(value);
    break;
  }
  row_.push_back(cell);
}

void SheetBuilder::endRow(int number)
{
  // Empty rows are left out, but numbers are kept, so they may have gaps.
  if (!row_.empty())
    content_.rows.push_back({number, std::vector<SheetCell>(row_.begin(), row_.end()), values_});
  row_.clear();
}

// Moves the content out, so call it once, after the last endRow.
SheetContent SheetBuilder::finish()
{
  // Held until the import ends: no spare room kept.
  content_.rows.shrink_to_fit();
  values_->chars.squeeze();
  values_->texts.shrink_to_fit();
  values_->others.shrink_to_fit();
  return std::move(content_);
}

} // namespace plat
