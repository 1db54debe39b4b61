// The database session (lazy single connect, ownership of model objects) and the shared helpers.
#include "core/model/base/vorlanedb.h"

#include "core/net/sqlObjects.h"
#include "testsupport/servers/LoopbackListener.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/servers/VlndbServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QRegularExpression>
#include <QtEndian>

using testsupport::LoopbackListener;

namespace {

// A model object that counts its frees, and may free a sibling on the way out.
struct CountedObject : tVorlaneObject {
    // A null session is passed on as it is and leaves the object unregistered. The counter belongs
    // to the test and must outlive the object, because the destructor writes to it.
    CountedObject(tVorlaneSession* session, int* frees) : tVorlaneObject(session), frees_(frees) {}
    ~CountedObject() override
    {
        ++*frees_;
        delete sibling;  // a registered sibling is taken out of the registry by its own destructor
    }
    int* frees_;
    // Not in a smart pointer, because the session already owns it; deleting the null default does
    // nothing.
    CountedObject* sibling = nullptr;
};

}  // namespace

TEST(VorlaneSession, SettingsAndNoConnectUntilAsked)
{
    struct Case {
        QString given, expected;
    } cases[] = {{"", "vorlane"}, {"vorlanelogins", "vorlanelogins"}};
    for (const Case& c : cases) {
        // The constructor only stores its settings and replaces an empty database name, so no
        // server has to listen here.
        tVorlaneSession session("127.0.0.1", "root", "pw", c.given, true);
        EXPECT_EQ(session.Database(), c.expected);
        EXPECT_EQ(session.Host(), "127.0.0.1");
        EXPECT_TRUE(session.UseNotifyWindow());
        EXPECT_FALSE(session.Connected());
        EXPECT_FALSE(session.HasLostConnection()) << "no SQL session made yet";
    }
}

TEST(VorlaneSession, RefusedLogInIsTriedOnceForTheSessionsLife)
{
    // Plays the server's side of a log-in: greeting, user name up to the line end, password length
    // as four little-endian bytes, the password itself, then a two-byte answer.
    LoopbackListener refusing([](int fd, int) {
        LoopbackListener::WriteAll(fd, "Vorlane Database Engine: v1.0.0, test\nLogin: ");
        LoopbackListener::ReadUntil(fd, '\n');
        char len[4];
        if (!LoopbackListener::ReadExact(fd, len, 4))
            return;
        QByteArray password(qFromLittleEndian<quint32>(len), '\0');
        LoopbackListener::ReadExact(fd, password.data(), password.size());
        // The size is given explicitly because the answer is binary. Low byte first, 0x86 0x03 is
        // 0x0386, which is 902.
        LoopbackListener::WriteAll(fd, QByteArray("\x86\x03", 2));  // 902: refused
    });
    // The default port is a static setting shared with the other tests, so it is set to 3307 again
    // at the end.
    tSQLSession::SetDefaultPort(refusing.Port());
    tVorlaneSession session("127.0.0.1", "root", "bad", "");
    // The first call makes the SQL session and its connect fails. The second finds that SQL
    // session already there, skips the connect and returns nullptr again.
    EXPECT_EQ(session.GetSQLSession(), nullptr);
    EXPECT_EQ(session.GetSQLSession(), nullptr);
    EXPECT_EQ(refusing.Connections(), 1) << "no second connect attempt";
    EXPECT_FALSE(session.Connected());
    EXPECT_TRUE(session.HasLostConnection());

    // The object registers itself although it lives on the stack. That works because it is
    // declared after the session: it is destroyed first and leaves the registry, so the session
    // never deletes it.
    tVorlaneObject object(&session);
    EXPECT_EQ(object.EscapeText("a\"b"), "a\"b") << "no database: text unchanged";
    tSQLSession::SetDefaultPort(3307);
}

TEST(VorlaneSession, ConnectsOnceToItsDatabaseOnARealServer)
{
    testsupport::VlndbServer server;
    ASSERT_TRUE(server.Start());
    tSQLSession::SetDefaultPort(server.Port());
    {
        // Connects without a database, since the one the session under test selects does not exist
        // yet. The block ends this connection before that session connects.
        tSQLSession setup;
        ASSERT_TRUE(setup.Connect("127.0.0.1", "root", "", ""));
        ASSERT_NE(setup.Query("create database vorlanelogins"), nullptr) << setup.LastError().toStdString();
    }
    tVorlaneSession session("127.0.0.1", "root", "", "vorlanelogins");
    tSQLSession* sql = session.GetSQLSession();
    ASSERT_NE(sql, nullptr);
    EXPECT_EQ(session.GetSQLSession(), sql);
    EXPECT_TRUE(session.Connected());
    EXPECT_NE(sql->Query("create table t (v text)"), nullptr) << "the session's database is selected: "
                                                              << sql->LastError().toStdString();
    EXPECT_FALSE(session.HasLostConnection());

    tVorlaneObject object(&session);
    EXPECT_EQ(object.EscapeText("it's \"x\"\\"), EscapeSQLText("it's \"x\"\\"));
    // Shows that escaping really changes a text, which the comparison above would not notice if
    // both sides returned their input.
    EXPECT_NE(object.EscapeText("\"x\""), "\"x\"");

    // The connection is still up here. HasLostConnection only tests the SQL session's error state
    // for a value other than 0, so a failed statement sets it as well.
    ASSERT_EQ(sql->Query("select nosuchcolumn from t"), nullptr);
    EXPECT_TRUE(session.HasLostConnection()) << "the last statement failed";
    tSQLSession::SetDefaultPort(3307);
}

