#include "bench/BenchCase.h"
#include "bench/BenchFill.h"
#include "bench/BenchHost.h"
#include "bench/BenchStatement.h"
#include "bench/FormFont.h"
#include "bench/PlainGrid.h"
#include "platform/data/DataSet.h"
#include "platform/data/Dialect.h"
#include "platform/forms/Form.h"
#include "platform/views/TreeView.h"
#include "query/Expertquerys.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using bench::BenchFill;
using bench::BenchStatement;
using bench::Target;

// The nodes a user selects. Every expert holds specialties below the top class "A.", so it lists
// the whole register as the root does, through the specialty rows; the leaf "A.0001." lists about
// one expert in a thousand.
enum class Node { Root, TopClass, Leaf };

// The browser open in the host's main window on the register.
struct Browser {
  explicit Browser(const Target& target)
      : fill(BenchFill::of(target)), host(fill.connectionString(), fill.kind())
  {
    host.window().show();
    open();
  }
  ~Browser() { form.reset(); }

  // As the host opens it: the tree of every category, the root selected and its experts listed.
  void open()
  {
    form.reset(plat::create<TExpertQuery>(&host.window()));
    form->showForm();
    QApplication::processEvents();
    tree = form->findChild<plat::TreeView*>(QStringLiteral("ItemTree"));
    data = form->findChild<plat::Query*>(QStringLiteral("DataQuery"));
    if (!tree || !data || tree->topNode(0)->count() != 1)
      throw std::runtime_error("the browser did not open on the register");
  }

  plat::TreeNode* node(Node which) const
  {
    plat::TreeNode* root = tree->topNode(0);
    switch (which) {
    case Node::Root:
      return root;
    case Node::TopClass:
      return root->child(0);
    case Node::Leaf:
      break;
    }
    return root->child(0)->child(0);
  }

  // A leaf elsewhere, selected between two timed selections.
  plat::TreeNode* other() const { return tree->topNode(0)->child(0)->child(1); }

  void check() const
  {
    if (!host.errors().isEmpty())
      throw std::runtime_error(host.errors().constFirst().toStdString());
    if (data->recordCount() == 0)
      throw std::runtime_error("the grid holds no experts");
  }

  // The category statement the window opens with, as it runs it.
  QString categoryStatement() const
  {
    return QStringLiteral("SELECT Id, Name, IsClass FROM TEN_CATEGORY\nWHERE Inc = 1\nORDER BY Id") +
           plat::Dialect::ofKindName(fill.kind()).byteOrder();
  }

  BenchFill& fill;
  BenchHost host;
  std::unique_ptr<TExpertQuery> form;
  plat::TreeView* tree = nullptr;
  plat::Query* data = nullptr;
};

// Opening the window: the tree of every category and the root's experts in the grid.
void openBrowser(benchmark::State& state, const Target& target)
{
  Browser& browser = bench::shared<Browser>(target);
  for (auto _ : state) {
    state.PauseTiming();
    browser.form.reset();
    QApplication::processEvents();
    state.ResumeTiming();
    browser.open();
  }
  browser.check();
  if (browser.data->recordCount() != target.experts)
    throw std::runtime_error("the root did not list every expert");
}

void openStatements(benchmark::State& state, const Target& target)
{
  Browser& browser = bench::shared<Browser>(target);
  browser.tree->select(browser.node(Node::Root));
  BenchStatement categories(browser.fill, browser.categoryStatement());
  BenchStatement experts = BenchStatement::of(browser.fill, *browser.data);
  for (auto _ : state) {
    BenchStatement::Rows rows = categories.read();
    benchmark::DoNotOptimize(rows.data());
    rows = experts.read();
    if (static_cast<int>(rows.size()) != target.experts)
      throw std::runtime_error("the root's statement did not return every expert");
    benchmark::DoNotOptimize(rows.data());
  }
}

// A user's selection, until the grid holds the node's experts, sorted. A leaf elsewhere is
// selected between, untimed, so each run starts from a small list as a user's next click does.
template <Node which> void select(benchmark::State& state, const Target& target)
{
  Browser& browser = bench::shared<Browser>(target);
  for (auto _ : state) {
    state.PauseTiming();
    browser.tree->select(browser.other());
    state.ResumeTiming();
    browser.tree->select(browser.node(which));
  }
  browser.check();
}

