// The scan of one area: walks the area's message base from its start point to the
// end, counts every message written within the area's window of days into the
// statistic tables, and leaves the summary results in the area.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/area_def.h"
#include "msgbase/msg_base.h"
#include "stats/data_file.h"
#include "stats/echo_stats.h"
#include "stats/msg_source.h"
#include "stats/selection.h"
#include "support/dates.h"

class LinePool;
struct ScanTotals;

// Opens the area's base and walks it (see ScanBase); returns false after completing
// the console line with the reason ("not defined. Skipped. " when the area has no
// base, "Unable to open message base." when it cannot be opened), with CR LF. A
// base that a writer holds locked is tried again for up to the area's WaitLock
// seconds. The base is read beside writers (MsgBase::ShareWithWriters): a tosser
// may store messages during the walk, which covers the messages that were whole
// when the base was opened.
bool ScanArea(AreaDef& Area, EchoStats& Stats, DataList& Data, ScanTotals* Totals = nullptr);

// The walk over an open base: start point (from the data file when the area uses
// it), counting, the data file entry, the spinner and the results in Area
// (MsgCount, DaysToStat, FirstDate, LastDate, AvgDelivery, PerDay); with Totals,
// also what the counted messages added up to (the summary across areas sums the
// delivery hours of every area).
void ScanBase(MsgBase& Base, AreaDef& Area, EchoStats& Stats, DataList& Data,
              ScanTotals* Totals = nullptr);

// How ScanBase walks a base that offers readers (MsgBase::NewReader): Readers
// threads, each with its own reader, load the messages of the walk in chunks of
// Chunk messages (at most 65,536) and count their texts; the calling thread walks
// the locations, counts the headers in the walk's order (so the results are those
// of the walk on one thread) and loads the chunk it needs next itself when no
// reader has begun it. Readers 0: the walk on the calling thread alone. With
// Counters, the names of the messages the readers load are counted on that many
// threads, each owning the keys of one share of the hash range (SplitCounter);
// 0: on the calling thread.
struct ScanTuning {
  unsigned Readers = 0;
  size_t Chunk = 2048;
  unsigned Counters = 0;
};
// The tuning of the program, from the processors it may run on: below 10, as
// many readers as there are processors beside the calling one, at most 6, and
// the names counted on the calling thread; from 10 on, two counting threads,
// readers for the processors left beside the calling one, at most 8, and chunks
// of 1,024.
ScanTuning DefaultScanTuning();
// For tests and measurements: the tuning every ScanBase uses from now on;
// nullptr goes back to DefaultScanTuning.
void SetScanTuning(const ScanTuning* Tuning);

// Counts the messages of a walk into Stats by their headers: hour (when the area
// asks for the chart by time and the hour is 0 to 23), day, sender (Writers and
// Sizes, with the text size), recipient and subject (when the area has those
// tables); an empty name or subject counts as one space. For an area that asks
// for them, also the day of the week (a date of the calendar only), the writer
// and recipient pair, each name's total (writer, then recipient) and, as handed
// to Source, the program and the system. Each message's look-ups
// in the name tables are finished two messages later: the memory of its table slots is asked
// for when the message is counted, that of its entries when the next one is, and
// both arrive while the texts between are read. Finish (or the destructor) counts
// what is still pending; entries keep the order of first appearance. With Lines,
// each message counted begins a message there, and the sender's entry is given
// to it as the place of its line counts once the entry is known.
class HeaderCounter {
 public:
  // With KeepSpellings (letter case ignored), each new entry's spelling is kept in
  // Stats' Spellings (see the Count that takes them).
  HeaderCounter(EchoStats& Stats, const AreaDef& Area, LinePool* Lines = nullptr, bool KeepSpellings = false);
  ~HeaderCounter();
  HeaderCounter(const HeaderCounter&) = delete;
  HeaderCounter& operator=(const HeaderCounter&) = delete;

  // Counts one message. The hour and the day are counted at once; the names
  // later. Returns the counters of this message's text (Lines and
  // Quoted, to be counted into until the next Count or Finish), which are added
  // to the sender's SizeStat with the names.
  SizeStat& Count(const DateTimeRec& Written, std::string_view From, std::string_view To,
                  std::string_view Subj, int32_t TextSize);
  // The same with the names found by their keys; where a key gains its entry, the
  // entry's spelling (Shown) is kept when the counter keeps spellings.
  struct Names {
    std::string_view From, To, Subj;
  };
  SizeStat& Count(const DateTimeRec& Written, const Names& Keys, const Names& Shown, int32_t TextSize);
  // The program and the system of the message counted last (counted with its
  // names), for an area that lists them.
  void Source(std::string_view Program, std::string_view System);
  // Every message counted so far in the tables.
  void Finish();

