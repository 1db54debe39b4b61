/*
 * Runs the log class against real files in temporary folders and reads them back line by line. A
 * clock moved by hand makes stamps, file names and day changes exact, so expected lines can be
 * written out in full. Failures are provoked with a blocked folder and a file size limit, and what
 * the log says on standard error is captured. The watchdog cases swap the process-wide sender or
 * open a real message window, and check that no file appears.
 */
#include "text/StdLogFiles.h"

#include "platform/files/Paths.h"
#include "platform/win/Messages.h"
#include "testsupport/env/FileSizeLimit.h"
#include "testsupport/env/StandardErrorCapture.h"
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimeZone>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A clock the test moves by hand.
struct FakeClock {
    // Starts at 14:03:07.007 UTC on 9 March 2026, hence the "260309|140307" in the expected lines.
    // Atomic because a log reads the clock on whichever thread is logging.
    std::atomic<qint64> ms{QDateTime(QDate(2026, 3, 9), QTime(14, 3, 7, 7), Qt::UTC).toMSecsSinceEpoch()};
    tLogFile::ClockFn Fn()
    {
        // The function holds a pointer to this clock, so the clock must outlive each log that was
        // given it; a log still asks for the time in its destructor.
        return [this] { return QDateTime::fromMSecsSinceEpoch(ms.load(), Qt::UTC); };
    }
    void Set(const QDateTime& when) { ms = when.toMSecsSinceEpoch(); }
    void Advance(qint64 by) { ms += by; }
};

QStringList ReadLines(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A file of whole lines ends in CR LF, which leaves one empty piece after the split, dropped
    // below. A cut last line would stay in the list as a piece of its own.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList LogFiles(const QString& folder)
{
    // Sorted by name, and names put the day before the month and year, so the order is that of
    // time only within one month. A folder that does not exist gives an empty list.
    return QDir(folder).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name);
}

int CountContaining(const QStringList& lines, const QString& part)
{
    // Counts lines, not occurrences: a line that holds the part twice counts once.
    return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(part); }));
}

class LogFileTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so the clock is back at its first moment whatever
    // an earlier test did to it.
    QString folder = testsupport::MakeTempFolder(QStringLiteral("logs"));
    FakeClock clock;
};