// The share of the platform's dataset in a selection: the grid's statement opened and closed,
// nothing shown.
template <Node which> void selectDataSet(benchmark::State& state, const Target& target)
{
  Browser& browser = bench::shared<Browser>(target);
  browser.tree->select(browser.node(which));
  browser.data->close();
  for (auto _ : state) {
    browser.data->open();
    state.PauseTiming();
    browser.data->close();
    state.ResumeTiming();
  }
  browser.data->open();
  browser.check();
}

// The grid's statement as the browser ran it for the node.
template <Node which> void selectStatement(benchmark::State& state, const Target& target)
{
  Browser& browser = bench::shared<Browser>(target);
  browser.tree->select(browser.node(which));
  const int expected = browser.data->recordCount();
  BenchStatement statement = BenchStatement::of(browser.fill, *browser.data);
  for (auto _ : state) {
    const BenchStatement::Rows rows = statement.read();
    if (static_cast<int>(rows.size()) != expected)
      throw std::runtime_error("the statement returned another number of experts than the grid holds");
    benchmark::DoNotOptimize(rows.data());
  }
}

// The plain grid shows rows its floor owns: emptied as they go, or a later case whose events
// paint the window would read freed rows. Made after the rows, so it goes before them.
struct ShownRowsGuard {
  bench::PlainGridModel& grid;
  ~ShownRowsGuard() { grid.clear(); }
};

// The browser in plain Qt: a tree of the categories beside a table of the experts, the table's
// columns fitted to their contents as Qt fits them.
struct PlainBrowser {
  explicit PlainBrowser(const Target& target) : browser(bench::shared<Browser>(target))
  {
    window.resize(browser.host.window().size());
    window.setFont(bench::formFont());
    auto* layout = new QHBoxLayout(&window);
    tree = new QTreeView(&window);
    tree->setHeaderHidden(true);
    tree->setModel(&categories);
    table = new QTableView(&window);
    table->setModel(&grid);
    table->verticalHeader()->setDefaultSectionSize(20);
    table->horizontalHeader()->setResizeContentsPrecision(200);
    layout->addWidget(tree);
    layout->addWidget(table, 1);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::darkBlue);
    folder = QIcon(pixmap);
    pixmap.fill(Qt::darkGreen);
    item = QIcon(pixmap);
    window.show();
    QApplication::processEvents();
  }

  void fit() { bench::fitTextColumns(*table, grid); }

  // The categories in code order hang from the nearest code that starts theirs.
  void showCategories(const BenchStatement& statement, const BenchStatement::Rows& rows)
  {
    const size_t id = statement.column("Id"), name = statement.column("Name"),
                 isClass = statement.column("IsClass");
    auto* root = new QStandardItem(folder, QStringLiteral("全部专业"));
    std::vector<std::pair<QString, QStandardItem*>> path;
    for (const auto& row : rows) {
      QString code = BenchStatement::text(row[id]);
      while (!path.empty() && !code.startsWith(path.back().first))
        path.pop_back();
      auto* node = new QStandardItem(BenchStatement::number(row[isClass]) != 0 ? folder : item,
                                     code + QLatin1Char(' ') + BenchStatement::text(row[name]));
      node->setData(code, Qt::UserRole);
      (path.empty() ? root : path.back().second)->appendRow(node);
      path.emplace_back(std::move(code), node);
    }
    categories.appendRow(root);
    tree->expand(categories.index(0, 0));
    tree->resizeColumnToContents(0);
  }

  Browser& browser;
  QWidget window;
  QTreeView* tree = nullptr;
  QTableView* table = nullptr;
  QStandardItemModel categories;
  bench::PlainGridModel grid{bench::gridColumns};
  QIcon folder, item;
};

// The open in plain Qt: both statements read raw, the tree built, the root's experts sorted
// and shown, the columns fitted, the window shown.
void openDisplayFloor(benchmark::State& state, const Target& target)
{
  PlainBrowser& plain = bench::shared<PlainBrowser>(target);
  Browser& browser = plain.browser;
  browser.tree->select(browser.node(Node::Root));
  BenchStatement categoryStatement(browser.fill, browser.categoryStatement());
  BenchStatement expertStatement = BenchStatement::of(browser.fill, *browser.data);
  BenchStatement::Rows read, experts, none; // freed outside the timing, as a dataset's rows are
  const ShownRowsGuard guard{plain.grid};
  for (auto _ : state) {
    state.PauseTiming();
    plain.window.hide();
    plain.categories.clear();
    plain.grid.show(expertStatement, none);
    read.clear();
    experts.clear();
    QApplication::processEvents();
    state.ResumeTiming();
    read = categoryStatement.read();
    plain.showCategories(categoryStatement, read);
    experts = expertStatement.read();
    plain.grid.show(expertStatement, experts);
    plain.fit();
    plain.window.show();
    QApplication::processEvents();
  }
  if (plain.grid.rowCount() != target.experts)
    throw std::runtime_error("the plain table did not list every expert");
}

