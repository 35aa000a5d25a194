// libFuzzer target; corpus in tests/fuzz/corpus/incoming_service (see tests/CMakeLists.txt).
#include "fuzz/fuzz_decoders.h"

QUENVIX_FUZZ_TARGET(incoming_service)
