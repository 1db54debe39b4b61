// vlnrun <library>,<entry> <arguments>
// Loads a plug-in of the program folder's "vln" folder and calls one of its entries with the
// arguments as one line, as a plug-in that starts a second process of itself expects. The entry
// may show windows and run the application's event loop before it returns.
// Exit codes: 0 the entry ran, 1 the library is not a plug-in of the "vln" folder or does not
// load, 2 bad arguments or no such entry.
#include "core/plugins/PluginAbi.h"
#include "core/plugins/PluginLibraryCheck.h"
#include "core/plugins/VorlaneMediaType.h"

#include <QApplication>
#include <QFile>
#include <QStringList>

#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: vlnrun <library>,<entry> <arguments>\n");
        return 2;
    }
    const QString target = args[1];
    const int comma = target.lastIndexOf(u',');
    if (comma <= 0 || comma == target.size() - 1) {
        std::fprintf(stderr, "vlnrun: expected <library>,<entry>\n");
        return 2;
    }
    QString library = target.left(comma).trimmed();
    if (library.size() >= 2 && library.startsWith(u'"') && library.endsWith(u'"'))
        library = library.mid(1, library.size() - 2);
    const QByteArray entryName = target.mid(comma + 1).trimmed().toUtf8();
    // Code runs only from the plug-in folder, whatever path is asked for.
    const QString path = PluginLibraryPath(library);
    if (path.isEmpty()) {
        std::fprintf(stderr, "vlnrun: %s is not a plug-in of the vln folder\n", qPrintable(library));
        return 1;
    }
    // A file that is no sound library of this machine is never mapped (see PluginLibraryCheck.h).
    QString refused;
    void* handle = OpenPluginLibrary(path, &refused);
    if (!handle) {
        std::fprintf(stderr, "vlnrun: %s: %s\n", qPrintable(path), qPrintable(refused));
        return 1;
    }
    auto entry = reinterpret_cast<VlnRunEntryFn>(::dlsym(handle, entryName.constData()));
    if (!entry) {
        std::fprintf(stderr, "vlnrun: no entry %s in %s\n", entryName.constData(), qPrintable(path));
        return 2;
    }
    const QByteArray line = args.mid(2).join(u' ').toUtf8();
    constexpr std::int32_t kShowNormal = 1;
    entry(0, handle, line.constData(), kShowNormal);
    return 0;
}
