#include "text/StdLogFiles.h"

#include "platform/files/Paths.h"
#include "platform/win/Messages.h"
#include "text/DatetimeCalc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>


namespace {

// ---- the list of open logs ----

// Set once the list is gone at the program's end, so a log freed later by a static owner does
// not reach for it.
bool managerGone = false;

struct LogFileManager {
    std::mutex lock;
    std::vector<tLogFile*> logs;
    bool started = false;

    ~LogFileManager()
    {
        FinalizeLogFileManager();
        managerGone = true;
    }
};

LogFileManager& Manager()
{
    static LogFileManager manager;
    return manager;
}

void RegisterLogFile(tLogFile* log)
{
    if (managerGone)
        return;
    auto& m = Manager();
    const std::lock_guard guard(m.lock);
    m.started = true;
    m.logs.push_back(log);
}

void Unregister(tLogFile* log)
{
    if (managerGone)
        return;
    auto& m = Manager();
    const std::lock_guard guard(m.lock);
    m.logs.erase(std::remove(m.logs.begin(), m.logs.end(), log), m.logs.end());
}

// ---- the watchdog window ----

bool SendToWatchdogWindow(int code, const QString& text)
{
    win::HWND target = win::FindWindow(QStringLiteral("TWatchdogMainWindow"),
                                       QStringLiteral("Hollisk - Watchdog Control Panel"));
    if (target == 0)
        target = win::FindWindow(QStringLiteral("TWatchdogMainWindow"),
                                 QStringLiteral("Hollisk - Watchdog Control Pannel"));
    if (target == 0)
        return false;
    QByteArray bytes = text.toUtf8();
    win::COPYDATASTRUCT data;
    data.dwData = win::ULONG_PTR(code);
    data.cbData = win::DWORD(bytes.size());
    data.lpData = bytes.data();
    win::SendMessage(target, win::WM_COPYDATA, 0, reinterpret_cast<win::LPARAM>(&data));
    return true;
}

tLogFile::WatchdogSenderFn& WatchdogSender()
{
    static tLogFile::WatchdogSenderFn sender = SendToWatchdogWindow;
    return sender;
}

// ---- texts ----

QString ProgramFileName()
{
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', -1);
}

// "V" and the four numbers of the program's version, or "Unknown".
QString ProgramVersionText()
{
    const QString version = QCoreApplication::applicationVersion();
    const QStringList parts = version.split(u'.');
    if (version.isEmpty() || parts.size() > 4)
        return QStringLiteral("Unknown");
    QStringList numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const uint n = part.toUInt(&ok);
        if (!ok)
            return QStringLiteral("Unknown");
        numbers << QString::number(n);
    }
    while (numbers.size() < 4)
        numbers << QStringLiteral("0");
    return u'V' + numbers.join(u'.');
}

}  // namespace

tLogFile::tLogFile(const QString& folderName, const QString& base, int limitKB, bool eachDay, bool watchdog,
                   bool single, ClockFn clockFn)
    : sizeLimitKB(limitKB), newFileEachDay(eachDay), toWatchdog(watchdog), singleFile(single),
      clock(std::move(clockFn))
{
    if (toWatchdog) {
        sizeLimitKB = 0;
        newFileEachDay = false;
    }
    RegisterLogFile(this);

    baseName = base;
    if (baseName.isEmpty())
        baseName = QFileInfo(ProgramFileName()).completeBaseName();
    QString dir = folderName;
    if (dir.isEmpty())
        dir = platform::LogFolder();
    while (dir.size() > 1 && (dir.endsWith(u'/') || dir.endsWith(u'\\')))
        dir.chop(1);
    dir = platform::NativePath(dir);
    if (!toWatchdog)
        QDir().mkpath(dir);
    folder = platform::IncludeTrailingSlash(dir);

    const std::lock_guard guard(writeLock);
    startTime = Now();
    Append(305, HeaderText(true), startTime);
}

namespace {

// Told on standard error, for whoever watches the program: a log is the one place it could
// otherwise say so.
void SayOnStandardError(const QString& text)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QFileInfo(ProgramFileName()).completeBaseName()), qPrintable(text));
    std::fflush(stderr);
}

}  // namespace

tLogFile::~tLogFile()
{
    Close();
}

void tLogFile::Close()
{
    {
        const std::lock_guard guard(writeLock);
        if (closed)
            return;
        const QDateTime now = Now();
        Append(306, QStringLiteral("LogFile Destroy Method Called. Shutting down log file"), now);
        if (singleFile) {
            Append(306, QString(93, u'-'), now);
            Append(306, QString(), now);
        }
        closed = true;
    }
    Unregister(this);
}

QDateTime tLogFile::Now() const
{
    const QDateTime now = clock ? clock() : QDateTime();
    return now.isValid() ? now.toUTC() : UtcNow();
}