TEST(LogLineFormat, CodesAreZeroPaddedToThreeDigitsAndStampedInUtc)
{
    const QDateTime when(QDate(2008, 3, 9), QTime(14, 3, 7), Qt::UTC);
    // Three digits are the least width, not the most: 5 becomes "005", while 1000 and 12345 are
    // written in full. An empty text still leaves its field, seen as two separators in a row.
    const struct {
        int code;
        QString text;
        QByteArray line;
    } cases[] = {
        {5, "Started", "080309|140307|005|Started|\r\n"},
        {7, "", "080309|140307|007||\r\n"},
        {123, "x", "080309|140307|123|x|\r\n"},
        {1000, "Big", "080309|140307|1000|Big|\r\n"},
        {12345, "\u00c5", "080309|140307|12345|\xc3\x85|\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tLogFile::FormatLine(c.code, c.text, when), c.line) << c.code;
    // A local time is written as its UTC moment.
    const QDateTime plusTwo(QDate(2008, 3, 10), QTime(1, 0, 0), Qt::OffsetFromUTC, 7200);
    // 01:00 on the 10th at two hours ahead of UTC is 23:00 on the 9th, so the date field changes
    // along with the time.
    EXPECT_EQ(tLogFile::FormatLine(1, "t", plusTwo), QByteArray("080309|230000|001|t|\r\n"));
}

TEST_F(LogFileTest, FileNamesFollowTheKindOfLog)
{
    // A size limit adds the milliseconds twice, padded and then plain: 7 gives "007" and "7", 50
    // gives "050" and "50". A single file ignores both the limit and the start time.
    const struct {
        int limit;
        bool single;
        int ms;
        QString name;
    } cases[] = {
        {0, true, 7, "base.log"},
        {1024, true, 7, "base.log"},
        {0, false, 7, "base 09-03-2026 14-03-07.log"},
        {1024, false, 7, "base 09-03-2026 14-03-07-0077.log"},
        {1024, false, 123, "base 09-03-2026 14-03-07-123123.log"},
        {1024, false, 0, "base 09-03-2026 14-03-07-0000.log"},
        {1024, false, 50, "base 09-03-2026 14-03-07-05050.log"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own folder, because the first two cases share the name "base.log" and
        // would otherwise find each other's file.
        const QString dir = folder + QStringLiteral("/k%1").arg(n++);
        // Set before the log is made: the constructor takes the start time from the clock, and the
        // file name is derived from that.
        clock.Set(QDateTime(QDate(2026, 3, 9), QTime(14, 3, 7, c.ms), Qt::UTC));
        tLogFile log(dir, QStringLiteral("base"), c.limit, false, false, c.single, clock.Fn());
        EXPECT_EQ(log.FileName(), dir + u'/' + c.name);
        // Nothing has been logged yet; the file exists because the constructor writes the header
        // line.
        EXPECT_TRUE(QFileInfo::exists(log.FileName())) << c.name.toStdString();
    }
}

TEST_F(LogFileTest, HeaderNamesLimitDailyFilesAndProgram)
{
    // Each text runs up to the "[" before the program's name, so any extra words in between would
    // fail. The daily note ends in a full stop only when there is no size limit.
    const struct {
        int limit;
        bool daily;
        QString middle;
    } cases[] = {
        {0, false, "Starting new UTC Logfile ["},
        {1024, false, "Starting new UTC Logfile with limit of 1024k per file ["},
        {0, true, "Starting new UTC Logfile, starting a new one each day. ["},
        {1024, true, "Starting new UTC Logfile with limit of 1024k per file and starting a new one each day ["},
    };
    int n = 0;
    for (const auto& c : cases) {
        const QString dir = folder + QStringLiteral("/h%1").arg(n++);
        tLogFile log(dir, QStringLiteral("vorlane"), c.limit, c.daily, false, false, clock.Fn());
        const QStringList lines = ReadLines(log.FileName());
        // The log is still open here. The header can be read already because each line is written
        // unbuffered and the file is closed again after it.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("260309|140307|305|") + c.middle)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(u"]|")) << lines[0].toStdString();
    }
}

TEST_F(LogFileTest, EmptyFolderAndBaseNameMeanLogsBesideTheProgram)
{
    // A program folder of this test's own, which nothing else of this process has logged into.
    const QByteArray programFolder = qgetenv("VORLANE_HOME");
    qputenv("VORLANE_HOME", QFile::encodeName(folder + QStringLiteral("/program")));
    // A failed ASSERT returns from the test at once; the guard puts the variable back on that path
    // too, so later tests see the usual program folder.
    const auto restore = qScopeGuard([&] { qputenv("VORLANE_HOME", programFolder); });
    const QString logs = platform::ExeFolder() + QStringLiteral("logs");
    ASSERT_EQ(logs, folder + QStringLiteral("/program/logs"));
    // Checked first, so that finding the folder further down proves the constructor created it.
    ASSERT_FALSE(QFileInfo::exists(logs));
    tLogFile log(QString(), QString(), 0, false, false, true, clock.Fn());
    EXPECT_TRUE(QFileInfo(logs).isDir());
    EXPECT_EQ(QFileInfo(log.FileName()).absolutePath(), QFileInfo(logs).absoluteFilePath());
    EXPECT_EQ(log.BaseName(), QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    // A trailing separator of a given folder is not doubled.
    tLogFile other(folder + QStringLiteral("/sub/"), QStringLiteral("b"), 0, false, false, true, clock.Fn());
    EXPECT_EQ(other.FileName(), folder + QStringLiteral("/sub/b.log"));
}

TEST_F(LogFileTest, NewUtcDayClosesTheOldFileAndStartsANewOne)
{
    int calls = 0;
    clock.Set(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59), Qt::UTC));
    tLogFile log(folder, QStringLiteral("vorlane"), 0, true, false, false, clock.Fn());
    // The listener logs from inside the rotation, on the thread that already holds the write lock.
    // This works only because that lock is recursive.
    log.SetNewFileCallback([&](tLogFile& l) {
        ++calls;
        l.Log(308, QStringLiteral("Location"));
    });
    log.Log(1, QStringLiteral("late"));
    // Taken before the clock moves: the name follows the start time, so after the rotation the log
    // no longer gives the old one.
    const QString first = log.FileName();
    // The year changes with the day: a date compare, not a day-of-year compare.
    clock.Set(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 1), Qt::UTC));
    log.Log(2, QStringLiteral("early"));
    const QString second = log.FileName();
    ASSERT_NE(first, second);
    EXPECT_EQ(calls, 1);

    const QStringList old = ReadLines(first);
    ASSERT_EQ(old.size(), 3);
    EXPECT_EQ(old[1], QStringLiteral("261231|235959|001|late|"));
    // The closing line goes into the old file but carries the moment of the rotation, so a file of
    // 31 December ends with a stamp of 1 January.
    EXPECT_EQ(old[2], QStringLiteral("270101|000001|306|New Day, Creating New Log File.  Shutting down this log file|"));
    const QStringList next = ReadLines(second);
    ASSERT_EQ(next.size(), 3);
    EXPECT_TRUE(next[0].startsWith(QStringLiteral("270101|000001|305|Starting next UTC logfile, starting a new one each day.")));
    // The listener's line stands between the header and "early" because the rotation, listener
    // included, finishes before the line that caused it is written.
    EXPECT_EQ(next[1], QStringLiteral("270101|000001|308|Location|"));
    EXPECT_EQ(next[2], QStringLiteral("270101|000001|002|early|"));
}

