#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace draw {

// What a panel is drawn for; the user gives it before the draw.
struct DrawProject {
  QString name;   // 招标项目名称
  QString number; // 编号
  QString tenderer;
  QString evalTime; // 评标时间, as the user writes it
  QString evalPlace;
  QStringList bidders; // 投标单位, in the order given
  struct Person {
    QString ident;
    QString reason;
  };
  std::vector<Person> namedPersons; // left out by identity number, each with its reason
};

} // namespace draw
