// libFuzzer target; corpus in tests/fuzz/corpus/relay_chunks (see tests/CMakeLists.txt).
#include "fuzz/fuzz_decoders.h"

QUENVIX_FUZZ_TARGET(relay_chunks)
