#include "platform/shared_thread_pool.h"

#include <QThreadPool>

#include <algorithm>

void limitSharedThreadPool(int threads) {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(std::clamp(threads, 1, std::max(1, pool->maxThreadCount())));
}
