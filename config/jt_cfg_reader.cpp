// Placeholder until the reader lands.
#include "config/tosser_readers.h"

void ReadJtCfg(AreaList&, const std::string&) {}
