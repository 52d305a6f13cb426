// Counting a large echo into the statistic tables: 1,000,000 messages from 100,000
// distinct senders, recipients and subjects through the scan's own counting of
// message headers, then the report's model built from the tables. Each message's texts
// are made afresh, as a base hands them over.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "stats/area_scan.h"
#include "stats/echo_stats.h"
#include "stats/report_model.h"

namespace {

constexpr int kMessages = 1000000;
constexpr uint32_t kDistinct = 100000;

// prefix + the decimal number n, in `out`.
void MakeKey(std::string& out, std::string_view prefix, uint32_t n) {
  out.assign(prefix);
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

// With EverySection, also the lists of quoters, programs, systems, pairs and
// totals and the chart by weekdays, each message with a program and a system.
void CountEcho(benchmark::State& state, bool EverySection) {
  AreaDef area("RU.BIG");
  area.ByFrom = area.ByTo = area.BySubjects = area.BySize = 10;
  area.ByTime = true;
  if (EverySection) {
    area.ByQuoters = area.ByPrograms = area.BySystems = area.ByPairs = area.ByTotal = 10;
    area.ByWeekday = true;
  }
  std::string program, system;
  std::string from, to, subj;
  for (auto _ : state) {
    EchoStats stats;
    HeaderCounter counter(stats, area);
    uint32_t x = 12345;  // a fixed pseudo-random walk over the keys
    for (int i = 0; i < kMessages; ++i) {
      x = x * 1103515245u + 12345u;
      const uint32_t k = (x >> 8) % kDistinct;
      MakeKey(from, "Sender Name ", k * 7919u);
      MakeKey(to, "Recipient ", (k * 31u) % kDistinct);
      MakeKey(subj, "Re: a subject line of some length ", (k * 17u) % kDistinct);
      DateTimeRec d;
      d.Day = static_cast<uint16_t>(1 + k % 28);
      d.Month = static_cast<uint16_t>(1 + k % 12);
      d.Year = static_cast<uint16_t>(2000 + k % 20);
      d.Hour = static_cast<uint16_t>(k % 24);
      counter.Count(d, from, to, subj, 1000).Lines += 20;
      if (EverySection) {
        MakeKey(program, "GoldED+/LNX 1.1.", k % 40);
        MakeKey(system, "2:5020/", k % 3000);
        counter.Source(program, system);
      }
    }
    counter.Finish();
    const ReportModel model = BuildReport(area, stats);
    benchmark::DoNotOptimize(model.Sections.size());
  }
  state.SetItemsProcessed(state.iterations() * kMessages);
}
void CountLargeEcho(benchmark::State& state) { CountEcho(state, false); }
void CountLargeEchoEverySection(benchmark::State& state) { CountEcho(state, true); }
BENCHMARK(CountLargeEcho)->Unit(benchmark::kMillisecond);
BENCHMARK(CountLargeEchoEverySection)->Unit(benchmark::kMillisecond);

}  // namespace
