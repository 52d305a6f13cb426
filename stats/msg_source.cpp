#include "stats/msg_source.h"

#include <algorithm>
#include <bit>
#include <charconv>

#include "msgbase/line_walk.h"
#include "support/text.h"

namespace {

constexpr unsigned char kCR = 0x0D;
constexpr unsigned char kLF = 0x0A;
constexpr char kKludge = 0x01;
constexpr std::string_view kPid = "\x01PID:";
constexpr std::string_view kMsgId = "\x01MSGID:";
constexpr std::string_view kOrigin = " * Origin:";

// A line ends at a CR or a zero byte (see MsgBase: an LF right after belongs to it).
bool IsEnd(unsigned char C) { return C == kCR || C == 0; }

bool StartsWith(std::string_view S, std::string_view P) {
  return S.size() >= P.size() && S.substr(0, P.size()) == P;
}

std::string_view Trimmed(std::string_view S) {
  while (!S.empty() && S.front() == ' ') S.remove_prefix(1);
  while (!S.empty() && S.back() == ' ') S.remove_suffix(1);
  return S;
}

// A program as the lists keep it: a control character (a line may hold an LF
// or a tab) becomes "?", so that no output's lines are broken by it.
void AssignProgram(std::string& Out, std::string_view S) {
  Out.assign(S);
  for (char& c : Out)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
}

// An address that names a system: 0/0 in any zone is none.
bool NamesSystem(const FidoAddr& A) { return A.Net != 0 || A.Node != 0; }

// An address text: the usual exact form at once, any other form as StrToAddr
// reads it (over A).
bool ParseAddr(std::string_view S, FidoAddr& A) {
  return ParseCanonicalAddr(S, A) || StrToAddr(S, A);
}

// Where the line that ends at Stop begins: just past the last terminator
// before Stop, or 0. Sixty-four bytes are tested at a time.
size_t LineStartBefore(const unsigned char* P, size_t Stop) {
  while (Stop >= 64) {
    const uint64_t m = linewalk::EndMask64(P + Stop - 64);
    if (m != 0) return Stop - 64 + static_cast<size_t>(63 - std::countl_zero(m)) + 1;
    Stop -= 64;
  }
  while (Stop > 0 && !IsEnd(P[Stop - 1])) --Stop;
  return Stop;
}

// Where the line from At ends: its terminator's place, or N.
size_t LineEndFrom(const unsigned char* P, size_t At, size_t N) {
  while (At + 64 <= N) {
    const uint64_t m = linewalk::EndMask64(P + At);
    if (m != 0) return At + static_cast<size_t>(std::countr_zero(m));
    At += 64;
  }
  while (At < N && !IsEnd(P[At])) ++At;
  return At;
}

}  // namespace

SourceWants AreaSourceWants(const AreaDef& Area) {
  SourceWants w;
  w.Program = Area.ByPrograms > 0;
  w.System = Area.BySystems > 0;
  return w;
}

bool IsTearline(std::string_view Line) { return Line == "---" || StartsWith(Line, "--- "); }

std::string_view TearlineProgram(std::string_view Line) {
  if (!IsTearline(Line)) return {};
  return Trimmed(Line.substr(3));
}

bool OriginAddress(std::string_view Line, FidoAddr& Addr) {
  const size_t open = Line.rfind('(');
  if (open == std::string_view::npos) return false;
  std::string_view inside = Line.substr(open + 1);
  inside = Trimmed(inside.substr(0, inside.find(')')));
  return ParseAddr(inside, Addr);
}

void SystemText(const FidoAddr& A, std::string& Out) {
  Out.clear();
  const auto number = [&Out](int16_t V) {
    char b[8];  // "-32768" is the longest
    Out.append(b, std::to_chars(b, b + sizeof b, V).ptr);
  };
  number(A.Zone);
  Out += ':';
  number(A.Net);
  Out += '/';
  number(A.Node);
}

std::string SystemText(const FidoAddr& A) {
  std::string s;
  SystemText(A, s);
  return s;
}

void SourceReader::Begin(MsgBase::LineSink* Inner) {
  inner_ = Inner;
  first_ = true;
  kludges_ = true;
  hasPid_ = hasMsgId_ = hasTear_ = hasOrigin_ = false;
}

