// Reading a JAM base: the index walk and its read-ahead window, loading a message
// (its header, the text rebuilt from subfields and body), the second reader for
// another thread, and the last-read records.
#include "msgbase/jam_base.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>
#include <utility>

#include "support/bytes.h"
#include "support/helpers.h"
#include "support/text.h"

namespace {

// Index entries read ahead in one piece (32 KB).
constexpr int64_t kIndexWindow = 4096;
// Last-read records read in one piece (32 KB).
constexpr int64_t kLastReadChunk = 2048;
// Body text is moved in pieces of this size.
constexpr int64_t kCopyPiece = 32768;

// Bytes of the next message's header, and of the text after a loaded one, asked
// into the cache while a message is worked on.
constexpr size_t kHeaderLookAhead = 768;
constexpr size_t kTextLookAhead = 2048;

constexpr unsigned char kLF = 0x0A;
// What the origin's MSGID line is searched by, and how it is rebuilt.
constexpr std::string_view kMsgIdKey = "\x01MSGID:";
constexpr std::string_view kMsgIdPrefix = "\x01MSGID: ";

// "\x01MSGID: ", the address text, a blank and the serial at O (no line end);
// returns the length written.
size_t PutMsgIdText(char* O, const char* AddrText, size_t AddrLen, std::string_view Serial) {
  size_t b = 0;
  std::memcpy(O, kMsgIdPrefix.data(), kMsgIdPrefix.size());
  b += kMsgIdPrefix.size();
  std::memcpy(O + b, AddrText, AddrLen);
  b += AddrLen;
  O[b++] = ' ';
  if (!Serial.empty()) std::memcpy(O + b, Serial.data(), Serial.size());
  return b + Serial.size();
}

// The text line a kludge-like subfield becomes; empty when the kind gives none.
constexpr std::string_view LinePrefix(uint16_t kind) {
  switch (kind) {
    case jsfMsgId: return "\x01MSGID: ";
    case jsfReplyId: return "\x01REPLY: ";
    case jsfPid: return "\x01PID: ";
    case jsfFtsKludge: return "\x01";
    case jsfFlags: return "\x01" "FLAGS: ";
    case jsfTrace: return "\x01Via ";
    case jsfSeenBy2D: return "SEEN-BY: ";
    case jsfPath2D: return "\x01PATH: ";
    default: return {};
  }
}

// A line prefix in 16 bytes, so that it is copied with one fixed-size move.
struct PaddedPrefix {
  char Text[16] = {};
  size_t Len = 0;
};

constexpr PaddedPrefix Pad(std::string_view s) {
  PaddedPrefix p;
  for (size_t i = 0; i < s.size(); ++i) p.Text[i] = s[i];
  p.Len = s.size();
  return p;
}

const PaddedPrefix kPrefixes[] = {
    Pad(LinePrefix(jsfMsgId)), Pad(LinePrefix(jsfReplyId)), Pad(LinePrefix(jsfPid)),
    Pad(LinePrefix(jsfFtsKludge)), Pad(LinePrefix(jsfFlags)), Pad(LinePrefix(jsfTrace)),
    Pad(LinePrefix(jsfSeenBy2D)), Pad(LinePrefix(jsfPath2D)), Pad({})};

const PaddedPrefix& PrefixOf(uint16_t kind) {
  switch (kind) {
    case jsfMsgId: return kPrefixes[0];
    case jsfReplyId: return kPrefixes[1];
    case jsfPid: return kPrefixes[2];
    case jsfFtsKludge: return kPrefixes[3];
    case jsfFlags: return kPrefixes[4];
    case jsfTrace: return kPrefixes[5];
    case jsfSeenBy2D: return kPrefixes[6];
    case jsfPath2D: return kPrefixes[7];
    default: return kPrefixes[8];
  }
}

// Whether P[0, N) holds a CR or a zero byte (either ends a text line), eight
// bytes at a time.
bool HasLineEnd(const char* P, size_t N) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  size_t i = 0;
  for (; i + 8 <= N; i += 8) {
    uint64_t w;
    std::memcpy(&w, P + i, 8);
    const uint64_t x = w ^ (kOnes * 0x0D);
    if ((((w - kOnes) & ~w) | ((x - kOnes) & ~x)) & kHigh) return true;
  }
  for (; i < N; ++i) {
    if (P[i] == '\r' || P[i] == 0) return true;
  }
  return false;
}

