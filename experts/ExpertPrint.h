#pragma once

#include "platform/printing/PrintDocument.h"

class QWidget;
namespace plat {
class DataSet;
class ListView;
} // namespace plat

#include <QImage>
#include <QString>

#include <utility>
#include <vector>

// The registration sheet on paper: the fields with their captions beside the photo, the memos
// across the page, then both specialty lists.
namespace expertprint {

struct Field {
  QString caption;
  QString value;
  bool wide = false; // across the row instead of half of it
};

struct Specialties {
  QString caption;
  std::vector<std::pair<QString, QString>> items; // code and name
};

struct Sheet {
  QString title;
  QString subtitle;
  std::vector<Field> fields;
  std::vector<Field> memos;
  QImage photo; // null when the expert has none
  QString noPhoto;
  Specialties audited;
  Specialties applied;
};

plat::PrintDocument document(const Sheet& sheet);

// The shown expert as the sheet shows him: each caption is the text of the sheet's own label.
Sheet sheetOf(const QWidget& form, const plat::DataSet& expert, const plat::ListView& audited,
              const plat::ListView& applied, const QImage& photo);

} // namespace expertprint
