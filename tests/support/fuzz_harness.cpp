#include "tests/support/fuzz_harness.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "config/area_def.h"
#include "config/stat_config.h"
#include "config/tosser_readers.h"
#include "msgbase/base_factory.h"
#include "msgbase/msg_base.h"
#include "stats/area_report.h"
#include "stats/area_scan.h"
#include "stats/data_file.h"
#include "stats/echo_stats.h"
#include "support/addr.h"
#include "support/bytes.h"
#include "support/charset.h"
#include "support/console.h"
#include "support/dates.h"
#include "support/streams.h"
#include "support/text.h"

namespace fs = std::filesystem;

namespace fuzz {

namespace {

// Keeps results alive so that no read is optimised away.
volatile size_t g_sink = 0;
void Keep(size_t v) { g_sink = g_sink + v; }
void Keep(const std::string& s) {
  Keep(s.size() + (s.empty() ? 0 : static_cast<unsigned char>(s[0])));
}
void Keep(const FidoAddr& a) {
  Keep(static_cast<size_t>(static_cast<uint16_t>(a.Zone) ^ static_cast<uint16_t>(a.Net) ^
                           static_cast<uint16_t>(a.Node) ^ static_cast<uint16_t>(a.Point)));
  Keep(AddrToStr(a));
  Keep(AddrToStr3D(a));
  Keep(AddrToStr4D(a));
}
void Keep(const DateTimeRec& d) {
  Keep(static_cast<size_t>(d.Year) + d.Month + d.Day + d.Hour + d.Min + d.Sec + d.Sec100);
}

// A directory of this process's own under the temporary directory, emptied
// before every input and removed when the process ends normally.
class Scratch {
 public:
  Scratch() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::random_device rd;
    for (int i = 0; i < 100 && root_.empty(); ++i) {
      fs::path p = base / ("norvel-fuzz-" + std::to_string(rd()) + std::to_string(rd()));
      if (fs::create_directory(p, ec)) root_ = p;
    }
  }
  ~Scratch() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  // Empties the directory and returns its path.
  const fs::path& Fresh() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root_, ec)) fs::remove_all(entry.path(), ec);
    return root_;
  }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