// The N-th word (from 1) of S, words being maximal runs of characters other than
// a blank: ExtractWord(N, S, " ") without the copy.
std::string_view SpaceWord(int N, std::string_view S) {
  int count = 0;
  size_t i = 0;
  while (i < S.size()) {
    while (i < S.size() && S[i] == ' ') ++i;
    if (i == S.size()) break;
    const size_t start = i;
    while (i < S.size() && S[i] != ' ') ++i;
    if (++count == N) return S.substr(start, i - start);
  }
  return {};
}

}  // namespace

int32_t JamBase::SizeOf(BaseStream& File, int32_t& Known) {
  if (Known < 0) Known = File.GetSize();
  return Known;
}

bool JamBase::ReadIndexEntry(int64_t Pos, JamIndexRec& R) {
  if (!IdxFile || Pos < 0 || Pos >= IndexCount) return false;
  if (Pos < WinFirst || Pos >= WinFirst + WinCount) {
    // Only the index window moves: the header and text windows go on.
    WinFirst = 0;
    WinCount = 0;
    const int64_t first = Pos - Pos % kIndexWindow;
    const int64_t count = std::min<int64_t>(kIndexWindow, IndexCount - first);
    IdxWindow.resize(static_cast<size_t>(count) * kJamIndexRecSize);
    IdxFile->Reset();
    IdxFile->Seek(static_cast<int32_t>(first * static_cast<int64_t>(kJamIndexRecSize)));
    IdxFile->Read(IdxWindow.data(), static_cast<uint16_t>(IdxWindow.size()));
    if (IdxFile->Status != 0) {
      // The file no longer holds the whole window: fall back to the one entry.
      IdxFile->Reset();
      DropWindows();
      unsigned char e[kJamIndexRecSize];
      IdxFile->Seek(static_cast<int32_t>(Pos * static_cast<int64_t>(kJamIndexRecSize)));
      IdxFile->Read(e, static_cast<uint16_t>(kJamIndexRecSize));
      const bool ok = IdxFile->Status == 0;
      IdxFile->Reset();
      return ok && DecodeJamIndexRec(e, sizeof e, R);
    }
    WinFirst = first;
    WinCount = count;
  }
  const size_t off = static_cast<size_t>(Pos - WinFirst) * kJamIndexRecSize;
  return DecodeJamIndexRec(IdxWindow.data() + off, kJamIndexRecSize, R);
}

const unsigned char* JamBase::FetchHeaderBytes(int32_t Pos, size_t Count, int32_t FileSize) {
  if (Count == 0) return HdrBuf.get();
  return HdrAhead.Fetch(*HdrFile, Pos, Count, FileSize);
}

bool JamBase::MsgExists(int32_t Num) {
  JamIndexRec r;
  if (!ReadIndexEntry(static_cast<int64_t>(Num) - BaseHdr.BaseMsgNum, r)) return false;
  return r.HdrOffset != -1;
}

void JamBase::SeekNext() {
  // Below BaseMsgNum the index holds nothing: go straight to the number before it.
  const int64_t before = static_cast<int64_t>(BaseHdr.BaseMsgNum) - 1;
  if (GetMsgNum() < before && before < GetHighMsgNum()) SetMsgNum(static_cast<int32_t>(before));
  // The walk of MsgBase::SeekNext; an entry inside the index window is tested
  // there in place, any other through MsgExists.
  for (;;) {
    if (CurMsg >= GetHighMsgNum()) {
      CurMsg = 0;
      return;
    }
    ++CurMsg;
    const int64_t pos = static_cast<int64_t>(CurMsg) - BaseHdr.BaseMsgNum;
    if (IdxFile && pos >= WinFirst && pos < WinFirst + WinCount && pos >= 0 && pos < IndexCount) {
      const size_t off = static_cast<size_t>(pos - WinFirst) * kJamIndexRecSize;
      if (GetS32LE(IdxWindow.data() + off + 4) != -1) return;
    } else if (MsgExists(CurMsg)) {
      return;
    }
  }
}

