#pragma once
#include "player/PlayerLog.h"

#include <QString>

#include <functional>

// Keeps every media plug-in of the program's "vln" folder loaded for the whole run, so that
// pages load their plug-ins faster.
struct tPluginCacheHooks {
    // Empty hooks call the plug-in host.
    // Asks the plug-in host for a loaded library's thread-safety answer (the host caches it).
    std::function<void(const QString& libraryPath)> AskThreadSafety;
    // Forgets the host's cached thread-safety answers.
    std::function<void()> ClearThreadSafetyCache;
};

// Loads each "*.vln" of ExeFolder() + "vln" (a library that does not load is skipped), after
// flushing the cache. Answers how many libraries it keeps loaded.
int CachePlugins(const tPlayerLog& log, const tPluginCacheHooks& hooks = {});
// Unloads the cached libraries and clears the host's thread-safety cache.
void FlushPluginCache(const tPlayerLog& log, const tPluginCacheHooks& hooks = {});
// The full paths of the libraries kept loaded now.
QStringList CachedPlugins();
