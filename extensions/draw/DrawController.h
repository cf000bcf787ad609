#pragma once

#include "extensions/draw/ConflictCheck.h"
#include "extensions/draw/DrawRecord.h"
#include "query/DrawHooks.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace plat {
class ListView;
class NumberBox;
} // namespace plat

namespace draw {

// A draw that is kept: the project's conflicts left out, one member per employer, alternates
// after the panel, reasons for every step off the random path, and the record written when
// the panel is accepted.
class DrawController final : public DrawHooks {
public:
  struct Setup {
    DrawProject project;
    int alternates = 2;
    bool onePerEmployer = true;
    std::vector<ConflictCheck::Finding> findings; // with the user's choices made
    QHash<QString, QString> employers;            // Ident to 工作单位, the tenant's experts
  };
  explicit DrawController(Setup setup);

  // The record as written by the last accepted "确定"; seq 0 before.
  const DrawRecord& written() const { return written_; }
  // Runs after a record was written, before the dialog closes: the report is offered there.
  std::function<void(const DrawRecord& record)> OnWritten;

  void attached(TSelectAttend& dialog) override;
  bool admits(const QString& ident) override;
  void candidatesLoaded() override;
  std::optional<QString> directReason(const plat::ListItem& candidate) override;
  std::optional<QString> absenceReason(const plat::ListItem& member) override;
  void moved(const plat::ListItem& member, std::optional<int> index, int count,
             const QString& reason) override;
  void absent(int seat, const plat::ListItem& member, const QString& reason) override;
  void reset() override;
  void panelChanged() override;
  bool accept() override;

private:
  QString employerOf(const QString& ident) const; // normalised; empty blocks no one
  void holdBack(const QString& ident);            // candidates of this member's employer go
  void drawAlternates();
  DrawRecord::Pick pickOf(const plat::ListItem& item, DrawRecord::Pick::Role role, std::optional<int> index,
                          int count, const QString& reason) const;
  DrawRecord record() const;
  void loadStatus(); // the level's suspended and unavailable experts, with their reasons
  std::vector<ConflictCheck::Finding> findings() const; // the project's, then the level's status

  Setup setup_;
  TSelectAttend* dialog_ = nullptr;
  plat::ListView* candidates_ = nullptr;
  plat::ListView* panel_ = nullptr;
  plat::ListView* alternateList_ = nullptr;
  plat::NumberBox* size_ = nullptr;
  QLabel* info_ = nullptr;
  QPushButton* showList_ = nullptr;
  QSet<QString> excluded_;
  std::vector<ConflictCheck::Finding> status_;
  QSet<QString> seatedEmployers_; // of the members and alternates
  std::vector<DrawRecord::Candidate> listed_;
  std::vector<DrawRecord::Pick> picks_;
  std::vector<DrawRecord::Absence> absences_;
  bool alternatesDrawn_ = false;
  DrawRecord written_;
};

} // namespace draw
