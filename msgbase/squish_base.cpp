// Placeholder until the Squish base lands.
#include "msgbase/msg_base.h"

std::unique_ptr<MsgBase> NewSquishBase() { return nullptr; }
