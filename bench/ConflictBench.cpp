#include "bench/BenchCase.h"
#include "extensions/draw/ConflictCheck.h"
#include "extensions/draw/EmployerName.h"

#include <benchmark/benchmark.h>

#include <map>
#include <stdexcept>

namespace {

using bench::Target;

constexpr int bidderCount = 1000;

// A register's experts over some thousands of employers, and a tender of a thousand bidders of
// which a few employ experts of the register and a few more have names close to theirs.
struct Tender {
  explicit Tender(int experts)
  {
    for (int i = 0; i < bidderCount; ++i)
      project.bidders << QStringLiteral("第%1建设工程有限责任公司").arg(i * 7 + 3);
    project.tenderer = QStringLiteral("城南水务有限公司");
    for (int i = 0; i < experts; ++i) {
      const int employer = i % 5000;
      const QString organise = employer % 97 == 0 ? QStringLiteral("北京第%1建设工程有限公司").arg(employer)
                                                  : QStringLiteral("第%1设计研究院").arg(employer);
      list.push_back({QStringLiteral("1101051975%1").arg(i, 8, 10, QLatin1Char('0')),
                      QStringLiteral("专家%1").arg(i), organise});
    }
  }
  draw::DrawProject project;
  std::vector<draw::ConflictCheck::Expert> list;
};

const Tender& tenderOf(const Target& target)
{
  static std::map<int, Tender> made;
  auto it = made.find(target.experts);
  if (it == made.end())
    it = made.emplace(target.experts, Tender(target.experts)).first;
  return it->second;
}

// Below any check: every expert's employer and every bidder normalised once.
void normaliseNames(benchmark::State& state, const Target& target)
{
  if (target.backend != Backend::SQLite) {
    state.SkipWithError("computed in memory: measured once, on the SQLite row");
    return;
  }
  const Tender& tender = tenderOf(target);
  for (auto _ : state) {
    qsizetype length = 0;
    for (const QString& bidder : tender.project.bidders)
      length += draw::EmployerName::normalised(bidder).size();
    for (const auto& e : tender.list)
      length += draw::EmployerName::normalised(e.organise).size();
    benchmark::DoNotOptimize(length);
  }
}

// What the user waits for before the candidates are listed.
void findConflicts(benchmark::State& state, const Target& target)
{
  if (target.backend != Backend::SQLite) {
    state.SkipWithError("computed in memory: measured once, on the SQLite row");
    return;
  }
  const Tender& tender = tenderOf(target);
  size_t found = 0;
  for (auto _ : state) {
    found = draw::ConflictCheck(tender.project).findings(tender.list).size();
    benchmark::DoNotOptimize(found);
  }
  if (found == 0)
    throw std::runtime_error("the close names were not found");
}

const bench::Join joinNormalise({.name = "ConflictNormaliseNames", .body = &normaliseNames});
const bench::Join
    joinFind({.name = "ConflictFind", .body = &findConflicts, .floor = "ConflictNormaliseNames", .goal = 3});

} // namespace
