// Making, opening, closing and disposing a message base named by a base text: a
// kind letter (S Squish, J JAM; F, M or * *.MSG) followed by the base's path. The
// one place that knows all three bases; the bases know only MsgBase.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "msgbase/msg_base.h"

enum class BaseKind : uint8_t { Jam = 0, FidoMsg = 1, Squish = 2, None = 3 };

// The kind of a base text and its path (the whole text when the letter is none
// of the kinds).
void SplitBasePath(const std::string& Text, BaseKind& Kind, std::string& Path);
// A base of the text's kind, no file touched; False (Base empty) for an empty
// text or an unknown kind.
bool NewMsgBase(const std::string& Text, std::unique_ptr<MsgBase>& Base);
// NewMsgBase and OpenBase; a base that does not open is disposed (False).
bool OpenMsgBase(const std::string& Text, std::unique_ptr<MsgBase>& Base);
// The same for reading beside writers (MsgBase::ShareWithWriters); when the open
// fails, LockedOut tells whether a writer at work was the reason.
bool OpenMsgBaseBesideWriters(const std::string& Text, std::unique_ptr<MsgBase>& Base, bool& LockedOut);
// CloseBase and DisposeMsgBase; False when there was no base.
bool CloseMsgBase(std::unique_ptr<MsgBase>& Base);
// Frees the base; False when there was none.
bool DisposeMsgBase(std::unique_ptr<MsgBase>& Base);
