#pragma once

#include "core/utils/json.h"

#include <cstddef>
#include <string_view>

// The one way text from outside (relay events, envelopes, partner payloads,
// pack and quest files, the stored lists they end up in) becomes JSON.
//
// The general parser accepts what no record ever holds and pays for it: a
// value nested thousands deep makes every later copy, comparison or dump of it
// recurse that deep and overflow the stack, and an object with tens of
// thousands of keys costs seconds, since the order-keeping object finds each
// new key by a linear search. This parser checks the limits while it reads,
// stops at the first one passed, and appends keys without searching, so its
// cost grows with the length of the input and nothing it returns is deeper or
// wider than the limits.
namespace boundedjson {

struct Limits {
    // Records nest a handful of levels (an envelope, its payload, an order, its
    // list of equipment); 64 is far beyond that and shallow enough for every
    // recursive walk over the result.
    std::size_t maxDepth = 64;
    // The widest real object is a map of conversations keyed by contact.
    std::size_t maxObjectKeys = 10000;
    // Stored chat histories with photos are the largest texts there are.
    std::size_t maxBytes = std::size_t(512) * 1024 * 1024;
};

// Parses UTF-8 JSON text; a syntax error or a passed limit throws
// JsonReadError. Keys keep their order; a repeated key keeps its first place
// and takes the last value, as the general parser does.
Json parse(std::string_view utf8, const Limits& limits = {});

}  // namespace boundedjson
