#include "bench/BenchCase.h"
#include "bench/BenchFill.h"
#include "bench/BenchHost.h"
#include "bench/BenchStatement.h"
#include "bench/FormFont.h"
#include "bench/PlainGrid.h"
#include "extensions/ExtensionSwitch.h"
#include "module/ModuleExports.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Form.h"
#include "platform/views/TreeView.h"
#include "query/Expertquerys.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using bench::BenchFill;
using bench::BenchStatement;
using bench::Target;

// What a user types: initials that many names share, and a middle part of one identity number.
enum class Key { Initials, IdentPart };

QString textOf(Key key)
{
  return key == Key::Initials ? QStringLiteral("zw") : QStringLiteral("500001234");
}

// Another text between timed runs, so each starts from another short list as typing does.
QString otherTextOf(Key key)
{
  return key == Key::Initials ? QStringLiteral("500009876") : QStringLiteral("lwl");
}

// The browser with the extensions on, the root selected: a search runs over the whole register.
struct Searcher {
  explicit Searcher(const Target& target)
      : fill(BenchFill::of(target)), host(fill.connectionString(), fill.kind())
  {
    ext::switchExtensionsOn();
    keepReadings();
    host.window().show();
    form.reset(plat::create<TExpertQuery>(&host.window()));
    form->showForm();
    QApplication::processEvents();
    box = form->findChild<QLineEdit*>(QStringLiteral("FindBox"));
    data = form->findChild<plat::Query*>(QStringLiteral("DataQuery"));
    auto* tree = form->findChild<plat::TreeView*>(QStringLiteral("ItemTree"));
    if (!box || !data || !tree)
      throw std::runtime_error("the browser has no search box");
    tree->select(tree->topNode(0));
  }
  ~Searcher() { form.reset(); }

  // The readings of every name, made once by the extensions' maintenance and kept with the fill.
  void keepReadings()
  {
    QSqlQuery count(fill.raw());
    if (count.exec(QStringLiteral("SELECT COUNT(*) FROM EXT_EXPERT_NAME")) && count.next() &&
        count.value(0).toInt() == fill.target().experts)
      return;
    count.finish();
    TUserForm maintenance(nullptr, 0);
    host.fillServices(maintenance);
    if (!ExtensionMaintenance(&maintenance))
      throw std::runtime_error("extension maintenance refused: " +
                               host.errors().join(QLatin1Char('\n')).toStdString());
    plat::Connection::close(fill.connectionString());
  }

  void search(Key key) { box->setText(textOf(key)); }
  void other(Key key) { box->setText(otherTextOf(key)); }

  void check(Key key) const
  {
    if (!host.errors().isEmpty())
      throw std::runtime_error(host.errors().constFirst().toStdString());
    if (data->recordCount() == 0 || data->recordCount() == fill.target().experts)
      throw std::runtime_error("the search did not narrow the register: " + textOf(key).toStdString());
  }

  BenchFill& fill;
  BenchHost host;
  std::unique_ptr<TExpertQuery> form;
  QLineEdit* box = nullptr;
  plat::Query* data = nullptr;
};

// From the text typed until the grid holds the experts found.
template <Key key> void search(benchmark::State& state, const Target& target)
{
  Searcher& searcher = bench::shared<Searcher>(target);
  for (auto _ : state) {
    state.PauseTiming();
    searcher.other(key);
    state.ResumeTiming();
    searcher.search(key);
  }
  searcher.check(key);
}

// The grid's statement as the search ran it.
template <Key key> void searchStatement(benchmark::State& state, const Target& target)
{
  Searcher& searcher = bench::shared<Searcher>(target);
  searcher.search(key);
  searcher.check(key);
  const int expected = searcher.data->recordCount();
  BenchStatement statement = BenchStatement::of(searcher.fill, *searcher.data);
  for (auto _ : state) {
    const BenchStatement::Rows rows = statement.read();
    if (static_cast<int>(rows.size()) != expected)
      throw std::runtime_error("the statement returned another number of experts than the grid holds");
    benchmark::DoNotOptimize(rows.data());
  }
}