void JamBase::SeekPrior() {
  const int64_t low = std::max<int64_t>(1, BaseHdr.BaseMsgNum);
  int64_t n = std::min<int64_t>(GetMsgNum(), static_cast<int64_t>(GetHighMsgNum()) + 1);
  for (;;) {
    if (n <= low) {  // no number below low exists
      SetMsgNum(0);
      return;
    }
    --n;
    if (MsgExists(static_cast<int32_t>(n))) {
      SetMsgNum(static_cast<int32_t>(n));
      return;
    }
  }
}

bool JamBase::OpenMsg() { return LoadHeader(true); }

bool JamBase::OpenMsgHeader() { return LoadHeader(false); }

// The line a subfield becomes: the prefix and the data cut to 255, then cut to
// 255 as a whole (no prefix is that long), and a CR, added to B; returns its
// length without the CR. The prefix goes in as one 16-byte move, the data in
// 16-byte moves where the bytes read past it still lie before End.
[[gnu::always_inline]] inline size_t JamBase::PutLine(LineBuf& B, const char* Prefix,
                                                      size_t PrefixLen, const unsigned char* Data,
                                                      uint32_t Len, const unsigned char* End) {
  const size_t d = std::min<size_t>(Len, kMaxText - PrefixLen);
  char* o = B.Room(16 + kMaxText + 16 + 1);
  std::memcpy(o, Prefix, 16);
  if (static_cast<size_t>(End - Data) >= (d + 15) / 16 * 16) {
    for (size_t i = 0; i < d; i += 16) std::memcpy(o + PrefixLen + i, Data + i, 16);
  } else {
    std::memcpy(o + PrefixLen, Data, d);
  }
  o[PrefixLen + d] = '\r';
  B.Size += PrefixLen + d + 1;
  return PrefixLen + d;
}

