#include "bench/BenchCase.h"
#include "bench/BenchFill.h"
#include "bench/BenchHost.h"
#include "bench/BenchStatement.h"
#include "bench/FormFont.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Form.h"
#include "platform/views/ListView.h"
#include "query/Selectattends.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QHeaderView>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using bench::BenchFill;
using bench::BenchStatement;
using bench::Target;

// In the register every expert is audited for a specialty of the level below "A.": drawing for
// that top class offers all of them.
const QString topClass = QStringLiteral("A.");

// The draw dialog open in the host's main window, with the candidate statement it ran for the
// top class.
struct Draw {
  explicit Draw(const Target& target)
      : fill(BenchFill::of(target)), host(fill.connectionString(), fill.kind())
  {
    host.window().show();
    dialog.reset(plat::create<TSelectAttend>(&host.window()));
    dialog->setCaption(QStringLiteral("评标专家抽取"));
    candidates = dialog->findChild<plat::ListView*>(QStringLiteral("ExpertList"));
    query = dialog->findChild<plat::Query*>(QStringLiteral("ADOQuery"));
    if (!candidates || !query)
      throw std::runtime_error("the draw dialog has no candidate list or query");
    dialog->LoadCategory(topClass);
    dialog->show();
    layOut();
    check();
    statement = query->sql();
    values = BenchStatement::parameters(*query);
  }
  ~Draw() { dialog.reset(); }

  // The list laid out to its last candidate and painted, as the user sees it.
  void layOut() const
  {
    QAbstractItemView* view = candidates->view();
    benchmark::DoNotOptimize(view->visualRect(view->model()->index(candidates->count() - 1, 0)));
    QApplication::processEvents();
  }

  void check() const
  {
    if (!host.errors().isEmpty())
      throw std::runtime_error(host.errors().constFirst().toStdString());
    if (candidates->count() != fill.target().experts)
      throw std::runtime_error("not every candidate was listed");
  }

  // The candidate statement as the dialog ran it, with its values.
  void restore() const
  {
    query->setSql(statement);
    for (const auto& [name, value] : values)
      query->setParam(name, value);
  }

  BenchFill& fill;
  BenchHost host;
  std::unique_ptr<TSelectAttend> dialog;
  plat::ListView* candidates = nullptr;
  plat::Query* query = nullptr;
  QStringList statement;
  std::vector<std::pair<QString, QVariant>> values;
};

// What the user waits for: the level chain and every candidate listed and laid out.
void loadCandidates(benchmark::State& state, const Target& target)
{
  Draw& draw = bench::shared<Draw>(target);
  for (auto _ : state) {
    draw.dialog->LoadCategory(topClass);
    draw.layOut();
  }
  draw.check();
}

// The share of the platform's dataset: the candidate statement opened and closed, nothing listed.
void openCandidateQuery(benchmark::State& state, const Target& target)
{
  Draw& draw = bench::shared<Draw>(target);
  int rows = 0;
  for (auto _ : state) {
    draw.restore();
    draw.query->open();
    rows = draw.query->recordCount();
    draw.query->close();
  }
  if (rows != target.experts)
    throw std::runtime_error("the statement did not return every candidate");
}

void candidateStatement(benchmark::State& state, const Target& target)
{
  Draw& draw = bench::shared<Draw>(target);
  draw.restore();
  BenchStatement statement = BenchStatement::of(draw.fill, *draw.query);
  for (auto _ : state) {
    const BenchStatement::Rows rows = statement.read();
    if (static_cast<int>(rows.size()) != target.experts)
      throw std::runtime_error("the statement did not return every candidate");
    benchmark::DoNotOptimize(rows.data());
  }
}

// The level chain of the top class as the dialog asks for it: the top and the class itself.
const QString chainText =
    QStringLiteral("SELECT Id, Name FROM TEN_CATEGORY\nWHERE Inc = 1 AND Id IN (:Id0, :Id1)\n"
                   "ORDER BY Id");

