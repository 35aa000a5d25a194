#pragma once

#include "views/packs/pack_library_files.h"

// The order-pack library's export, import and send, with their texts; the
// library connects its buttons to these. `context` is the library page.
class OrderPackFiles : public PackLibraryFiles<OrderPack> {
public:
    OrderPackFiles() = delete;
};