// Loading a message. The text is the kludge lines made from subfields, the body
// and the trace, SEEN-BY and PATH lines, after which SetOrigAddr(OrigAddr, False)
// rebuilds the MSGID line from the OADDRESS address. When the effect of that
// rebuild is known in advance (see RebuildMsgIdLine), the lines are built with it
// applied and the text is written once; otherwise the text is written as built
// and the general SetOrigAddr and SetDestAddr run over it.
bool JamBase::LoadHeader(bool WithBody) {
  CloseMsg();
  ResetFiles();
  if (!FilesOpen()) return SetError(kJamErrRead), false;
  MsgHdr = JamMsgHeader{};
  Subfields.clear();
  // The header buffer holds nothing of the previous message once this one is
  // loaded or has failed (zeroed here on failure, overwritten on success).
  const auto fail = [this](int32_t Code) {
    TakeNames();
    std::memset(HdrBuf.get(), 0, HdrDirty);
    HdrDirty = 0;
    SetError(Code);
    return false;
  };

  const int64_t pos = static_cast<int64_t>(GetMsgNum()) - BaseHdr.BaseMsgNum;
  if (!ReadIndexEntry(pos, IdxRec)) return fail(kJamErrRead);
  IdxPos = static_cast<int32_t>(pos * static_cast<int64_t>(kJamIndexRecSize));

  const int32_t hdrSize = SizeOf(*HdrFile, HdrSizeSeen);
  if (IdxRec.HdrOffset < 0 || IdxRec.HdrOffset > hdrSize) return fail(kJamErrBadHdrOffset);
  HdrPos = IdxRec.HdrOffset;
  // At most 76 bytes of fixed part and 12288 of subfields, as far as the file goes.
  const size_t n = std::min(static_cast<size_t>(hdrSize - HdrPos), kHdrBufSize);
  const unsigned char* src = FetchHeaderBytes(HdrPos, n, hdrSize);
  if (!src) return fail(kJamErrRead);
  // A header cut short by the end of the file reads as zeros past it, never as
  // fields of the previous message.
  DecodeJamMsgHeader(src, std::min(n, kJamMsgHdrSize), MsgHdr);
  const unsigned char* area = src + kJamMsgHdrSize;
  const size_t held = n > kJamMsgHdrSize ? n - kJamMsgHdrSize : 0;
  const unsigned char* const end = src + n;  // the bytes fetched

  const int32_t txtSize = SizeOf(*TxtFile, TxtSizeSeen);
  if (MsgHdr.TxtOffset < 0 || MsgHdr.TxtOffset > txtSize) {
    // The subfields stay readable (GetSubfield); the names are those of before.
    const size_t taken = ForEachJamSubfield(
        area, held, MsgHdr.SubfieldLen, [this](uint16_t Kind, uint32_t DataOffset, uint32_t DatLen) {
          Subfields.push_back({Kind, DataOffset, DatLen});
        });
    TakeNames();
    KeepHeader(src, Subfields.empty() ? std::min(n, kJamMsgHdrSize) : kJamMsgHdrSize + taken);
    SetError(kJamErrBadTxtOffset);
    return false;
  }

  // While this message is worked on, the next one's header (where the next index
  // entry puts it) and the text after this one (most often the next text) come
  // into the cache, as far as the read-ahead windows hold them already.
  {
    const int64_t nextPos = pos + 1;
    if (nextPos >= WinFirst && nextPos < WinFirst + WinCount) {
      const int32_t nextHdr = GetS32LE(IdxWindow.data() + static_cast<size_t>(nextPos - WinFirst) * kJamIndexRecSize + 4);
      if (const unsigned char* h = HdrAhead.Held(*HdrFile, nextHdr, kHeaderLookAhead)) {
        PrefetchBytes<kHeaderLookAhead>(h);
      }
    }
    if (WithBody) {
      const int64_t textEnd =
          MsgHdr.TxtOffset + std::clamp<int64_t>(MsgHdr.TxtLen, 0, static_cast<int64_t>(txtSize) - MsgHdr.TxtOffset);
      if (const unsigned char* t = TxtAhead.Held(*TxtFile, textEnd, kTextLookAhead)) {
        PrefetchBytes<kTextLookAhead>(t);
      }
    }
  }

  ClearAddr(OrigAddr);
  ClearAddr(DestAddr);
  // The names as views of the subfields' bytes where KeepHeader puts them.
  NamesInHdr = 7;
  NameView[0] = NameView[1] = NameView[2] = std::string_view();
  Built.Size = 0;
  Trail.Size = 0;
  // Netmail gets INTL and FMPT lines from the general SetOrigAddr: its effect is
  // not built in advance. DestAddr serves only SetDestAddr, which acts on netmail
  // alone.
  const bool net = TestFlag(1);
  // OrigAddr as AddrToStr writes it, when that is the text of the OADDRESS
  // subfield it was read from.
  std::string_view origText;
  bool origIsText = false;
  // The first line of Built that the search for "\x01MSGID:" stops at, and
  // whether a line up to it ends early at a CR or zero byte inside its data.
  size_t msgIdAt = 0, msgIdLen = 0;
  bool msgIdFound = false, broken = false;
  // Trace, SEEN-BY and PATH subfields met kind after kind go to Trail at once.
  int trailRank = 0;
  bool trailInOrder = true;

  // Where bytes of the fetched header lie once KeepHeader has copied them.
  const auto kept = [&](const unsigned char* Data, size_t Len) {
    return std::string_view(reinterpret_cast<const char*>(HdrBuf.get()) + (Data - src), Len);
  };
  const auto kludge = [&](const PaddedPrefix& P, const unsigned char* Data, uint32_t Len) {
    const size_t start = Built.Size;
    const size_t lineLen = PutLine(Built, P.Text, P.Len, Data, Len, end);
    if (msgIdFound || broken) return;
    const char* line = Built.Data.get() + start;
    if (HasLineEnd(line + P.Len, lineLen - P.Len)) {
      broken = true;
    } else if (lineLen >= kMsgIdKey.size() && std::memcmp(line, kMsgIdKey.data(), kMsgIdKey.size()) == 0) {
      msgIdFound = true;
      msgIdAt = start;
      msgIdLen = lineLen;
    }
  };
  const auto trail = [&](int Rank, const PaddedPrefix& P, const unsigned char* Data, uint32_t Len) {
    if (!WithBody) return;
    if (Rank < trailRank) trailInOrder = false;
    trailRank = Rank;
    if (trailInOrder) PutLine(Trail, P.Text, P.Len, Data, Len, end);
  };

  // Each subfield handled as the walk meets it.
  const size_t at = ForEachJamSubfield(area, held, MsgHdr.SubfieldLen, [&](uint16_t kind, uint32_t DataOffset,
                                                                          uint32_t datLen) {
    const unsigned char* data = area + DataOffset;
    Subfields.push_back({kind, DataOffset, datLen});
    const std::string_view text(reinterpret_cast<const char*>(data), std::min<size_t>(datLen, kMaxText));
    switch (kind) {
      case jsfOAddress:
        origIsText = ParseCanonicalAddr(text, OrigAddr);
        if (origIsText) {
          origText = text;
        } else {
          StrToAddr(text, OrigAddr);
        }
        break;
      case jsfDAddress:
        if (net) StrToAddr(text, DestAddr);
        break;
      case jsfSenderName: NameView[0] = kept(data, text.size()); break;
      case jsfReceiverName: NameView[1] = kept(data, text.size()); break;
      case jsfSubject: NameView[2] = kept(data, text.size()); break;
      case jsfEnclosedFile:
        if (IsAttr(attrFileAttach)) NameView[2] = kept(data, text.size());
        break;
      case jsfEnclosedFreq:
        if (IsAttr(attrFileRequest)) NameView[2] = kept(data, text.size());
        break;
      case jsfMsgId: kludge(kPrefixes[0], data, datLen); break;
      case jsfReplyId: kludge(kPrefixes[1], data, datLen); break;
      case jsfPid: kludge(kPrefixes[2], data, datLen); break;
      case jsfFtsKludge: kludge(kPrefixes[3], data, datLen); break;
      case jsfFlags: kludge(kPrefixes[4], data, datLen); break;
      case jsfTrace: trail(0, kPrefixes[5], data, datLen); break;
      case jsfSeenBy2D: trail(1, kPrefixes[6], data, datLen); break;
      case jsfPath2D: trail(2, kPrefixes[7], data, datLen); break;
      default: break;
    }
  });
  if (!trailInOrder) PutTrailLines(area, end);
  KeepHeader(src, Subfields.empty() ? std::min(n, kJamMsgHdrSize) : kJamMsgHdrSize + at);

  // The stored body, as far as the file holds it after TxtOffset; its first piece
  // is fetched now, as the byte after the kludge lines may matter below.
  int64_t bodyLen = 0;
  const unsigned char* first = nullptr;
  if (WithBody) {
    bodyLen = std::clamp<int64_t>(MsgHdr.TxtLen, 0, static_cast<int64_t>(txtSize) - MsgHdr.TxtOffset);
    if (bodyLen > 0) {
      first = TxtAhead.Fetch(*TxtFile, MsgHdr.TxtOffset,
                             static_cast<size_t>(std::min(bodyLen, kCopyPiece)), txtSize);
    }
  }

  bool general = net;
  if (!general && OrigAddr.Zone != 0) {
    // The byte of the text after the kludge lines: -1 at the end of the text.
    int next = -1;
    if (first != nullptr) {
      next = first[0];
    } else if (Trail.Size > 0) {
      next = static_cast<unsigned char>(Trail.Data[0]);
    }
    std::string formatted;
    if (!origIsText) {
      formatted = AddrToStr(OrigAddr);
      origText = formatted;
    }
    const char* addr = origText.data();
    const size_t addrLen = origText.size();
    if (broken) {
      general = true;
    } else if (msgIdFound) {
      general = !RebuildMsgIdLine(msgIdAt, msgIdLen, next, addr, addrLen);
    } else {
      general = !AddMsgIdLine(bodyLen, first, addr, addrLen);
    }
  }

  // The whole text goes to the stream in one write; a long body is copied on its
  // own, piece by piece.
  const bool inOne = bodyLen <= kCopyPiece;
  StartText();
  BaseStream& T = *GetTextStream();
  T.Seek(0);
  // Most often the kludge lines, the body and the trail lines go straight into the
  // first block of the kept stream.
  const size_t bodyIn = first != nullptr && inOne ? static_cast<size_t>(bodyLen) : 0;
  const size_t whole = Built.Size + bodyIn + (inOne ? Trail.Size : 0);
  unsigned char* room = nullptr;
  if (inOne && whole <= static_cast<size_t>(INT32_MAX) && typeid(T) == typeid(MemoryStream)) {
    room = static_cast<MemoryStream&>(T).Room(static_cast<int32_t>(whole));
  }
  if (room != nullptr) {
    if (Built.Size > 0) std::memcpy(room, Built.Data.get(), Built.Size);
    if (bodyIn > 0) std::memcpy(room + Built.Size, first, bodyIn);
    if (Trail.Size > 0) std::memcpy(room + Built.Size + bodyIn, Trail.Data.get(), Trail.Size);
    static_cast<MemoryStream&>(T).Wrote(static_cast<int32_t>(whole));
  } else if (inOne) {
    if (bodyIn > 0) {
      std::memcpy(Built.Room(bodyIn), first, bodyIn);
      Built.Size += bodyIn;
    }
    if (Trail.Size > 0) {
      std::memcpy(Built.Room(Trail.Size), Trail.Data.get(), Trail.Size);
      Built.Size += Trail.Size;
    }
    WriteLines(Built);
  } else {
    WriteLines(Built);
    if (first != nullptr) CopyBody(bodyLen, first);
    WriteLines(Trail);
  }
  if (general) {
    if (OrigAddr.Zone != 0) SetOrigAddr(OrigAddr, false);
    if (DestAddr.Zone != 0) SetDestAddr(DestAddr);
  }
  GetTextStream()->Seek(0);
  return true;
}

