// Line delivery, kludge search, address kludges and kludge editing over a text
// held in a memory stream.
#include <gtest/gtest.h>

#include <memory>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/msg_base.h"
#include "tests/support/e2e.h"

namespace {

std::string Show(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += "<";
      out += hex[c >> 4];
      out += hex[c & 15];
      out += ">";
    }
  }
  return out;
}

struct StreamHolder {
  std::unique_ptr<BaseStream> Mem;
};

// A text-only base over a memory stream it owns; its address operations are the
// shared scans after clearing, as a base with no header numbers would do.
class TextBase : private StreamHolder, public StreamMsg {
 public:
  explicit TextBase(std::string_view text)
      : StreamHolder{MakeStream(text)}, StreamMsg(StreamHolder::Mem.get()) {}

  void GetOrigAddr(FidoAddr& Addr) override {
    ClearAddr(Addr);
    ScanOrigAddr(Addr);
  }
  void GetDestAddr(FidoAddr& Addr) override {
    ClearAddr(Addr);
    ScanDestAddr(Addr);
  }
  void GetOrigDestAddr(FidoAddr& Orig, FidoAddr& Dest) override {
    ClearAddr(Orig);
    ClearAddr(Dest);
    ScanOrigDestAddr(Orig, Dest);
  }

  // The whole text as it stands now (the position is kept).
  std::string Text() {
    BaseStream& s = *StreamHolder::Mem;
    const int32_t pos = s.GetPos();
    std::string out(static_cast<size_t>(s.GetSize()), '\0');
    s.Seek(0);
    if (!out.empty()) s.Read(out.data(), static_cast<uint16_t>(out.size()));
    s.Seek(pos);
    return out;
  }
  std::vector<std::string> Lines() {
    std::vector<std::string> out;
    SetTextPos(0);
    while (!EndOfText()) out.push_back(GetString());
    return out;
  }
  int32_t FoundStart() const { return KludgeStart; }
  int32_t FoundEnd() const { return KludgeEnd; }

 private:
  static std::unique_ptr<BaseStream> MakeStream(std::string_view text) {
    RegisterStreamFactories();
    std::unique_ptr<BaseStream> s = NewMemoryStream(65536);
    if (!text.empty()) s->Write(text.data(), static_cast<uint16_t>(text.size()));
    s->Seek(0);
    return s;
  }
};

std::string Addr4(const FidoAddr& a) { return AddrToStr4D(a); }

// ---- Line delivery ----

struct LineCase {
  std::string text;
  std::vector<std::string> lines;
};

TEST(MsgText, GetStringSplitsLines) {
  const std::string longLine(300, 'x');
  const std::vector<LineCase> cases = {
      {"A\r\nB\rC", {"A", "B", "C"}},
      {std::string("A\0\nB\r", 5), {"A", "B"}},
      {"A\nB\r", {"A\nB"}},
      {"A\r\rB", {"A", "", "B"}},
      {"A\n\rB", {"A\n", "B"}},
      {"A\r\n\nB", {"A", "\nB"}},
      {std::string("\0\0", 2), {"", ""}},
      {"\r", {""}},
      {"A\215B\r", {"A\215B"}},
      {longLine + "\r\nNEXT\r", {std::string(255, 'x'), "NEXT"}},
      {longLine, {std::string(255, 'x')}},
      {"", {}},
  };
  for (const LineCase& c : cases) {
    TextBase t(c.text);
    EXPECT_EQ(t.Lines(), c.lines) << Show(c.text);
  }
}

// An LF after the terminator belongs to it wherever the reader's pieces end, and
// a line is taken whole up to the buffer's size.
TEST(MsgText, LineEndAtEveryPieceBoundary) {
  for (size_t k = 200; k <= 2100; ++k) {
    const std::string text = std::string(k, 'a') + "\r\nB\r";
    TextBase t(text);
    std::vector<char> buf(4000);
    t.GetTextLine(buf.data(), 4000);
    ASSERT_EQ(std::string(buf.data()).size(), k) << k;
    ASSERT_EQ(t.GetTextPos(), static_cast<int32_t>(k + 2)) << k;
    ASSERT_EQ(t.GetString(), "B") << k;
    ASSERT_TRUE(t.EndOfText()) << k;
  }
}