QDateTime tLogFile::StartTime() const
{
    const std::lock_guard guard(writeLock);
    return startTime;
}

QString tLogFile::FileName() const
{
    const std::lock_guard guard(writeLock);
    return FileNameLocked();
}

QStringList tLogFile::FilesWritten() const
{
    const std::lock_guard guard(writeLock);
    return filesWritten;
}

bool tLogFile::IsLogFileName(const QString& fileName, const QString& baseName)
{
    // " dd-mm-yyyy hh-nn-ss", with the milliseconds of a log with a size limit ("-zzz" and again
    // without leading zeros), or nothing (a single file); then ".log".
    static const QRegularExpression stamp(
        QStringLiteral("^( \\d\\d-\\d\\d-\\d{4} \\d\\d-\\d\\d-\\d\\d(-\\d{3}\\d{1,3})?)?\\.log$"),
        QRegularExpression::CaseInsensitiveOption);
    if (baseName.isEmpty() || !fileName.startsWith(baseName, Qt::CaseInsensitive))
        return false;
    return stamp.match(QStringView(fileName).mid(baseName.size())).hasMatch();
}

QString tLogFile::FileNameLocked() const
{
    if (singleFile)
        return folder + baseName + QStringLiteral(".log");
    const QDate day = startTime.date();
    const QTime time = startTime.time();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, " %02d-%02d-%04d %02d-%02d-%02d", day.day(), day.month(), day.year(), time.hour(),
                  time.minute(), time.second());
    QString name = folder + baseName + QLatin1String(stamp);
    if (sizeLimitKB > 0) {
        // Milliseconds as three digits and then again without leading zeros, so that files
        // started within one second still get different names.
        const int ms = time.msec();
        std::snprintf(stamp, sizeof stamp, "-%03d%d", ms, ms);
        name += QLatin1String(stamp);
    }
    return name + QStringLiteral(".log");
}

QString tLogFile::HeaderText(bool first) const
{
    QString text = first ? QStringLiteral("Starting new UTC Logfile") : QStringLiteral("Starting next UTC logfile");
    if (sizeLimitKB > 0)
        text += QStringLiteral(" with limit of %1k per file").arg(sizeLimitKB);
    if (sizeLimitKB > 0 && newFileEachDay)
        text += QStringLiteral(" and starting a new one each day");
    else if (newFileEachDay)
        text += QStringLiteral(", starting a new one each day.");
    text += QStringLiteral(" [") + ProgramFileName() + u'|' + ProgramVersionText() + u']';
    return text;
}

QByteArray tLogFile::FormatLine(int code, const QString& text, const QDateTime& when)
{
    // Digits made here rather than by the date's text formatting, which takes the locale's data:
    // a line written while the program ends, after that data has gone, would lose its date and time.
    const QDateTime utc = (when.isValid() ? when : UtcNow()).toUTC();
    const QDate day = utc.date();
    const QTime time = utc.time();
    char head[48];
    std::snprintf(head, sizeof head, "%02d%02d%02d|%02d%02d%02d|%03d|", day.year() % 100, day.month(), day.day(),
                  time.hour(), time.minute(), time.second(), code);
    QByteArray line(head);
    line += text.toUtf8();
    line += "|\r\n";
    return line;
}