// SetOrigAddr(OrigAddr, False) finds the first line of the text that begins with
// "\x01MSGID:" (reading at most 254 of its characters), takes the third blank-
// separated word of what it read as the serial and puts "\x01MSGID: ", the address,
// a blank and the serial in place of the line and its terminator. Here that line
// is the one at At (Len characters) in Built, every line before it a whole line,
// so the search stops there in the text as well; its terminator is the CR after
// it, and an LF right after that CR (Next, the byte after the kludge lines, when the line
// is the last one) would belong to it: that case is left to the general path.
bool JamBase::RebuildMsgIdLine(size_t At, size_t Len, int Next, const char* AddrText,
                               size_t AddrLen) {
  if (At + Len + 1 == Built.Size && Next == kLF) return false;
  const char* line = Built.Data.get() + At;
  KludgeStart = static_cast<int32_t>(At);
  KludgeEnd = static_cast<int32_t>(At + Len + 1);
  // Most often the line already reads so: "\x01MSGID: ", the address, a blank and
  // a serial without blanks, all of it read.
  const size_t pre = kMsgIdPrefix.size();
  if (Len < kMaxText && Len > pre + AddrLen &&
      std::memcmp(line, kMsgIdPrefix.data(), pre) == 0 &&
      std::memcmp(line + pre, AddrText, AddrLen) == 0 && line[pre + AddrLen] == ' ' &&
      std::memchr(line + pre + AddrLen + 1, ' ', Len - pre - AddrLen - 1) == nullptr) {
    return true;
  }
  const std::string_view read(line, std::min<size_t>(Len, kMaxText - 1));
  const std::string_view serial = SpaceWord(3, read);
  char built[kMsgIdPrefix.size() + 32 + 1 + kMaxText];
  const size_t b = PutMsgIdText(built, AddrText, AddrLen, serial);
  if (b != Len || std::memcmp(built, line, Len) != 0) Built.Replace(At, Len, built, b);
  return true;
}

