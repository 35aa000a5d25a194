// libFuzzer target; corpus in tests/fuzz/corpus/stored_start (see tests/CMakeLists.txt).
#include "fuzz/fuzz_decoders.h"

QUENVIX_FUZZ_TARGET(stored_start)
