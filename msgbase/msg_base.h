// The abstract message base. Three descendants store messages in three formats:
// SquishBase, JamBase and FidoMsgBase (a directory of *.MSG files); StreamMsg runs
// the shared text operations over a stream handed to it. Operations are declared
// in their fixed slot order. Operations every base supplies are pure virtual; the
// shared text operations (line delivery, kludge lines, addresses) are implemented
// here once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "support/addr.h"
#include "support/dates.h"
#include "support/streams.h"

// Common attribute numbering; each base maps a code to its own stored bit.
constexpr uint32_t attrPrivate = 0x1;
constexpr uint32_t attrCrash = 0x2;
constexpr uint32_t attrReceived = 0x4;
constexpr uint32_t attrSent = 0x8;
constexpr uint32_t attrFileAttach = 0x10;
constexpr uint32_t attrInTransit = 0x20;
constexpr uint32_t attrOrphan = 0x40;
constexpr uint32_t attrKillSent = 0x80;
constexpr uint32_t attrLocal = 0x100;
constexpr uint32_t attrHold = 0x200;
constexpr uint32_t attrFileRequest = 0x400;
constexpr uint32_t attrReturnReceiptRequest = 0x800;
constexpr uint32_t attrIsReturnReceipt = 0x1000;
constexpr uint32_t attrAuditRequest = 0x2000;
constexpr uint32_t attrFileUpdateRequest = 0x4000;
constexpr uint32_t attrScanned = 0x8000;
constexpr uint32_t attrTypeLocal = 0x800000;
constexpr uint32_t attrTypeEcho = 0x1000000;
constexpr uint32_t attrTypeNet = 0x2000000;

// Line buffer size of the internal kludge operations.
constexpr uint16_t KludgeBufSize = 16384;

class MsgBase {
 public:
  MsgBase();            // Init
  virtual ~MsgBase();   // 0 Done: bases call CloseMsg and CloseBase in their destructors

  virtual bool OpenBase(const std::string& Path) = 0;                   // 1
  virtual bool CreateBase(const std::string& Path) = 0;                 // 2
  virtual bool BaseExists(const std::string& Path) = 0;                 // 3
  virtual void CloseBase() = 0;                                         // 4
  virtual bool MsgExists(int32_t Num) = 0;                              // 5
  virtual int32_t GetMsgNum();                                          // 6
  virtual void SeekFirst(int32_t Num);                                  // 7
  virtual void SeekNext();                                              // 8
  virtual void SeekPrior();                                             // 9
  virtual bool SeekFound();                                             // 10
  virtual int32_t GetMsgLoc() = 0;                                      // 11
  virtual void SetMsgLoc(int32_t Loc) = 0;                              // 12
  virtual bool OpenMsg() = 0;                                           // 13
  virtual bool OpenMsgHeader() = 0;                                     // 14
  virtual bool CloseMsg() = 0;                                          // 15
  virtual int32_t GetHighMsgNum() = 0;                                  // 16
  virtual int32_t GetMsgCount() = 0;                                    // 17
  virtual std::string GetFrom() = 0;                                    // 18
  virtual std::string GetTo() = 0;                                      // 19
  virtual std::string GetSubj() = 0;                                    // 20
  virtual void GetOrigAddr(FidoAddr& Addr) = 0;                         // 21
  virtual void GetDestAddr(FidoAddr& Addr) = 0;                         // 22
  virtual void GetOrigDestAddr(FidoAddr& Orig, FidoAddr& Dest) = 0;     // 23
  virtual void SetFrom(const std::string& S) = 0;                       // 24
  virtual void SetTo(const std::string& S) = 0;                         // 25
  virtual void SetSubj(const std::string& S) = 0;                       // 26
  virtual void SetOrigAddr(const FidoAddr& Addr, bool NewMsgId);        // 27
  virtual void SetDestAddr(const FidoAddr& Addr);                       // 28
  virtual void SetOrigDestAddr(const FidoAddr& Orig, const FidoAddr& Dest, bool NewMsgId);  // 29
  virtual void GetTextLine(char* Buf, uint16_t MaxLen);                 // 30
  virtual std::string GetString();                                      // 31
  virtual void PutTextLine(const char* P);                              // 32
  virtual void PutString(const std::string& S);                         // 33
  virtual bool EndOfText();                                             // 34
  virtual void SetTextPos(int32_t Pos);                                 // 35
  virtual int32_t GetTextPos();                                         // 36
  virtual int32_t GetTextSize();                                        // 37
  virtual void TruncateText();                                          // 38
  virtual void ReadText(void* Buf, uint16_t Count);                     // 39
  virtual void WriteText(const void* Buf, uint16_t Count);              // 40
  virtual bool IsAttr(uint32_t Attr) = 0;                               // 41
  virtual void SetAttr(uint32_t Attr, bool On) = 0;                     // 42
  virtual void GetDateWritten(DateTimeRec& D) = 0;                      // 43
  virtual void GetDateArrived(DateTimeRec& D) = 0;                      // 44
  virtual void SetDateWritten(const DateTimeRec& D) = 0;                // 45
  virtual void SetDateArrived(const DateTimeRec& D) = 0;                // 46
  virtual bool WriteMsg() = 0;                                          // 47
  virtual bool RewriteHeader() = 0;                                     // 48
  virtual bool FindKludge(const char* Name, char* Buf, uint16_t MaxLen);  // 49
  virtual bool FindKludgeStr(const std::string& Name, std::string& Line); // 50
  virtual void ReplaceKludge(const char* Name, const char* Line);       // 51
  virtual void ReplaceKludgeStr(const std::string& Name, const std::string& Line);  // 52
  virtual void DeleteKludge(const char* Name);                          // 53
  virtual void DeleteKludgeStr(const std::string& Name);                // 54
  virtual void AddKludge(const char* Line);                             // 55
  virtual void AddKludgeStr(const std::string& Line);                   // 56
  virtual BaseStream* GetTextStream();                                  // 57
  virtual void SetFlag(uint32_t Mask, bool On);                         // 58
  virtual bool TestFlag(uint32_t Mask);                                 // 59
  virtual void ParseOrigKludge(const std::string& Line, FidoAddr& Addr);  // 60
  virtual void ParseDestKludge(const std::string& Line, FidoAddr& Addr);  // 61
  virtual bool StartNewMsg() = 0;                                       // 62
  virtual bool DeleteMsg() = 0;                                         // 63
  virtual int32_t GetLastRead(int32_t User) = 0;                        // 64
  virtual void SetLastRead(int32_t User, int32_t Num) = 0;              // 65
  virtual void SetMailType(uint8_t T);                                  // 66
  virtual void PutOrigin(const FidoAddr& Addr, const std::string& Text);  // 67
  virtual int32_t GetKludgeEnd();                                       // 68
  virtual void SetTextStream(std::unique_ptr<BaseStream> S);            // 69
  virtual void SetError(int32_t Code);                                  // 70
  virtual int32_t GetError();                                           // 71
  virtual void SetOpen(bool B);                                         // 72
  virtual bool IsOpen();                                                // 73
  virtual void SetMsgNum(int32_t Num);                                  // 74
  virtual void SetPath(const std::string& S);                           // 75
  virtual std::string GetPath();                                        // 76