void WriteFile(const fs::path& p, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string_view AsText(const uint8_t* Data, size_t Size) {
  return std::string_view(reinterpret_cast<const char*>(Data), Size);
}

// What every harness sets up: the stream factories and a console that swallows
// the output. The clock stays the system's: a message loaded without a MSGID
// kludge is given a serial number, and a new serial waits for the clock to move.
struct Session {
  Session() { RegisterStreamFactories(); }
  ConsoleCapture console;
};

// Touches everything one loaded message delivers.
void ReadLoadedMsg(MsgBase& Base) {
  Keep(Base.GetFrom());
  Keep(Base.GetTo());
  Keep(Base.GetSubj());
  DateTimeRec written, arrived;
  Base.GetDateWritten(written);
  Base.GetDateArrived(arrived);
  Keep(written);
  Keep(arrived);
  Keep(FormatMsgDate(written));
  FidoAddr orig, dest;
  Base.GetOrigAddr(orig);
  Base.GetDestAddr(dest);
  Keep(orig);
  Keep(dest);
  Base.GetOrigDestAddr(orig, dest);
  Keep(orig);
  Keep(dest);
  for (uint32_t attr = attrPrivate; attr <= attrScanned; attr <<= 1) Keep(Base.IsAttr(attr));
  Keep(Base.IsAttr(attrTypeEcho));
  Keep(static_cast<size_t>(Base.GetTextSize()));
  std::string line;
  char kludge[128];
  Keep(Base.FindKludge("\x01MSGID:", kludge, sizeof kludge));
  Keep(Base.FindKludgeStr("\x01MSGID:", line));
  Keep(line);
  Keep(Base.FindKludgeStr("\x01PID:", line));
  MsgBase::CharsetKludges charsets;
  Base.GetCharsetKludges(charsets);
  Keep(charsets.Chrs);
  Keep(charsets.Codepage);
  Keep(static_cast<size_t>(Base.GetKludgeEnd()));
  Base.SetTextPos(0);
  while (!Base.EndOfText()) Keep(Base.GetString());
  Base.SetTextPos(0);
  char buf[80];
  for (int i = 0; i < 4 && !Base.EndOfText(); ++i) {
    Base.GetTextLine(buf, sizeof buf);
    Keep(std::strlen(buf));
  }
}

// Walks the open base forward from its first message, loading each one, then
// backwards over a few messages from the highest number.
void WalkBase(MsgBase& Base) {
  Keep(static_cast<size_t>(Base.GetHighMsgNum()));
  Keep(static_cast<size_t>(Base.GetMsgCount()));
  Keep(static_cast<size_t>(Base.GetLastRead(0)));
  Base.SeekFirst(0);
  while (Base.SeekFound()) {
    Keep(static_cast<size_t>(Base.GetMsgNum()));
    Keep(Base.MsgExists(Base.GetMsgNum()));
    if (Base.OpenMsg()) ReadLoadedMsg(Base);
    Base.CloseMsg();
    Base.SeekNext();
  }
  Base.SeekFirst(Base.GetHighMsgNum());
  for (int i = 0; i < 3 && Base.SeekFound(); ++i) {
    const int32_t loc = Base.GetMsgLoc();
    if (Base.OpenMsgHeader()) {
      Keep(Base.GetFrom());
      Keep(Base.GetSubj());
    }
    Base.CloseMsg();
    Base.SetMsgLoc(loc);
    Base.SeekPrior();
  }
}

// Opens the base named by BasePath, walks it, closes it; then runs the area scan
// and the report over it as the program would, every option on, resuming from a
// data-file number that the input's size picks (0 to 4).
void WalkAndReport(const std::string& BasePath, const fs::path& Dir, size_t Size) {
  std::unique_ptr<MsgBase> base;
  if (OpenMsgBase(BasePath, base)) {
    WalkBase(*base);
    CloseMsgBase(base);
  }
  DisposeMsgBase(base);

  AreaDef area("FUZZ.AREA");
  area.BasePath = BasePath;
  area.OutFile = (Dir / "report.txt").string();
  area.DaysToStat = -1;
  area.ByDays = area.ByTime = true;
  area.ByFrom = area.ByTo = area.BySubjects = area.BySize = 10;
  area.ByQuoters = area.ByPrograms = area.BySystems = area.ByPairs = area.ByTotal = 10;
  area.ByQuotersMin = 1;
  area.ByWeekday = true;
  area.UseDataFile = true;
  // Every other input: names decoded and merged, the report in UTF-8.
  if (Size % 2 == 1) {
    area.Decode = area.IgnoreCase = true;
    area.ChrsMap = {{"IBMPC", "CP866"}};
    area.ReportCharset = ReportCharset::Utf8;
  }
  DataList data;
  FindOrAddEntry(data, area.Tag).LastMsgNum = static_cast<uint16_t>(Size % 5);
  ReportArea(area, data);
  Keep(area.FirstDate);
  Keep(area.LastDate);
  Keep(static_cast<size_t>(area.MsgCount + area.PerDay + area.AvgDelivery));
}

// Every run of at most 255 bytes outside blanks, control bytes and zeros (and, in a
// second pass, outside quotes too), each as written and upper-cased: the tags a
// tosser file may name. At most 256 areas.
void AddCandidateTags(std::string_view Text, AreaList& List) {
  for (const bool quotes : {false, true}) {
    auto isBreak = [quotes](unsigned char c) { return c <= ' ' || (quotes && c == '"'); };
    size_t i = 0;
    while (i < Text.size() && List.Count() < 256) {
      while (i < Text.size() && isBreak(static_cast<unsigned char>(Text[i]))) ++i;
      size_t j = i;
      while (j < Text.size() && !isBreak(static_cast<unsigned char>(Text[j]))) ++j;
      if (j > i) {
        const std::string word(Text.substr(i, std::min<size_t>(j - i, kMaxText)));
        if (List.FindByTag(word) == nullptr) List.Append(std::make_unique<AreaDef>(word));
        const std::string upper = UpperStr(word);
        if (List.FindByTag(upper) == nullptr) List.Append(std::make_unique<AreaDef>(upper));
      }
      i = j;
    }
  }
}

void ReadAreaList(const AreaList& List) {
  for (int i = 0; i < List.Count(); ++i) {
    const AreaDef& a = *List.At(i);
    Keep(a.Tag);
    Keep(a.BasePath);
    Keep(a.OutFile);
    Keep(static_cast<size_t>(a.DaysToStat + a.ByFrom + a.ByTo + a.BySubjects + a.BySize +
                             a.UseDataFile + a.ByDays + a.ByTime));
    for (const std::string& tag : a.PostTags) Keep(tag);
    Keep(a.Post.From + a.Post.To + a.Post.Subject + a.Charset + a.HtmlFile + a.JsonFile);
    for (const ExcludeRule& rule : a.Excludes) Keep(rule.Text);
    for (const ChrsMapping& map : a.ChrsMap) Keep(map.Kludge + map.Charset);
    for (const int32_t n : {a.Period.N, a.Period.First, a.Period.Last, a.WaitLock, a.ByQuoters,
                            a.ByQuotersMin, a.ByPrograms, a.BySystems, a.ByPairs, a.ByTotal})
      Keep(static_cast<size_t>(static_cast<uint32_t>(n)));
    // A BasePath a reader produced must split cleanly whatever it holds.
    BaseKind kind;
    std::string path;
    SplitBasePath(a.BasePath, kind, path);
    Keep(path);
  }
}

// Runs one text tosser reader over the input, with an area for every word in it.
void RunTextReader(void (*Reader)(AreaList&, const std::string&), const char* Name,
                   const uint8_t* Data, size_t Size) {
  Session session;
  const fs::path& dir = TheScratch().Fresh();
  const fs::path file = dir / Name;
  WriteFile(file, AsText(Data, Size));
  AreaList list;
  AddCandidateTags(AsText(Data, Size), list);
  Reader(list, file.string());
  ReadAreaList(list);
}

// The shared text operations over a stream, with the address scans in reach.
class AddrScanMsg : public StreamMsg {
 public:
  using StreamMsg::StreamMsg;
  void Scan(FidoAddr& Orig, FidoAddr& Dest) {
    FidoAddr o, d;
    ScanOrigAddr(o);
    ScanDestAddr(d);
    Keep(o);
    Keep(d);
    ScanOrigDestAddr(Orig, Dest);
  }
};

}  // namespace

