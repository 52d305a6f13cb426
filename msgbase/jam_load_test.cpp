// The loaded text of a JAM message against the loading rules applied step by
// step: the lines made from subfields, the body, the trace, SEEN-BY and PATH
// lines, then the shared SetOrigAddr over that text. Messages are drawn at random
// from pieces that stress the MSGID rebuild: lines broken by a CR or a zero byte
// inside subfield data, MSGID lines of every shape, a body that begins with an LF
// or holds kludge lines, long lines, a body longer than one block of the text
// stream and one longer than one copy piece.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "msgbase/jam_base.h"
#include "support/clock.h"
#include "support/helpers.h"
#include "tests/support/jam_fixture.h"

namespace {

using jamfix::Msg;

std::string Prefix(uint16_t kind) {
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

std::string Lines(const Msg& m, std::initializer_list<uint16_t> kinds, bool kindAfterKind) {
  std::string out;
  const auto line = [&](const jamfix::Subfield& s) {
    out += (Prefix(s.Id) + s.Data).substr(0, 255) + "\r";
  };
  if (kindAfterKind) {
    for (uint16_t k : kinds)
      for (const auto& s : m.Subfields)
        if (s.Id == k) line(s);
  } else {
    for (const auto& s : m.Subfields)
      for (uint16_t k : kinds)
        if (s.Id == k) line(s);
  }
  return out;
}

// The text loaded by OpenMsg (WithBody) or OpenMsgHeader, built by the rules; a
// serial that SetOrigAddr makes anew is the one after Serial.
std::string Expected(const Msg& m, bool withBody, uint32_t& serial) {
  std::string text = Lines(m, {jsfMsgId, jsfReplyId, jsfPid, jsfFtsKludge, jsfFlags}, false);
  if (withBody) text += m.Body + Lines(m, {jsfTrace, jsfSeenBy2D, jsfPath2D}, true);
  FidoAddr orig;
  for (const auto& s : m.Subfields)
    if (s.Id == jsfOAddress) StrToAddr(s.Data.substr(0, 255), orig);
  if (orig.Zone == 0) return text;
  MemoryStream stream;
  std::string part = text;
  while (!part.empty()) {
    const size_t n = std::min<size_t>(part.size(), 60000);
    stream.Write(part.data(), static_cast<uint16_t>(n));
    part.erase(0, n);
  }
  StreamMsg shared(&stream);
  shared.SetOrigAddr(orig, false);
  std::string out(static_cast<size_t>(stream.GetSize()), '\0');
  stream.Seek(0);
  for (size_t done = 0; done < out.size();) {
    const size_t n = std::min<size_t>(out.size() - done, 60000);
    stream.Read(out.data() + done, static_cast<uint16_t>(n));
    done += n;
  }
  // The shared run took the serial after the one the base took: give it back.
  const std::string mine = HexLong(serial + 1), theirs = HexLong(serial + 2);
  const size_t at = out.find(" " + theirs + "\r");
  if (at != std::string::npos && text.find(theirs) == std::string::npos) {
    out.replace(at + 1, theirs.size(), mine);
  }
  return out;
}

std::string Loaded(MsgBase& b) {
  std::string t(static_cast<size_t>(b.GetTextSize()), '\0');
  for (size_t done = 0; done < t.size();) {
    const size_t n = std::min<size_t>(t.size() - done, 60000);
    b.ReadText(t.data() + done, static_cast<uint16_t>(n));
    done += n;
  }
  return t;
}

Msg RandomMsg(std::mt19937& rng) {
  const std::vector<std::string> oaddr = {
      "2:5020/1", "2:5020/1.7", "2:5020/1.0", "1:23/45.6@othernet", "0:0/0", "5020/3",
      "no address", "2:05020/1", "2:5020/1", "2:5020/1.7"};
  const std::vector<std::string> msgid = {
      "2:5020/1 1234abcd", "2:5020/1.7 1234abcd", "2:5020/1  1234abcd", " 2:5020/1 1234abcd",
      "2:5020/1", "2:5020/1 ", "2:5020/1 12 34", "x\r\x01MSGID: 1:1/1 5", std::string("ab\0c 1", 6),
      std::string(300, '7'), "2:5020/1 " + std::string(250, 'a'), "2:5020/1.0 1234abcd",
      "2:5020/1 1234abcd", "2:5020/1.7 1234abcd", "3:3/3@fidonet 42"};
  const std::vector<std::string> fts = {"CHRS: CP866 2", "MSGID: 3:3/3 99", "MSGID:nospace",
                                        "TZUTC: 0300\rMSGID: 7:7/7 bad", "MSG", "TID: x\ry"};
  const std::vector<std::string> other = {"2:5020/2 11112222", "Ed 1", "NPD", "a\rb", ""};
  const std::vector<std::string> trail = {"5020/1 2", "2:5020/1 @20240101", "x\r\x01MSGID: 8:8/8 8",
                                          "MSGID: 1:1/1 1", "5020/3"};
  const std::vector<std::string> body = {"", "Text\r", "\nafter an LF\r", "\x01MSGID: 4:4/4 4444\rtext\r",
                                         "no end", "\x01" "CHRS: X\rbody\r", std::string(40000, 'b') + "\r",
                                         "text\r\x01MSGID: 9:9/9 9\r", "\rtext\r", std::string("\0z", 2),
                                         std::string(12000, 'c') + "\r"};
  const auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  Msg m;
  const int count = static_cast<int>(rng() % 9);
  for (int i = 0; i < count; ++i) {
    switch (rng() % 9) {
      case 0: case 1: m.Subfields.push_back({jsfOAddress, pick(oaddr)}); break;
      case 2: case 3: m.Subfields.push_back({jsfMsgId, pick(msgid)}); break;
      case 4: m.Subfields.push_back({jsfFtsKludge, pick(fts)}); break;
      case 5: m.Subfields.push_back({static_cast<uint16_t>(rng() % 2 ? jsfReplyId : rng() % 2 ? jsfPid : jsfFlags), pick(other)}); break;
      case 6: m.Subfields.push_back({jsfSeenBy2D, pick(trail)}); break;
      case 7: m.Subfields.push_back({static_cast<uint16_t>(rng() % 2 ? jsfTrace : jsfPath2D), pick(trail)}); break;
      default: m.Subfields.push_back({jsfSenderName, "Ivan"}); break;
    }
  }
  m.Body = pick(body);
  return m;
}

TEST(JamLoad, TextIsTheRulesAppliedStepByStep) {
  RegisterStreamFactories();
  platform::LocalTime now;
  now.Year = 2024;
  now.Month = 5;
  now.Day = 6;
  now.Hour = 7;
  SetFixedClock(now);
  std::mt19937 rng(2024);
  std::vector<Msg> msgs;
  jamfix::Builder b;
  for (int i = 0; i < 3000; ++i) {
    msgs.push_back(RandomMsg(rng));
    b.Add(msgs.back());
  }
  jamfix::TempDir dir;
  jamfix::WriteBase(b.Build(), dir / "a");
  JamBase jam;
  ASSERT_TRUE(jam.OpenBase(dir / "a"));
  for (int i = 0; i < static_cast<int>(msgs.size()); ++i) {
    for (const bool withBody : {true, false}) {
      jam.SetMsgNum(i + 1);
      uint32_t serial = static_cast<uint32_t>(std::stoul(NewSerial(), nullptr, 16));
      ASSERT_TRUE(withBody ? jam.OpenMsg() : jam.OpenMsgHeader());
      ASSERT_EQ(0, jam.GetTextPos());
      const std::string got = Loaded(jam);
      std::string sfs;
      for (const auto& s : msgs[i].Subfields) sfs += std::to_string(s.Id) + "[" + s.Data.substr(0, 40) + "] ";
      ASSERT_EQ(Expected(msgs[i], withBody, serial), got)
          << "message " << i + 1 << (withBody ? "" : " header only") << ": " << sfs << " body ["
          << msgs[i].Body.substr(0, 40) << "]";
    }
  }
  SetFixedClock(std::nullopt);
}

}  // namespace