// The search in plain Qt: a text box above a table of the grid's size, its columns fitted to
// their contents as Qt fits them.
struct PlainSearch {
  explicit PlainSearch(const Target& target) : searcher(bench::shared<Searcher>(target))
  {
    window.setFont(bench::formFont());
    auto* layout = new QVBoxLayout(&window);
    box = new QLineEdit(&window);
    box->setClearButtonEnabled(true);
    table = new QTableView(&window);
    table->setModel(&grid);
    table->verticalHeader()->setDefaultSectionSize(20);
    table->horizontalHeader()->setResizeContentsPrecision(200);
    const auto* shownGrid = searcher.form->findChild<QWidget*>(QStringLiteral("DataGrid"));
    if (!shownGrid)
      throw std::runtime_error("the browser has no grid");
    table->setFixedSize(shownGrid->size());
    layout->addWidget(box);
    layout->addWidget(table);
    window.show();
    QApplication::processEvents();
  }

  void fit() { bench::fitTextColumns(*table, grid); }

  Searcher& searcher;
  // What the table shows lives as long as the window, which may paint while other cases run.
  BenchStatement::Rows other, read;
  QWidget window;
  QLineEdit* box = nullptr;
  QTableView* table = nullptr;
  bench::PlainGridModel grid{bench::gridColumnsWithExtensions};
};

// The text typed, the grid's statement read raw, its experts sorted and shown, the columns
// fitted. The other text's rows are shown between, untimed, as in the search's case.
template <Key key> void searchDisplayFloor(benchmark::State& state, const Target& target)
{
  PlainSearch& plain = bench::shared<PlainSearch>(target);
  Searcher& searcher = plain.searcher;
  plain.grid.clear();
  searcher.other(key);
  BenchStatement otherStatement = BenchStatement::of(searcher.fill, *searcher.data);
  searcher.search(key);
  searcher.check(key);
  const int expected = searcher.data->recordCount();
  BenchStatement statement = BenchStatement::of(searcher.fill, *searcher.data);
  plain.other = otherStatement.read();
  for (auto _ : state) {
    state.PauseTiming();
    plain.box->setText(otherTextOf(key));
    plain.grid.show(otherStatement, plain.other);
    plain.read.clear();
    state.ResumeTiming();
    plain.box->setText(textOf(key));
    plain.read = statement.read();
    plain.grid.show(statement, plain.read);
    plain.fit();
  }
  if (plain.grid.rowCount() != expected)
    throw std::runtime_error("the plain table holds another number of experts than the grid");
  // The same experts first and last: the same order.
  const plat::Field& ident = searcher.data->fieldByName(QStringLiteral("Ident"));
  for (const int row : {0, expected - 1}) {
    searcher.data->setRecNo(row);
    if (plain.grid.data(plain.grid.index(row, 1), Qt::DisplayRole).toString() != ident.asString())
      throw std::runtime_error("the plain table shows the experts in another order than the grid");
  }
  searcher.data->first();
}

const bench::Join joinInitialsStatement({.name = "SearchInitialsStatement",
                                         .body = &searchStatement<Key::Initials>});
const bench::Join joinInitialsFloor({.name = "SearchInitialsDisplayFloor",
                                     .body = &searchDisplayFloor<Key::Initials>,
                                     .floor = "SearchInitialsStatement"});
const bench::Join joinInitials({.name = "SearchInitials",
                                .body = &search<Key::Initials>,
                                .floor = "SearchInitialsDisplayFloor",
                                .secondFloor = "SearchInitialsStatement",
                                .goal = 1.5});
const bench::Join joinIdentStatement({.name = "SearchIdentPartStatement",
                                      .body = &searchStatement<Key::IdentPart>});
const bench::Join joinIdentFloor({.name = "SearchIdentPartDisplayFloor",
                                  .body = &searchDisplayFloor<Key::IdentPart>,
                                  .floor = "SearchIdentPartStatement"});
const bench::Join joinIdent({.name = "SearchIdentPart",
                             .body = &search<Key::IdentPart>,
                             .floor = "SearchIdentPartDisplayFloor",
                             .secondFloor = "SearchIdentPartStatement",
                             .goal = 1.5});

} // namespace
