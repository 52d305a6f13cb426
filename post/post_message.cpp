/*
 * Turns a report into messages ready for a packet. PostTextOf or PostTextOfSections splits the
 * text into lines and notes where sections begin, SplitPost cuts those lines into parts within the
 * size limit, and PostMessages wraps each part in MessageText's control lines with its own subject
 * and serial. Sizes count one byte per line for the CR, which the stored lines lack until
 * MessageText adds it. BodyLine masks the lines during the split, so MessageText writes them as
 * they come.
 */
#include "post/post_message.h"

#include <algorithm>

#include "support/dates.h"
#include "support/helpers.h"

namespace {

bool StartsWith(std::string_view S, std::string_view P) { return S.substr(0, P.size()) == P; }

std::string NetNode(const FidoAddr& A) {
  return std::to_string(A.Net) + "/" + std::to_string(A.Node);
}

// Adds Line's pieces to Parts: the current (last) part takes it when there is
// room, otherwise a new part begins.
void AddLine(std::vector<std::vector<std::string>>& Parts, size_t& Used, std::string Line,
             size_t PostSize) {
  const size_t Size = Line.size() + 1;
  // An empty part takes the line whatever its size, so no empty part is left behind.
  if (Used > 0 && Used + Size > PostSize) {
    Parts.emplace_back();
    Used = 0;
  }
  Parts.back().push_back(std::move(Line));
  Used += Size;
}

}  // namespace

