#include "platform/shared_thread_pool.h"

#include <QThreadPool>

#include <algorithm>

void limitSharedThreadPool(int threads) {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(std::clamp(threads, 1, std::max(1, pool->maxThreadCount())));
    // Idle threads end after 30 s by default, and the next paint that splits
    // its fills waits for them to be made again: a click after a pause paid
    // for it. The two threads stay.
    pool->setExpiryTimeout(-1);
}