std::vector<std::string_view> SplitParts(std::string_view Input, size_t Count) {
  std::vector<std::string_view> parts;
  for (size_t i = 0; i + 1 < Count; ++i) {
    uint32_t len = 0;
    if (Input.size() >= 4) {
      len = GetU32LE(reinterpret_cast<const unsigned char*>(Input.data()));
      Input.remove_prefix(4);
    } else {
      Input = {};
    }
    const size_t take = std::min<size_t>(len, Input.size());
    parts.push_back(Input.substr(0, take));
    Input.remove_prefix(take);
  }
  if (Count > 0) parts.push_back(Input);
  return parts;
}

std::string JoinParts(const std::vector<std::string>& Parts) {
  std::string out;
  for (size_t i = 0; i < Parts.size(); ++i) {
    if (i + 1 < Parts.size()) {
      unsigned char len[4];
      PutU32LE(len, static_cast<uint32_t>(Parts[i].size()));
      out.append(reinterpret_cast<const char*>(len), 4);
    }
    out += Parts[i];
  }
  return out;
}

void RunNorvelCfg(const uint8_t* Data, size_t Size) {
  Session session;
  const fs::path file = TheScratch().Fresh() / "Norvel.Cfg";
  WriteFile(file, AsText(Data, Size));
  StatConfig config(file.string());
  Keep(config.Parse());
  Keep(config.AreaFileType);
  Keep(config.AreaFilePath);
  Keep(config.DataFileName);
  Keep(config.Origin + config.PostDir + config.SummaryFile + config.PostSummary);
  ReadAreaList(config.AreaList);
}

void RunAreasBbs(const uint8_t* Data, size_t Size) {
  RunTextReader(ReadAreasBbs, "areas.bbs", Data, Size);
}

void RunSquishCfg(const uint8_t* Data, size_t Size) {
  RunTextReader(ReadSquishCfg, "squish.cfg", Data, Size);
}

