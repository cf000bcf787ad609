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

  // Back to an unopened level: collapsed, with its placeholder only, and nothing of the level
  // before left for the next timed part to finish.
  void forget()
  {
    tree->collapseNode(level);
    level->deleteChildren();
    tree->addChild(level, QString());
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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

// The level loaded as the tree's expanding event loads it: the statement, its rows and their
// nodes put into the tree, not yet laid out.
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

// The level in a plain tree widget as the window shows it: below a root, nodes with the window's
// caption (code, dot, name) and an icon of the window's size, a placeholder under each row with
// children, in a view of the window's tree's size.
struct PlainLevel {
  explicit PlainLevel(CategoryWindow& window)
      : statement(window.fill, window.statement()), code(statement.statement.column("Item")),
        name(statement.statement.column("Name")), isClass(statement.statement.column("IsClass")),
        count(statement.statement.column("rCount"))
  {
    tree.setHeaderHidden(true);
    tree.setUniformRowHeights(true); // rows of one height are laid out without measuring each
    tree.setIconSize(window.tree->iconSize());
    tree.resize(window.tree->size());
    QPixmap pixmap(tree.iconSize());
    pixmap.fill(Qt::darkYellow);
    folder = QIcon(pixmap);
    pixmap.fill(Qt::darkBlue);
    item = QIcon(pixmap);
    auto* root = new QTreeWidgetItem(&tree, {window.tree->topNode(0)->text()});
    top = new QTreeWidgetItem(root, {window.level->text()});
    tree.expandItem(root);
    tree.show();
    QApplication::processEvents();
  }

  // Back to an unopened level, with nothing of the level before left to finish.
  void forget()
  {
    tree.collapseItem(top);
    qDeleteAll(top->takeChildren());
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The statement read and its rows put in as nodes, in one insertion.
  void load()
  {
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(BenchFill::LevelSize);
    for (const auto& values : statement.read()) {
      auto* node = new QTreeWidgetItem({BenchStatement::text(values[code]) + QLatin1Char('.') +
                                        BenchStatement::text(values[name]).trimmed()});
      node->setIcon(0, BenchStatement::number(values[isClass]) != 0 ? folder : item);
      if (BenchStatement::number(values[count]) > 0)
        node->addChild(new QTreeWidgetItem);
      nodes.push_back(node);
    }
    top->addChildren(nodes);
  }

  LevelStatement statement;
  const size_t code, name, isClass, count;
  QTreeWidget tree;
  QIcon folder, item;
  QTreeWidgetItem* top = nullptr;
};

// The statement and its rows as nodes in a plain tree widget, not yet laid out: what the load
// alone would cost without the program's own layers.
void levelNodesFloor(benchmark::State& state, const Target& target)
{
  PlainLevel plain(bench::shared<CategoryWindow>(target));
  for (auto _ : state) {
    state.PauseTiming();
    plain.forget();
    state.ResumeTiming();
    plain.load();
  }
}

// The same, the node then expanded and laid out.
void levelDisplayFloor(benchmark::State& state, const Target& target)
{
  PlainLevel plain(bench::shared<CategoryWindow>(target));
  for (auto _ : state) {
    state.PauseTiming();
    plain.forget();
    state.ResumeTiming();
    plain.load();
    plain.tree.expandItem(plain.top);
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
const bench::Join joinNodes({.name = "CategoryLevelNodesFloor",
                             .body = &levelNodesFloor,
                             .floor = "CategoryLevelStatement"});
// It only loads the level: held to its statement, the same nodes in a plain tree beside.
const bench::Join joinLoad({.name = "CategoryLoadLevel",
                            .body = &loadLevel,
                            .floor = "CategoryLevelStatement",
                            .secondFloor = "CategoryLevelNodesFloor",
                            .goal = 1.5});
// It shows the level: held to showing the same rows in a plain tree, its statement beside.
const bench::Join joinLoadAndExpand({.name = "CategoryLoadAndExpandLevel",
                                     .body = &loadAndExpandLevel,
                                     .floor = "CategoryLevelDisplayFloor",
                                     .secondFloor = "CategoryLevelStatement",
                                     .goal = 1.5});

} // namespace