TEST_F(LogFileTest, FileLargerThanTheLimitIsClosedAndContinuedInANewOne)
{
    const struct {
        qint64 size;
        // The size is divided by 1024 without a remainder and must exceed the limit: 1048577 and
        // 1049599 both give 1024 and stay, 1049600 gives 1025 and rotates.
        bool rotates;
    } cases[] = {{1048577, false}, {1049599, false}, {1049600, true}};
    int n = 0;
    for (const auto& c : cases) {
        const QString dir = folder + QStringLiteral("/s%1").arg(n++);
        tLogFile log(dir, QStringLiteral("v"), 1024, false, false, false, clock.Fn());
        const QString first = log.FileName();
        {
            QFile f(first);
            // Growing the file by resize fills it with zero bytes, which spares the test from
            // logging a megabyte.
            ASSERT_TRUE(f.resize(c.size));
        }
        // Moves the start time of a new file from 7 to 12 milliseconds. Within the same
        // millisecond the next file would get the same name, and the log would go on in the old
        // one.
        clock.Advance(5);
        log.Log(9, QStringLiteral("next"));
        EXPECT_EQ(LogFiles(dir).size(), c.rotates ? 2 : 1) << c.size;
        // The zero bytes hold no line break, so they end up in front of the next line written.
        // That is why the last line is compared by its end only.
        const QStringList tail = ReadLines(first);
        if (c.rotates) {
            EXPECT_TRUE(tail.last().endsWith(
                QStringLiteral("|306|Log file too big, Creating New Log File.  Shutting down this log file|")));
            const QStringList next = ReadLines(log.FileName());
            ASSERT_EQ(next.size(), 2);
            EXPECT_TRUE(next[0].contains(QStringLiteral("|305|Starting next UTC logfile with limit of 1024k")));
            EXPECT_TRUE(next[1].endsWith(QStringLiteral("|009|next|")));
        } else {
            EXPECT_TRUE(tail.last().endsWith(QStringLiteral("|009|next|")));
        }
    }
}