// A memory stream's blocks are read in place; any other stream through its Read.
// Both give the same lines and positions, also where lines, terminators and LFs
// fall on the 8192-byte block boundaries.
class OtherStream : public MemoryStream {};

// Text (at most 65,535 bytes) written into each stream, which is then read from
// its start.
void PutText(const std::string& text, std::initializer_list<BaseStream*> streams) {
  for (BaseStream* s : streams) {
    s->Write(text.data(), static_cast<uint16_t>(text.size()));
    s->Seek(0);
  }
}

// The lines ForEachLine hands over.
struct Collect final : MsgBase::LineSink {
  std::vector<std::string> Lines;
  void Line(std::string_view Text) override { Lines.emplace_back(Text); }
};

TEST(MsgText, InPlaceReadingMatchesStreamReading) {
  std::string text;
  uint32_t x = 7;
  while (text.size() < 40000) {
    x = x * 1103515245u + 12345u;
    const uint32_t r = (x >> 16) % 100;
    text += r < 6 ? '\r' : r < 9 ? '\n' : r < 10 ? '\0' : static_cast<char>('a' + r % 26);
    if (r == 99) text += std::string((x >> 8) % 600, 'L');  // now and then a long line
  }
  // Terminators just before, on and after the first block boundary.
  for (size_t at : {8190u, 8191u, 16383u}) text[at] = '\r';
  for (size_t at : {8192u, 16384u}) text[at] = '\n';
  for (const size_t limit : {255u, 16383u}) {
    MemoryStream plain;
    OtherStream other;
    for (BaseStream* s : {static_cast<BaseStream*>(&plain), static_cast<BaseStream*>(&other)}) {
      for (size_t i = 0; i < text.size(); i += 30000)
        s->Write(text.data() + i, static_cast<uint16_t>(std::min<size_t>(30000, text.size() - i)));
      s->Seek(0);
    }
    StreamMsg a(&plain), b(&other);
    std::vector<char> bufA(limit + 1), bufB(limit + 1);
    while (!a.EndOfText()) {
      ASSERT_FALSE(b.EndOfText());
      a.GetTextLine(bufA.data(), static_cast<uint16_t>(limit + 1));
      b.GetTextLine(bufB.data(), static_cast<uint16_t>(limit + 1));
      ASSERT_STREQ(bufA.data(), bufB.data()) << a.GetTextPos();
      ASSERT_EQ(a.GetTextPos(), b.GetTextPos());
    }
    EXPECT_TRUE(b.EndOfText());
  }

  // ForEachLine hands over the lines GetString gives, from the position on, and
  // ends at the end; the same over a stream it cannot read in place.
  for (const int32_t from : {0, 5, 8191, 8192}) {
    MemoryStream plain;
    OtherStream other;
    for (BaseStream* s : {static_cast<BaseStream*>(&plain), static_cast<BaseStream*>(&other)}) {
      for (size_t i = 0; i < text.size(); i += 30000)
        s->Write(text.data() + i, static_cast<uint16_t>(std::min<size_t>(30000, text.size() - i)));
      s->Seek(from);
    }
    StreamMsg a(&plain), b(&other);
    std::vector<std::string> want;
    while (!b.EndOfText()) want.push_back(b.GetString());
    Collect inPlace, throughReads;
    a.ForEachLine(inPlace);
    other.Seek(from);
    b.ForEachLine(throughReads);
    EXPECT_EQ(inPlace.Lines, want) << from;
    EXPECT_EQ(throughReads.Lines, want) << from;
    EXPECT_EQ(a.GetTextPos(), b.GetTextPos());
    EXPECT_TRUE(a.EndOfText());
  }
}

// A line begun in one block that ends with CR LF on the last two bytes of the
// next: an LF that begins the block after is the first byte of the next line, not
// part of that terminator.
TEST(MsgText, ForEachLineKeepsAnLFThatBeginsTheNextLine) {
  const size_t Block = kMemBlockSize;
  const std::string text = std::string(Block - 192, 'a') + "\r" + std::string(Block + 189, 'b') +
                           "\r\n" + "\n--- X\r" + "Y\r";
  ASSERT_EQ(text.find("\n\n"), 2 * Block - 1);
  MemoryStream plain;
  OtherStream other;
  PutText(text, {&plain, &other});
  StreamMsg a(&plain), b(&other);
  std::vector<std::string> want;
  while (!b.EndOfText()) want.push_back(b.GetString());
  ASSERT_EQ(want.size(), 4u);
  EXPECT_EQ(want[2], "\n--- X");
  Collect inPlace;
  a.ForEachLine(inPlace);
  EXPECT_EQ(inPlace.Lines, want);
}

