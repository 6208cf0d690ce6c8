#include "presentation/view_models/link_detail/markdown_render_pool.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace qm {

namespace {

QMutex s_poolMutex;
QThreadPool* s_pool = nullptr; // under the mutex
std::atomic<bool> s_closing{false};

void closePool() {
    QThreadPool* pool = nullptr;
    {
        QMutexLocker lock(&s_poolMutex);
        pool = std::exchange(s_pool, nullptr);
    }
    if (!pool)
        return;
    // Renders stop after their current piece; cutting runs to its end (it is short).
    s_closing = true;
    pool->waitForDone();
    delete pool;
    s_closing = false;
}

} // namespace

bool MarkdownRenderPool::run(std::function<void()> work, bool start) {
    QMutexLocker lock(&s_poolMutex);
    if (!s_pool) {
        if (!start)
            return false;
        s_pool = new QThreadPool;
        s_pool->setMaxThreadCount(2);
        s_pool->setObjectName(QStringLiteral("MarkdownRender"));
        static bool hooked = false;
        if (auto* app = QCoreApplication::instance(); app && !hooked) {
            hooked = true;
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &closePool, Qt::DirectConnection);
        }
    }
    s_pool->start(std::move(work));
    return true;
}

bool MarkdownRenderPool::closing() {
    return s_closing;
}

void MarkdownRenderPool::yieldToTheWindow() {
    static thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
#ifdef Q_OS_LINUX
    // Threads of the usual scheduling class have no priorities on Linux, only a niceness of their own.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 10);
    // Named, so that a look at the process tells these threads apart from the other pools'.
    prctl(PR_SET_NAME, "qm-markdown", 0, 0, 0);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

} // namespace qm
