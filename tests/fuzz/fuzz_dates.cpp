// libFuzzer target; corpus in tests/fuzz/corpus/dates (see tests/CMakeLists.txt).
#include "fuzz/fuzz_decoders.h"

QUENVIX_FUZZ_TARGET(dates)