PostText PostTextOf(std::string_view Text) {
  PostText T;
  size_t Pos = 0;
  bool AfterEmpty = true;
  while (Pos < Text.size()) {
    size_t End = Text.find('\n', Pos);
    const size_t Next = End == std::string_view::npos ? Text.size() : End + 1;
    if (End == std::string_view::npos) End = Text.size();
    std::string_view Line = Text.substr(Pos, End - Pos);
    // Only a CR right before an LF belongs to the line end; a last line without LF keeps its CR.
    if (End < Text.size() && !Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
    if (AfterEmpty) T.SectionStarts.push_back(T.Lines.size());
    AfterEmpty = Line.empty();
    T.Lines.emplace_back(Line);
    Pos = Next;
  }
  return T;
}

PostText PostTextOfSections(const std::vector<std::string_view>& Sections) {
  PostText T;
  for (std::string_view Section : Sections) {
    PostText S = PostTextOf(Section);
    size_t Start = 0;
    while (Start < S.Lines.size() && S.Lines[Start].empty() && !T.Lines.empty()) ++Start;
    // Computed before the lines move over, while T.Lines.size() is still the index of this
    // section's first line: with 2 lines already there and 1 leading empty line the start is 3. A
    // later section of nothing but empty lines adds no start.
    if (Start < S.Lines.size()) T.SectionStarts.push_back(T.Lines.size() + Start);
    for (std::string& L : S.Lines) T.Lines.push_back(std::move(L));
  }
  return T;
}

std::string BodyLine(std::string_view Line) {
  std::string Out(Line);
  for (char& C : Out)
    if (C == '\r' || C == '\n' || C == '\0') C = ' ';
  // Tested after the replacements because they can create a marker: a CR followed by "* Origin:"
  // has just become " * Origin:".
  if (StartsWith(Out, "---") || StartsWith(Out, " * Origin:") || StartsWith(Out, "\x01") ||
      StartsWith(Out, "SEEN-BY:"))
    Out.insert(0, 1, ' ');
  return Out;
}

std::vector<std::vector<std::string>> SplitPost(const PostText& Text, size_t PostSize) {
  PostSize = std::max<size_t>(PostSize, 2);
  // One part exists from the start, so Parts.back() is valid and an empty text still yields a
  // part.
  std::vector<std::vector<std::string>> Parts(1);
  size_t Used = 0;
  std::vector<size_t> Starts = Text.SectionStarts;
  // Without a start at 0, lines before the first recorded start would be dropped, as would a whole
  // text that has no starts.
  if (Starts.empty() || Starts.front() != 0) Starts.insert(Starts.begin(), 0);
  for (size_t S = 0; S < Starts.size(); ++S) {
    const size_t Begin = std::min(Starts[S], Text.Lines.size());
    const size_t End = S + 1 < Starts.size() ? std::min(Starts[S + 1], Text.Lines.size())
                                              : Text.Lines.size();
    if (Begin >= End) continue;
    std::vector<std::string> Lines;
    size_t Size = 0;
    for (size_t I = Begin; I < End; ++I) {
      Lines.push_back(BodyLine(Text.Lines[I]));
      Size += Lines.back().size() + 1;
    }
    if (Used + Size <= PostSize) {
      for (std::string& L : Lines) Parts.back().push_back(std::move(L));
      Used += Size;
      continue;
    }
    // The section begins the next part; one too long for any part is cut at lines.
    if (Used > 0) {
      Parts.emplace_back();
      Used = 0;
    }
    for (std::string& L : Lines) {
      if (L.size() + 1 <= PostSize) {
        AddLine(Parts, Used, std::move(L), PostSize);
        continue;
      }
      // A line longer than a part: pieces that stay within it after BodyLine
      // (which may add one leading space).
      const size_t Piece = PostSize >= 3 ? PostSize - 2 : 1;
      for (size_t P = 0; P < L.size(); P += Piece)
        AddLine(Parts, Used, BodyLine(std::string_view(L).substr(P, Piece)), PostSize);
    }
  }
  return Parts;
}

std::string PartSubject(std::string_view Subject, size_t N, size_t M) {
  if (M <= 1) return std::string(Subject.substr(0, kMaxPostSubject));
  const std::string Suffix = " [" + std::to_string(N) + "/" + std::to_string(M) + "]";
  const size_t Room = kMaxPostSubject > Suffix.size() ? kMaxPostSubject - Suffix.size() : 0;
  return std::string(Subject.substr(0, Room)) + Suffix;
}

std::string TzutcText(int OffsetMinutes) {
  const int Mag = OffsetMinutes < 0 ? -OffsetMinutes : OffsetMinutes;
  // An offset of -570 gives Mag 570, so 9 hours and 30 minutes: "-0930". The remainder by 100
  // keeps the hours at two digits.
  const int H = Mag / 60 % 100, Mi = Mag % 60;
  std::string Out = OffsetMinutes < 0 ? "-" : "";
  Out += static_cast<char>('0' + H / 10);
  Out += static_cast<char>('0' + H % 10);
  Out += static_cast<char>('0' + Mi / 10);
  Out += static_cast<char>('0' + Mi % 10);
  return Out;
}

std::string OriginLine(std::string_view Origin, const FidoAddr& Address) {
  const std::string Head = " * Origin: ";
  const std::string Tail = " (" + AddrToStr(Address) + ")";
  // For 2:5020/999 the head takes 11 characters and the tail 13, leaving 55 of the 79 for the
  // text.
  const size_t Room = kMaxOriginLine > Head.size() + Tail.size()
                          ? kMaxOriginLine - Head.size() - Tail.size()
                          : 0;
  std::string Text(Origin.substr(0, Room));
  for (char& C : Text)
    if (C == '\r' || C == '\n' || C == '\0') C = ' ';
  return Head + Text + Tail;
}

std::string MessageText(const PostEnvelope& H, const std::vector<std::string>& Body, uint32_t Serial) {
  std::string T = "AREA:" + H.Area + "\r";
  T += "\x01MSGID: " + AddrToStr(H.Address) + " " + HexLong(Serial) + "\r";
  T += "\x01PID: " + H.Pid + "\r";
  T += "\x01TZUTC: " + TzutcText(H.UtcOffset) + "\r";
  // The literal is split because C is a hex digit and would be read as part of the escape before
  // it.
  T += "\x01" "CHRS: " + H.Chrs + "\r";
  for (const std::string& L : Body) T += L + "\r";
  T += "---\r";
  T += OriginLine(H.Origin, H.Address) + "\r";
  if (H.Address.Point == 0) {
    T += "SEEN-BY: " + NetNode(H.Address) + "\r";
    T += "\x01PATH: " + NetNode(H.Address) + "\r";
  }
  return T;
}

std::vector<PackedMessage> PostMessages(const PostEnvelope& H,
                                        const std::vector<std::vector<std::string>>& Parts,
                                        uint32_t FirstSerial) {
  DateTimeRec D;
  D.Year = static_cast<uint16_t>(H.Written.Year);
  D.Month = static_cast<uint16_t>(H.Written.Month);
  D.Day = static_cast<uint16_t>(H.Written.Day);
  D.Hour = static_cast<uint16_t>(H.Written.Hour);
  D.Min = static_cast<uint16_t>(H.Written.Min);
  D.Sec = static_cast<uint16_t>(H.Written.Sec);
  const std::string Date = FormatMsgDate(D);
  std::vector<PackedMessage> Out;
  for (size_t I = 0; I < Parts.size(); ++I) {
    PackedMessage M;
    M.Orig = H.Address;
    M.Dest = H.Address;
    M.DateText = Date;
    M.From = H.From.substr(0, kMaxPostName);
    M.To = H.To.substr(0, kMaxPostName);
    M.Subject = PartSubject(H.Subject, I + 1, Parts.size());
    // Unsigned addition wraps: from FFFFFFFEh the third part gets serial 0.
    M.Text = MessageText(H, Parts[I], FirstSerial + static_cast<uint32_t>(I));
    Out.push_back(std::move(M));
  }
  return Out;
}