  // Added after the fixed slots, for the scan of an area: hands every text line
  // from the current position to the end to Sink, each exactly as GetString
  // would deliver it (at most 255 characters), and leaves the position at the
  // end, as a GetString loop until EndOfText would. The shared form reads a
  // plain memory stream in place, without copying the lines, and any other text
  // through EndOfText and GetTextLine; a base that delivers its lines in its own
  // way (overriding GetTextLine) overrides this as well.
  class LineSink {
   public:
    virtual void Line(std::string_view Text) = 0;
    // Several lines at once: Text is a stretch of the text that begins at a line's
    // start and ends at a line's end (after its terminator and the LF that
    // belongs to it, or at the end of the text). By default each of its lines goes
    // to Line as above; a sink that walks the lines in its own way overrides this.
    virtual void Lines(std::string_view Text);

   protected:
    ~LineSink() = default;
  };
  virtual void ForEachLine(LineSink& Sink);

  // Added after the fixed slots, for the scan: the loaded message's three names,
  // exactly as GetFrom, GetTo and GetSubj give them, stored into the caller's
  // strings so that their memory is reused from one message to the next. A base
  // whose names need no building overrides it to copy them straight in.
  virtual void GetNames(std::string& From, std::string& To, std::string& Subj);

  // Added after the fixed slots, for the scan of a large area on several threads:
  // a second reader of this open base, for use on another thread. It shares this
  // base's open files (reads them by position, never moving their position or
  // touching their status), is meant for reading only (its files refuse every
  // write), and is positioned like this base with SetMsgLoc to a location
  // GetMsgLoc gave. It must be destroyed before this base is closed, and nothing
  // may write the base while it lives. nullptr from a base that offers none (the
  // default).
  virtual std::unique_ptr<MsgBase> NewReader();

  // Added after the fixed slots, for sharing a base with a tosser. With On, the
  // next OpenBase opens the base for reading beside writers: its files are
  // opened only while no writer holds them locked and nothing is held once they
  // are open (stShareYieldToWriters), so that a tosser is never kept waiting.
  // What the walk relies on (the base header, the extent of the index) is read
  // twice and taken only when no writer held a lock meanwhile and both reads
  // agree; the walk then reads nothing past that extent. Tossers only append, so
  // the messages of the walk were whole when the base was opened and do not
  // change under it; a message stored meanwhile is not part of this walk. A base
  // that holds no file open ignores it.
  void ShareWithWriters(bool On) { YieldToWriters = On; }
  // After OpenBase failed: whether it failed because another program holds one
  // of the base's files locked (a writer at work), so that trying again later
  // may succeed.
  bool LockedOut() const { return WriterLocked; }

