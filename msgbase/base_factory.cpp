/*
 * Turns a base text into a live MsgBase: NewMsgBase constructs the class for the kind letter, and
 * the open functions split the text again for the path OpenBase needs. The caller's unique_ptr
 * owns the result and is empty after every failure.
 */
#include "msgbase/base_factory.h"

#include "msgbase/fido_msg_base.h"
#include "msgbase/jam_base.h"
#include "msgbase/squish_base.h"

// Only the first character decides: "Sc:\echo" gives Squish and "c:\echo", while "c:\echo" gives
// None and stays whole.
void SplitBasePath(const std::string& Text, BaseKind& Kind, std::string& Path) {
  Kind = BaseKind::None;
  if (!Text.empty()) {
    switch (Text[0]) {
      case 'F':
      case 'f':
      case 'M':
      case 'm':
      case '*':
        Kind = BaseKind::FidoMsg;
        break;
      case 'J':
      case 'j':
        Kind = BaseKind::Jam;
        break;
      case 'S':
      case 's':
        Kind = BaseKind::Squish;
        break;
      default:
        break;
    }
  }
  Path = Kind == BaseKind::None ? Text : Text.substr(1);
}

bool NewMsgBase(const std::string& Text, std::unique_ptr<MsgBase>& Base) {
  // A base the caller still holds is destroyed here, even when Text then proves unusable.
  Base.reset();
  if (Text.empty()) return false;
  BaseKind Kind;
  std::string Path;
  SplitBasePath(Text, Kind, Path);
  switch (Kind) {
    case BaseKind::Jam:
      Base = NewJamBase();
      break;
    case BaseKind::FidoMsg:
      Base = NewFidoMsgBase();
      break;
    case BaseKind::Squish:
      Base = NewSquishBase();
      break;
    case BaseKind::None:
      break;
  }
  return Base != nullptr;
}

bool OpenMsgBase(const std::string& Text, std::unique_ptr<MsgBase>& Base) {
  if (!NewMsgBase(Text, Base)) return false;
  BaseKind Kind;
  std::string Path;
  SplitBasePath(Text, Kind, Path);
  if (Base->OpenBase(Path)) return true;
  DisposeMsgBase(Base);
  return false;
}

bool OpenMsgBaseBesideWriters(const std::string& Text, std::unique_ptr<MsgBase>& Base, bool& LockedOut) {
  // Stays false when the text names no kind, since no open is tried.
  LockedOut = false;
  if (!NewMsgBase(Text, Base)) return false;
  BaseKind Kind;
  std::string Path;
  SplitBasePath(Text, Kind, Path);
  Base->ShareWithWriters(true);
  if (Base->OpenBase(Path)) return true;
  // Read before the dispose, which leaves Base null.
  LockedOut = Base->LockedOut();
  DisposeMsgBase(Base);
  return false;
}

bool CloseMsgBase(std::unique_ptr<MsgBase>& Base) {
  if (!Base) return false;
  Base->CloseBase();
  DisposeMsgBase(Base);
  return true;
}

bool DisposeMsgBase(std::unique_ptr<MsgBase>& Base) {
  const bool Had = Base != nullptr;
  Base.reset();
  return Had;
}
