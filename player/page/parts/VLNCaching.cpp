#include "player/page/parts/VLNCaching.h"

#include "core/plugins/PluginLibraryCheck.h"
#include "core/plugins/VorlaneMediaType.h"
#include "platform/files/Paths.h"
#include "platform/machine/TickCount.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QStringList>
#include <QThread>

#include <memory>
#include <mutex>
#include <vector>

namespace {

std::mutex gVlnCacheLock;
std::vector<std::unique_ptr<QLibrary>> gCache;

}  // namespace

void FlushPluginCache(const tPlayerLog& log, const tPluginCacheHooks& hooks)
{
    std::vector<std::unique_ptr<QLibrary>> cached;
    {
        std::lock_guard l(gVlnCacheLock);
        cached.swap(gCache);
    }
    for (const auto& lib : cached) {
        log.WriteInfo(999, QStringLiteral("Closing VLN ") + QFileInfo(lib->fileName()).fileName());
        lib->unload();
    }
    log.WriteDebug(999, QStringLiteral("VLN Caching Flush Complete"));
    if (hooks.ClearThreadSafetyCache)
        hooks.ClearThreadSafetyCache();
    else
        ClearPluginThreadSafetyCache();
    // Gives the unloaded libraries' threads a moment to end.
    if (!cached.empty())
        QThread::msleep(50);
}

int CachePlugins(const tPlayerLog& log, const tPluginCacheHooks& hooks)
{
    FlushPluginCache(log, hooks);
    log.WriteDebug(999, QStringLiteral("VLN Caching in progress..."));
    const quint32 start = platform::TickCount();
    const QDir dir(platform::ExeFolder() + QStringLiteral("vln"));
    const QFileInfoList entries = dir.entryInfoList({QStringLiteral("*.vln")},
                                                    QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                    QDir::Name);
    int count = 0;
    for (const QFileInfo& f : entries) {
        log.WriteInfo(999, QStringLiteral("Caching VLN ") + f.fileName());
        // A file cut short would end the player as it is mapped: the check tells it in the log,
        // by its name, and it is left out.
        if (!PluginLibraryLoadable(f.absoluteFilePath()))
            continue;
        auto lib = std::make_unique<QLibrary>(f.absoluteFilePath());
        if (!lib->load())
            continue;
        if (hooks.AskThreadSafety)
            hooks.AskThreadSafety(f.absoluteFilePath());
        else
            PluginIsMultithreadSafe(f.absoluteFilePath());
        std::lock_guard l(gVlnCacheLock);
        gCache.push_back(std::move(lib));
        ++count;
    }
    log.WriteProfile(QStringLiteral("Caching VLNs Took "), start);
    log.WriteDebug(999, QStringLiteral("VLN Caching Complete"));
    return count;
}

QStringList CachedPlugins()
{
    std::lock_guard l(gVlnCacheLock);
    QStringList paths;
    for (const auto& lib : gCache)
        paths << lib->fileName();
    return paths;
}