// Without a "\x01MSGID:" line anywhere in the text, SetOrigAddr(OrigAddr, False)
// adds "\x01MSGID: ", the address, a blank and a new serial as a line where the
// kludge lines at the start of the text end. Here every line of Built (the kludge lines) is a whole
// kludge line; the rest of the text is the body (when its first piece is all of
// it) and Trail: a body without a byte 01h holds no kludge line and begins with
// none, and Trail holds no such line when the key does not occur in it at all.
// So the line goes right after the kludge lines, unless an LF right after them would
// belong to their last line or the text goes on with Trail alone (which may begin
// with a kludge line): those cases, and the others, are left to the general path.
bool JamBase::AddMsgIdLine(int64_t BodyLen, const unsigned char* First, const char* AddrText,
                           size_t AddrLen) {
  if (Built.Size == 0) return false;
  if (BodyLen > 0) {
    if (First == nullptr || BodyLen > kCopyPiece || First[0] == kLF) return false;
    if (std::memchr(First, 0x01, static_cast<size_t>(BodyLen)) != nullptr) return false;
    if (std::string_view(Trail.Data.get(), Trail.Size).find(kMsgIdKey) != std::string_view::npos) {
      return false;
    }
  } else if (Trail.Size > 0) {
    return false;
  }
  const std::string serial = NewSerial();
  char* o = Built.Room(kMsgIdPrefix.size() + AddrLen + 1 + serial.size() + 1);
  size_t b = PutMsgIdText(o, AddrText, AddrLen, serial);
  o[b++] = '\r';
  Built.Size += b;
  return true;
}

