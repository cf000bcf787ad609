/*
 * Turns the command line into a single action: printing a table of reports, listing benchmark
 * groups, making or dropping fills, or running the benchmarks. main strips the program's own
 * options from argv and leaves the rest for Qt and Google Benchmark, then pairs each database with
 * each scale as the targets that the other steps share. The table and the group list return before
 * a QApplication exists; the other actions run under one and end by releasing shared objects and
 * connections while it is still alive.
 */
#include "bench/BenchCase.h"
#include "bench/BenchFill.h"
#include "bench/BenchTable.h"
#include "platform/data/Connection.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <regex>

namespace {

constexpr const char* usage =
    "expert-bench [--scales=N,N...] [Google Benchmark's options]   run the benchmarks\n"
    "expert-bench [--scales=N,N...] --fill                          make the fills, say how long they took\n"
    "expert-bench [--scales=N,N...] --drop-fills                    drop the kept PostgreSQL fills\n"
    "expert-bench [--scales=N,N...] --groups[=REGEX]                the benchmarks to run in one process,\n"
    "                                                                 a line each, where one matches REGEX\n"
    "expert-bench --table REPORT.json...                            the table of the reports of a run\n"
    "Every benchmark runs on SQLite and, when EXPERT_BENCH_PG or EXPERT_TEST_PG names a server, on\n"
    "PostgreSQL, at each scale (default 10000,100000 experts). EXPERT_BENCH_DATA keeps SQLite fills.\n";

// Blank parts are skipped, so "500,,1000" gives 500 and 1000. One part that is no positive int
// empties the whole result, which main answers with the usage text and exit code 2.
std::vector<int> parseScales(const char* text)
{
  std::vector<int> scales;
  for (const QString& part : QString::fromLatin1(text).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int scale = part.toInt(&ok);
    if (!ok || scale <= 0)
      return {};
    scales.push_back(scale);
  }
  return scales;
}

int printTable(int argc, char** argv, int first)
{
  QStringList files;
  for (int i = first; i < argc; ++i)
    files << QString::fromLocal8Bit(argv[i]);
  bool met = true;
  std::fputs(bench::resultTable(files, &met).toUtf8().constData(), stdout);
  return 0;
}

// A server that cannot be reached is a skip and leaves the exit code at 0. A fill that throws
// turns it to 1, yet the remaining targets still get their turn.
int makeFills(const std::vector<bench::Target>& targets)
{
  int status = 0;
  for (const bench::Target& target : targets) {
    const QString reason = bench::unreachable(target.backend);
    if (!reason.isEmpty()) {
      std::printf("fill %s/%d skipped: %s\n", target.databaseName().c_str(), target.experts,
                  reason.toUtf8().constData());
      continue;
    }
    try {
      const bench::BenchFill& fill = bench::BenchFill::of(target);
      if (fill.fillSeconds() > 0)
        std::printf("fill %s/%d made in %.1f s\n", target.databaseName().c_str(), target.experts,
                    fill.fillSeconds());
      else
        std::printf("fill %s/%d kept from an earlier run\n", target.databaseName().c_str(), target.experts);
    } catch (const std::exception& error) {
      std::printf("fill %s/%d failed: %s\n", target.databaseName().c_str(), target.experts, error.what());
      status = 1;
    }
    // Output to a pipe is buffered, so without the flush a long fill would hold back the lines of
    // those already done.
    std::fflush(stdout);
  }
  return status;
}

// A group is listed whole when any of its benchmarks matches, so a case never runs without its floors.
int printGroups(const std::vector<bench::Target>& targets, const char* pattern)
{
  std::regex matching;
  try {
    // The search is unanchored: a pattern matches anywhere in a benchmark's name, and the "." of a
    // bare --groups fits any name that is not empty.
    matching = std::regex(pattern, std::regex::extended);
  } catch (const std::regex_error&) {
    std::fprintf(stderr, "expert-bench: not a regular expression: %s\n", pattern);
    return 2;
  }
  for (const auto& group : bench::processGroups(targets)) {
    if (std::none_of(group.begin(), group.end(),
                     [&](const std::string& name) { return std::regex_search(name, matching); }))
      continue;
    for (size_t i = 0; i < group.size(); ++i)
      std::printf("%s%s", i ? " " : "", group[i].c_str());
    std::printf("\n");
  }
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  // --table is looked for ahead of the other options because everything after it is taken as a
  // file name. Options before it are ignored.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--table") == 0)
      return printTable(argc, argv, i + 1);

  std::vector<int> scales{10000, 100000};
  bool fill = false;
  bool drop = false;
  const char* groups = nullptr;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--scales=", 9) == 0) {
      scales = parseScales(argv[i] + 9);
      if (scales.empty()) {
        std::fputs(usage, stderr);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--fill") == 0) {
      fill = true;
    } else if (std::strcmp(argv[i], "--drop-fills") == 0) {
      drop = true;
    } else if (std::strcmp(argv[i], "--groups") == 0) {
      groups = ".";
    } else if (std::strncmp(argv[i], "--groups=", 9) == 0) {
      groups = argv[i] + 9;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(usage, stdout);
      return 0;
    } else {
      // Foreign options move down over the ones consumed here. With "--scales=500
      // --benchmark_filter=X" the filter moves from argv[2] to argv[1] and argc becomes 2. kept
      // never passes i, so no unread argument is overwritten.
      argv[kept++] = argv[i];
    }
  }
  argc = kept;

  // SQLite at every scale comes first, then PostgreSQL: the two default scales give four targets.
  std::vector<bench::Target> targets;
  for (Backend backend : {Backend::SQLite, Backend::PostgreSQL})
    for (int scale : scales)
      targets.push_back({backend, scale});
  if (groups)
    return printGroups(targets, groups);

  // Qt picks its platform plugin while QApplication is constructed, so this must come first. A
  // value set by the caller wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  int status = 0;
  // Dropping wins when both --drop-fills and --fill are given.
  if (drop) {
    bench::BenchFill::dropKept(scales);
  } else if (fill) {
    status = makeFills(targets);
  } else {
    // Cases are registered at run time, one set for the chosen targets, so this has to precede the
    // run or there would be nothing to select from.
    bench::registerCases(targets);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
      return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  // Forms and datasets go before the connections, and those before the application.
  bench::releaseShared();
  plat::Connection::closeAll();
  return status;
}
