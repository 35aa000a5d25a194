#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

// Runs `work` on a thread of `pool` and gives its result as a future the UI
// thread can await. `work` runs where nothing of the caller may be alive any
// more: it holds values, never pointers to the caller's members. An exception
// it lets out is its own fault; the work catches what it expects.
template <typename Work>
auto runInPool(QThreadPool* pool, Work work) -> QFuture<std::invoke_result_t<Work&>> {
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// The same on the application's shared pool.
template <typename Work>
auto runInSharedPool(Work work) {
    return runInPool(QThreadPool::globalInstance(), std::move(work));
}
