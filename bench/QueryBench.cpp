#include "bench/BenchCase.h"
#include "bench/BenchFill.h"
#include "bench/BenchHost.h"
#include "bench/BenchStatement.h"
#include "platform/data/DataSet.h"
#include "platform/data/Dialect.h"
#include "platform/forms/Form.h"
#include "platform/views/TreeView.h"
#include "query/Expertquerys.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>
#include <stdexcept>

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

const bench::Join joinOpenStatements({.name = "QueryOpenStatements", .body = &openStatements});
// Each iteration closes the window outside the timing: a count, not a time, bounds the run.
const bench::Join joinOpen({.name = "QueryOpenBrowser",
                            .body = &openBrowser,
                            .floor = "QueryOpenStatements",
                            .goal = 1.5,
                            .iterations = 5});

const bench::Join joinRootStatement({.name = "QueryRootStatement", .body = &selectStatement<Node::Root>});
const bench::Join joinRootDataSet({.name = "QueryRootDataSet",
                                   .body = &selectDataSet<Node::Root>,
                                   .floor = "QueryRootStatement"});
const bench::Join joinRoot(
    {.name = "QuerySelectRoot", .body = &select<Node::Root>, .floor = "QueryRootStatement", .goal = 1.5});

const bench::Join joinClassStatement({.name = "QueryTopClassStatement",
                                      .body = &selectStatement<Node::TopClass>});
const bench::Join joinClassDataSet({.name = "QueryTopClassDataSet",
                                    .body = &selectDataSet<Node::TopClass>,
                                    .floor = "QueryTopClassStatement"});
const bench::Join joinClass({.name = "QuerySelectTopClass",
                             .body = &select<Node::TopClass>,
                             .floor = "QueryTopClassStatement",
                             .goal = 1.5});

const bench::Join joinLeafStatement({.name = "QueryLeafStatement",
                                     .body = &selectStatement<Node::Leaf>,
                                     .unit = benchmark::kMicrosecond});
const bench::Join joinLeafDataSet({.name = "QueryLeafDataSet",
                                   .body = &selectDataSet<Node::Leaf>,
                                   .floor = "QueryLeafStatement",
                                   .unit = benchmark::kMicrosecond});
const bench::Join joinLeaf({.name = "QuerySelectLeaf",
                            .body = &select<Node::Leaf>,
                            .floor = "QueryLeafStatement",
                            .goal = 1.5,
                            .unit = benchmark::kMicrosecond});

} // namespace
