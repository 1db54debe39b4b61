/*
 * Counts the open scopes of each thread, so nested scopes add up and serving ends with the
 * outermost; a scope must therefore end on the thread that began it.
 */
#include "platform/media/MediaWaits.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

namespace platform {

namespace {
thread_local int g_servingDepth = 0;
}  // namespace

MediaWaitsServeEvents::MediaWaitsServeEvents()
{
    ++g_servingDepth;
}

MediaWaitsServeEvents::~MediaWaitsServeEvents()
{
    --g_servingDepth;
}

bool MediaWaitsServeEvents::Active()
{
    // A worker thread without an event dispatcher gets false even inside a scope.
    return g_servingDepth > 0 && QCoreApplication::instance() && QAbstractEventDispatcher::instance(QThread::currentThread());
}

void MediaWaitsServeEvents::Serve(int maxMs)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, maxMs);
}

}  // namespace platform