void RunJtCfg(const uint8_t* Data, size_t Size) { RunTextReader(ReadJtCfg, "jt.cfg", Data, Size); }

void RunCrashmailPrefs(const uint8_t* Data, size_t Size) {
  RunTextReader(ReadCrashmailPrefs, "crashmail.prefs", Data, Size);
}

void RunFastEchoCfg(const uint8_t* Data, size_t Size) {
  Session session;
  const fs::path& dir = TheScratch().Fresh();
  std::string bytes(AsText(Data, Size));
  // The reader creates directories and the busy flag where the header says. Keep
  // them inside the scratch directory: the text is put below it, with every "."
  // and ":" replaced so that it cannot climb out or name a drive.
  constexpr size_t kHeaderSize = FeConfig::kHeaderSize;
  constexpr size_t kFlagDirOffset = FeConfig::kFlagDirOffset;
  if (bytes.size() >= kHeaderSize) {
    std::string flagDir =
        FixedText(reinterpret_cast<const unsigned char*>(bytes.data()) + kFlagDirOffset,
                  kHeaderSize - kFlagDirOffset);
    std::replace(flagDir.begin(), flagDir.end(), '.', '_');
    std::replace(flagDir.begin(), flagDir.end(), ':', '_');
    flagDir = (dir / "flags").string() + "/" + flagDir;
    flagDir.resize(std::min<size_t>(flagDir.size(), kMaxText));
    std::fill(bytes.begin() + kFlagDirOffset, bytes.begin() + kHeaderSize, '\0');
    std::copy(flagDir.begin(), flagDir.end(), bytes.begin() + kFlagDirOffset);
  }
  const fs::path file = dir / "fastecho.cfg";
  WriteFile(file, bytes);
  AreaList list;
  AddCandidateTags(AsText(Data, Size), list);  // zero bytes end a tag as blanks do
  ReadFastEchoCfg(list, file.string());
  ReadAreaList(list);
}

void RunDataFile(const uint8_t* Data, size_t Size) {
  Session session;
  const fs::path& dir = TheScratch().Fresh();
  const fs::path file = dir / "norvel.dat";
  WriteFile(file, AsText(Data, Size));
  DataList list;
  LoadDataFile(file.string(), list);
  for (const auto& e : list) {
    Keep(e->Tag);
    Keep(static_cast<size_t>(e->LastMsgNum));
  }
  // What was loaded is written back and read again, as the next run would.
  const fs::path again = dir / "again.dat";
  SaveDataFile(again.string(), list);
  DataList reloaded;
  LoadDataFile(again.string(), reloaded);
  Keep(reloaded.size());
}

void RunSquishBase(const uint8_t* Data, size_t Size) {
  Session session;
  const fs::path& dir = TheScratch().Fresh();
  const auto parts = SplitParts(AsText(Data, Size), 2);
  WriteFile(dir / "area.sqi", parts[0]);
  WriteFile(dir / "area.sqd", parts[1]);
  WalkAndReport("S" + (dir / "area").string(), dir, Size);
}

void RunJamBase(const uint8_t* Data, size_t Size) {
  Session session;
  const fs::path& dir = TheScratch().Fresh();
  const auto parts = SplitParts(AsText(Data, Size), 3);
  WriteFile(dir / "area.jhr", parts[0]);
  WriteFile(dir / "area.jdx", parts[1]);
  WriteFile(dir / "area.jdt", parts[2]);
  WalkAndReport("J" + (dir / "area").string(), dir, Size);
}

void RunMsgFile(const uint8_t* Data, size_t Size) {
  Session session;
  const fs::path& dir = TheScratch().Fresh();
  WriteFile(dir / "msg" / "1.MSG", AsText(Data, Size));
  WalkAndReport("M" + (dir / "msg").string() + "/", dir, Size);
}

