#include "platform/settings/SettingsProblems.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

struct Problems {
    std::mutex lock;
    QStringList told;     // the texts, in the order found
    qsizetype handed = 0; // how many of them the handler has had
    SettingsProblemHandler handler;
    SettingsProblemDelivery delivery = SettingsProblemDelivery::EventLoop;
    QStringList keptFiles;  // cleaned names
};

Problems& State()
{
    static Problems problems;
    return problems;
}

QString ProgramName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QStringLiteral("Vorlane");
}

// Hands the handler what it has not had yet, outside every lock.
void HandOn()
{
    QStringList texts;
    SettingsProblemHandler handler;
    {
        auto& s = State();
        const std::lock_guard guard(s.lock);
        if (!s.handler)
            return;
        texts = s.told.mid(s.handed);
        s.handed = s.told.size();
        handler = s.handler;
    }
    for (const QString& text : texts) {
        try {
            handler(text);
        } catch (...) {
        }
    }
}

void Tell(const QString& text)
{
    SettingsProblemDelivery delivery;
    {
        auto& s = State();
        const std::lock_guard guard(s.lock);
        if (s.told.contains(text))
            return;
        s.told << text;
        delivery = s.delivery;
    }
    std::fprintf(stderr, "%s: %s\n", qPrintable(ProgramName()), qPrintable(text));
    std::fflush(stderr);
    // The finder may hold its own locks (the registry's), and the program's log may read settings
    // (a new log file names the machine): such a log hears of it from the event loop.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && delivery == SettingsProblemDelivery::EventLoop)
        QMetaObject::invokeMethod(app, [] { HandOn(); }, Qt::QueuedConnection);
    else
        HandOn();
}

// Gives the file the name to, unless a file of that name exists (taken then): one step, so that
// two processes setting files aside at once never move one over the other.
bool MoveWithoutReplacing(const QString& from, const QString& to, bool& taken)
{
    taken = false;
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) {
        taken = true;
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // A file system without such a rename: a second name that cannot replace either, then the
    // first name goes.
    if (::link(source.constData(), target.constData()) != 0) {
        taken = errno == EEXIST;
        return false;
    }
    ::unlink(source.constData());
    return true;
}

}  // namespace

void ReportSettingsProblem(const QString& file, const QString& problem)
{
    bool kept = false;
    {
        auto& s = State();
        const std::lock_guard guard(s.lock);
        kept = s.keptFiles.contains(QDir::cleanPath(file));
    }
    Tell(QStringLiteral("The settings file \"%1\" could not be read (%2); %3")
             .arg(QDir::toNativeSeparators(file), problem,
                  kept ? QStringLiteral("the settings last read are kept") : QStringLiteral("its built-in defaults are used")));
}

void KeepLastReadSettingsOf(const QString& file)
{
    auto& s = State();
    const std::lock_guard guard(s.lock);
    const QString name = QDir::cleanPath(file);
    if (!s.keptFiles.contains(name))
        s.keptFiles << name;
}

void ReportPlatformProblem(const QString& text)
{
    Tell(text);
}

bool SetUnreadableFileAside(const QString& file)
{
    // Only a file: a folder in its place is no settings that were damaged, but a place where
    // none can be written.
    if (!QFileInfo(file).isFile())
        return false;
    // Each file set aside keeps a name of its own: a copy kept earlier may be the one holding the
    // settings someone wants back.
    QString kept;
    bool moved = false;
    for (int n = 1; n <= kMaxKeptCopies && !moved; ++n) {
        kept = n == 1 ? file + QStringLiteral(".unreadable") : QStringLiteral("%1.%2.unreadable").arg(file).arg(n);
        bool taken = false;
        moved = MoveWithoutReplacing(file, kept, taken);
        if (!moved && !taken)
            return false;
    }
    if (!moved)
        return false;
    Tell(QStringLiteral("The settings file \"%1\" that could not be read is kept as \"%2\"; a new one takes its place")
             .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(kept)));
    return true;
}

void SetSettingsProblemHandler(SettingsProblemHandler handler, SettingsProblemDelivery delivery)
{
    {
        auto& s = State();
        const std::lock_guard guard(s.lock);
        s.handler = std::move(handler);
        s.delivery = delivery;
        s.handed = 0;
    }
    HandOn();
}

bool LooksLikeBinary(const QByteArray& bytes)
{
    qsizetype controls = 0;
    for (const char c : bytes) {
        const uchar u = uchar(c);
        if (u == 0)
            return true;
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != 0x1A)
            ++controls;
    }
    return controls > 8 + bytes.size() / 100;
}

}  // namespace platform