TEST_F(LogFileTest, MissingFileIsStartedAgainWithANote)
{
    int calls = 0;
    tLogFile log(folder, QStringLiteral("v"), 0, false, false, false, clock.Fn());
    log.SetNewFileCallback([&](tLogFile&) { ++calls; });
    log.Log(1, QStringLiteral("one"));
    // The new name does not end in ".log" and the log does not know it, so to the log its file is
    // simply gone.
    ASSERT_TRUE(QFile::rename(log.FileName(), folder + QStringLiteral("/moved.txt")));
    clock.Advance(2000);
    log.Log(2, QStringLiteral("two"));
    // Only the restart counts: the constructor begins its file without calling a listener.
    EXPECT_EQ(calls, 1);
    const QStringList lines = ReadLines(log.FileName());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("260309|140309|305|Starting new file from missing previous (log file copied out)|"));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("|305|Starting next UTC logfile [")));
    EXPECT_EQ(lines[2], QStringLiteral("260309|140309|002|two|"));
}

// A clock that no longer answers (its owner torn down as the program ends) leaves the lines dated
// by the system's clock, in the file the log began with.
TEST_F(LogFileTest, AClockThatAnswersNoTimeStillDatesEveryLineInTheSameFile)
{
    bool answers = true;
    // The system's own time, not the fake clock: once the clock stops answering, the log falls
    // back to the system's date, and a start on another day would make this daily log rotate.
    const QDateTime start = QDateTime::currentDateTimeUtc();
    tLogFile log(folder, QStringLiteral("v"), 1024, true, false, false,
                 [&] { return answers ? start : QDateTime(); });
    const QString name = log.FileName();
    // From here on the clock returns an invalid time, which the log replaces with the system's UTC
    // time.
    answers = false;
    log.Log(1, QStringLiteral("one"));
    log.Close();
    EXPECT_EQ(LogFiles(folder), QStringList{QFileInfo(name).fileName()});
    const QStringList lines = ReadLines(name);
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    // The digits are what is tested: a line stamped from an invalid date or time would not have
    // six digits in both of its first two fields.
    static const QRegularExpression dated(QStringLiteral(R"(^\d{6}\|\d{6}\|\d{3}\|.*\|$)"));
    for (const QString& line : lines)
        EXPECT_TRUE(dated.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("|001|one|")));
}