void RunMsgDate(const uint8_t* Data, size_t Size) {
  const std::string_view text = AsText(Data, Size);
  DateTimeRec d;
  ParseMsgDate(text, d);
  Keep(d);
  Keep(FormatMsgDate(d));
  Keep(static_cast<size_t>(DateToJulian(d)));
  MsgStamp ms;
  PackMsgStamp(d, ms);
  DosStamp ds;
  PackDosStamp(d, ds);
  int32_t secs = 0;
  DateTimeToUnix(d, secs);
  uint16_t m = 0;
  MonthFromName(text.substr(0, 3), m);
  Keep(MonthName(m));
  // The first bytes also as packed stamps and seconds, as the bases store them.
  if (Size >= 4) {
    const uint32_t v = GetU32LE(Data);
    DateTimeRec u;
    UnpackMsgStamp(MsgStamp::FromPacked(v), u);
    Keep(FormatMsgDate(u));
    UnpackDosStamp(DosStamp::FromPacked(v), u);
    Keep(static_cast<size_t>(DateToJulian(u)));
    UnixToDateTime(static_cast<int32_t>(v), u);
    Keep(FormatMsgDate(u));
    uint16_t y = 0, mo = 0, dd = 0;
    JulianToDate(static_cast<int32_t>(v), y, mo, dd);
    Keep(static_cast<size_t>(y + mo + dd));
  }
}

void RunFidoAddr(const uint8_t* Data, size_t Size) {
  Session session;
  const std::string_view text = AsText(Data, Size);
  FidoAddr a;
  Keep(StrToAddr(text, a));
  Keep(a);
  FidoAddr b{1, 2, 3, 4};
  Keep(StrToAddr(text.substr(0, std::min<size_t>(text.size(), kMaxText)), b));
  Keep(static_cast<size_t>(CompareAddr(a, b) + 1));
  // The same bytes as a message text: kludge lines, origin line and address scans.
  std::unique_ptr<BaseStream> stream = NewMemoryStream(0);
  for (size_t at = 0; at < Size;) {
    const size_t n = std::min<size_t>(Size - at, 32768);
    stream->Write(Data + at, static_cast<uint16_t>(n));
    at += n;
  }
  {
    AddrScanMsg msg(stream.get());
    FidoAddr orig, dest;
    msg.Scan(orig, dest);
    Keep(orig);
    Keep(dest);
    std::string line;
    Keep(msg.FindKludgeStr("\x01MSGID:", line));
    msg.ParseOrigKludge(line, orig);
    Keep(msg.FindKludgeStr("\x01INTL", line));
    msg.ParseDestKludge(line, dest);
    Keep(orig);
    Keep(dest);
    msg.SetTextPos(0);
    while (!msg.EndOfText()) Keep(msg.GetString());
    MsgBase::CharsetKludges charsets;
    msg.GetCharsetKludges(charsets);
    KludgeCharsets names;
    Keep(static_cast<size_t>(names.FromChrs(charsets.Chrs).value_or(Charset::CP866)));
    Keep(static_cast<size_t>(names.FromCodepage(charsets.Codepage).value_or(Charset::CP866)));
  }
  // The same bytes decoded from every character set: the result is well-formed
  // UTF-8 (decoding it again changes nothing), and each of its characters becomes
  // one byte of code page 866.
  for (int set = 0; set <= static_cast<int>(Charset::UTF8); ++set) {
    std::string utf8, again, cp866, folded;
    AppendDecoded(static_cast<Charset>(set), text, utf8);
    AppendDecoded(Charset::UTF8, utf8, again);
    if (again != utf8) std::abort();
    AppendCp866(utf8, cp866);
    if (cp866.size() != Utf8Length(utf8)) std::abort();
    AppendFolded(utf8, folded);
    Keep(folded);
    Keep(LooksLikeUtf8(text, set % 2 == 0));
  }
}

std::span<const Target> Targets() {
  static const Target kTargets[] = {
      {"norvel_cfg", RunNorvelCfg}, {"areas_bbs", RunAreasBbs},
      {"squish_cfg", RunSquishCfg}, {"fastecho_cfg", RunFastEchoCfg},
      {"jt_cfg", RunJtCfg},         {"crashmail_prefs", RunCrashmailPrefs},
      {"data_file", RunDataFile},   {"squish_base", RunSquishBase},
      {"jam_base", RunJamBase},     {"msg_file", RunMsgFile},
      {"msg_date", RunMsgDate},     {"fido_addr", RunFidoAddr},
  };
  return kTargets;
}

const Target* FindTarget(std::string_view Name) {
  for (const Target& t : Targets())
    if (t.Name == Name) return &t;
  return nullptr;
}

}  // namespace fuzz