 private:
  struct Pending {
    std::string From, To, Subj;  // a space for an empty name, as counted
    uint64_t FromHash = 0, ToHash = 0, SubjHash = 0;
    SizeStat Text;  // Size, Lines and Quoted of the message
    uint64_t Message = 0;  // its number in lines_
    std::string FromShown, ToShown, SubjShown;  // when spellings are kept
    std::string Program, System;  // Source
    uint64_t ProgramHash = 0, SystemHash = 0;
    uint64_t PairHash = 0;        // PairList::HashOf, when pairs are counted
  };
  // A message's table slots are asked for when it is counted, its entries
  // kAhead messages later, and it is counted into the tables kAhead messages
  // after that: on a large table each step waits for memory, and the wait is
  // spread over the messages in between.
  static constexpr size_t kAhead = 8;
  static constexpr size_t kRing = 2 * kAhead + 1;  // the message counted, and those pending
  void Complete(Pending& P);
  void CompleteSpelled(Pending& P);  // Complete, keeping the spellings of new entries
  // The tables only some areas ask for; Recipient: the recipient's entry when
  // Recipients is counted.
  void CompleteMore(Pending& P, const NameCount& Writer, const NameCount* Recipient);

  EchoStats& stats_;
  LinePool* lines_;
  bool byTime_, byTo_, bySubjects_;
  bool byPrograms_, bySystems_, byPairs_, byTotal_, byWeekday_;
  bool needTo_;  // the recipient takes part in some table
  bool spellings_;
  Pending ring_[kRing];
  size_t oldest_ = 0;   // ring place of the oldest pending message
  size_t pending_ = 0;  // messages counted but not yet in the name tables
};

// The day of the week of a date, 0 (Monday) to 6 (Sunday); -1 for a date that
// no calendar has (month 0 or past 12, day 0 or past its month's last, year 0).
int WeekdayIndex(const DateTimeRec& D);
// A day count in which two dates one calendar day apart differ by 1.
int32_t DayNumber(int32_t Day, int32_t Month, int32_t Year);
// 24 x |days apart| + |hours apart|, each difference taken on its own; minutes and
// seconds ignored; modulo 65536.
uint16_t DeliveryHours(const DateTimeRec& Written, const DateTimeRec& Arrived);
// What a counted message adds to the average delivery time: DeliveryHours of its
// dates when both are known (DateKnown), else 0; a 0 takes no part in the average.
uint16_t CountedDelivery(const DateTimeRec& Written, const DateTimeRec& Arrived);
// False for a date no base could deliver for a real message: month or day 0, or a
// year before 1980 (what a zero stamp, a zero JAM time or an unreadable date text
// unpack to). Such dates take no part in the average delivery time.
bool DateKnown(const DateTimeRec& D);
// A text line counts as written unless it begins with "@", "---" or " * Origin".
bool IsWrittenLine(std::string_view Line);
// A text line counts as quoted when ">" is among its first 11 characters.
bool IsQuotedLine(std::string_view Line);
// Counts the text lines of the loaded message, from the text position to the
// end, into Size: Lines by IsWrittenLine, Quoted by IsQuotedLine, each line as
// GetString gives it. The position is left at the end of the text.
void CountTextLines(MsgBase& Base, SizeStat& Size);
// The same, with Source read from the same lines by Reader (ReadTextWithSource).
void CountTextLines(MsgBase& Base, SizeStat& Size, SourceReader& Reader, MsgSource& Source);

// What the messages counted by a walk add up to.
struct ScanTotals {
  int32_t Messages = 0;
  int64_t DelaySum = 0;  // wide enough that no count of messages can overflow it
  int32_t DelayCount = 0;
  // One message more, which adds Delivery hours (CountedDelivery; 0 takes no part
  // in the average).
  void Count(uint16_t Delivery) {
    ++Messages;
    if (Delivery > 0) {
      DelaySum += Delivery;
      ++DelayCount;
    }
  }
};

// One message of a walk as the walk counts it.
struct CountedMsg {
  DateTimeRec Written;
  uint16_t Delivery = 0;  // CountedDelivery of its dates
  int32_t TextSize = 0;
  std::string From, To, Subj;  // as the base gives them; their memory is reused
};

// The rule of every walk for the message just opened in Base: it counts when the
// selection takes it (its window, then its exclusions); M then holds its date
// written, the delivery time it adds, its names and its text size, and the text
// position is at the start of the text, for CountTextLines. False when it does
// not count (M is then partly overwritten). Inline: it runs for every message of
// every walk.
inline bool ReadCounted(MsgBase& Base, const MessageSelection& Selection, CountedMsg& M) {
  DateTimeRec arrived;
  Base.GetDateWritten(M.Written);
  Base.GetDateArrived(arrived);
  if (!Selection.InWindow(M.Written, arrived)) return false;
  Base.GetNames(M.From, M.To, M.Subj);
  if (Selection.Excluded(Base, M.From, M.To, M.Subj)) return false;
  M.Delivery = CountedDelivery(M.Written, arrived);
  M.TextSize = Base.GetTextSize();
  return true;
}

// The one-character progress sign: backslash, bar, slash, hyphen in turn, each
// drawn at the cursor with the cursor put back onto it. Draws nothing when not
// Active (standard output is not a terminal).
class Spinner {
 public:
  explicit Spinner(bool Active);  // Init: draws the first frame
  ~Spinner();                     // Done: the cursor stays on the spinner's cell
  Spinner(const Spinner&) = delete;
  Spinner& operator=(const Spinner&) = delete;
  void Step();

 private:
  void Draw();
  bool active_;
  int phase_ = 1;  // 1 to 4: the frame drawn next
};
