// libFuzzer target; corpus in tests/fuzz/corpus/import_with_password (see tests/CMakeLists.txt).
#include "fuzz/fuzz_decoders.h"

QUENVIX_FUZZ_TARGET(import_with_password)
