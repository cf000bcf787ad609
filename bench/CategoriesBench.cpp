#include "bench/BenchCase.h"
#include "bench/BenchFill.h"
#include "bench/BenchHost.h"
#include "bench/BenchStatement.h"
#include "categories/Categorycodes.h"
#include "platform/data/DataSet.h"
#include "platform/views/TreeView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiArea>
#include <QPixmap>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTreeWidget>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using bench::BenchFill;
using bench::BenchStatement;
using bench::Target;

// The category window open on the register with the host's own services, its tree showing "A.",
// the category that holds the level of 5,000.
struct CategoryWindow {
  explicit CategoryWindow(const Target& target)
      : fill(BenchFill::of(target)), host(fill.connectionString(), fill.kind())
  {
    host.window().show();
    form.reset(plat::create<TCategoryCode>(&host.window()));
    form->showForm();
    QApplication::processEvents();
    tree = form->findChild<plat::TreeView*>(QStringLiteral("CodeTree"));
    levels = form->findChild<plat::Query*>(QStringLiteral("ADOQuery2"));
    if (!tree || !levels || tree->topNode(0)->count() != 1)
      throw std::runtime_error("the category window did not open on the register");
    level = tree->topNode(0)->child(0);
  }
  ~CategoryWindow() { form.reset(); }

  // Back to an unopened level: collapsed, with its placeholder only.
  void forget()
  {
    tree->collapseNode(level);
    level->deleteChildren();
    tree->addChild(level, QString());
    QApplication::processEvents();
  }

  void check() const
  {
    if (!host.errors().isEmpty())
      throw std::runtime_error(host.errors().constFirst().toStdString());
    if (level->count() != BenchFill::LevelSize)
      throw std::runtime_error("the level was not loaded whole");
  }

  // The level's statement as the window runs it.
  QString statement()
  {
    forget();
    tree->OnExpanding(level);
    return levels->sql().join(QLatin1Char('\n'));
  }

  BenchFill& fill;
  BenchHost host;
  std::unique_ptr<TCategoryCode> form;
  plat::TreeView* tree = nullptr;
  plat::Query* levels = nullptr;
  plat::TreeNode* level = nullptr;
};

// The level's statement on the database's own client, every column of every row read once.
struct LevelStatement {
  explicit LevelStatement(BenchFill& fill, const QString& text)
      : statement(fill, text, {{QStringLiteral("Parent"), QStringLiteral("A.")}})
  {
  }
  BenchStatement::Rows read()
  {
    BenchStatement::Rows rows = statement.read();
    if (static_cast<int>(rows.size()) != BenchFill::LevelSize)
      throw std::runtime_error("the statement did not return the level");
    return rows;
  }
  BenchStatement statement;
};

// The same statement through Qt SQL, forward-only: the path the datasets took before.
int readThroughQtSql(QSqlQuery& query)
{
  query.bindValue(QStringLiteral(":Parent"), QStringLiteral("A."));
  if (!query.exec())
    throw std::runtime_error("the statement was refused");
  const int columns = query.record().count();
  int rows = 0;
  while (query.next()) {
    for (int column = 0; column < columns; ++column)
      benchmark::DoNotOptimize(query.value(column));
    ++rows;
  }
  query.finish();
  if (rows != BenchFill::LevelSize)
    throw std::runtime_error("the statement did not return the level");
  return rows;
}

// The level's statement through the form: the tree's own expanding event loads it.
void loadLevel(benchmark::State& state, const Target& target)
{
  CategoryWindow& window = bench::shared<CategoryWindow>(target);
  for (auto _ : state) {
    state.PauseTiming();
    window.forget();
    state.ResumeTiming();
    window.tree->OnExpanding(window.level);
  }
  window.check();
}

// What a user waits for: opening the node, until the view has laid it out.
void loadAndExpandLevel(benchmark::State& state, const Target& target)
{
  CategoryWindow& window = bench::shared<CategoryWindow>(target);
  for (auto _ : state) {
    state.PauseTiming();
    window.forget();
    state.ResumeTiming();
    window.tree->expandNode(window.level);
    QApplication::processEvents();
  }
  window.check();
}

