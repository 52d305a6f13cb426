// One echo area (AreaDef) and the ordered list of all areas (AreaList).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/exclude_rule.h"
#include "support/period.h"

// One "chrsmap <kludge name> <charset>" line, both words as written.
struct ChrsMapping {
  std::string Kludge;
  std::string Charset;
  bool operator==(const ChrsMapping&) const = default;
};

// The character set of the text report ("reportcharset").
enum class ReportCharset : uint8_t { Cp866, Utf8 };

// From, to and subject of posted messages. Cut to 35, 35 and 71 characters.
struct PostHeader {
  std::string From = "Norvel";
  std::string To = "All";
  std::string Subject;  // an area's: "Statistics of <TAG>" unless configured
  bool operator==(const PostHeader&) const = default;
};

struct AreaDef {
  explicit AreaDef(std::string tag);  // Init
  virtual ~AreaDef();                 // Done

  std::string Tag;        // upper case; empty = absent
  std::string BasePath;   // type letter + path; empty = no base known
  std::string OutFile;    // report file; empty = absent
  std::string FirstDate;  // scan result: earliest day (date text)
  std::string LastDate;   // scan result: latest day (date text)
  bool UseDataFile = false;
  bool ByDays = false;
  bool ByTime = false;
  int32_t DaysToStat = 0;
  int32_t ByFrom = 0;
  int32_t ByTo = 0;
  int32_t BySubjects = 0;
  int32_t BySize = 0;
  int32_t PerDay = 0;
  int32_t MsgCount = 0;
  int32_t AvgDelivery = 0;

  // ---- Set by the newer keywords; their defaults leave every output as before.
  // Lines marked (*) before the first define give the default of every area
  // that has none of its own (the parser copies them in at define).

  // Posting.
  std::vector<std::string> PostTags;  // "post [TAG]": upper case; no tag = this area's Tag; no repeats
  PostHeader Post;                    // postfrom, postto, postsubject

  // What is counted.
  // (*) "period". Kind Days stands for the window of daystostat: its N is always
  // the DaysToStat the configuration gave ("period days N" sets both, and so does
  // a daystostat line; in one block the later line wins). Read it before the scan,
  // which reuses DaysToStat for the number of days it found.
  PeriodForm Period;
  bool ByArrived = false;              // (*) "bydate arrived" (false: written)
  std::vector<ExcludeRule> Excludes;   // (*) in line order; an area's own lines replace the defaults
  bool CountOwn = false;       // (*) "countown yes": count Norvel's own posts
  // (*) A period, bydate, exclude or countown line was given for the area.
  bool CountRules = false;
  // Leave out Norvel's own posts (PID beginning "Norvel/"): set by the parser at
  // the end when the area has CountRules or the configuration posts anything
  // (post, postsummary), and not CountOwn. A configuration without those lines
  // counts every message, as before.
  bool OwnPostsOut = false;

  // More sections: rows of each list (0 leaves it out), as byfrom.
  int32_t ByQuoters = 0;
  int32_t ByQuotersMin = 3;  // the second number of byquoters: fewest messages of a listed writer
  int32_t ByPrograms = 0;
  int32_t BySystems = 0;
  int32_t ByPairs = 0;
  int32_t ByTotal = 0;
  bool ByWeekday = false;

  // Character sets (names as written; resolving them is left to their users).
  bool Decode = false;                          // (*) "decode yes"
  std::string Charset = "CP866";                // (*) messages without a usable kludge
  std::vector<ChrsMapping> ChrsMap;             // (*) in line order; own lines replace the defaults
  bool IgnoreCase = false;                      // (*) "ignorecase yes"
  ::ReportCharset ReportCharset = ReportCharset::Cp866;  // (*)

  // Web and script outputs; empty = not written.
  std::string HtmlFile;
  std::string JsonFile;

  // Seconds to wait for a base locked by a writer. (*) Its built-in default is
  // the program's (the parser's ConfigDefaults), not this 0.
  int32_t WaitLock = 0;
};

// Owns its areas, in the order they were appended; no size limit, duplicates kept.
class AreaList {
 public:
  void Append(std::unique_ptr<AreaDef> area);
  // First area whose Tag equals `tag` byte for byte (case counts), or nullptr.
  AreaDef* FindByTag(const std::string& tag) const;
  int Count() const { return static_cast<int>(items_.size()); }
  AreaDef* At(int index) const { return items_[static_cast<size_t>(index)].get(); }
  bool Contains(const AreaDef* area) const;

 private:
  std::vector<std::unique_ptr<AreaDef>> items_;
};