// The same over a file stream (the header lines of a *.MSG file are read straight
// from the file), which the reader takes in pieces of its own: every line length
// puts the CR at another offset of those pieces, the last byte of one included.
TEST(MsgText, LineEndAtEveryPieceBoundaryOfAFile) {
  RegisterStreamFactories();
  std::string text;
  for (size_t k = 200; k <= 2400; ++k) text += std::string(k, 'a') + "\r\n";
  text += std::string(300, 'z') + std::string("\0\nEND", 5);
  e2e::TempDir dir;
  dir.Write("text.bin", text);
  std::unique_ptr<BaseStream> file = NewFileStream(dir.PathOf("text.bin"), stOpenRead);
  ASSERT_EQ(file->Status, 0);
  StreamMsg t(file.get());
  std::vector<char> buf(4000);
  int32_t pos = 0;
  for (size_t k = 200; k <= 2400; ++k) {
    t.GetTextLine(buf.data(), 4000);
    pos += static_cast<int32_t>(k + 2);
    ASSERT_EQ(std::string(buf.data()).size(), k) << k;
    ASSERT_EQ(t.GetTextPos(), pos) << k;
  }
  EXPECT_EQ(t.GetString(), std::string(255, 'z'));
  EXPECT_EQ(t.GetString(), "END");
  EXPECT_TRUE(t.EndOfText());
  EXPECT_EQ(file->Status, 0);
}