TEST_F(LogFileTest, ALogWhoseFolderCannotBeWrittenLosesItsLinesAndSaysSoOnce)
{
    // A file where the folder should be: nothing can be made inside it, whoever runs the test.
    const QString blocked = folder + QStringLiteral("/logs");
    {
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Begins before the log is made, since the constructor's header is already the first line lost
    // and sets off the one message.
    testsupport::StandardErrorCapture said;
    int calls = 0;
    {
        tLogFile log(blocked, QStringLiteral("v"), 1024, true, false, false, clock.Fn());
        // As the player's: the listener of a new file writes its own line into it.
        log.SetNewFileCallback([&](tLogFile& l) {
            ++calls;
            l.Log(308, QStringLiteral("location"));
        });
        for (int i = 0; i < 50; ++i) {
            // With the file missing, each call takes a new start time and so a new file name. The
            // message still comes once, because the count of lost lines belongs to the log and not
            // to a file name.
            clock.Advance(1000);
            log.Log(751, QStringLiteral("proof %1").arg(i));
        }
    }
    const QString text = QString::fromLocal8Bit(said.Text());
    said.Restore();
    // The listener is called only after both opening lines of a restarted file were written; here
    // the first of them fails each time.
    EXPECT_EQ(calls, 0) << "no file was begun";
    EXPECT_EQ(text.count(QStringLiteral("cannot be written")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QDir::toNativeSeparators(blocked))) << text.toStdString();
}

TEST_F(LogFileTest, AFullDiskLosesWholeLinesAndTheLogSaysHowManyOnceItCanWriteAgain)
{
    testsupport::StandardErrorCapture said;
    tLogFile log(folder, QStringLiteral("v"), 0, false, false, true, clock.Fn());
    log.Log(1, QStringLiteral("before"));
    // The size on disk is exact at this point because no line waits in a buffer.
    const qint64 size = QFileInfo(log.FileName()).size();
    auto proof = [](int i) { return QStringLiteral("PAGE%1\u00fa%2").arg(i).arg(QString(20, u'x')); };
    {
        // Room for a little more than one line: the second line finds the disk full part-way.
        const qint64 line = tLogFile::FormatLine(751, proof(0), QDateTime::currentDateTimeUtc()).size();
        // PAGE0 fits and leaves 10 bytes. PAGE1 is written in part and cut off again; PAGE2 to
        // PAGE4 fail already at the note about lost lines, which is tried first. That makes four
        // lost lines. The limit ends with this block.
        testsupport::FileSizeLimit full(rlim_t(size + line + 10));
        for (int i = 0; i < 5; ++i)
            log.Log(751, proof(i));
    }
    // Moved only now, so the "since" time in the note, 14:03:07, must be that of the first loss
    // and not of the recovery.
    clock.Advance(1000);
    log.Log(2, QStringLiteral("after"));
    const QString text = QString::fromLocal8Bit(said.Text());
    said.Restore();

    QFile file(log.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Looks at the raw bytes, because ReadLines gives the same list whether or not the last line
    // has its CR LF.
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    const QStringList lines = ReadLines(log.FileName());
    // A whole line has at least four separators, after the date, the time, the code and the text;
    // the header has one more inside its text.
    for (const QString& line : lines)
        EXPECT_TRUE(line.endsWith(u'|') && line.count(u'|') >= 4) << "a cut line: " << line.toStdString();
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[lines.size() - 3].contains(QStringLiteral("|751|PAGE0"))) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[lines.size() - 2].endsWith(QStringLiteral(
        "|305|4 log line(s) could not be written since 2026-03-09 14:03:07 UTC and were lost|")))
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("|002|after|")));
    EXPECT_EQ(text.count(QStringLiteral("cannot be written")), 1) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("can be written again; 4 line(s) were lost")), 1) << text.toStdString();
}

TEST_F(LogFileTest, GivenTimeStampsTheLineButNotTheRotation)
{
    tLogFile log(folder, QStringLiteral("v"), 0, true, false, true, clock.Fn());
    // The given time lies on another day than the log's start, yet the daily check compares the
    // clock's date. Otherwise the file would also hold a closing line and a second header.
    log.Log(751, QStringLiteral("proof"), true, QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC));
    const QStringList lines = ReadLines(log.FileName());
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QStringLiteral("010203|040506|751|proof|"));
}

// A text from outside holding the separator or a line break cannot make a line or field of its
// own: the file holds the header and then exactly one line a call, escaped as written here.
TEST_F(LogFileTest, SeparatorsAndLineBreaksInATextStayInsideItsLine)
{
    // Escaping works on the UTF-8 bytes of a character: U+0085 gives two groups and U+2028 three.
    // The tab and letters such as U+00C5 pass unchanged, and "%" itself is escaped so that "%7C"
    // in a file can only mean a separator.
    const struct {
        QString text;
        QByteArray written;
    } cases[] = {
        {QStringLiteral("evil|key\nINJECTED|999|fake line"), "evil%7Ckey%0AINJECTED%7C999%7Cfake line"},
        {QStringLiteral("a\r\nb"), "a%0D%0Ab"},
        {QStringLiteral("100% sure"), "100%25 sure"},
        {QStringLiteral("tab\tstays"), "tab\tstays"},
        {QStringLiteral("Media\\pic.jpg \u00c5"), "Media\\pic.jpg \xc3\x85"},
        {QStringLiteral("next\u0085line\u2028para\u2029end\u007f"), "next%C2%85line%E2%80%A8para%E2%80%A9end%7F"},
        {QString(QChar(0)) + QStringLiteral("\x0b\x0c"), "%00%0B%0C"},
    };
    tLogFile log(folder, QStringLiteral("v"), 0, false, false, true, clock.Fn());
    for (const auto& c : cases)
        log.Log(458, c.text);
    QFile file(log.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Split at LF alone, unlike ReadLines, so that a bare line feed that slipped through would
    // show up as an extra line. Each piece therefore keeps its CR.
    QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.takeLast(), QByteArray());
    ASSERT_EQ(lines.size(), 1 + int(std::size(cases)));
    // The header keeps its own separator between the program's name and version.
    EXPECT_TRUE(lines[0].contains("|V") || lines[0].contains("|Unknown]")) << lines[0].constData();
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[qsizetype(i) + 1], "260309|140307|458|" + cases[i].written + "|\r") << i;
}

