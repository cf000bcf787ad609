#include "bench/BenchCase.h"
#include "bench/BenchFill.h"
#include "bench/BenchHost.h"
#include "bench/BenchStatement.h"
#include "extensions/ExtensionSwitch.h"
#include "module/ModuleExports.h"
#include "platform/data/Connection.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Form.h"
#include "platform/views/TreeView.h"
#include "query/Expertquerys.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QSqlQuery>

#include <memory>
#include <stdexcept>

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
  // Another text between timed runs, so each starts from another short list as typing does.
  void other(Key key)
  {
    box->setText(key == Key::Initials ? QStringLiteral("500009876") : QStringLiteral("lwl"));
  }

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

const bench::Join joinInitialsStatement({.name = "SearchInitialsStatement",
                                         .body = &searchStatement<Key::Initials>});
const bench::Join joinInitials({.name = "SearchInitials",
                                .body = &search<Key::Initials>,
                                .floor = "SearchInitialsStatement",
                                .goal = 1.5});
const bench::Join joinIdentStatement({.name = "SearchIdentPartStatement",
                                      .body = &searchStatement<Key::IdentPart>});
const bench::Join joinIdent({.name = "SearchIdentPart",
                             .body = &search<Key::IdentPart>,
                             .floor = "SearchIdentPartStatement",
                             .goal = 1.5});

} // namespace
