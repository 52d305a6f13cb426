// The line counts of a pool's workers against CountLines over the same pieces on
// the caller's thread: every message's counts reach the entry it is resolved to,
// whatever the number of workers, the batches, and the delay of the entries.
#include "stats/line_pool.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "stats/line_count.h"

namespace {

std::string RandomText(std::mt19937& Rng, size_t Size) {
  static const char kBytes[] = "ab >@-*\r\n\n\r ---> * Origin";
  std::string t(Size, ' ');
  for (char& c : t) c = kBytes[Rng() % (sizeof kBytes - 1)];
  return t;
}

// The text cut into pieces after line ends, as a walk over blocks hands them on.
std::vector<std::string> Pieces(std::mt19937& Rng, const std::string& Text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    if ((Text[i] == '\r' || Text[i] == '\n') && Rng() % 4 == 0 &&
        !(Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')) {
      out.push_back(Text.substr(from, i + 1 - from));
      from = i + 1;
    }
  }
  if (from < Text.size()) out.push_back(Text.substr(from));
  return out;
}

struct Entries {
  std::vector<SizeStat> Sizes = std::vector<SizeStat>(7);
  bool operator==(const Entries& o) const {
    for (size_t i = 0; i < Sizes.size(); ++i)
      if (Sizes[i].Lines != o.Sizes[i].Lines || Sizes[i].Quoted != o.Sizes[i].Quoted) return false;
    return true;
  }
};

// Messages of random sizes (empty, tiny, across many batches, bigger than a batch)
// for random senders, each resolved Delay messages after it began, some lines
// counted by the caller; entries that already hold counts are added to.
Entries CountAll(unsigned Workers, size_t BatchBytes, size_t Messages, size_t MaxSize, size_t Delay,
            bool Pooled) {
  std::mt19937 rng(7);
  Entries e;
  for (size_t i = 0; i < e.Sizes.size(); ++i) e.Sizes[i].Lines = static_cast<int32_t>(1000 * i);
  e.Sizes[3].Quoted = -5;  // wraps as the 32-bit field it is
  LinePool pool(Workers, BatchBytes);
  std::vector<std::pair<uint64_t, size_t>> waiting;  // message, entry
  for (size_t m = 0; m < Messages; ++m) {
    const bool big = BatchBytes <= 4096 && rng() % 13 == 0;
    const size_t size = big ? BatchBytes + rng() % (2 * BatchBytes) : rng() % MaxSize;
    const std::string text = RandomText(rng, size);
    const size_t entry = rng() % e.Sizes.size();
    const bool extra = rng() % 5 == 0;
    if (Pooled) {
      waiting.emplace_back(pool.NextMessage(), entry);
      pool.Begin();
      for (const std::string& p : Pieces(rng, text)) pool.Piece(p);
      if (extra) pool.Add({1, 1});
      if (waiting.size() > Delay) {
        pool.Resolve(waiting.front().first, e.Sizes[waiting.front().second]);
        waiting.erase(waiting.begin());
      }
    } else {
      for (const std::string& p : Pieces(rng, text)) {
        const LineCounts c = CountLines(p);
        e.Sizes[entry].Lines += static_cast<int32_t>(c.Written);
        e.Sizes[entry].Quoted += static_cast<int32_t>(c.Quoted);
      }
      e.Sizes[entry].Lines += extra;
      e.Sizes[entry].Quoted += extra;
    }
  }
  for (const auto& [message, entry] : waiting) pool.Resolve(message, e.Sizes[entry]);
  pool.Finish();
  return e;
}

TEST(LinePool, WorkersCountAsTheCallerWould) {
  struct Case {
    size_t BatchBytes, Messages, MaxSize, Delay;
  };
  for (const Case& c : {Case{1024, 300, 900, 2},      // many batches, texts bigger than one
                        Case{4096, 200, 3000, 0},     // resolved at once
                        Case{64 * 1024, 400, 2000, 3},  // several messages a batch
                        Case{1 << 20, 9000, 3, 2},    // more messages a batch than slots
                        Case{1024, 0, 1, 2}}) {       // no message at all
    const Entries want = CountAll(0, c.BatchBytes, c.Messages, c.MaxSize, c.Delay, false);
    for (unsigned w : {0u, 1u, 3u})
      EXPECT_TRUE(CountAll(w, c.BatchBytes, c.Messages, c.MaxSize, c.Delay, true) == want)
          << w << " workers, batches of " << c.BatchBytes << ", " << c.Messages << " messages";
  }
}

TEST(LinePool, EndsWithoutFinish) {
  // Batches still in the workers' hands when the pool goes: nothing is left
  // running and nothing is written into the entry afterwards.
  SizeStat size;
  {
    LinePool pool(3, 256);
    for (int m = 0; m < 100; ++m) {
      pool.Begin();
      pool.Piece(std::string(200, '>') + "\r");
      pool.Resolve(pool.NextMessage() - 1, size);
    }
  }
  EXPECT_LE(size.Lines, 100);
}

}  // namespace