TEST(MsgText, GetTextLineCutsAtMaxLenAndSkipsTheRest) {
  TextBase t("ABCDEFG\rH\r");
  char buf[5];
  t.GetTextLine(buf, 5);
  EXPECT_STREQ(buf, "ABCD");
  t.GetTextLine(buf, 5);
  EXPECT_STREQ(buf, "H");
  EXPECT_TRUE(t.EndOfText());
  // A buffer of one byte gets only the zero; the line is still consumed.
  TextBase u("XY\rZ");
  u.GetTextLine(buf, 1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(u.GetString(), "Z");
}

// The spare capacity of a memory stream keeps stale bytes past its size: they
// must neither extend a line nor supply the LF after its CR.
TEST(MsgText, NeverReadsPastTheTextSize) {
  TextBase t("AB\r\nCD\rEF");
  t.SetTextPos(3);
  t.TruncateText();  // text is "AB\r"; "\nCD\rEF" stays in the capacity
  t.SetTextPos(0);
  EXPECT_EQ(t.GetString(), "AB");
  EXPECT_EQ(t.GetTextPos(), 3);
  EXPECT_TRUE(t.EndOfText());

  TextBase u("ABCD\rEF");
  u.SetTextPos(2);
  u.TruncateText();  // "AB", stale "CD\rEF" after it
  u.SetTextPos(0);
  EXPECT_EQ(u.GetString(), "AB");
  EXPECT_TRUE(u.EndOfText());
}

TEST(MsgText, PositionPastTheEndEndsTheText) {
  TextBase t("A\r");
  t.SetTextPos(10);
  EXPECT_TRUE(t.EndOfText());
  EXPECT_EQ(t.GetString(), "");
  std::string line;
  EXPECT_FALSE(t.FindKludgeStr("\x01X", line));
}

// ---- Kludge search ----

TEST(MsgText, FindKludge) {
  const std::string text = "\x01MSGID: 2:5020/1 abc\r\n\x01PID: X\rMSGID: body\r\x01MSG\r";
  TextBase t(text);
  std::string line;
  ASSERT_TRUE(t.FindKludgeStr("\x01PID:", line));
  EXPECT_EQ(line, "\x01PID: X");
  EXPECT_EQ(t.FoundStart(), 22);
  EXPECT_EQ(t.FoundEnd(), 30);
  EXPECT_EQ(t.GetTextPos(), 30);
  // Not limited to ^A lines; the first match wins.
  ASSERT_TRUE(t.FindKludgeStr("MSGID:", line));
  EXPECT_EQ(line, "MSGID: body");
  ASSERT_TRUE(t.FindKludgeStr("\x01MSG", line));
  EXPECT_EQ(line, "\x01MSGID: 2:5020/1 abc");
  // Case counts; a shorter line never matches a longer name.
  EXPECT_FALSE(t.FindKludgeStr("\x01pid:", line));
  EXPECT_EQ(line, "");
  TextBase u("\x01MSG\r");
  EXPECT_FALSE(u.FindKludgeStr("\x01MSGID:", line));
  EXPECT_TRUE(u.EndOfText());
}

TEST(MsgText, FindKludgeStrCutsAt254) {
  TextBase t("\x01X" + std::string(300, 'y') + "\r");
  std::string line;
  ASSERT_TRUE(t.FindKludgeStr("\x01X", line));
  EXPECT_EQ(line.size(), 254u);
}

TEST(MsgText, CharsetKludges) {
  const struct {
    std::string text;
    bool hasChrs;
    std::string chrs;
    bool hasCodepage;
    std::string codepage;
  } cases[] = {
      {"\x01MSGID: 1:2/3 abc\r\x01" "CHRS: UTF-8 4\rbody\r", true, "UTF-8 4", false, ""},
      {"\x01" "chrs:\t+7_FIDO 2\r\x01" "CODEPAGE: 866\r", true, "+7_FIDO 2", true, "866"},
      {"\x01" "CHARSET: LATIN-1\r", true, "LATIN-1", false, ""},  // the older name
      {"\x01" "CHRS:\r\x01" "CHRS: KOI8-R 2\r", true, "", false, ""},  // no name: the first line counts
      {"\x01" "CHRS: \r", true, "", false, ""},
      {"AREA:RU.FIDO\r\x01" "CHRS: CP866 2\r", true, "CP866 2", false, ""},  // after a first line
      {"Hello\r\x01" "CHRS: CP866 2\r", true, "CP866 2", false, ""},
      {"\x01PID: X\rbody\r\x01" "CHRS: CP866 2\r", false, "", false, ""},  // past the kludge lines
      {"\x01" "CHRSX: CP866\r\x01" "CHR\r", false, "", false, ""},
      {"", false, "", false, ""},
  };
  // One record for every case, as a reader reuses it from message to message:
  // nothing of the message before may be left in it.
  MsgBase::CharsetKludges k;
  k.Chrs = "old";
  k.Codepage = "old";
  for (const auto& c : cases) {
    TextBase t(c.text);
    t.SetTextPos(c.text.size() > 3 ? 3 : 0);
    const int32_t pos = t.GetTextPos();
    t.GetCharsetKludges(k);
    EXPECT_EQ(k.HasChrs, c.hasChrs) << Show(c.text);
    EXPECT_EQ(k.Chrs, c.chrs) << Show(c.text);
    EXPECT_EQ(k.HasCodepage, c.hasCodepage) << Show(c.text);
    EXPECT_EQ(k.Codepage, c.codepage) << Show(c.text);
    EXPECT_EQ(t.GetTextPos(), pos);
  }
}

TEST(MsgText, CharsetKludgesAcrossTheFirstBlock) {
  // Kludge lines up to about the 8192-byte block boundary, the CHRS line on it,
  // around it or after it: the same values in place as through reads.
  for (size_t k = 8160; k <= 8200; ++k) {
    std::string text;
    while (text.size() + 40 < k) text += "\x01X: " + std::string(30, 'x') + "\r";
    text += "\x01" + std::string(k - text.size(), 'Y') + "\r\n\x01" "CODEPAGE: 1251\r\x01" "CHRS: UTF-8 4\rbody\r";
    MemoryStream plain;
    OtherStream other;
    PutText(text, {&plain, &other});
    StreamMsg a(&plain), b(&other);
    MsgBase::CharsetKludges x, y;
    a.GetCharsetKludges(x);
    b.GetCharsetKludges(y);
    EXPECT_TRUE(x.HasChrs && x.HasCodepage) << k;
    EXPECT_EQ(x.Chrs, "UTF-8 4") << k;
    EXPECT_EQ(x.Codepage, "1251") << k;
    EXPECT_EQ(y.Chrs, x.Chrs) << k;
    EXPECT_EQ(y.Codepage, x.Codepage) << k;
  }
}

TEST(MsgText, GetKludgeEnd) {
  const struct {
    std::string text;
    int32_t end;
  } cases[] = {
      {"", 0},
      {"body\r", 5},
      {"\001A\r\001B\rbody\r", 6},
      {"AREA:X\r\001A\rbody\r\001C\r", 10},
      {"\001A\r\n\001B\r", 7},
      {"\001A\r\nbody", 4},
  };
  for (const auto& c : cases) {
    TextBase t(c.text);
    EXPECT_EQ(t.GetKludgeEnd(), c.end) << Show(c.text);
  }
}

// ---- Addresses from kludge lines ----

TEST(MsgText, AddressScans) {
  const struct {
    std::string text;
    std::string orig, dest;
  } cases[] = {
      // MSGID sets all four parts; INTL then replaces zone, net and node and
      // keeps the point.
      {"\x01MSGID: 2:450/100.7 1a2b3c4d\r\x01INTL 2:450/200 2:460/300\r", "2:460/300.7",
       "2:450/200.0"},
      {"\x01INTL 1:1/2 3:4/5\r\001FMPT 6\r\x01TOPT 7\r", "3:4/5.6", "1:1/2.7"},
      {"\x01MSGID: 2:5020/205.7@fidonet 1\r", "2:5020/205.7", "0:0/0.0"},
      {"\x01MSGID: <abc@example.org> 1\r", "0:0/0.0", "0:0/0.0"},
      {"\x01MSGID: 1:2/3 x\rtext\r\x01MSGID: 4:5/6 y\r", "4:5/6.0", "0:0/0.0"},
      // Only ^A lines count, and the first line (which changes nothing unless
      // it is a kludge).
      {"MSGID: 1:2/3 x\r", "0:0/0.0", "0:0/0.0"},
      {"body\r \x01MSGID: 1:2/3 x\r", "0:0/0.0", "0:0/0.0"},
      {"\001FMPT\r", "0:0/0.0", "0:0/0.0"},
      {"\x01INTL 2:5020/999\r", "0:0/0.0", "2:5020/999.0"},
      {"", "0:0/0.0", "0:0/0.0"},
  };
  for (const auto& c : cases) {
    TextBase t(c.text);
    FidoAddr o, d, o2, d2;
    t.GetOrigAddr(o);
    t.GetDestAddr(d);
    t.GetOrigDestAddr(o2, d2);
    EXPECT_EQ(Addr4(o), c.orig) << Show(c.text);
    EXPECT_EQ(Addr4(d), c.dest) << Show(c.text);
    EXPECT_EQ(Addr4(o2), c.orig) << Show(c.text);
    EXPECT_EQ(Addr4(d2), c.dest) << Show(c.text);
  }
}

TEST(MsgText, ParseKludgeLeavesOtherFields) {
  TextBase t("");
  FidoAddr a;
  a.Zone = 9;
  a.Net = 8;
  a.Node = 7;
  a.Point = 6;
  t.ParseOrigKludge("\001FMPT 3", a);
  EXPECT_EQ(Addr4(a), "9:8/7.3");
  t.ParseDestKludge("\001FMPT 4", a);  // not a destination kludge
  EXPECT_EQ(Addr4(a), "9:8/7.3");
  t.ParseOrigKludge("\x01MSGID: 100/5 x", a);  // net/node form keeps the zone
  EXPECT_EQ(Addr4(a), "9:100/5.0");
}

// ---- Editing ----

TEST(MsgText, ReplaceDeleteAndAddKludges) {
  TextBase t("\x01MSGID: 1:2/3 aa\r\n\x01PID: X\rbody\r");
  t.ReplaceKludgeStr("\x01MSGID:", "\x01MSGID: 4:5/6 bb");
  EXPECT_EQ(t.Text(), "\x01MSGID: 4:5/6 bb\r\x01PID: X\rbody\r");
  t.ReplaceKludgeStr("\x01TZUTC:", "\x01TZUTC: 0300");  // missing: added
  EXPECT_EQ(t.Text(), "\x01MSGID: 4:5/6 bb\r\x01PID: X\r\x01TZUTC: 0300\rbody\r");
  t.DeleteKludgeStr("\x01PID:");
  EXPECT_EQ(t.Text(), "\x01MSGID: 4:5/6 bb\r\x01TZUTC: 0300\rbody\r");
  t.DeleteKludgeStr("\x01NONE");
  EXPECT_EQ(t.Text(), "\x01MSGID: 4:5/6 bb\r\x01TZUTC: 0300\rbody\r");
  t.DeleteKludgeStr("\x01MSGID:");
  t.DeleteKludgeStr("\x01TZUTC:");
  EXPECT_EQ(t.Text(), "body\r");
}

TEST(MsgText, AddKludgeWithoutKludgesAppends) {
  TextBase t("body\r");
  t.AddKludgeStr("\x01X");
  EXPECT_EQ(t.Text(), "body\r\x01X\r");
  // A last line without its terminator gets one, so the two stay apart.
  TextBase u("body");
  u.AddKludgeStr("\x01X");
  EXPECT_EQ(u.Text(), "body\r\x01X\r");
  TextBase v("");
  v.AddKludgeStr("\x01X");
  EXPECT_EQ(v.Text(), "\x01X\r");
}

TEST(MsgText, SetOrigAddrKeepsOrMakesTheSerial) {
  TextBase t("\x01MSGID: 1:2/3 1234abcd\rbody\r");
  FidoAddr a;
  StrToAddr("2:5020/999.1", a);
  t.SetOrigAddr(a, false);
  EXPECT_EQ(t.Text(), "\x01MSGID: 2:5020/999.1 1234abcd\rbody\r");  // echomail: no INTL
  t.SetOrigAddr(a, true);
  std::string line;
  ASSERT_TRUE(t.FindKludgeStr("\x01MSGID:", line));
  EXPECT_EQ(line.substr(0, 21), "\x01MSGID: 2:5020/999.1 ");
  EXPECT_EQ(line.size(), 29u);
  EXPECT_NE(line.substr(21), "1234abcd");
}

TEST(MsgText, NetmailAddressesWriteIntlAndPoints) {
  TextBase t("\x01MSGID: 1:2/3 00000001\rbody\r");
  t.SetMailType(0);
  FidoAddr o, d;
  StrToAddr("2:5020/999.4", o);
  StrToAddr("2:463/12.8", d);
  t.SetOrigDestAddr(o, d, false);
  EXPECT_EQ(t.Text(),
            "\x01MSGID: 2:5020/999.4 00000001\r\x01INTL 2:463/12 2:5020/999\r\001FMPT 4\r"
            "\x01TOPT 8\rbody\r");
  FidoAddr o2, d2;
  t.GetOrigDestAddr(o2, d2);
  EXPECT_EQ(Addr4(o2), "2:5020/999.4");
  EXPECT_EQ(Addr4(d2), "2:463/12.8");
  // Point 0 removes the point kludge.
  StrToAddr("2:5020/999", o);
  t.SetOrigAddr(o, false);
  EXPECT_EQ(t.Text(),
            "\x01MSGID: 2:5020/999 00000001\r\x01INTL 2:463/12 2:5020/999\r\x01TOPT 8\rbody\r");
}

TEST(MsgText, PutOrigin) {
  FidoAddr a;
  StrToAddr("2:450/100", a);
  TextBase t("");
  t.PutOrigin(a, std::string(100, 'o'));
  const std::string line = t.Text();
  EXPECT_EQ(line.size(), 80u);  // 79 characters and the CR
  EXPECT_EQ(line.substr(0, 11), " * Origin: ");
  EXPECT_EQ(line.substr(line.size() - 13), " (2:450/100)\r");
  TextBase u("");
  u.PutOrigin(a, "My BBS");
  EXPECT_EQ(u.Text(), " * Origin: My BBS (2:450/100)\r");
}

TEST(MsgText, PutStringOverwritesAndExtends) {
  TextBase t("AAAAAA");
  t.SetTextPos(2);
  t.PutString("b");
  EXPECT_EQ(t.Text(), "AAb\rAA");
  EXPECT_EQ(t.GetTextPos(), 4);
  t.SetTextPos(5);
  t.PutTextLine("cc");
  EXPECT_EQ(t.Text(), "AAb\rAcc\r");
}

}  // namespace