// The draw in plain Qt: both statements read through the client, the levels put into a combo box,
// each candidate free today into a one-column report list with its icon, the phone and number
// riding along, in the order read, laid out in a list of the dialog's size.
struct PlainDraw {
  explicit PlainDraw(const Target& target)
      : draw(bench::shared<Draw>(target)),
        chain(draw.fill, chainText,
              {{QStringLiteral("Id0"), QStringLiteral(".")}, {QStringLiteral("Id1"), topClass}}),
        candidates(candidateStatementOf(draw))
  {
    window.setFixedSize(draw.dialog->size());
    window.setFont(bench::formFont());
    auto* layout = new QVBoxLayout(&window);
    levels = new QComboBox(&window);
    levels->setMinimumWidth(220);
    layout->addWidget(levels, 0, Qt::AlignLeft);
    view = new QTreeView(&window);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setIconSize(QSize(16, 16));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setModel(&model);
    view->setFixedSize(draw.candidates->size());
    model.setHorizontalHeaderLabels({QStringLiteral("专家列表")});
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(view);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkBlue);
    icon = QIcon(pixmap);
    window.show();
    QApplication::processEvents();
  }

  static BenchStatement candidateStatementOf(const Draw& draw)
  {
    draw.restore();
    return BenchStatement::of(draw.fill, *draw.query);
  }

  void load()
  {
    levels->clear();
    model.removeRows(0, model.rowCount());
    {
      const BenchStatement::Rows rows = chain.read();
      for (const auto& row : rows)
        levels->addItem(BenchStatement::text(row[1]));
      levels->setCurrentIndex(levels->count() - 1);
    }
    const BenchStatement::Rows rows = candidates.read();
    const size_t name = candidates.column("Name"), ident = candidates.column("Ident"),
                 callOn = candidates.column("CallOn"), canAttend = candidates.column("CanAttend");
    const QDateTime today = QDate::currentDate().startOfDay();
    // Each item copied from a finished one: one allocation for its roles.
    QStandardItem prototype(icon, QString());
    prototype.setEditable(false);
    prototype.setData(QStringList(), Qt::UserRole);
    QList<QStandardItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const auto& row : rows) {
      // Free only once his date lies before today
      if (!BenchStatement::isNull(row[canAttend]) &&
          !(QDateTime::fromString(BenchStatement::text(row[canAttend]), Qt::ISODate) < today))
        continue;
      QStandardItem* item = prototype.clone();
      item->setText(BenchStatement::text(row[name]));
      item->setData(QStringList{BenchStatement::text(row[callOn]), BenchStatement::text(row[ident])},
                    Qt::UserRole);
      items << item;
    }
    model.invisibleRootItem()->appendRows(items);
    benchmark::DoNotOptimize(view->visualRect(model.index(model.rowCount() - 1, 0)));
    QApplication::processEvents();
  }

  Draw& draw;
  BenchStatement chain;
  BenchStatement candidates;
  QWidget window;
  QComboBox* levels = nullptr;
  QTreeView* view = nullptr;
  QStandardItemModel model;
  QIcon icon;
};

void loadDisplayFloor(benchmark::State& state, const Target& target)
{
  PlainDraw& plain = bench::shared<PlainDraw>(target);
  for (auto _ : state)
    plain.load();
  const int last = plain.model.rowCount() - 1;
  if (plain.model.rowCount() != plain.draw.candidates->count() || last < 0 ||
      plain.model.item(0)->text() != plain.draw.candidates->caption(0) ||
      plain.model.item(last)->text() != plain.draw.candidates->caption(last) ||
      plain.levels->count() !=
          plain.draw.dialog->findChild<QComboBox*>(QStringLiteral("ActiveCategory"))->count())
    throw std::runtime_error("the plain list holds other rows than the dialog");
}

const bench::Join joinStatement({.name = "DrawCandidateStatement", .body = &candidateStatement});
const bench::Join joinOpenQuery({.name = "DrawOpenCandidateQuery",
                                 .body = &openCandidateQuery,
                                 .floor = "DrawCandidateStatement"});
const bench::Join joinDisplayFloor({.name = "DrawDisplayFloor",
                                    .body = &loadDisplayFloor,
                                    .floor = "DrawCandidateStatement"});
const bench::Join joinLoad({.name = "DrawLoadCandidates",
                            .body = &loadCandidates,
                            .floor = "DrawDisplayFloor",
                            .secondFloor = "DrawCandidateStatement",
                            .goal = 1.5});

} // namespace
