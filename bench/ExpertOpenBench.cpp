#include "bench/BenchCase.h"
#include "bench/BenchFill.h"
#include "bench/BenchHost.h"
#include "bench/BenchStatement.h"
#include "experts/Expertopens.h"
#include "host/Userforms.h"
#include "platform/forms/Form.h"
#include "platform/views/ListView.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>

#include <memory>
#include <stdexcept>

namespace {

using bench::BenchFill;
using bench::BenchStatement;
using bench::Target;

// The sheet the dialog opens from: a module form of the host's, the dialog's owner.
struct Owner {
  explicit Owner(const Target& target)
      : fill(BenchFill::of(target)), host(fill.connectionString(), fill.kind())
  {
    host.window().show();
    form.reset(plat::create<TUserForm>(&host.window()));
    QApplication::processEvents();
  }
  ~Owner() { form.reset(); }

  BenchFill& fill;
  BenchHost host;
  std::unique_ptr<TUserForm> form;
};

// Opening the dialog lists every expert of the tenant ("全部") until the list is laid out on
// screen. Closing it is not what the user waits for here, and stays outside the timing.
void openDialogAll(benchmark::State& state, const Target& target)
{
  Owner& owner = bench::shared<Owner>(target);
  std::unique_ptr<TExpertOpen> dialog;
  for (auto _ : state) {
    state.PauseTiming();
    dialog.reset();
    QApplication::processEvents();
    state.ResumeTiming();
    dialog.reset(plat::create<TExpertOpen>(owner.form.get()));
    plat::ListView* list = dialog->ExpertList();
    if (list->count() != target.experts)
      throw std::runtime_error("not every expert was listed");
    dialog->show();
    QAbstractItemView* view = list->view();
    benchmark::DoNotOptimize(view->visualRect(view->model()->index(target.experts - 1, 0)));
    QApplication::processEvents();
  }
  dialog.reset();
  if (!owner.host.errors().isEmpty())
    throw std::runtime_error(owner.host.errors().constFirst().toStdString());
}

// The dialog's two statements, as it runs them for tenant 1.
void openDialogStatements(benchmark::State& state, const Target& target)
{
  BenchFill& fill = BenchFill::of(target);
  BenchStatement categories(fill,
                            QStringLiteral("SELECT Id, Name FROM TEN_CATEGORY\nWHERE Inc = 1\nORDER BY Id"));
  BenchStatement experts(fill, QStringLiteral("SELECT Ident, Name FROM TEN_EXPERT\nWHERE Inc = 1"));
  for (auto _ : state) {
    BenchStatement::Rows read = categories.read();
    benchmark::DoNotOptimize(read.data());
    read = experts.read();
    if (static_cast<int>(read.size()) != target.experts)
      throw std::runtime_error("not every expert was read");
    benchmark::DoNotOptimize(read.data());
  }
}

const bench::Join joinStatements({.name = "ExpertOpenStatements", .body = &openDialogStatements});
const bench::Join joinOpenAll(
    {.name = "ExpertOpenAll", .body = &openDialogAll, .floor = "ExpertOpenStatements", .goal = 2.0});

} // namespace
