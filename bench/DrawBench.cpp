#include "bench/BenchCase.h"
#include "bench/BenchFill.h"
#include "bench/BenchHost.h"
#include "bench/BenchStatement.h"
#include "platform/data/DataSet.h"
#include "platform/forms/Form.h"
#include "platform/views/ListView.h"
#include "query/Selectattends.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <stdexcept>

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
    check();
    statement = query->sql();
    values = BenchStatement::parameters(*query);
  }
  ~Draw() { dialog.reset(); }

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

// What the user waits for: the level chain and every candidate listed.
void loadCandidates(benchmark::State& state, const Target& target)
{
  Draw& draw = bench::shared<Draw>(target);
  for (auto _ : state)
    draw.dialog->LoadCategory(topClass);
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

const bench::Join joinStatement({.name = "DrawCandidateStatement", .body = &candidateStatement});
const bench::Join joinOpenQuery({.name = "DrawOpenCandidateQuery",
                                 .body = &openCandidateQuery,
                                 .floor = "DrawCandidateStatement"});
const bench::Join joinLoad(
    {.name = "DrawLoadCandidates", .body = &loadCandidates, .floor = "DrawCandidateStatement", .goal = 1.5});

} // namespace