char* JamBase::LineBuf::Grow(size_t N) {
  const size_t cap = std::max<size_t>({Cap * 2, Size + N, 4096});
  std::unique_ptr<char[]> d(new char[cap]);
  if (Size > 0) std::memcpy(d.get(), Data.get(), Size);
  Data = std::move(d);
  Cap = cap;
  return Data.get() + Size;
}

void JamBase::LineBuf::Replace(size_t At, size_t Count, const char* P, size_t N) {
  const size_t rest = Size - At - Count;
  if (N > Count) Room(N - Count);
  char* d = Data.get();
  std::memmove(d + At + N, d + At + Count, rest);
  std::memcpy(d + At, P, N);
  Size = At + N + rest;
}

void JamBase::PutTrailLines(const unsigned char* Area, const unsigned char* End) {
  Trail.Size = 0;
  for (const uint16_t kind : {jsfTrace, jsfSeenBy2D, jsfPath2D}) {
    for (const JamSubfieldRef& s : Subfields) {
      if (s.LoID == kind) PutLine(Trail, PrefixOf(kind).Text, PrefixOf(kind).Len, Area + s.DataOffset, s.DatLen, End);
    }
  }
}

void JamBase::WriteLines(const LineBuf& B) {
  BaseStream& T = *GetTextStream();
  for (size_t i = 0; i < B.Size; i += 65535) {
    const size_t n = std::min<size_t>(65535, B.Size - i);
    T.Write(B.Data.get() + i, static_cast<uint16_t>(n));
  }
}

void JamBase::KeepHeader(const unsigned char* Src, size_t Used) {
  std::memcpy(HdrBuf.get(), Src, Used);
  if (HdrDirty > Used) std::memset(HdrBuf.get() + Used, 0, HdrDirty - Used);
  HdrDirty = Used;
}

// Count bytes of the .JDT file from the header's text offset (Count within the
// file), through the read-ahead window in pieces of kCopyPiece.
void JamBase::CopyBody(int64_t Count, const unsigned char* First) {
  if (Count <= 0) return;
  BaseStream* text = GetTextStream();
  const int32_t size = SizeOf(*TxtFile, TxtSizeSeen);
  int64_t pos = MsgHdr.TxtOffset;
  const unsigned char* p = First;
  while (Count > 0) {
    const int64_t n = std::min(Count, kCopyPiece);
    if (p == nullptr) p = TxtAhead.Fetch(*TxtFile, pos, static_cast<size_t>(n), size);
    if (p == nullptr) break;  // the file shrank under us: keep what was read
    text->Write(p, static_cast<uint16_t>(n));
    p = nullptr;
    pos += n;
    Count -= n;
  }
}

