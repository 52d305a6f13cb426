// Where a counted message comes from, for the lists of programs and systems:
// read from the same pass over its text that counts its lines, in either walk.
//
// The program is the value of the message's PID kludge, else the text after
// the "--- " of its last tearline, else "unknown". The system is the address
// in the last parentheses of its last origin line (" * Origin: ..."), else the
// address of its MSGID kludge, else the base's origin address of the message,
// each as zone:net/node (a point counts with its node); "unknown" when none of
// them gives an address other than 0:0/0.
#pragma once

#include <string>
#include <string_view>

#include "config/area_def.h"
#include "msgbase/msg_base.h"
#include "support/addr.h"

// What the area asks to be read from the texts.
struct SourceWants {
  bool Program = false;
  bool System = false;
  bool Any() const { return Program || System; }
};
SourceWants AreaSourceWants(const AreaDef& Area);

struct MsgSource {
  std::string Program;  // empty unless wanted
  std::string System;   // empty unless wanted
};

// What stands in the lists for a message that names no program, or no system.
inline constexpr std::string_view kUnknownSource = "unknown";

// Watches the lines of one message's text on their way to another sink (the
// line counter), in the order ForEachLine hands them over, whether one at a
// time or as stretches. The kludge lines looked at are those at the start of
// the text: the first line, and the ^A lines that follow it up to the first
// line that is none (the first PID and the first MSGID line count); the
// tearline and the origin line are the last ones of the text.
class SourceReader final : public MsgBase::LineSink {
 public:
  explicit SourceReader(const SourceWants& Wants) : wants_(Wants) {}
  const SourceWants& Wants() const { return wants_; }

  // A new message's text follows; its lines are passed on to Inner (none: null).
  void Begin(MsgBase::LineSink* Inner);
  void Line(std::string_view Text) override;
  void Lines(std::string_view Text) override;

  // After the text: the program and the system by what the text held. False
  // when the system is wanted and the text named none (Out.System is then
  // empty): the caller asks the base (see ReadSource).
  bool Take(MsgSource& Out) const;

 private:
  void Kludge(std::string_view Line);
  void Tail(std::string_view Line);  // a line that may be the tearline or the origin line
  void LastLines(std::string_view Text);

  MsgBase::LineSink* inner_ = nullptr;
  SourceWants wants_;
  bool first_ = true;    // the first line is still to come
  bool kludges_ = true;  // still among the kludge lines at the start
  bool hasPid_ = false, hasMsgId_ = false, hasTear_ = false, hasOrigin_ = false;
  std::string pid_, tear_;  // their values, as Program would show them
  FidoAddr msgId_;
  std::string origin_;  // the origin line
};

// The pass over the loaded message's text from its text position on: every
// line goes to Sink as ForEachLine hands it over; when Reader wants anything,
// Source is read from the same lines, and the base's origin address
// (GetOrigAddr) is asked for a system the text does not name. Reader's memory
// is reused from one message to the next.
void ReadTextWithSource(MsgBase& Base, MsgBase::LineSink& Sink, SourceReader& Reader,
                        MsgSource& Source);

// The parts, for the tests. A tearline is "---" alone or followed by a blank;
// its program the rest with the blanks around it taken off (empty: none).
bool IsTearline(std::string_view Line);
std::string_view TearlineProgram(std::string_view Line);
// The address in the origin line's last parentheses (from the last "(" to the
// ")" after it, or to the end of the line), parsed over Addr (parts it does not
// name keep Addr's values). False when there is none or it does not parse.
bool OriginAddress(std::string_view Line, FidoAddr& Addr);
// "zone:net/node" of A, its point left out.
std::string SystemText(const FidoAddr& A);
void SystemText(const FidoAddr& A, std::string& Out);  // into Out's memory