// A selection in plain Qt: the node's statement read raw, its experts sorted and shown, the
// columns fitted. The leaf elsewhere is shown between, untimed, as in the browser's case.
template <Node which> void selectDisplayFloor(benchmark::State& state, const Target& target)
{
  PlainBrowser& plain = bench::shared<PlainBrowser>(target);
  Browser& browser = plain.browser;
  browser.tree->select(browser.other());
  BenchStatement otherStatement = BenchStatement::of(browser.fill, *browser.data);
  browser.tree->select(browser.node(which));
  const int expected = browser.data->recordCount();
  BenchStatement statement = BenchStatement::of(browser.fill, *browser.data);
  BenchStatement::Rows other = otherStatement.read(), read;
  const ShownRowsGuard guard{plain.grid};
  for (auto _ : state) {
    state.PauseTiming();
    plain.grid.show(otherStatement, other);
    read.clear();
    state.ResumeTiming();
    read = statement.read();
    plain.grid.show(statement, read);
    plain.fit();
  }
  if (plain.grid.rowCount() != expected)
    throw std::runtime_error("the plain table holds another number of experts than the grid");
}

const bench::Join joinOpenStatements({.name = "QueryOpenStatements", .body = &openStatements});
// Each iteration closes the window outside the timing: a count, not a time, bounds the run.
const bench::Join joinOpenFloor({.name = "QueryOpenDisplayFloor",
                                 .body = &openDisplayFloor,
                                 .floor = "QueryOpenStatements",
                                 .iterations = 5});
const bench::Join joinOpen({.name = "QueryOpenBrowser",
                            .body = &openBrowser,
                            .floor = "QueryOpenDisplayFloor",
                            .secondFloor = "QueryOpenStatements",
                            .goal = 1.5,
                            .iterations = 5});

const bench::Join joinRootStatement({.name = "QueryRootStatement", .body = &selectStatement<Node::Root>});
const bench::Join joinRootDataSet({.name = "QueryRootDataSet",
                                   .body = &selectDataSet<Node::Root>,
                                   .floor = "QueryRootStatement"});
const bench::Join joinRootFloor({.name = "QueryRootDisplayFloor",
                                 .body = &selectDisplayFloor<Node::Root>,
                                 .floor = "QueryRootStatement"});
const bench::Join joinRoot({.name = "QuerySelectRoot",
                            .body = &select<Node::Root>,
                            .floor = "QueryRootDisplayFloor",
                            .secondFloor = "QueryRootStatement",
                            .goal = 1.5});

const bench::Join joinClassStatement({.name = "QueryTopClassStatement",
                                      .body = &selectStatement<Node::TopClass>});
const bench::Join joinClassDataSet({.name = "QueryTopClassDataSet",
                                    .body = &selectDataSet<Node::TopClass>,
                                    .floor = "QueryTopClassStatement"});
const bench::Join joinClassFloor({.name = "QueryTopClassDisplayFloor",
                                  .body = &selectDisplayFloor<Node::TopClass>,
                                  .floor = "QueryTopClassStatement"});
const bench::Join joinClass({.name = "QuerySelectTopClass",
                             .body = &select<Node::TopClass>,
                             .floor = "QueryTopClassDisplayFloor",
                             .secondFloor = "QueryTopClassStatement",
                             .goal = 1.5});

const bench::Join joinLeafStatement({.name = "QueryLeafStatement",
                                     .body = &selectStatement<Node::Leaf>,
                                     .unit = benchmark::kMicrosecond});
const bench::Join joinLeafDataSet({.name = "QueryLeafDataSet",
                                   .body = &selectDataSet<Node::Leaf>,
                                   .floor = "QueryLeafStatement",
                                   .unit = benchmark::kMicrosecond});
const bench::Join joinLeafFloor({.name = "QueryLeafDisplayFloor",
                                 .body = &selectDisplayFloor<Node::Leaf>,
                                 .floor = "QueryLeafStatement",
                                 .unit = benchmark::kMicrosecond});
const bench::Join joinLeaf({.name = "QuerySelectLeaf",
                            .body = &select<Node::Leaf>,
                            .floor = "QueryLeafDisplayFloor",
                            .secondFloor = "QueryLeafStatement",
                            .goal = 1.5,
                            .unit = benchmark::kMicrosecond});

} // namespace
