#include "stats/area_scan.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "msgbase/base_factory.h"
#include "stats/line_count.h"
#include "stats/line_pool.h"
#include "stats/name_decode.h"
#include "stats/parallel_scan.h"
#include "stats/selection.h"
#include "stats/split_count.h"
#include "support/console.h"
#include "support/platform/platform.h"
#include "support/text.h"

namespace {

constexpr char kFrames[] = "\\|/-";
// IsWrittenLine and IsQuotedLine decide on a line's first 11 characters at most.
constexpr size_t kLineTestLength = 11;

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

int32_t DayNumber(int32_t Day, int32_t Month, int32_t Year) {
  int64_t y = Year, m = Month + 1;
  if (Month == 1 || Month == 2) {
    y = Year - 1;
    m = Month + 13;
  }
  return static_cast<int32_t>(1461 * y / 4 + 306 * m / 10 + Day);
}

uint16_t DeliveryHours(const DateTimeRec& Written, const DateTimeRec& Arrived) {
  const int64_t days =
      Abs64(static_cast<int64_t>(DayNumber(Written.Day, Written.Month, Written.Year)) -
            DayNumber(Arrived.Day, Arrived.Month, Arrived.Year));
  const int64_t hours = Abs64(static_cast<int64_t>(Written.Hour) - Arrived.Hour);
  return static_cast<uint16_t>((24 * days + hours) & 0xFFFF);
}

int WeekdayIndex(const DateTimeRec& D) {
  static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  static constexpr int kShift[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  const int y = D.Year, m = D.Month, d = D.Day;
  if (y <= 0 || m < 1 || m > 12 || d < 1 || d > kMonthDays[m - 1]) return -1;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (m == 2 && d == 29 && !leap) return -1;
  // Sakamoto's rule: 0 for Sunday.
  const int yy = m < 3 ? y - 1 : y;
  const int sunday0 = (yy + yy / 4 - yy / 100 + yy / 400 + kShift[m - 1] + d) % 7;
  return (sunday0 + 6) % 7;
}

bool DateKnown(const DateTimeRec& D) { return D.Month != 0 && D.Day != 0 && D.Year >= 1980; }

uint16_t CountedDelivery(const DateTimeRec& Written, const DateTimeRec& Arrived) {
  return DateKnown(Written) && DateKnown(Arrived) ? DeliveryHours(Written, Arrived) : 0;
}

// Both tests run for every text line: they compare bytes in place rather than
// call a search routine for a few bytes.
bool IsWrittenLine(std::string_view Line) {
  auto startsWith = [Line](std::string_view p) {
    if (Line.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i)
      if (Line[i] != p[i]) return false;
    return true;
  };
  return !(startsWith("@") || startsWith("---") || startsWith(" * Origin"));
}

bool IsQuotedLine(std::string_view Line) {
  if (Line.size() >= kLineTestLength) {
    // The first 11 bytes as two overlapping words of 8, each tested for a ">"
    // byte at once (a zero byte of the word XOR ">>>>>>>>").
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    uint64_t a, b;
    std::memcpy(&a, Line.data(), 8);
    std::memcpy(&b, Line.data() + kLineTestLength - 8, 8);
    a ^= kOnes * '>';
    b ^= kOnes * '>';
    return ((((a - kOnes) & ~a) | ((b - kOnes) & ~b)) & kHigh) != 0;
  }
  for (const char c : Line)
    if (c == '>') return true;
  return false;
}

Spinner::Spinner(bool Active) : active_(Active) { Draw(); }

Spinner::~Spinner() = default;  // every frame already put the cursor back on its cell

void Spinner::Step() {
  Draw();
  phase_ = phase_ == 4 ? 1 : phase_ + 1;
}

void Spinner::Draw() {
  if (!active_) return;
  ConWrite(std::string_view(&kFrames[phase_ - 1], 1));
  ConCursorBack();
}

namespace {

// Counts the text lines of one message into its sender's size entry.
class LineCounter final : public MsgBase::LineSink {
 public:
  explicit LineCounter(SizeStat& Size) : size_(Size) {}
  void Line(std::string_view Text) override {
    if (IsWrittenLine(Text)) Add(size_.Lines, 1);
    if (IsQuotedLine(Text)) Add(size_.Quoted, 1);
  }
  // The usual way: the whole text at once, each line examined where it lies.
  void Lines(std::string_view Text) override {
    const LineCounts c = CountLines(Text);
    Add(size_.Lines, c.Written);
    Add(size_.Quoted, c.Quoted);
  }

 private:
  // Counters wrap like the 32-bit fields they are, never overflow.
  static void Add(int32_t& Counter, uint32_t N) {
    Counter = static_cast<int32_t>(static_cast<uint32_t>(Counter) + N);
  }
  SizeStat& size_;
};

}  // namespace

void CountTextLines(MsgBase& Base, SizeStat& Size) {
  LineCounter counter(Size);
  Base.ForEachLine(counter);
}

void CountTextLines(MsgBase& Base, SizeStat& Size, SourceReader& Reader, MsgSource& Source) {
  LineCounter counter(Size);
  ReadTextWithSource(Base, counter, Reader, Source);
}

namespace {

// Hands the text of the current message to a pool: the stretches of whole lines
// as pieces for its workers, a line joined from two blocks (or read through a
// stream) counted at once.
class PooledLineCounter final : public MsgBase::LineSink {
 public:
  explicit PooledLineCounter(LinePool& Pool) : pool_(Pool) {}
  void Line(std::string_view Text) override {
    pool_.Add({static_cast<uint32_t>(IsWrittenLine(Text)), static_cast<uint32_t>(IsQuotedLine(Text))});
  }
  void Lines(std::string_view Text) override { pool_.Piece(Text); }

 private:
  LinePool& pool_;
};

}  // namespace

namespace {

std::string_view CountedName(std::string_view Name) { return Name.empty() ? " " : Name; }

// The hour (when the area asks for the chart by time and the hour is 0 to 23),
// the day and the day of the week (when asked for, a date of the calendar only)
// of a message written at Written.
void CountDate(EchoStats& Stats, bool ByTime, bool ByWeekday, const DateTimeRec& Written) {
  if (ByTime && Written.Hour < 24) ++Stats.Hours[Written.Hour];
  ++FindOrAddDay(Stats.Days, Written).Count;
  if (ByWeekday) {
    const int w = WeekdayIndex(Written);
    if (w >= 0) ++Stats.Weekdays[w];
  }
}

// Counter fields wrap like the 32-bit fields they are, never overflow.
void AddWrapping(int32_t& Field, int32_t Add) {
  Field = static_cast<int32_t>(static_cast<uint32_t>(Field) + static_cast<uint32_t>(Add));
}

}  // namespace

HeaderCounter::HeaderCounter(EchoStats& Stats, const AreaDef& Area, LinePool* Lines, bool KeepSpellings)
    : stats_(Stats),
      lines_(Lines),
      byTime_(Area.ByTime),
      byTo_(Area.ByTo > 0),
      bySubjects_(Area.BySubjects > 0),
      byPrograms_(Area.ByPrograms > 0),
      bySystems_(Area.BySystems > 0),
      byPairs_(Area.ByPairs > 0),
      byTotal_(Area.ByTotal > 0),
      byWeekday_(Area.ByWeekday),
      needTo_(byTo_ || byPairs_ || byTotal_),
      spellings_(KeepSpellings) {}

HeaderCounter::~HeaderCounter() { Finish(); }

SizeStat& HeaderCounter::Count(const DateTimeRec& Written, const Names& Keys, const Names& Shown,
                               int32_t TextSize) {
  SizeStat& text = Count(Written, Keys.From, Keys.To, Keys.Subj, TextSize);
  if (spellings_) {
    // The message just counted is the last one pending.
    Pending& p = ring_[(oldest_ + pending_ - 1) % kRing];
    p.FromShown.assign(CountedName(Shown.From));
    if (needTo_) p.ToShown.assign(CountedName(Shown.To));
    if (bySubjects_) p.SubjShown.assign(CountedName(Shown.Subj));
  }
  return text;
}

SizeStat& HeaderCounter::Count(const DateTimeRec& Written, std::string_view From,
                               std::string_view To, std::string_view Subj, int32_t TextSize) {
  CountDate(stats_, byTime_, byWeekday_, Written);

  // This message: its names kept, its slots asked for.
  Pending& p = ring_[(oldest_ + pending_) % kRing];
  ++pending_;
  p.From.assign(CountedName(From));
  p.FromHash = KeyHash(p.From);
  stats_.Writers.Prefetch(KeyRef(p.From, p.FromHash));
  if (needTo_) {
    p.To.assign(CountedName(To));
    p.ToHash = KeyHash(p.To);
    if (byTo_) stats_.Recipients.Prefetch(KeyRef(p.To, p.ToHash));
  }
  if (byPairs_) {
    PairKey(p.From, p.To, p.Pair);
    p.PairHash = KeyHash(p.Pair);
    stats_.Pairs.Prefetch(KeyRef(p.Pair, p.PairHash));
  }
  if (byTotal_) {
    stats_.Totals.Prefetch(KeyRef(p.From, p.FromHash));
    stats_.Totals.Prefetch(KeyRef(p.To, p.ToHash));
  }
  if (bySubjects_) {
    p.Subj.assign(CountedName(Subj));
    p.SubjHash = KeyHash(p.Subj);
    stats_.Subjects.Prefetch(KeyRef(p.Subj, p.SubjHash));
  }
  // No program or system until Source tells them.
  if (byPrograms_) {
    p.Program.clear();
    p.ProgramHash = KeyHash({});
  }
  if (bySystems_) {
    p.System.clear();
    p.SystemHash = KeyHash({});
  }
  p.Text = SizeStat();
  p.Text.Size = TextSize;
  if (lines_ != nullptr) {
    p.Message = lines_->NextMessage();
    lines_->Begin();
  }

  // The message kAhead before: its slots have arrived, its entries are asked for.
  if (pending_ > kAhead) {
    const Pending& q = ring_[(oldest_ + pending_ - 1 - kAhead) % kRing];
    stats_.Writers.PrefetchEntry(KeyRef(q.From, q.FromHash));
    if (byTo_) stats_.Recipients.PrefetchEntry(KeyRef(q.To, q.ToHash));
    if (bySubjects_) stats_.Subjects.PrefetchEntry(KeyRef(q.Subj, q.SubjHash));
    if (byPairs_) stats_.Pairs.PrefetchEntry(KeyRef(q.Pair, q.PairHash));
    if (byPrograms_) stats_.Programs.PrefetchEntry(KeyRef(q.Program, q.ProgramHash));
    if (bySystems_) stats_.Systems.PrefetchEntry(KeyRef(q.System, q.SystemHash));
    if (byTotal_) {
      stats_.Totals.PrefetchEntry(KeyRef(q.From, q.FromHash));
      stats_.Totals.PrefetchEntry(KeyRef(q.To, q.ToHash));
    }
  }

  // The one kAhead before that: everything it needs is at hand.
  if (pending_ == kRing) {
    Complete(ring_[oldest_]);
    oldest_ = (oldest_ + 1) % kRing;
    --pending_;
  }
  return p.Text;
}

void HeaderCounter::Source(std::string_view Program, std::string_view System) {
  if (pending_ == 0) return;
  Pending& p = ring_[(oldest_ + pending_ - 1) % kRing];
  if (byPrograms_) {
    p.Program.assign(Program);
    p.ProgramHash = KeyHash(p.Program);
    stats_.Programs.Prefetch(KeyRef(p.Program, p.ProgramHash));
  }
  if (bySystems_) {
    p.System.assign(System);
    p.SystemHash = KeyHash(p.System);
    stats_.Systems.Prefetch(KeyRef(p.System, p.SystemHash));
  }
}

void HeaderCounter::Finish() {
  for (; pending_ > 0; --pending_) {
    Complete(ring_[oldest_]);
    oldest_ = (oldest_ + 1) % kRing;
  }
}

void HeaderCounter::Complete(Pending& P) {
  if (spellings_) {
    CompleteSpelled(P);
    return;
  }
  const KeyRef from(P.From, P.FromHash);
  auto [writer, size] = stats_.Writers.FindOrAddTwins(from, stats_.Sizes);
  AddWrapping(size.Size, P.Text.Size);
  AddWrapping(size.Lines, P.Text.Lines);
  AddWrapping(size.Quoted, P.Text.Quoted);
  if (lines_ != nullptr) lines_->Resolve(P.Message, size);
  ++writer.Count;
  if (byTo_) ++stats_.Recipients.FindOrAdd(KeyRef(P.To, P.ToHash)).Count;
  if (bySubjects_) ++stats_.Subjects.FindOrAdd(KeyRef(P.Subj, P.SubjHash)).Count;
  CompleteMore(P);
}

void HeaderCounter::CompleteMore(Pending& P) {
  if (byPairs_) {
    const size_t before = stats_.Pairs.size();
    ++stats_.Pairs.FindOrAdd(KeyRef(P.Pair, P.PairHash)).Count;
    if (spellings_ && stats_.Pairs.size() != before) stats_.PairSpellings.Keep(KeyRef(P.Pair, P.PairHash), PairKey(P.FromShown, P.ToShown));
  }
  if (byTotal_) {
    const KeyRef names[2] = {KeyRef(P.From, P.FromHash), KeyRef(P.To, P.ToHash)};
    const std::string_view shown[2] = {P.FromShown, P.ToShown};
    for (int i = 0; i < 2; ++i) {
      const size_t before = stats_.Totals.size();
      ++stats_.Totals.FindOrAdd(names[i]).Count;
      if (spellings_ && stats_.Totals.size() != before) stats_.TotalSpellings.Keep(names[i], shown[i]);
    }
  }
  if (byPrograms_) ++stats_.Programs.FindOrAdd(KeyRef(P.Program, P.ProgramHash)).Count;
  if (bySystems_) ++stats_.Systems.FindOrAdd(KeyRef(P.System, P.SystemHash)).Count;
}

void HeaderCounter::CompleteSpelled(Pending& P) {
  size_t before = stats_.Writers.size();
  auto [writer, size] = stats_.Writers.FindOrAddTwins(KeyRef(P.From, P.FromHash), stats_.Sizes);
  if (stats_.Writers.size() != before) stats_.WriterSpellings.Keep(KeyRef(P.From, P.FromHash), P.FromShown);
  AddWrapping(size.Size, P.Text.Size);
  AddWrapping(size.Lines, P.Text.Lines);
  AddWrapping(size.Quoted, P.Text.Quoted);
  if (lines_ != nullptr) lines_->Resolve(P.Message, size);
  ++writer.Count;
  if (byTo_) {
    before = stats_.Recipients.size();
    ++stats_.Recipients.FindOrAdd(KeyRef(P.To, P.ToHash)).Count;
    if (stats_.Recipients.size() != before) stats_.RecipientSpellings.Keep(KeyRef(P.To, P.ToHash), P.ToShown);
  }
  if (bySubjects_) {
    before = stats_.Subjects.size();
    ++stats_.Subjects.FindOrAdd(KeyRef(P.Subj, P.SubjHash)).Count;
    if (stats_.Subjects.size() != before) stats_.SubjectSpellings.Keep(KeyRef(P.Subj, P.SubjHash), P.SubjShown);
  }
  CompleteMore(P);
}

namespace {

std::atomic<const ScanTuning*> g_tuning{nullptr};  // SetScanTuning; nullptr: the default

ScanTuning CurrentTuning() {
  const ScanTuning* t = g_tuning.load(std::memory_order_acquire);
  return t != nullptr ? *t : DefaultScanTuning();
}

}  // namespace

ScanTuning DefaultScanTuning() {
  // The readers load and count the texts, by far the most work of a message.
  // Below ten processors the walk's thread keeps up with the readers there are
  // room for, and counting in shares would only add to the work (some 15%:
  // the keys cross to other processors, the threads are woken): the walk's
  // thread counts the names. From ten on, the walk's thread would be the limit;
  // two counting threads keep up with eight readers.
  const unsigned cores = platform::UsableProcessors();
  ScanTuning t;
  if (cores >= 10) {
    t.Counters = 2;
    t.Readers = std::min(cores - 1 - t.Counters, 8u);
    t.Chunk = 1024;  // a chunk stays until it is counted: more of them are in flight
  } else {
    t.Readers = cores <= 1 ? 0 : std::min(cores - 1, 6u);
  }
  return t;
}

void SetScanTuning(const ScanTuning* Tuning) {
  static ScanTuning kept;  // the caller's tuning, copied
  if (Tuning == nullptr) {
    g_tuning.store(nullptr, std::memory_order_release);
    return;
  }
  kept = *Tuning;
  g_tuning.store(&kept, std::memory_order_release);
}

namespace {

// Counts the messages that reader threads loaded, in the walk's order, as the
// walk on one thread counts them.
class ReaderCounter final : public LoadedSink {
 public:
  ReaderCounter(EchoStats& Stats, AreaDef& Area, Spinner& Spin, ScanTotals& Totals, bool Spelled,
                unsigned Counters)
      : stats_(Stats),
        spinner_(Spin),
        totals_(Totals),
        spelled_(Spelled),
        byTime_(Area.ByTime),
        byWeekday_(Area.ByWeekday),
        sources_(AreaSourceWants(Area).Any()),
        header_(Stats, Area, nullptr, Spelled),
        split_(Stats, Area, Counters, Spelled) {}
  // The names' counting, when it is shared out over threads of its own.
  KeyShares* Shares() { return split_.Shares() > 0 ? &split_ : nullptr; }
  void Message(const LoadedMsg& M) override {
    totals_.Count(M.Delivery);
    if (split_.Shares() > 0) {
      CountDate(stats_, byTime_, byWeekday_, M.Written);
    } else {
      SizeStat& size = spelled_ ? header_.Count(M.Written, {M.FromKey, M.ToKey, M.SubjKey},
                                                {M.From, M.To, M.Subj}, M.TextSize)
                                : header_.Count(M.Written, M.From, M.To, M.Subj, M.TextSize);
      size.Lines = M.Lines;
      size.Quoted = M.Quoted;
      if (sources_) header_.Source(M.Program, M.System);
    }
    spinner_.Step();
  }
  void Finish() {
    header_.Finish();
    split_.Finish();
  }

 private:
  EchoStats& stats_;
  Spinner& spinner_;
  ScanTotals& totals_;
  bool spelled_;  // the names come with keys of their own
  bool byTime_, byWeekday_;
  bool sources_;  // the messages come with their programs and systems
  HeaderCounter header_;
  SplitCounter split_;  // with shares, counts the names in place of header_
};

// The walk on one thread, from the base's current position on; the text lines
// are counted on the line pool's workers where there are processors for them.
void WalkHere(MsgBase& Base, AreaDef& Area, EchoStats& Stats, Spinner& Spin,
              const MessageSelection& Selection, ScanTotals& Totals, const NameRules* Names) {
  // The pool is declared first so that it outlives the counter that resolves into it.
  const unsigned workers = LinePool::DefaultWorkers();
  LinePool pool(workers);
  PooledLineCounter pooled(pool);
  const bool spelled = Names != nullptr && Names->IgnoreCase;
  HeaderCounter header(Stats, Area, workers > 0 ? &pool : nullptr, spelled);
  std::optional<NameReader> reader;
  if (Names != nullptr) reader.emplace(*Names);
  SourceReader sources(AreaSourceWants(Area));
  MsgSource source;
  CountedMsg m;  // kept for the whole walk: the memory of its names is reused
  while (Base.SeekFound()) {
    if (Base.OpenMsg() && ReadCounted(Base, Selection, m)) {
      Totals.Count(m.Delivery);
      SizeStat* counted;
      if (reader) {
        NameReader& n = *reader;
        n.Read(Base, m.From, m.To, m.Subj);
        using F = NameReader::Field;
        counted = spelled ? &header.Count(m.Written, {n.Key(F::From), n.Key(F::To), n.Key(F::Subj)},
                                          {n.Shown(F::From), n.Shown(F::To), n.Shown(F::Subj)},
                                          m.TextSize)
                          : &header.Count(m.Written, n.Shown(F::From), n.Shown(F::To), n.Shown(F::Subj),
                                          m.TextSize);
      } else {
        counted = &header.Count(m.Written, m.From, m.To, m.Subj, m.TextSize);
      }
      if (workers > 0) {
        ReadTextWithSource(Base, pooled, sources, source);
      } else {
        CountTextLines(Base, *counted, sources, source);
      }
      if (sources.Wants().Any()) header.Source(source.Program, source.System);
      Spin.Step();
    }
    Base.CloseMsg();
    Base.SeekNext();
  }
  header.Finish();
  pool.Finish();
}

}  // namespace

void ScanBase(MsgBase& Base, AreaDef& Area, EchoStats& Stats, DataList& Data, ScanTotals* Totals) {
  ScanTotals totals;
  DateTimeRec now;
  GetNow(now);
  const MessageSelection selection(Area, DateToJulian(now));

  Spinner spinner(ConIsTerminal());
  DataEntry* entry = nullptr;
  if (Area.UseDataFile) {
    entry = &FindOrAddEntry(Data, UpperStr(Area.Tag));
    Base.SeekFirst(entry->LastMsgNum <= Base.GetHighMsgNum() ? entry->LastMsgNum : 0);
  } else {
    Base.SeekFirst(0);
  }

  // A base that offers readers is loaded on reader threads and counted here in
  // the walk's order; any other is walked here.
  // Names are read as bytes unless the area asks for more.
  const NameRules rules = AreaNameRules(Area);
  const NameRules* names = rules.Active() ? &rules : nullptr;
  const ScanTuning tuning = CurrentTuning();
  bool walked = false;
  if (tuning.Readers > 0) {
    ReaderCounter counter(Stats, Area, spinner, totals, rules.IgnoreCase, tuning.Counters);
    walked = WalkOnReaders(Base, tuning.Readers, tuning.Chunk, selection, counter, names,
                           AreaSourceWants(Area), counter.Shares());
    counter.Finish();
  }
  if (!walked) WalkHere(Base, Area, Stats, spinner, selection, totals, names);

  if (entry) entry->LastMsgNum = static_cast<uint16_t>(Base.GetHighMsgNum() & 0xFFFF);

  // Results. With no message counted there are no days: the period stays empty and
  // the days covered are 0.
  if (Stats.Days.empty()) {
    Area.DaysToStat = 0;
    Area.FirstDate.clear();
    Area.LastDate.clear();
  } else {
    const DayCount& first = Stats.Days.front();
    const DayCount& last = Stats.Days.back();
    Area.DaysToStat =
        DayNumber(last.Day, last.Month, last.Year) - DayNumber(first.Day, first.Month, first.Year);
    Area.FirstDate = DateText(first);
    Area.LastDate = DateText(last);
  }
  Area.MsgCount = totals.Messages;
  if (totals.DelaySum > 0) Area.AvgDelivery = static_cast<int32_t>(totals.DelaySum / totals.DelayCount);
  Area.PerDay = Area.DaysToStat > 0 ? Area.MsgCount / Area.DaysToStat : Area.MsgCount;
  if (Totals != nullptr) *Totals = totals;
}

namespace {

// Opens the area's base; while a writer holds one of its files locked, tries
// again until the area's WaitLock seconds have passed. The pauses between the
// tries vary from 20 to 70 ms, so that they do not fall into step with a
// writer that itself tries at fixed times.
bool OpenForScan(const AreaDef& Area, std::unique_ptr<MsgBase>& Base) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(std::max<int32_t>(Area.WaitLock, 0));
  uint32_t jitter = static_cast<uint32_t>(Clock::now().time_since_epoch().count());
  for (;;) {
    bool locked = false;
    if (OpenMsgBaseBesideWriters(Area.BasePath, Base, locked)) return true;
    const auto now = Clock::now();
    if (!locked || now >= deadline) return false;
    jitter = jitter * 1103515245u + 12345u;
    const Clock::duration pause = std::chrono::milliseconds(20 + (jitter >> 16) % 51);
    std::this_thread::sleep_for(std::min(pause, deadline - now));
  }
}

}  // namespace

bool ScanArea(AreaDef& Area, EchoStats& Stats, DataList& Data, ScanTotals* Totals) {
  if (Area.BasePath.empty()) {
    ConWrite("not defined. Skipped. \r\n");
    return false;
  }
  std::unique_ptr<MsgBase> base;
  if (!OpenForScan(Area, base)) {
    ConWrite("Unable to open message base.\r\n");
    return false;
  }
  ScanBase(*base, Area, Stats, Data, Totals);
  CloseMsgBase(base);
  return true;
}