void SourceReader::Kludge(std::string_view Line) {
  const bool first = first_;
  first_ = false;
  if (!first && (Line.empty() || Line.front() != kKludge)) {
    kludges_ = false;
    return;
  }
  if (wants_.Program && !hasPid_ && StartsWith(Line, kPid)) {
    const std::string_view value = Trimmed(Line.substr(kPid.size()));
    if (!value.empty()) {
      hasPid_ = true;
      AssignProgram(pid_, value);
    }
  } else if (wants_.System && !hasMsgId_ && StartsWith(Line, kMsgId)) {
    std::string_view value = Trimmed(Line.substr(kMsgId.size()));
    value = value.substr(0, value.find(' '));
    FidoAddr a;
    if (ParseAddr(value, a) && NamesSystem(a)) {
      hasMsgId_ = true;
      msgId_ = a;
    }
  }
  // Nothing more to look for among the kludges.
  if ((!wants_.Program || hasPid_) && (!wants_.System || hasMsgId_)) kludges_ = false;
}

void SourceReader::Tail(std::string_view Line) {
  if (wants_.Program && IsTearline(Line)) {
    hasTear_ = true;
    AssignProgram(tear_, TearlineProgram(Line));
  } else if (wants_.System && StartsWith(Line, kOrigin)) {
    hasOrigin_ = true;
    origin_.assign(Line);
  }
}

void SourceReader::Line(std::string_view Text) {
  if (inner_ != nullptr) inner_->Line(Text);
  if (kludges_) Kludge(Text);
  Tail(Text);
}

// The last tearline and the last origin line of a stretch, looked for from its
// end backwards (they stand near the end of a text): each found replaces what
// an earlier stretch gave.
void SourceReader::LastLines(std::string_view Text) {
  const auto* p = reinterpret_cast<const unsigned char*>(Text.data());
  bool wantTear = wants_.Program && !hasPid_;
  bool wantOrigin = wants_.System;
  size_t end = Text.size();  // the end of the line looked at, its terminator included
  while (end > 0 && (wantTear || wantOrigin)) {
    // The line's own end: before its terminator and the LF that belongs to it.
    size_t stop = end;
    if (p[stop - 1] == kLF && stop >= 2 && IsEnd(p[stop - 2])) {
      stop -= 2;
    } else if (IsEnd(p[stop - 1])) {
      stop -= 1;
    }
    size_t start = LineStartBefore(p, stop);
    // An LF right after the terminator before belongs to that one.
    if (start > 0 && start < stop && p[start] == kLF) ++start;
    const std::string_view line = Text.substr(start, std::min(stop - start, kMaxText));
    if (wantTear && IsTearline(line)) {
      hasTear_ = true;
      AssignProgram(tear_, TearlineProgram(line));
      wantTear = false;
    } else if (wantOrigin && StartsWith(line, kOrigin)) {
      hasOrigin_ = true;
      origin_.assign(line);
      wantOrigin = false;
    }
    end = start;
  }
}

void SourceReader::Lines(std::string_view Text) {
  if (inner_ != nullptr) inner_->Lines(Text);
  const auto* p = reinterpret_cast<const unsigned char*>(Text.data());
  size_t at = 0;
  while (kludges_ && at < Text.size()) {
    const size_t e = LineEndFrom(p, at, Text.size());
    Kludge(Text.substr(at, std::min(e - at, kMaxText)));
    at = e + 1;
    if (at < Text.size() && p[at] == kLF) ++at;
  }
  LastLines(Text);
}

bool SourceReader::Take(MsgSource& Out) const {
  if (wants_.Program) {
    if (hasPid_) {
      Out.Program = pid_;
    } else if (hasTear_ && !tear_.empty()) {
      Out.Program = tear_;
    } else {
      Out.Program.assign(kUnknownSource);
    }
  }
  if (!wants_.System) return true;
  if (hasOrigin_) {
    // Parts the origin line leaves out come from the MSGID.
    FidoAddr a = hasMsgId_ ? msgId_ : FidoAddr{};
    if (OriginAddress(origin_, a) && NamesSystem(a)) {
      SystemText(a, Out.System);
      return true;
    }
  }
  if (hasMsgId_) {
    SystemText(msgId_, Out.System);
    return true;
  }
  Out.System.clear();
  return false;
}

void ReadTextWithSource(MsgBase& Base, MsgBase::LineSink& Sink, SourceReader& Reader,
                        MsgSource& Source) {
  if (!Reader.Wants().Any()) {
    Base.ForEachLine(Sink);
    return;
  }
  Reader.Begin(&Sink);
  Base.ForEachLine(Reader);
  if (!Reader.Take(Source)) {
    FidoAddr a;
    Base.GetOrigAddr(a);
    if (NamesSystem(a)) {
      SystemText(a, Source.System);
    } else {
      Source.System.assign(kUnknownSource);
    }
  }
  Reader.Begin(nullptr);
}