  // Added after the fixed slots, for decoding the names of the loaded message:
  // the values of its character set kludges, "^ACHRS: <name> <level>" (or the
  // older "^ACHARSET: ...") and "^ACODEPAGE: <number>", each from the first such
  // line, with the blanks after the colon skipped (the kludge names match in any
  // letter case). Only the kludge lines at the start of the text are looked at:
  // the first line, and the ^A lines that follow it up to the first line that is
  // none. The text position is left where it was.
  struct CharsetKludges {
    bool HasChrs = false, HasCodepage = false;
    std::string Chrs, Codepage;  // empty when the kludge has no value
  };
  void GetCharsetKludges(CharsetKludges& Found);

  // Reads the current date and time and passes it to SetDateWritten and
  // SetDateArrived (a new message is begun).
  void SetDatesNow();

 protected:
  // The shared address scans that every base's GetOrigAddr/GetDestAddr/
  // GetOrigDestAddr runs after clearing or presetting the address.
  void ScanOrigAddr(FidoAddr& Addr);
  // The loaded message's text released (CloseMsg of a base); a plain memory
  // stream is kept to hold the next message's text. True when one was loaded.
  bool ReleaseText();
  // TextStream := an empty memory stream at position 0, the kept one when there is one.
  void StartText();
  void ScanDestAddr(FidoAddr& Addr);
  void ScanOrigDestAddr(FidoAddr& Orig, FidoAddr& Dest);

  // The line reader beneath GetTextLine: reads one line of TextStream from the
  // current position, stores at most Limit of its characters in Buf (no zero is
  // appended) and returns how many it stored. The position moves to the start of
  // the next line; nothing at or past the text's size is ever read.
  size_t ReadTextLine(char* Buf, size_t Limit);

  // Set by OpenBase when a file of the base was refused for another opener's
  // sharing or lock (stream status 32), or a writer came in while the base was
  // opened beside writers; cleared when an open begins.
  bool WriterLocked = false;
  bool YieldToWriters = false;  // ShareWithWriters
  int32_t KludgeStart = 0;
  int32_t KludgeEnd = 0;
  int32_t ErrorCode = 0;
  bool BaseOpen = false;
  uint32_t MailFlags = 0;
  int32_t CurMsg = 0;
  std::unique_ptr<BaseStream> TextStream;
  // The text stream of the message closed last, kept to hold the next one's text.
  std::unique_ptr<BaseStream> SpareText;
  std::string Path;

 private:
  // The one pass over the text behind the three address scans; a null target is
  // left out.
  void ScanKludgeAddrs(FidoAddr* Orig, FidoAddr* Dest);
  // GetCharsetKludges' look at the text: sets the flags of what it finds and the
  // values of those (the values of the others are left as they were).
  void FindCharsetKludges(CharsetKludges& Found);
  // Replaces the line between KludgeStart and KludgeEnd by Line and a CR, or
  // removes it when Line is null.
  void ReplaceFoundLine(const char* Line);
  // Writes Line and a CR at Pos, moving the text from Pos on behind it.
  void InsertLineAt(int32_t Pos, const char* Line);
};

// A MsgBase over a stream handed to it, for the shared text operations only. The
// stream stays the caller's: the destructor gives it up without freeing it (so
// SetTextStream must not be called on it: that would free the caller's stream).
class StreamMsg : public MsgBase {
 public:
  explicit StreamMsg(BaseStream* S);
  ~StreamMsg() override;
  // Every operation that a base must supply stops with run-time error 217.
  bool OpenBase(const std::string& Path) override;
  bool CreateBase(const std::string& Path) override;
  bool BaseExists(const std::string& Path) override;
  void CloseBase() override;
  bool MsgExists(int32_t Num) override;
  int32_t GetMsgLoc() override;
  void SetMsgLoc(int32_t Loc) override;
  bool OpenMsg() override;
  bool OpenMsgHeader() override;
  bool CloseMsg() override;
  int32_t GetHighMsgNum() override;
  int32_t GetMsgCount() override;
  std::string GetFrom() override;
  std::string GetTo() override;
  std::string GetSubj() override;
  void GetOrigAddr(FidoAddr& Addr) override;
  void GetDestAddr(FidoAddr& Addr) override;
  void GetOrigDestAddr(FidoAddr& Orig, FidoAddr& Dest) override;
  void SetFrom(const std::string& S) override;
  void SetTo(const std::string& S) override;
  void SetSubj(const std::string& S) override;
  bool IsAttr(uint32_t Attr) override;
  void SetAttr(uint32_t Attr, bool On) override;
  void GetDateWritten(DateTimeRec& D) override;
  void GetDateArrived(DateTimeRec& D) override;
  void SetDateWritten(const DateTimeRec& D) override;
  void SetDateArrived(const DateTimeRec& D) override;
  bool WriteMsg() override;
  bool RewriteHeader() override;
  bool StartNewMsg() override;
  bool DeleteMsg() override;
  int32_t GetLastRead(int32_t User) override;
  void SetLastRead(int32_t User, int32_t Num) override;
};