TEST(VorlaneSession, RegistryOwnsObjectsUntilFreedOrTakenOver)
{
    // Counts up to 6: early is 1, the session's end frees kept, chained and sibling for 4, then
    // taken and loose are freed by the test.
    int frees = 0;
    // Both are declared outside the block so that they are still alive after the session is gone.
    std::unique_ptr<CountedObject> taken;
    CountedObject* loose = nullptr;
    {
        tVorlaneSession session("", "", "", "");
        auto* early = new CountedObject(&session, &frees);  // owned by the session
        auto* kept = new CountedObject(&session, &frees);
        auto* sibling = new CountedObject(&session, &frees);
        auto* chained = new CountedObject(&session, &frees);
        // The session frees from the back of its registry, so chained, made later, goes first
        // while sibling is still registered.
        chained->sibling = sibling;  // freed by chained, before the session reaches it
        auto* handedOver = new CountedObject(&session, &frees);
        EXPECT_EQ(session.RegisteredCount(), 5);
        session.RegisterObject(kept);
        EXPECT_EQ(session.RegisteredCount(), 5) << "registering twice keeps one entry";

        delete early;
        EXPECT_EQ(frees, 1);
        // IsRegistered compares addresses only, so the freed object is not read.
        EXPECT_FALSE(session.IsRegistered(early));
        EXPECT_EQ(session.RegisteredCount(), 4);

        taken = session.TakeOver(handedOver);
        EXPECT_FALSE(session.IsRegistered(handedOver));
        EXPECT_TRUE(session.IsRegistered(kept));

        loose = new CountedObject(nullptr, &frees);
        // Five were registered; early was deleted and handedOver taken over, which leaves three.
        EXPECT_EQ(session.RegisteredCount(), 3) << "an object without a session is not registered";
    }
    EXPECT_EQ(frees, 4) << "the session freed each registered object exactly once, the chained one included";
    // Taking over ends the ownership but not the attachment, so the session's destructor still
    // finds the object and clears its link.
    EXPECT_EQ(taken->Session(), nullptr) << "an object taken over outlives its session without a dangling link";
    EXPECT_EQ(taken->EscapeText("\""), "\"");
    taken.reset();
    delete loose;
    EXPECT_EQ(frees, 6);
}

TEST(VorlaneHelpers, DateTimeTexts)
{
    // The 250 milliseconds must vanish, as the stored text ends at the seconds.
    const QDateTime moment(QDate(2009, 5, 6), QTime(13, 45, 30, 250));
    EXPECT_EQ(DateTimeToDbText(moment), "2009-05-06 13:45:30");
    EXPECT_EQ(DateTimeToDbText(QDateTime(QDate(2001, 1, 2), QTime(3, 4, 5))), "2001-01-02 03:04:05");

    struct Case {
        QString text;
        QDateTime exact;       // when valid, the expected result
        int keptFields;        // else: how many leading fields come from the text
        int year, month, day;  // those fields
    } cases[] = {
        {"2009-05-06 13:45:30", QDateTime(QDate(2009, 5, 6), QTime(13, 45, 30, 0)), 0, 0, 0, 0},
        {"  2009-05-06 13:45:30  ", QDateTime(QDate(2009, 5, 6), QTime(13, 45, 30, 0)), 0, 0, 0, 0},
        {"2009-0x-06 13:45:30", {}, 1, 2009, 0, 0},
        {"2009-05-06", {}, 3, 2009, 5, 6},
        {"2012-02-29 junk", {}, 3, 2012, 2, 29},
        {"", {}, 0, 0, 0, 0},
        {"2009-02-30 10:00:00", {}, 0, 0, 0, 0},  // no such day: the current time
        {"2009-05-06 25:00:00", {}, 0, 0, 0, 0},
    };
    // The clock is read before and after the call, so a field filled from the current time can be
    // checked against a range instead of an exact value.
    for (const Case& c : cases) {
        const QDateTime before = QDateTime::currentDateTime();
        const QDateTime got = DbTextToDateTime(c.text);
        const QDateTime after = QDateTime::currentDateTime();
        SCOPED_TRACE(c.text.toStdString());
        if (c.exact.isValid()) {
            EXPECT_EQ(got, c.exact);
            continue;
        }
        // Fields past the text's last good one come from the clock read during the call.
        QDate expectBefore = before.date(), expectAfter = after.date();
        // For "2009-0x-06" the month does not read, so only the year is kept. The bounds move to
        // 2009 while month, day and time still come from the clock.
        if (c.keptFields >= 1) {
            EXPECT_EQ(got.date().year(), c.year);
            expectBefore.setDate(c.year, expectBefore.month(), expectBefore.day());
            expectAfter.setDate(c.year, expectAfter.month(), expectAfter.day());
        }
        // With the whole date from the text, only the time of day comes from the clock. In
        // "2012-02-29 junk" the hour would be "ju", which ends the reading there.
        if (c.keptFields >= 3) {
            EXPECT_EQ(got.date(), QDate(c.year, c.month, c.day));
            EXPECT_GE(got.time(), before.time());
            EXPECT_LE(got.time(), after.time());
            continue;
        }
        EXPECT_GE(got, QDateTime(expectBefore, before.time()));
        EXPECT_LE(got, QDateTime(expectAfter, after.time()));
    }
}

