#include "presentation/view_models/link_detail/markdown_render_pool.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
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
// A child of the application the pool is tied to: gone with it, so that an application made later is tied
// anew (window's thread only).
QPointer<QObject> s_tie;
// The application is closing: its event loop has ended and not turned since, or it is being destroyed. Work
// asked for then is refused (window's thread only).
bool s_closed = false;
std::atomic<bool> s_closing{false};

// Ends the pool and waits for its threads. Renders stop after their current piece; cutting runs to its end
// (it is short).
void closePool() {
    s_closed = true;
    QThreadPool* pool = nullptr;
    {
        QMutexLocker lock(&s_poolMutex);
        pool = std::exchange(s_pool, nullptr);
    }
    if (!pool)
        return;
    s_closing = true;
    pool->waitForDone();
    delete pool;
    s_closing = false;
}

// The event loop has ended (the application is about to quit): the pool ends while the application's fonts are
// all there. Work is refused from then until the loop turns again, which a program on its way out never lets
// it do.
void closeOnQuit() {
    closePool();
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { s_closed = false; }, Qt::QueuedConnection);
}

// Called as the application object is destroyed, first thing, whether or not its event loop ever ran: no
// worker outlives it.
void closeForGood() {
    closePool();
}

// Ties the pool to the running application, once per application object; false when there is none or it is
// going.
bool tieToApplication() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown())
        return false;
    if (s_tie && s_tie->parent() == app)
        return true;
    s_tie = new QObject(app);
    s_closed = false;
    QObject::connect(app, &QCoreApplication::aboutToQuit, s_tie, &closeOnQuit, Qt::DirectConnection);
    // Post routines run once each: every application object needs its own.
    qAddPostRoutine(&closeForGood);
    return true;
}

} // namespace

bool MarkdownRenderPool::run(std::function<void()> work, bool start) {
    if (!tieToApplication() || s_closed)
        return false;
    QMutexLocker lock(&s_poolMutex);
    if (!s_pool) {
        if (!start)
            return false;
        s_pool = new QThreadPool;
        s_pool->setMaxThreadCount(2);
        s_pool->setObjectName(QStringLiteral("MarkdownRender"));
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
