// Placeholder until the Jam base lands.
#include "msgbase/msg_base.h"

std::unique_ptr<MsgBase> NewJamBase() { return nullptr; }