bool JamBase::GetSubfield(int32_t Index, uint16_t& Id, std::string& Text) {
  if (Index < 1 || static_cast<size_t>(Index) > Subfields.size()) return false;
  const JamSubfieldRef& s = Subfields[static_cast<size_t>(Index) - 1];
  Id = s.LoID;
  const char* d = reinterpret_cast<const char*>(HdrBuf.get() + kJamMsgHdrSize + s.DataOffset);
  Text = CutText(std::string_view(d, s.DatLen));
  return true;
}

void JamBase::TakeNames() {
  if (NamesInHdr == 0) return;
  if (NamesInHdr & 1) MsgFrom.assign(NameView[0]);
  if (NamesInHdr & 2) MsgTo.assign(NameView[1]);
  if (NamesInHdr & 4) MsgSubj.assign(NameView[2]);
  NamesInHdr = 0;
}

std::string JamBase::GetFrom() { return NamesInHdr & 1 ? std::string(NameView[0]) : MsgFrom; }
std::string JamBase::GetTo() { return NamesInHdr & 2 ? std::string(NameView[1]) : MsgTo; }
std::string JamBase::GetSubj() { return NamesInHdr & 4 ? std::string(NameView[2]) : MsgSubj; }
void JamBase::GetNames(std::string& From, std::string& To, std::string& Subj) {
  if (NamesInHdr & 1) From.assign(NameView[0]); else From = MsgFrom;
  if (NamesInHdr & 2) To.assign(NameView[1]); else To = MsgTo;
  if (NamesInHdr & 4) Subj.assign(NameView[2]); else Subj = MsgSubj;
}
// A reader over views of the header, index and text files (the last-read file
// is not needed to read messages); the base header and index size as this base
// read them at open.
std::unique_ptr<MsgBase> JamBase::NewReader() {
  if (!IsOpen() || !FilesOpen()) return nullptr;
  auto* const hdr = dynamic_cast<FileStream*>(HdrFile.get());
  auto* const idx = dynamic_cast<FileStream*>(IdxFile.get());
  auto* const txt = dynamic_cast<FileStream*>(TxtFile.get());
  if (hdr == nullptr || idx == nullptr || txt == nullptr) return nullptr;
  auto r = std::make_unique<JamBase>();
  r->SetPath(GetPath());
  r->HdrFile = std::make_unique<FileView>(*hdr);
  r->IdxFile = std::make_unique<FileView>(*idx);
  r->TxtFile = std::make_unique<FileView>(*txt);
  r->HdrAhead.Cap(kReaderWindow);
  r->TxtAhead.Cap(kReaderWindow);
  r->BaseHdr = BaseHdr;
  r->IndexCount = IndexCount;
  r->SetMsgNum(0);
  r->SetOpen(true);
  return r;
}

int32_t JamBase::GetLastRead(int32_t User) {
  ResetFiles();
  if (!LrdFile) return 0;
  const int32_t size = LrdFile->GetSize();
  const int64_t records = size > 0 ? size / static_cast<int32_t>(kJamLastReadSize) : 0;
  std::vector<unsigned char> buf;
  LrdFile->Seek(0);
  for (int64_t first = 0; first < records; first += kLastReadChunk) {
    const int64_t count = std::min(kLastReadChunk, records - first);
    buf.resize(static_cast<size_t>(count) * kJamLastReadSize);
    LrdFile->Read(buf.data(), static_cast<uint16_t>(buf.size()));
    if (LrdFile->Status != 0) break;
    for (int64_t i = 0; i < count; ++i) {
      JamLastRead r;
      DecodeJamLastRead(buf.data() + i * kJamLastReadSize, kJamLastReadSize, r);
      if (r.UserID == User) return r.HighReadMsg;
    }
  }
  LrdFile->Reset();
  return 0;
}