// A text of megabytes (a feed's story, an address) is cut to what a line holds, never inside a
// character, and the line says how much was left out; the file is written in whole lines still.
TEST_F(LogFileTest, ATextLongerThanALineHoldsIsCutThereAndSaysHowMuchWasLeftOut)
{
    const QString pair = QStringLiteral("\U0001F600");  // one character of two UTF-16 units
    // In the last case the bound falls between the two halves of the pair, so the cut moves back
    // by one: 65535 units stay, and the note counts 6 left out, two for the pair and four for
    // "tail".
    const struct {
        const char* what;
        QString text;
        qsizetype kept;  // characters of the text the line keeps
    } cases[] = {
        {"ten megabytes", QString(10 * 1024 * 1024, u'x'), tLogFile::kMaxTextChars},
        {"just what a line holds", QString(tLogFile::kMaxTextChars, u'y'), tLogFile::kMaxTextChars},
        {"a character across the bound", QString(tLogFile::kMaxTextChars - 1, u'z') + pair + QStringLiteral("tail"),
         tLogFile::kMaxTextChars - 1},
    };
    tLogFile log(folder, QStringLiteral("v"), 0, false, false, true, clock.Fn());
    for (const auto& c : cases)
        log.Log(751, c.text);
    const QStringList lines = ReadLines(log.FileName());
    ASSERT_EQ(lines.size(), 1 + int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const QString& line = lines[qsizetype(i) + 1];
        // The head is 6 + 1 + 6 + 1 + 3 + 1 = 18 characters for a three-digit code; with the
        // closing separator that leaves the line's size less 19 for the text.
        const QString text = line.mid(18, line.size() - 19);  // between "yymmdd|hhnnss|751|" and the last "|"
        const qsizetype left = cases[i].text.size() - cases[i].kept;
        EXPECT_TRUE(text.startsWith(cases[i].text.left(cases[i].kept)));
        if (left == 0)
            EXPECT_EQ(text, cases[i].text);
        else
            EXPECT_EQ(text.mid(cases[i].kept), QStringLiteral(" [%1 more characters not logged]").arg(left));
        EXPECT_LT(line.size(), tLogFile::kMaxTextChars + 100);
    }
    // Four lines went into this file, but a name is added to the list only when it differs from
    // the last one there.
    EXPECT_EQ(log.FilesWritten(), QStringList{log.FileName()});
}

