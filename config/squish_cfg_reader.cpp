// Placeholder until the reader lands.
#include "config/tosser_readers.h"

void ReadSquishCfg(AreaList&, const std::string&) {}
