#pragma once

// Qt's raster engine splits every large fill and image conversion of a paint
// over the application's shared thread pool, which has a thread per core by
// default. Waking those threads costs more than the split saves wherever a
// wake-up that crosses cores is slow, virtual machines most of all: with the
// long demo profile, switching tabs took 20 to 30 % longer with eight threads
// than with two. Two threads keep fills and the background file reads parallel.
constexpr int kSharedPoolThreads = 2;

// Lowers the shared pool to `threads` (a pool already smaller stays as it is)
// and keeps its idle threads instead of ending them.
void limitSharedThreadPool(int threads = kSharedPoolThreads);
