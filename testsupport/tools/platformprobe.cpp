// A tiny second process for tests of what the platform layer shares between programs.
//   platformprobe regset <root> <key> <name> <s|i|b> <value>   (b: hex bytes)
//   platformprobe regfill <root> <key> <prefix> <count>          writes <prefix>0.. = 1..count, one write each
//   platformprobe regget <root> <key> <name>                     prints s:<text>, i:<n>, b:<hex> or "missing"
//   platformprobe svcquery <name>      prints the service's state number
//   platformprobe svcstop <name>       stops the service; exit code 0 when it did
//   platformprobe svcready             reports the service it was started as running; exit code 0 when it did
//   platformprobe mutex <name> <ms>     opens a named mutex, prints "created" or "exists", holds it ms
//   platformprobe endnow <caption>      opens a window with that caption, prints "done" (unflushed)
//                                       and ends at once with exit code 3
//   platformprobe playmedia <file>      opens the file with its sound, plays it a moment, prints
//                                       "played" and returns from main (statics and all); exit
//                                       code 5 when it did not open
#include "platform/media/MediaEngine.h"
#include "platform/process/NamedMutex.h"
#include "platform/settings/Registry.h"
#include "platform/process/Services.h"
#include "platform/process/Process.h"
#include "platform/win/MessageWindow.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

using namespace platform;

static RootKey rootOf(const QString& s)
{
    if (s == QLatin1String("HKEY_LOCAL_MACHINE"))
        return RootKey::HKEY_LOCAL_MACHINE;
    if (s == QLatin1String("HKEY_CLASSES_ROOT"))
        return RootKey::HKEY_CLASSES_ROOT;
    return RootKey::HKEY_CURRENT_USER;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() == 7 && a[1] == QLatin1String("regset")) {
        Registry reg(rootOf(a[2]));
        if (!reg.OpenKey(a[3], true))
            return 2;
        if (a[5] == QLatin1String("i"))
            reg.WriteInteger(a[4], a[6].toInt());
        else if (a[5] == QLatin1String("b"))
            reg.WriteBinaryData(a[4], QByteArray::fromHex(a[6].toLatin1()));
        else
            reg.WriteString(a[4], a[6]);
        return reg.LastError().isEmpty() ? 0 : 3;
    }
    if (a.size() == 6 && a[1] == QLatin1String("regfill")) {
        Registry reg(rootOf(a[2]));
        if (!reg.OpenKey(a[3], true))
            return 2;
        for (int n = 0; n < a[5].toInt(); ++n)
            reg.WriteInteger(a[4] + QString::number(n), n + 1);
        return reg.LastError().isEmpty() ? 0 : 3;
    }
    if (a.size() == 5 && a[1] == QLatin1String("regget")) {
        Registry reg(rootOf(a[2]));
        QByteArray out = "missing";
        if (reg.OpenKeyReadOnly(a[3])) {
            switch (reg.GetDataType(a[4])) {
            case RegDataType::rdBinary: out = "b:" + reg.ReadBinaryData(a[4]).toHex(); break;
            case RegDataType::rdString: out = "s:" + reg.ReadString(a[4]).toUtf8(); break;
            case RegDataType::rdInteger: out = "i:" + QByteArray::number(reg.ReadInteger(a[4])); break;
            default: break;
            }
        }
        std::fputs(out.constData(), stdout);
        return 0;
    }
    if (a.size() == 3 && a[1] == QLatin1String("svcquery")) {
        std::fputs(QByteArray::number(uint(Services::Query(a[2]))).constData(), stdout);
        return 0;
    }
    if (a.size() == 3 && a[1] == QLatin1String("svcstop"))
        return Services::Stop(a[2], 5000) ? 0 : 4;
    if (a.size() == 2 && a[1] == QLatin1String("svcready"))
        return Services::ReportRunning() ? 0 : 4;
    if (a.size() == 4 && a[1] == QLatin1String("mutex")) {
        NamedMutex m(a[2]);
        std::fputs(m.AlreadyExists() ? "exists\n" : "created\n", stdout);
        std::fflush(stdout);
        QThread::msleep(a[3].toULong());
        return 0;
    }
    if (a.size() == 3 && a[1] == QLatin1String("endnow")) {
        win::MessageWindow window(QStringLiteral("TVlnEndProbe"), a[2], true);
        std::fputs("done\n", stdout);
        EndProcessNow(3);
    }
    if (a.size() == 3 && a[1] == QLatin1String("playmedia")) {
        MediaEngine engine;
        if (!engine.Open(a[2]) || !engine.Play()) {
            std::fprintf(stderr, "%s\n", qPrintable(engine.LastError()));
            return 5;
        }
        QThread::msleep(300);
        std::fputs("played\n", stdout);
        std::fflush(stdout);
        return 0;
    }
    return 1;
}
