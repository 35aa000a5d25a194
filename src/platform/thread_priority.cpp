#include "platform/thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// A nice value of ten gives the thread about a tenth of the share a thread at
// the default priority has; raising it needs no privileges.
constexpr int kBackgroundNice = 10;
}  // namespace

void lowerCurrentThreadPriority() {
    // On Linux a thread's nice value is its own, set through its thread id.
    const auto threadId = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, threadId, kBackgroundNice);
}
