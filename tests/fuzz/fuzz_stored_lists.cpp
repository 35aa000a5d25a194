// libFuzzer target; corpus in tests/fuzz/corpus/stored_lists (see tests/CMakeLists.txt).
#include "fuzz/fuzz_decoders.h"

QUENVIX_FUZZ_TARGET(stored_lists)
