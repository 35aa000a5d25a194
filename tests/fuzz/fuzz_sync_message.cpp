// libFuzzer target; corpus in tests/fuzz/corpus/sync_message (see tests/CMakeLists.txt).
#include "fuzz/fuzz_decoders.h"

QUENVIX_FUZZ_TARGET(sync_message)
