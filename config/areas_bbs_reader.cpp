// Placeholder until the reader lands.
#include "config/tosser_readers.h"

void ReadAreasBbs(AreaList&, const std::string&) {}