TEST(VorlaneHelpers, ObjectGuidBitsAndAlphabet)
{
    struct Case {
        std::vector<unsigned char> set;  // (byte index, value) pairs on top of all zeros
        const char* expected;
    } cases[] = {
        {{}, "00000000000000000000000000"},
        {{0, 0x01}, "10000000000000000000000000"},
        {{0, 0x20}, "01000000000000000000000000"},  // bit 5 opens the second group
        {{0, 0x1F}, "V0000000000000000000000000"},
        {{15, 0x80}, "00000000000000000000000004"},  // bit 127 is the last group's highest
    };
    for (const Case& c : cases) {
        unsigned char bytes[16] = {};
        // Takes two entries at a time; the empty list skips the loop and leaves all bytes zero.
        for (size_t i = 0; i + 1 < c.set.size(); i += 2)
            bytes[c.set[i]] = c.set[i + 1];
        EXPECT_EQ(ObjectGuidFromBytes(bytes), c.expected);
    }
    unsigned char ones[16];
    std::fill(std::begin(ones), std::end(ones), 0xFF);
    // 128 bits make 25 full groups of five, each 31 or "V", and a last group of three bits, which
    // is 7.
    EXPECT_EQ(ObjectGuidFromBytes(ones), QString(25, 'V') + "7");

    // The last character stands for three bits only, so it can never go beyond "7".
    const QRegularExpression form("^[0-9A-V]{25}[0-7]$");
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = NewObjectGuid();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200);
}

TEST(VorlaneHelpers, TextAndPathHelpers)
{
    // Positions count from 1: the last colon of "a:b:c:d" has index 5 and gives 6. An empty part
    // gives 0, not the end of the text.
    struct PosCase {
        QString part, text;
        int expected;
    } positions[] = {
        {":", "a:b:c:d", 6}, {"ab", "abxab", 4}, {"x", "abc", 0},
        {"abcd", "abc", 0},  {"a", "", 0},       {"", "abc", 0},
    };
    for (const PosCase& c : positions)
        EXPECT_EQ(LastPos(c.part, c.text), c.expected) << c.part.toStdString() << " in " << c.text.toStdString();

    struct PathCase {
        QString in, out;
    } paths[] = {{"/data/media", "/data/media/"}, {"/data/media/", "/data/media/"}, {"Media\\", "Media\\"}, {"", ""}};
    for (const PathCase& c : paths) {
        QString folder = c.in;
        EnsureTrailingPathDelimiter(folder);
        EXPECT_EQ(folder, c.out);
    }

    QFont font;
    font.setPixelSize(20);
    // 20 * 2 / 3 is 13.33, which becomes 13.
    ScaleFontHeight(font, 3, 2);
    EXPECT_EQ(font.pixelSize(), 13) << "truncated, not rounded";
    // A from of 0 returns before the division and leaves the size alone.
    ScaleFontHeight(font, 0, 5);
    EXPECT_EQ(font.pixelSize(), 13);
}

TEST(VorlaneHelpers, RunProcessFromAnArgumentVector)
{
    const QString folder = testsupport::MakeTempFolder("run");
    const QString program = folder + "/prog.sh";
    {
        // The block closes the file, so the script is completely written before it is started.
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The sleep makes a wait that returns too early show up as a missing out.txt. The script
        // then records its working folder and its first two arguments.
        f.write("#!/bin/sh\nsleep 0.2\npwd > out.txt\nprintf '%s|%s' \"$1\" \"$2\" >> out.txt\nexit 7\n");
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    }
    // A start value the script does not return, so a 7 can only come from RunProcess.
    int code = -5;
    // The semicolon would start a second command in a shell. Passed as one argument it must reach
    // the script unchanged and create no file.
    ASSERT_TRUE(RunProcess(program, {"two words", "x; touch hacked"}, true, &code));
    EXPECT_EQ(code, 7);
    QFile out(folder + "/out.txt");
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << "the wait returned only after the program ended, in its own folder";
    // The canonical path is compared because the temporary folder may be reached through a
    // symbolic link.
    EXPECT_EQ(out.readAll(), QDir(folder).canonicalPath().toUtf8() + "\ntwo words|x; touch hacked");
    EXPECT_FALSE(QFile::exists(folder + "/hacked"));

    // Without the wait, true only means that the program was started; no exit code is handed out.
    EXPECT_TRUE(RunProcess(program, {}, false));
    EXPECT_FALSE(RunProcess(folder + "/missing", {}, true, &code));
}
