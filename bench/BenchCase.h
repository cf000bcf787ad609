#pragma once

#include "tests/support/Databases.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace bench {

// Where one run of a benchmark happens: the database, and how many experts the register holds.
struct Target {
  Backend backend = Backend::SQLite;
  int experts = 0;

  std::string databaseName() const; // "SQLite" or "PostgreSQL", as in the benchmark's name
  bool operator<(const Target& other) const
  {
    return std::pair(backend, experts) < std::pair(other.backend, other.experts);
  }
};

using Body = void (*)(benchmark::State& state, const Target& target);

// One benchmark as it joins the table. It runs on every database and scale, named
// "name/database/scale"; the table sets its median beside the median of its floor at the same
// database and scale.
struct Case {
  const char* name = nullptr;
  Body body = nullptr;
  const char* floor = nullptr; // the case whose time the goal is measured against
  // Shown beside: for a window that shows values, its statements alone; for one that only loads
  // rows, what showing them in plain widgets costs.
  const char* secondFloor = nullptr;
  double goal = 0; // the most this may cost as a multiple of its floor; 0: shown, not judged
  // The same against the second floor, judged on a row of its own; 0: shown beside, not judged.
  double secondGoal = 0;
  benchmark::TimeUnit unit = benchmark::kMillisecond;
  double minTime = 0; // seconds per repetition; 0: Google Benchmark's default
  int iterations = 0; // a fixed count per repetition instead of a minimum time
  // Measures bytes instead of time: the body sets the counters "bytes" and "floor_bytes".
  bool memory = false;
  // Runs only on the register of this many experts, the one its goal names, which keeps the
  // default run short; 0: on every scale of the run.
  int onlyAt = 0;
};

// A file-level object that adds a case to the table: `const bench::Join joinX({...});`.
struct Join {
  explicit Join(Case benchmarkCase);
};

const std::vector<Case>& cases();
const Case* findCase(const std::string& name);

// Each case for each target, as Google Benchmark runs them. A target whose database cannot be
// reached still gets its cases, each skipped with the reason.
void registerCases(const std::vector<Target>& targets);

// The benchmarks to be timed in one process, their repetitions interleaved, so that a case and
// its floors see the same machine: each case with its floors and every case that shares one,
// per target. Full names ("name/database/scale"), in the order the cases joined.
std::vector<std::vector<std::string>> processGroups(const std::vector<Target>& targets);

// Why a database cannot be used (no server named, or the server refused us); empty when it can.
QString unreachable(Backend backend);

// The PostgreSQL server the benchmarks use: EXPERT_BENCH_PG, else EXPERT_TEST_PG.
QString serverUrl();

// Peak resident memory of this process since the last resetPeakResident (or its start), in bytes.
double peakResidentBytes();
void resetPeakResident();

// One object of a type per target, made on first use and kept for the process's later runs
// (Google Benchmark calls a body several times). Freed by releaseShared, before the application.
template <class T> T& shared(const Target& target);

void releaseShared(); // in reverse order of making

namespace detail {
struct Holder {
  virtual ~Holder() = default;
};
template <class T> struct HolderOf final : Holder {
  explicit HolderOf(const Target& target) : value(target) {}
  T value;
};
Holder* findShared(std::type_index type, const Target& target);
void keepShared(std::type_index type, const Target& target, std::unique_ptr<Holder> holder);
} // namespace detail

template <class T> T& shared(const Target& target)
{
  if (auto* found = detail::findShared(typeid(T), target))
    return static_cast<detail::HolderOf<T>*>(found)->value;
  auto holder = std::make_unique<detail::HolderOf<T>>(target);
  T& value = holder->value;
  detail::keepShared(typeid(T), target, std::move(holder));
  return value;
}

} // namespace bench
