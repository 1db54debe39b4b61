#pragma once
// The player's log: text files of one UTC-stamped line per event that start anew each day and
// when they grow past a size limit, or lines handed one by one to an outside watchdog window.
// A log that cannot be written (a read-only folder, a full disk) never stops its owner: its lines
// are lost, the first loss is told once on standard error, and once lines can be written again
// the log says how many were lost.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

class tLogFile {
public:
    using NewFileCallbackFn = std::function<void(tLogFile& log)>;
    // The current UTC time; tests give a clock of their own.
    using ClockFn = std::function<QDateTime()>;
    // Hands one line to the watchdog window; false when it could not be delivered.
    using WatchdogSenderFn = std::function<bool(int code, const QString& text)>;

    // An empty folder is "logs" beside the program, an empty base name the program's name.
    tLogFile(const QString& folder, const QString& baseName, int sizeLimitKB, bool newFileEachDay,
             bool toWatchdog, bool singleFile, ClockFn clock = {});
    ~tLogFile();
    tLogFile(const tLogFile&) = delete;
    tLogFile& operator=(const tLogFile&) = delete;

    // Starts a new file when due, then writes the line, stamped with time when timeGiven. The text
    // is written escaped (EscapeText); the watchdog window gets it as it is, one line a message.
    // A text longer than kMaxTextChars is cut there (BoundText), so no caller can write a line of
    // megabytes.
    void Log(int code, const QString& text, bool timeGiven = false, const QDateTime& time = QDateTime());
    QString FileName() const;
    // Every file this log has written a line into since it was created.
    QStringList FilesWritten() const;
    // Whether a file name (without its folder) is one the log unit gives a log of this base name:
    // the base name, a start time " dd-mm-yyyy hh-nn-ss" with or without its milliseconds, and
    // ".log"; or the base name and ".log" alone. Case is not minded, as on the systems logs are
    // copied from.
    static bool IsLogFileName(const QString& fileName, const QString& baseName);
    void SetNewFileCallback(NewFileCallbackFn routine, const void* owner = nullptr);
    // Writes the closing lines and leaves the list of open logs; later calls of Log write nothing.
    // The destructor does this; the unit's end does it for logs whose owner never freed them.
    void Close();

    QString Folder() const { return folder; }
    QString BaseName() const { return baseName; }
    QDateTime StartTime() const;
    int SizeLimitKB() const { return sizeLimitKB; }
    bool NewFileEachDay() const { return newFileEachDay; }
    bool ToWatchdog() const { return toWatchdog; }
    bool SingleFile() const { return singleFile; }

    // The one line of the file for a code and text at a UTC time, CR LF included.
    static QByteArray FormatLine(int code, const QString& text, const QDateTime& utc);
    // A text as Log writes it into a line: the separator "|", line breaks and other control
    // characters as "%" and their UTF-8 bytes in hexadecimal (and "%" itself as "%25"), so that
    // a text from outside (a scanned code, a message) stays within its own line and field.
    static QString EscapeText(const QString& text);
    // The most of one text a line holds, and the text as a line holds it: a longer one is cut
    // there (never inside a character) and says how much of it was left out.
    static constexpr qsizetype kMaxTextChars = 64 * 1024;
    static QString BoundText(const QString& text);
    // Replaces how lines reach the watchdog window (the message layer by default).
    static void SetWatchdogSender(WatchdogSenderFn sender);
    // How long an append waits for the lock before it drops its line.
    static constexpr int kLockWaitMs = 10000;

private:
    QDateTime Now() const;
    QString FileNameLocked() const;
    QString HeaderText(bool first) const;
    void StartNextFile(const QString& closingText, int closingCode);
    // Writes one line whole or not at all; false when it could not be written.
    bool Append(int code, const QString& text, const QDateTime& utc);
    bool WriteLine(const QByteArray& line, QString& error);
    void CallNewFileCallback();

    QString folder;  // with a trailing "/"
    QString baseName;
    QDateTime startTime;
    int sizeLimitKB = 0;
    bool newFileEachDay = false;
    bool toWatchdog = false;
    bool singleFile = false;
    bool closed = false;
    bool inCallback = false;
    // Lines lost since the file could last be written (0: it can be written), and since when.
    qint64 linesLost = 0;
    QDateTime lostSince;
    QStringList filesWritten;
    ClockFn clock;
    NewFileCallbackFn newFileCallback;
    const void* newFileCallbackOwner = nullptr;
    // Guards the rotation checks and every append, so that two threads never both start a new
    // file nor write into the middle of each other's lines. Recursive: a new-file callback logs.
    mutable std::recursive_timed_mutex writeLock;
};

// Creates the process-wide list of open logs (the unit start; safe to call more than once).
void InitLogFileManager();
// The unit's end: every log still open gets a warning line and is closed.
void FinalizeLogFileManager();