QString tLogFile::EscapeText(const QString& text)
{
    // Characters that end a line or a field somewhere: the separator, C0 and C1 controls but the
    // tab, DEL, and the Unicode line and paragraph separators.
    auto escaped = [](char16_t c) {
        return c == u'%' || c == u'|' || (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028
               || c == 0x2029;
    };
    if (std::none_of(text.cbegin(), text.cend(), [&](QChar c) { return escaped(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (!escaped(c.unicode())) {
            out += c;
            continue;
        }
        for (const char byte : QString(c).toUtf8())
            out += u'%' + QString::number(uchar(byte), 16).toUpper().rightJustified(2, u'0');
    }
    return out;
}

QString tLogFile::BoundText(const QString& text)
{
    if (text.size() <= kMaxTextChars)
        return text;
    qsizetype keep = kMaxTextChars;
    if (text[keep - 1].isHighSurrogate())
        --keep;
    return text.left(keep) + QStringLiteral(" [%1 more characters not logged]").arg(text.size() - keep);
}

void tLogFile::SetWatchdogSender(WatchdogSenderFn sender)
{
    WatchdogSender() = sender ? std::move(sender) : WatchdogSenderFn(SendToWatchdogWindow);
}

void tLogFile::SetNewFileCallback(NewFileCallbackFn routine, const void* owner)
{
    const std::lock_guard guard(writeLock);
    newFileCallback = std::move(routine);
    newFileCallbackOwner = owner;
}

void tLogFile::CallNewFileCallback()
{
    // The listener logs (the player writes its location line into the new file): a line it
    // writes must not start yet another file and call it again.
    if (!newFileCallback || inCallback)
        return;
    inCallback = true;
    try {
        newFileCallback(*this);
    } catch (...) {
        // A failing listener must not cost the log its next lines.
    }
    inCallback = false;
}

void tLogFile::StartNextFile(const QString& closingText, int closingCode)
{
    const QDateTime now = Now();
    Append(closingCode, closingText, now);
    startTime = now;
    // Only a file that was really begun has a listener told about it.
    if (Append(305, HeaderText(false), now))
        CallNewFileCallback();
}

void tLogFile::Log(int code, const QString& whole, bool timeGiven, const QDateTime& time)
{
    const QString text = BoundText(whole);
    // The whole turn, rotation included, runs under the lock: two threads at the turn of a day
    // would otherwise both close the old file and each start a new one.
    std::unique_lock guard(writeLock, std::defer_lock);
    if (!guard.try_lock_for(std::chrono::milliseconds(kLockWaitMs)))
        return;
    if (closed)
        return;
    if (toWatchdog) {
        try {
            WatchdogSender()(code, text);
        } catch (...) {
        }
        return;
    }
    const QDateTime now = Now();
    if (!QFileInfo::exists(FileNameLocked())) {
        // The folder too may have gone with the file.
        QDir().mkpath(folder);
        startTime = now;
        if (Append(305, QStringLiteral("Starting new file from missing previous (log file copied out)"), now)
            && Append(305, HeaderText(false), now))
            CallNewFileCallback();
    }
    if (newFileEachDay && startTime.date() != now.date()) {
        StartNextFile(QStringLiteral("New Day, Creating New Log File.  Shutting down this log file"), 306);
    }
    if (sizeLimitKB > 0) {
        const qint64 size = std::max<qint64>(0, QFileInfo(FileNameLocked()).size());
        if (size / 1024 > sizeLimitKB)
            StartNextFile(QStringLiteral("Log file too big, Creating New Log File.  Shutting down this log file"), 306);
    }
    Append(code, EscapeText(text), timeGiven ? time : Now());
}

bool tLogFile::Append(int code, const QString& text, const QDateTime& utc)
{
    if (toWatchdog) {
        try {
            WatchdogSender()(code, text);
        } catch (...) {
        }
        return true;
    }
    QString error;
    if (linesLost > 0) {
        // Written again after lines were lost: the gap is told in the file first.
        const QByteArray note = FormatLine(
            305, QStringLiteral("%1 log line(s) could not be written since %2 UTC and were lost")
                     .arg(linesLost)
                     .arg(lostSince.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))),
            utc);
        if (!WriteLine(note, error)) {
            ++linesLost;
            return false;
        }
        SayOnStandardError(QStringLiteral("the log file \"%1\" can be written again; %2 line(s) were lost")
                               .arg(QDir::toNativeSeparators(FileNameLocked()))
                               .arg(linesLost));
        linesLost = 0;
    }
    if (WriteLine(FormatLine(code, text, utc), error))
        return true;
    if (linesLost++ == 0) {
        lostSince = Now();
        SayOnStandardError(QStringLiteral("the log file \"%1\" cannot be written (%2); log lines are lost until it can be")
                               .arg(QDir::toNativeSeparators(FileNameLocked()), error));
    }
    return false;
}

bool tLogFile::WriteLine(const QByteArray& line, QString& error)
{
    // Unbuffered: what write answers is what reached the file, and nothing is left to be
    // written later, when the file is closed.
    QFile file(FileNameLocked());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    const qint64 before = file.size();
    errno = 0;
    if (file.write(line) == line.size()) {
        if (filesWritten.isEmpty() || filesWritten.last() != file.fileName())
            filesWritten << file.fileName();
        return true;
    }
    // The system's own words ("No space left on device"): a write that took part of the line
    // leaves the file's error unset.
    const int why = errno;
    error = why != 0 ? QString::fromLocal8Bit(std::strerror(why)) : file.errorString();
    // A full disk took part of the line: the file keeps whole lines only.
    file.unsetError();
    file.resize(before);
    return false;
}

void InitLogFileManager()
{
    auto& m = Manager();
    const std::lock_guard guard(m.lock);
    m.started = true;
}

void FinalizeLogFileManager()
{
    if (managerGone)
        return;
    auto& m = Manager();
    std::vector<tLogFile*> open;
    {
        const std::lock_guard guard(m.lock);
        open.swap(m.logs);
    }
    // The owners still hold these objects, so they are closed here, not freed: an owner that
    // frees its log later finds it closed and writes nothing twice.
    for (tLogFile* log : open) {
        try {
            log->Log(307, QStringLiteral("Logfile class destroyed by LogFileManager - WARNING: Could be improper shutdown"));
            log->Close();
        } catch (...) {
        }
    }
}