// The names the unit gives a log of a base name, and names that only look like them.
TEST(LogFileNames, ALogsNameIsItsBaseNameAStartTimeAndLog)
{
    // What follows the base name must match as a whole: a date without a time, a " copy" before
    // the ending or a letter right after the base name each fail. Case is ignored, so "Vorlane"
    // passes.
    const struct {
        const char* name;
        bool ours;
    } cases[] = {
        {"vorlane 09-03-2026 14-03-07-0077.log", true},
        {"vorlane 09-03-2026 14-03-07-123123.log", true},
        {"Vorlane 09-03-2026 14-03-07.log", true},
        {"vorlane.log", true},
        {"vorlane 09-03-2026.log", false},
        {"vorlane 09-03-2026 14-03-07 copy.log", false},
        {"vorlaneX 09-03-2026 14-03-07.log", false},
        {"vlndb_20260309_140307.log", false},
        {"Feedorn 09-03-2026 14-03-07-0077.log", false},
        {"vorlane 09-03-2026 14-03-07.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tLogFile::IsLogFileName(QLatin1String(c.name), QStringLiteral("vorlane")), c.ours) << c.name;
    // An empty base name is refused before the pattern is tried, since every file name starts with
    // it.
    EXPECT_FALSE(tLogFile::IsLogFileName(QStringLiteral("x.log"), QString()));
}

TEST_F(LogFileTest, ClosingLinesAndTheEndOfTheUnit)
{
    QString single, dated;
    {
        tLogFile a(folder + QStringLiteral("/a"), QStringLiteral("v"), 0, false, false, true, clock.Fn());
        tLogFile b(folder + QStringLiteral("/b"), QStringLiteral("v"), 0, false, false, false, clock.Fn());
        // Names are kept because the closing lines are written by the destructors at the end of
        // this block, when the logs can no longer be asked.
        single = a.FileName();
        dated = b.FileName();
    }
    const QStringList s = ReadLines(single);
    // The header, the closing line, a row of dashes and an empty line. The last two set runs apart
    // in a file that is used again, so the dated log below has only two lines.
    ASSERT_EQ(s.size(), 4);
    EXPECT_TRUE(s[1].endsWith(QStringLiteral("|306|LogFile Destroy Method Called. Shutting down log file|")));
    EXPECT_EQ(s[2], QStringLiteral("260309|140307|306|") + QString(93, u'-') + u'|');
    EXPECT_EQ(s[3], QStringLiteral("260309|140307|306||"));
    EXPECT_EQ(ReadLines(dated).size(), 2);

    // A log its owner never freed is warned about and closed at the end; freeing it later adds nothing.
    InitLogFileManager();
    auto leaked = std::make_unique<tLogFile>(folder + QStringLiteral("/c"), QStringLiteral("v"), 0, false, false,
                                             false, clock.Fn());
    const QString file = leaked->FileName();
    // Takes every log of the process off the list, writes the warning and closes each one. The
    // object itself stays alive, as its owner still holds it.
    FinalizeLogFileManager();
    QStringList c = ReadLines(file);
    ASSERT_EQ(c.size(), 3);
    EXPECT_TRUE(c[1].endsWith(
        QStringLiteral("|307|Logfile class destroyed by LogFileManager - WARNING: Could be improper shutdown|")));
    EXPECT_TRUE(c[2].contains(QStringLiteral("|306|LogFile Destroy")));
    leaked->Log(1, QStringLiteral("after"));
    // The destructor closes again, finds the log closed already and returns without a second set
    // of closing lines.
    leaked.reset();
    EXPECT_EQ(ReadLines(file).size(), 3);
}

TEST_F(LogFileTest, ThreadsAtTheTurnOfADayStartOneNewFileAndLoseNoLine)
{
    clock.Set(QDateTime(QDate(2026, 5, 1), QTime(23, 59, 59), Qt::UTC));
    std::atomic<int> calls{0};
    tLogFile log(folder, QStringLiteral("v"), 0, true, false, false, clock.Fn());
    log.SetNewFileCallback([&](tLogFile&) { ++calls; });
    // The day turns before any thread starts, so whichever thread gets the lock first has to
    // rotate, and the other seven must then find the new start date.
    clock.Set(QDateTime(QDate(2026, 5, 2), QTime(0, 0, 0), Qt::UTC));
    constexpr int kThreads = 8, kLines = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i)
                log.Log(t, QStringLiteral("line %1 of thread %2").arg(i).arg(t));
        });
    // The threads use the log by reference, so they must be finished before it is read or
    // destroyed.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(calls.load(), 1);
    const QStringList files = LogFiles(folder);
    ASSERT_EQ(files.size(), 2);
    const QStringList old = ReadLines(folder + u'/' + files[0]);  // " 01-05-2026 ..." before " 02-05-2026 ..."
    const QStringList next = ReadLines(folder + u'/' + files[1]);
    EXPECT_EQ(CountContaining(old, QStringLiteral("|306|New Day")), 1);
    // Only the header and the closing line: a second rotation or a line written before the turn
    // was noticed would add to them.
    EXPECT_EQ(old.size(), 2);
    EXPECT_EQ(CountContaining(next, QStringLiteral("|305|")), 1);
    EXPECT_EQ(next.size(), 1 + kThreads * kLines);
    for (const QString& line : next)
        EXPECT_TRUE(line.startsWith(u"260502|000000|") && line.endsWith(u'|')) << line.toStdString();
}

