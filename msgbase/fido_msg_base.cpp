// Placeholder until the *.MSG base lands.
#include "msgbase/msg_base.h"

std::unique_ptr<MsgBase> NewFidoMsgBase() { return nullptr; }
