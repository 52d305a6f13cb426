// Placeholder until the reader lands.
#include "config/tosser_readers.h"

void ReadFastEchoCfg(AreaList&, const std::string&) {}
