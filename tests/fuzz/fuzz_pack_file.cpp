// libFuzzer target; corpus in tests/fuzz/corpus/pack_file (see tests/CMakeLists.txt).
#include "fuzz/fuzz_decoders.h"

QUENVIX_FUZZ_TARGET(pack_file)