TEST_F(LogFileTest, WatchdogModeHandsTextAloneToTheWindowAndWritesNoFile)
{
    struct Line {
        int code;
        QString text;
    };
    std::vector<Line> sent;
    // The sender is shared by the whole process and refers to the local list, so it must be
    // replaced before that list goes out of scope.
    tLogFile::SetWatchdogSender([&](int code, const QString& text) {
        sent.push_back({code, text});
        return true;
    });
    {
        // A size limit and daily files are asked for on purpose: watchdog mode turns both off, and
        // so the header names neither.
        tLogFile log(folder, QStringLiteral("v"), 1024, true, true, false, clock.Fn());
        EXPECT_EQ(log.SizeLimitKB(), 0);
        EXPECT_FALSE(log.NewFileEachDay());
        log.Log(42, QStringLiteral("hello"));
    }
    // An empty sender brings back the default one. It comes after the block, so that the closing
    // line sent by the log's destructor is still recorded.
    tLogFile::SetWatchdogSender({});
    EXPECT_TRUE(LogFiles(folder).isEmpty());
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].code, 305);
    EXPECT_TRUE(sent[0].text.startsWith(QStringLiteral("Starting new UTC Logfile [")));
    EXPECT_EQ(sent[1].code, 42);
    EXPECT_EQ(sent[1].text, QStringLiteral("hello"));
    EXPECT_EQ(sent[2].code, 306);
}

TEST_F(LogFileTest, WatchdogWindowReceivesEachLineAsOneCopyDataBlock)
{
    struct Received {
        quintptr code;
        QByteArray bytes;
    };
    std::vector<Received> received;
    auto procedure = [&](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM lp) -> win::LRESULT {
        if (msg != win::WM_COPYDATA)
            return 0;
        const auto* data = reinterpret_cast<const win::COPYDATASTRUCT*>(lp);
        // The block belongs to the sender and is valid only while the message is handled, so its
        // bytes are copied here.
        received.push_back({data->dwData, QByteArray(static_cast<const char*>(data->lpData), int(data->cbData))});
        return 1;
    };
    // No window: the lines are lost and no file is written.
    {
        tLogFile log(folder, QStringLiteral("v"), 0, false, true, false, clock.Fn());
        log.Log(1, QStringLiteral("lost"));
    }
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(LogFiles(folder).isEmpty());

    // The window is found by class and either spelling of its caption.
    for (const char* caption : {"Hollisk - Watchdog Control Pannel", "Hollisk - Watchdog Control Panel"}) {
        received.clear();
        // Opened before the log so that it receives the header as the first message, and destroyed
        // after it, as locals go in reverse order, so the closing line still arrives. The next
        // round clears that line away.
        win::MessageWindow watchdog(QStringLiteral("TWatchdogMainWindow"), QString::fromLatin1(caption), true, procedure);
        ASSERT_NE(watchdog.Handle(), 0u);
        tLogFile log(folder, QStringLiteral("v"), 0, false, true, false, clock.Fn());
        log.Log(751, QStringLiteral("Proof \u00c5"));
        ASSERT_GE(received.size(), 2u) << caption;
        // The message number carries the log code, and the block holds only the text in UTF-8: no
        // stamp, no separators and no line end.
        EXPECT_EQ(received[1].code, 751u);
        EXPECT_EQ(received[1].bytes, QByteArray("Proof \xc3\x85"));
    }
    EXPECT_TRUE(LogFiles(folder).isEmpty());
}

}  // namespace