// The share of the platform's dataset: the form's level query opened and closed, nothing built.
void openLevelQuery(benchmark::State& state, const Target& target)
{
  CategoryWindow& window = bench::shared<CategoryWindow>(target);
  window.statement();
  int rows = 0;
  for (auto _ : state) {
    window.levels->open();
    rows = window.levels->recordCount();
    window.levels->close();
  }
  if (rows != BenchFill::LevelSize)
    throw std::runtime_error("the statement did not return the level");
}

void levelStatement(benchmark::State& state, const Target& target)
{
  CategoryWindow& window = bench::shared<CategoryWindow>(target);
  LevelStatement statement(window.fill, window.statement());
  for (auto _ : state)
    benchmark::DoNotOptimize(statement.read().data());
}

void levelStatementQtSql(benchmark::State& state, const Target& target)
{
  CategoryWindow& window = bench::shared<CategoryWindow>(target);
  QSqlQuery query(window.fill.raw());
  query.setForwardOnly(true);
  if (!query.prepare(window.statement()))
    throw std::runtime_error("the statement was refused");
  for (auto _ : state)
    readThroughQtSql(query);
}

// The statement, and its rows put into a plain tree widget as nodes with a caption and an icon,
// a placeholder under each row with children, the node expanded and laid out.
void levelDisplayFloor(benchmark::State& state, const Target& target)
{
  CategoryWindow& window = bench::shared<CategoryWindow>(target);
  LevelStatement statement(window.fill, window.statement());
  const size_t id = statement.statement.column("Id"), name = statement.statement.column("Name"),
               isClass = statement.statement.column("IsClass"), count = statement.statement.column("rCount");
  QTreeWidget tree;
  tree.setHeaderHidden(true);
  tree.setUniformRowHeights(true); // rows of one height are laid out without measuring each
  tree.resize(300, 600);
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::darkYellow);
  const QIcon folder(pixmap);
  pixmap.fill(Qt::darkBlue);
  const QIcon item(pixmap);
  auto* top = new QTreeWidgetItem(&tree, {QStringLiteral("A")});
  tree.show();
  QApplication::processEvents();
  for (auto _ : state) {
    state.PauseTiming();
    tree.collapseItem(top);
    qDeleteAll(top->takeChildren());
    QApplication::processEvents();
    state.ResumeTiming();
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(BenchFill::LevelSize);
    for (const auto& values : statement.read()) {
      auto* node = new QTreeWidgetItem(
          {BenchStatement::text(values[id]) + QLatin1Char(' ') + BenchStatement::text(values[name])});
      node->setIcon(0, BenchStatement::number(values[isClass]) != 0 ? folder : item);
      if (BenchStatement::number(values[count]) > 0)
        node->addChild(new QTreeWidgetItem);
      nodes.push_back(node);
    }
    top->addChildren(nodes);
    tree.expandItem(top);
    QApplication::processEvents();
  }
}

const bench::Join joinStatement({.name = "CategoryLevelStatement", .body = &levelStatement});
// The old path's figure beside the client's own.
const bench::Join joinQtSql({.name = "CategoryLevelStatementQtSql",
                             .body = &levelStatementQtSql,
                             .floor = "CategoryLevelStatement"});
const bench::Join joinDisplay({.name = "CategoryLevelDisplayFloor",
                               .body = &levelDisplayFloor,
                               .floor = "CategoryLevelStatement"});
const bench::Join joinOpenQuery({.name = "CategoryOpenLevelQuery",
                                 .body = &openLevelQuery,
                                 .floor = "CategoryLevelStatement"});
const bench::Join joinLoad(
    {.name = "CategoryLoadLevel", .body = &loadLevel, .floor = "CategoryLevelStatement", .goal = 1.5});
const bench::Join joinLoadAndExpand({.name = "CategoryLoadAndExpandLevel",
                                     .body = &loadAndExpandLevel,
                                     .floor = "CategoryLevelStatement",
                                     .secondFloor = "CategoryLevelDisplayFloor",
                                     .goal = 1.5});

} // namespace
