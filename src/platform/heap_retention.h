#pragma once

#include <cstddef>

// What the C library's allocator keeps of the memory the program frees.
//
// By default glibc maps a block of 128 KiB or more on its own and returns it
// to the system when it is freed, but it raises that limit to the size of
// every mapped block freed (up to 32 MiB): after the first large text is
// let go, the next ones (a received state report, a stored list read at
// start-up, each of several megabytes) are cut from the heap, and the heap
// keeps their pages once they are freed. Each thread that allocates also
// gets a heap of its own (up to eight per core), so the start-up's readers
// and the link's decoding workers each keep the pages of their largest
// moment. With ten times a heavy user's data, a connected start-up that
// replays earlier state reports peaked at 210 MiB and settled at 145 MiB this
// way, against 164 and 116 for the same start with nothing to replay.
//
// A fixed mapping limit gives every large block back when it is freed, and
// two heaps keep the threads' leftovers few, at the price of a system call
// for each large block, which a desktop program makes seldom.
constexpr std::size_t kLargestHeapBlockBytes = 128 * 1024;
constexpr int kHeapArenas = 2;

// Sets both limits; call it first in main, before any thread starts. Does
// nothing where the C library is not glibc.
void limitHeapRetention();
