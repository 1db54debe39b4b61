// The SQL client against a scripted fake server (exact wire handling) and against the real vlndb.
#include "core/net/sqlObjects.h"

#include "platform/process/ProcessMemory.h"
#include "platform/process/Services.h"
#include "testsupport/env/SanitizerBuild.h"
#include "testsupport/servers/LoopbackListener.h"
#include "testsupport/servers/VlndbServer.h"
#include "testsupport/env/WaitUntil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QtEndian>

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <thread>

using testsupport::LoopbackListener;

namespace {

// Codes and numbers travel with the low byte first: Code(1000), 0x03E8, becomes the bytes E8 03.
// Every reply of the fake servers is glued together from this helper and the two below.
QByteArray Code(quint16 code)
{
    QByteArray b(2, '\0');
    qToLittleEndian(code, b.data());
    return b;
}

// A code and a four-byte value, six bytes in all: Number(1009, 1) is F1 03 01 00 00 00. The value
// has no length of its own, so the reader has to know from the code that four bytes follow.
QByteArray Number(quint16 code, quint32 value)
{
    QByteArray b(4, '\0');
    qToLittleEndian(value, b.data());
    return Code(code) + b;
}

// The number after the code is the byte count of the text, not its count of characters, and no
// terminator follows. Text(1004, "id") is EC 03, then 02 00 00 00, then the two letters; an empty
// text is the six bytes of code and zero length alone.
QByteArray Text(quint16 code, const QByteArray& text)
{
    return Number(code, static_cast<quint32>(text.size())) + text;
}

// The client takes the server version from between the "v" and the comma, so the comma matters:
// without it the log-in still works but the version stays empty, as the greeting test shows.
const QByteArray kGreeting = "Vorlane Database Engine: v5.1.2, test server\nLogin: ";

// Reads the log-in of a client; returns the user name.
QByteArray ReadLogin(int fd)
{
    QByteArray user = LoopbackListener::ReadUntil(fd, '\n');
    char len[4];
    if (!LoopbackListener::ReadExact(fd, len, 4))
        return {};
    // The password comes as a length and that many bytes, unlike the user name, which ends at a
    // line feed.
    QByteArray password(qFromLittleEndian<quint32>(len), '\0');
    // The bytes are thrown away but must be taken off the stream, or the next ReadBlock would read
    // password bytes as the length of a statement.
    LoopbackListener::ReadExact(fd, password.data(), password.size());
    return user;
}

// Reads one statement: a four-byte length, then that many bytes. A null result means the length
// could not be read, that is, the client has gone; an empty statement gives an empty but non-null
// array. Callers that must answer empty statements therefore test isNull(), not isEmpty().
QByteArray ReadBlock(int fd)
{
    char len[4];
    if (!LoopbackListener::ReadExact(fd, len, 4))
        return {};
    QByteArray text(qFromLittleEndian<quint32>(len), '\0');
    LoopbackListener::ReadExact(fd, text.data(), text.size());
    return text;
}

// A server that greets, accepts any log-in and answers every statement with reply(statement).
struct ScriptedServer {
    // What reply returns also steers the connection. A null array hangs up without an answer, an
    // empty non-null one sends nothing and goes on reading, and a reply that ends in code 1011
    // keeps the connection for the next statement. The second argument is the connection's index,
    // counted from 0, by which a script can act differently after a reconnect.
    explicit ScriptedServer(std::function<QByteArray(const QByteArray&, int)> reply, QByteArray greeting = kGreeting)
        : listener([this, reply, greeting](int fd, int index) {
              LoopbackListener::WriteAll(fd, greeting);
              if (!greeting.startsWith("Vorlane Database Engine"))
                  return;
              // The log-in is read before it is answered, because the next bytes on the stream
              // have to be the length of the first statement.
              const QByteArray user = ReadLogin(fd);
              {
                  std::lock_guard<std::mutex> g(lock);
                  users.append(user);
              }
              // 901 accepts the log-in; the refusing server further down sends 902 instead.
              LoopbackListener::WriteAll(fd, Code(901));
              for (;;) {
                  const QByteArray statement = ReadBlock(fd);
                  // QUIT is the client's farewell. It gets no reply and is not entered in the
                  // statements list, so the lists that tests compare hold only what was asked for.
                  if (statement.isNull() || statement == "QUIT")
                      return;
                  {
                      std::lock_guard<std::mutex> g(lock);
                      // The statement is recorded before its reply goes out. A test whose Query
                      // has returned can thus count on finding it in the list, without waiting for
                      // the server's thread.
                      statements.append(statement);
                  }
                  const QByteArray answer = reply(statement, index);
                  if (answer.isNull() || !LoopbackListener::WriteAll(fd, answer))
                      return;
                  // A reply cut short is followed by hanging up; an empty one leaves the client waiting.
                  if (!answer.isEmpty() && !answer.endsWith(Code(1011)))
                      return;
              }
          })
    {
    }
    // Guards users and statements, which the listener's side fills while the test reads them.
    std::mutex lock;
    QByteArrayList users;
    QByteArrayList statements;
    // Declared last, so that it is built after the lock and the lists and destroyed before them:
    // its handler uses all three.
    LoopbackListener listener;
};

// The shortest complete success: start, error number 0, end, ten bytes in all. Query returns a
// result for it, not null, with no columns and no rows.
QByteArray OkReply()
{
    return Code(1000) + Number(1009, 0) + Code(1011);
}

// A session whose port is set but which is not connected yet. Connect takes only a host, so the
// port has to be in place before it; SetPort changes this one session and leaves the process-wide
// default alone.
std::unique_ptr<tSQLSession> SessionOn(quint16 port)
{
    auto s = std::make_unique<tSQLSession>();
    s->SetPort(port);
    return s;
}

}  // namespace

TEST(SqlEscape, EscapesEveryByteTheServerDecodes)
{
    EXPECT_EQ(EscapeSQLText(QString()), QString());
    // The NUL is added as a QChar because a plain C string literal given to fromUtf8 would end
    // there.
    const QString in = QString::fromUtf8("a\"b\tc") + QChar(0) + QString::fromUtf8("\n\r\x1a%'\\_é");
    // Several escapes do not use the letter one would expect: the double quote becomes \s, the
    // single quote \q and a tab \b. The wildcards % and _ are escaped too, while é passes
    // unchanged.
    EXPECT_EQ(EscapeSQLText(in), QString::fromUtf8("a\\sb\\bc\\0\\n\\r\\z\\%\\q\\\\\\_é"));
    QString text = QStringLiteral("x\"y");
    QString copy;
    // The text is escaped in place, and the optional second argument receives the same escaped
    // form, not the original.
    tSQLSession::EscapeString(text, &copy);
    EXPECT_EQ(text, QStringLiteral("x\\sy"));
    EXPECT_EQ(copy, text);
}

// Three greetings: one with a version, one whose version lacks the closing comma, and one of
// another product. The last must make Connect fail and leave the version at "Unknown", the value a
// session starts with.
TEST(SqlClientWire, GreetingGivesVersionOrRefusesAForeignServer)
{
    struct Case {
        QByteArray greeting;
        bool connects;
        QString version;
        QString status;
    } cases[] = {
        {"Vorlane Database Engine: v5.1.2, more text\nLogin: ", true, "5.1.2", "Connected OK"},
        {"Vorlane Database Engine: v5.1.2\nLogin: ", true, "", "Connected OK"},
        {"Some Other Database Engine v1\nLogin: ", false, "Unknown", "Server responded but is NOT vorlane database server"},
    };
    for (const Case& c : cases) {
        ScriptedServer server([](const QByteArray&, int) { return OkReply(); }, c.greeting);
        auto session = SessionOn(server.listener.Port());
        EXPECT_EQ(session->Connect("127.0.0.1", "root", "", ""), c.connects) << c.greeting.constData();
        EXPECT_EQ(session->ConnectStatus(), c.status);
        EXPECT_EQ(session->ServerVersion(), c.version);
        if (!c.connects) {
            std::lock_guard<std::mutex> g(server.lock);
            EXPECT_TRUE(server.users.isEmpty()) << "a user name went to a foreign server";
        }
    }
}

TEST(SqlClientWire, NoServerAndRefusedLogin)
{
    quint16 closedPort;
    {
        // The listener lives only for this block. Its port number outlives it, which gives a port
        // where nothing listens any more.
        LoopbackListener gone([](int, int) {});
        closedPort = gone.Port();
    }
    auto session = SessionOn(closedPort);
    // A session that was never asked to connect has no server to go back to, so the statement
    // fails with "Not connected to database". After a Connect, even a failed one, a statement
    // tries the connection again, and its failure reads "Lost connection to database."
    EXPECT_EQ(session->Query("select 1"), nullptr);
    EXPECT_EQ(session->LastError(), "Not connected to database");
    EXPECT_EQ(session->ErrorState(), -1);
    EXPECT_FALSE(session->UseDatabase("vorlane"));
    EXPECT_FALSE(session->Connect("127.0.0.1", "root", "", ""));
    EXPECT_EQ(session->ConnectStatus(), "Database server not responding");
    EXPECT_EQ(session->Query("select 1"), nullptr) << "a later statement tries to reconnect, and fails";
    EXPECT_EQ(session->LastError(), "Lost connection to database.");

    LoopbackListener refusing([](int fd, int) {
        LoopbackListener::WriteAll(fd, kGreeting);
        ReadLogin(fd);
        LoopbackListener::WriteAll(fd, Code(902));
    });
    auto other = SessionOn(refusing.Port());
    EXPECT_FALSE(other->Connect("127.0.0.1", "root", "bad", ""));
    EXPECT_EQ(other->ConnectStatus(), "Invalid username/password.");
}

// Each case is one raw reply and what must become of it. The last three are broken streams: a
// field (1003) with no row (1002) before it, a length of 4294967280 bytes with nothing behind it,
// and a reply without its closing 1011. All three end in the same general error text, whereas a
// reply with a non-zero 1009 hands on the server's own text from 1010.
TEST(SqlClientWire, RepliesAreReadByTheCodeTable)
{
    struct Case {
        const char* name;
        QByteArray reply;
        bool ok;
        QString error;     // LastError after a failure
        qint64 rows;
        QString idField;   // FieldByName("ID") of row 0
        qint64 insertId;
    } cases[] = {
        {"rows", Code(1000) + Text(1004, "id") + Code(1002) + Text(1003, "7") + Code(1011), true, "", 1, "7", 0},
        {"unknown code skipped", Code(1000) + Code(1012) + Code(1001) + Text(1004, "id") + Code(1002) +
                                     Text(1003, "8") + Number(1005, 42) + Number(1006, 3) + Number(1008, 1) + Code(1011),
         true, "", 1, "8", 42},
        {"error reply", Code(1000) + Number(1009, 1) + Text(1010, "no such table: x") + Code(1011), false,
         "no such table: x", 0, "", 0},
        {"field before any row", Code(1000) + Text(1004, "id") + Text(1003, "7") + Code(1011), false,
         "An error occured receiving the data from the server...", 0, "", 0},
        {"length beyond any value", Code(1000) + Number(1004, 0xFFFFFFF0u) + Code(1011), false,
         "An error occured receiving the data from the server...", 0, "", 0},
        {"cut mid-reply", Code(1000) + Text(1004, "id") + Code(1002), false,
         "An error occured receiving the data from the server...", 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the probe gets the reply under test; whatever else the session may send is answered
        // with a plain success, so the case cannot upset the log-in.
        ScriptedServer server([&](const QByteArray& s, int) {
            // The reply under test answers the probe statement.
            return s == "probe" ? c.reply : OkReply();
        });
        auto session = SessionOn(server.listener.Port());
        ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", ""));
        std::unique_ptr<tSQLResults> r = session->Query("probe");
        // Success and failure are told apart by the pointer alone: a failed statement gives null,
        // and its text is then found in LastError.
        ASSERT_EQ(r != nullptr, c.ok) << session->LastError().toStdString();
        if (!r) {
            EXPECT_EQ(session->LastError(), c.error);
            continue;
        }
        EXPECT_EQ(r->RowCount(), c.rows);
        // Asked for in capitals although the reply calls the column "id", since names match
        // whatever their case.
        EXPECT_EQ(r->FieldByName("ID"), c.idField);
        EXPECT_EQ(r->FieldByName("nope"), QString());
        // The insert id comes from code 1005: 42 in the second case, 0 where the reply has no such
        // item. The 3 sent with 1006 does not touch the row count, which comes from the rows
        // received.
        EXPECT_EQ(r->LastInsertID(), c.insertId);
        EXPECT_EQ(session->LastError(), QString());
    }
}

// A statement leaves as its UTF-8 bytes after its length, however long it is and whatever came
// before it.
TEST(SqlClientWire, StatementsLeaveAsTheirUtf8Bytes)
{
    ScriptedServer server([](const QByteArray&, int) { return OkReply(); });
    auto session = SessionOn(server.listener.Port());
    ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", ""));
    const QStringList statements = {
        QStringLiteral("select \"a long value\" from t where id = 12345"),
        QStringLiteral("select 1"),  // shorter than the one before
        QStringLiteral("select \"caf\u00e9 \u20ac \U0001D11E\""),
        QStringLiteral("select \"") + QString(200000, u'v') + u'"',  // longer than the kept room
        QStringLiteral("select 2"),
        QStringLiteral("select \"") + QChar(0xD800),  // a lone surrogate, as the conversion writes it
        QString(),
    };
    // The results are dropped, since only what reached the server counts here. The server notes
    // each statement before it answers, so the list is complete when the last call returns.
    for (const QString& statement : statements)
        session->Query(statement);
    std::lock_guard<std::mutex> g(server.lock);
    // Connect was given no database and so sent no statement of its own; the lists match one to
    // one. The null string at the end counts as well: it leaves as a block of length 0.
    ASSERT_EQ(server.statements.size(), statements.size());
    for (qsizetype i = 0; i < statements.size(); ++i)
        EXPECT_EQ(server.statements[i], statements[i].toUtf8()) << i;
}

// The script breaks the first connection in the middle of a reply and then looks at what the
// second one receives. The statement that met the break is reported as failed and not sent again;
// the next statement reconnects, and the database selections go out ahead of it.
TEST(SqlClientWire, LostConnectionReconnectsAndReplaysTheUseStatement)
{
    ScriptedServer server([](const QByteArray& s, int connection) -> QByteArray {
        // Limited to connection 0, so that the session finds a healthy server when it comes back.
        if (s == "cut" && connection == 0)
            return Code(1000) + Text(1004, "a");  // then the connection closes
        return OkReply();
    });
    auto session = SessionOn(server.listener.Port());
    ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", "vorlane"));
    ASSERT_NE(session->Query("use \"other\""), nullptr);
    EXPECT_EQ(session->Query("cut"), nullptr);
    EXPECT_EQ(session->LastError(), "An error occured receiving the data from the server...");
    EXPECT_EQ(session->ErrorState(), -1);
    ASSERT_NE(session->Query("after"), nullptr);
    std::lock_guard<std::mutex> g(server.lock);
    // The replay has two steps in this order: the database given to Connect, then the last use
    // statement that went through Query. "cut" appears only once, for repeating a statement whose
    // outcome is unknown could carry it out twice.
    const QByteArrayList expected = {"use \"vorlane\"", "use \"other\"", "cut",
                                     "use \"vorlane\"", "use \"other\"", "after"};
    EXPECT_EQ(server.statements, expected);
}

// Connection 0 breaks, connection 1 refuses the replayed selection, connection 2 accepts
// everything. "after" must fail on connection 1 without being sent, as it would otherwise run
// against the wrong database.
TEST(SqlClientWire, ReplayedUseThatFailsFailsTheStatement)
{
    ScriptedServer server([](const QByteArray& s, int connection) -> QByteArray {
        if (s == "cut" && connection == 0)
            return Code(1000) + Text(1004, "a");
        if (s == "use \"other\"" && connection == 1)
            return Code(1000) + Number(1009, 1049) + Text(1010, "Unknown database 'other'") + Code(1011);
        return OkReply();
    });
    auto session = SessionOn(server.listener.Port());
    ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", "vorlane"));
    ASSERT_NE(session->Query("use \"other\""), nullptr);
    EXPECT_EQ(session->Query("cut"), nullptr);

    EXPECT_EQ(session->Query("after"), nullptr) << "the statement must not run without its database";
    EXPECT_EQ(session->LastError(), "Unknown database 'other'");
    // Dropping the connection is what lets "later" start again from the log-in with the whole
    // replay. A connection kept here would go on without the database the caller believes
    // selected.
    EXPECT_EQ(session->ErrorState(), -1) << "the half-made connection is dropped";

    ASSERT_NE(session->Query("later"), nullptr) << session->LastError().toStdString();
    std::lock_guard<std::mutex> g(server.lock);
    // Eight statements over three connections. "after" is absent, and both selections stand before
    // "later" once more.
    const QByteArrayList expected = {"use \"vorlane\"", "use \"other\"", "cut",
                                     "use \"vorlane\"", "use \"other\"",
                                     "use \"vorlane\"", "use \"other\"", "later"};
    EXPECT_EQ(server.statements, expected);
}

// A log-in whose user name or password cannot be sent drops the connection, even when the server
// keeps its end open, so that the next statement connects afresh.
TEST(SqlClientWire, LogInCutShortDropsTheConnection)
{
    struct Case {
        // Which call of the send hook shuts the sending side down: 1 and 2 hit different steps of
        // the log-in, and the differing status texts tell them apart.
        int failingSend;
        QString status;
    } cases[] = {
        {1, "Error communicating with server, maybe very busy"},
        {2, "Error communicating with server, maybe very very busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingSend);
        std::mutex lock;
        std::condition_variable released;
        bool done = false;
        LoopbackListener server([&](int fd, int index) {
            LoopbackListener::WriteAll(fd, kGreeting);
            if (index == 0) {
                // Silent, with the connection left open until the test ends.
                std::unique_lock<std::mutex> g(lock);
                // The predicate covers a notification that comes before this wait begins, and the
                // 30 seconds keep the thread from hanging for ever if none comes.
                released.wait_for(g, std::chrono::seconds(30), [&] { return done; });
                return;
            }
            ReadLogin(fd);
            LoopbackListener::WriteAll(fd, Code(901));
            for (QByteArray s = ReadBlock(fd); !s.isEmpty() && s != "QUIT"; s = ReadBlock(fd))
                LoopbackListener::WriteAll(fd, OkReply());
        });
        auto session = SessionOn(server.Port());
        // The first connection stays silent after its greeting, so a short time-out bounds any
        // wait the client might enter there.
        session->SetReceiveTimeout(2);
        int sends = 0;
        session->Socket().OnSendProgress = [&](qint64) {
            // Compared with ==, not >=: the count goes on rising, so the hook strikes once and the
            // sends of the second connection go through.
            if (++sends == c.failingSend)
                ::shutdown(session->Socket().GetHandle(), SHUT_WR);
        };
        EXPECT_FALSE(session->Connect("127.0.0.1", "root", "", ""));
        EXPECT_EQ(session->ConnectStatus(), c.status);
        // The server still holds its end open, so nothing but the client's own decision can have
        // ended the connection.
        EXPECT_NE(session->Socket().GetState(), tMySocket::IsConnected);
        EXPECT_NE(session->Query("next"), nullptr) << session->LastError().toStdString();
        // One connection for the log-in that failed and one made by the statement after it. A
        // client that had kept the first would have made only one.
        EXPECT_EQ(server.Connections(), 2);
        {
            std::lock_guard<std::mutex> g(lock);
            // Set under the lock and then announced, so that the silent thread ends before the
            // server is destroyed. The checks above are EXPECTs for that reason: an ASSERT would
            // return from the test early and leave the thread waiting out its 30 seconds.
            done = true;
        }
        released.notify_all();
    }
}

TEST(SqlClientWire, StalledServerReportsLostConnectionAfterTheTimeout)
{
    ScriptedServer server([](const QByteArray& s, int connection) -> QByteArray {
        // An empty array, not a null one: null would make the server hang up, and the client would
        // notice at once instead of waiting.
        if (connection == 0 && s == "stall")
            return QByteArray("");  // nothing is sent: the client waits
        return OkReply();
    });
    auto session = SessionOn(server.listener.Port());
    session->SetReceiveTimeout(1);
    ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", ""));
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(session->Query("stall"), nullptr);
    // The time-out is one second; the rest is room for a slow machine.
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(session->LastError(), "Lost connection to database.");
    EXPECT_NE(session->Query("next"), nullptr) << "the session reconnects after a lost connection";
}

// A server gone as a machine switched off: its connection ends, and it answers no new one.
TEST(SqlClientWire, AServerThatNeverAnswersTheConnectIsLostAtTheTimeOut)
{
    // Both kinds of session have to keep the same time-out while connecting.
    for (const bool asynchronous : {false, true}) {
        SCOPED_TRACE(asynchronous ? "asynchronous" : "blocking");
        ScriptedServer server([](const QByteArray& s, int) -> QByteArray {
            if (s == "bye")
                return QByteArray();  // hangs up without a reply
            return OkReply();
        });
        tSQLSession session(asynchronous);
        session.SetPort(server.listener.Port());
        session.SetReceiveTimeout(2);
        ASSERT_TRUE(session.Connect("127.0.0.1", "root", "", ""));
        // The old link has to be lost first. Only then does the next statement have to make a new
        // connection, which is the step under test.
        EXPECT_EQ(session.Query("bye"), nullptr);
        ASSERT_TRUE(server.listener.StopAnswering());

        QElapsedTimer t;
        t.start();
        EXPECT_EQ(session.Query("next"), nullptr);
        // The lower bound, 100 ms under the two-second time-out, shows that the client waited for
        // an answer and was not simply refused.
        EXPECT_GE(t.elapsed(), 1900);
        EXPECT_LT(t.elapsed(), 12000);
        EXPECT_EQ(session.LastError(), "Lost connection to database.");
        // The two texts answer different questions: LastError says what became of the statement,
        // ConnectStatus why the reconnect inside it failed.
        EXPECT_EQ(session.ConnectStatus(), "Database server not responding");

        t.restart();
        EXPECT_FALSE(session.Connect("127.0.0.1", "root", "", ""));
        EXPECT_LT(t.elapsed(), 12000);
        EXPECT_EQ(session.ConnectStatus(), "Database server not responding");

        server.listener.AnswerAgain();
        EXPECT_NE(session.Query("again"), nullptr) << "the session reconnects once the server answers";
    }
}

// A server that hands out its bytes one at a time, slowly enough that no wait ever runs out:
// the first connection drips what the case says, later ones answer at once.
TEST(SqlClientWire, AServerThatDripsIsLostAtTheTimeOutCountedFromTheStart)
{
    struct Case {
        const char* name;
        bool dripGreeting;  // else the reply to the first statement drips
        bool waitHandler;   // the player's way of waiting, in short slices
    };
    const Case cases[] = {{"reply", false, false}, {"reply, waiting in slices", false, true}, {"log-in", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto drip = [](int fd, const QByteArray& bytes) {
            for (char b : bytes) {
                // Ends the dripping as soon as the client has closed its end.
                if (!LoopbackListener::WriteAll(fd, QByteArray(1, b)))
                    return;
                QThread::msleep(250);
            }
        };
        LoopbackListener server([&](int fd, int index) {
            const bool dripping = index == 0;
            if (dripping && c.dripGreeting)
                drip(fd, kGreeting);
            else
                LoopbackListener::WriteAll(fd, kGreeting);
            ReadLogin(fd);
            LoopbackListener::WriteAll(fd, Code(901));
            for (QByteArray statement = ReadBlock(fd); !statement.isNull() && statement != "QUIT"; statement = ReadBlock(fd)) {
                const QByteArray reply = Code(1000) + Text(1010, "a reply that takes long to come") + Number(1009, 0) + Code(1011);
                if (dripping)
                    drip(fd, reply);
                else
                    LoopbackListener::WriteAll(fd, reply);
            }
        });
        auto session = SessionOn(server.Port());
        session->SetReceiveTimeout(2);
        // An empty handler is enough to switch the session to waiting in slices; the time-out must
        // add up across them.
        if (c.waitHandler)
            session->SetWaitHandler([] {});
        QElapsedTimer t;
        t.start();
        if (c.dripGreeting) {
            EXPECT_FALSE(session->Connect("127.0.0.1", "root", "", ""));
            EXPECT_EQ(session->ConnectStatus(), "Error communicating with server");
        } else {
            ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", ""));
            // Started again so that the log-in does not count towards the statement's time.
            t.restart();
            EXPECT_EQ(session->Query("first"), nullptr);
            EXPECT_EQ(session->LastError(), "Lost connection to database.");
        }
        // Two seconds and a slice; the drip alone would take over ten.
        EXPECT_LT(t.elapsed(), 6000);
        EXPECT_NE(session->Query("next"), nullptr) << "the next statement reconnects: " << session->LastError().toStdString();
    }
}

// Starts the process's peak of resident memory anew from what it holds now; false where the
// system does not allow it.
bool ResetResidentPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
}

// A server that answers with rows without end is cut off at the reply's size bound, whether the
// rows are long (the bytes held count) or empty (the lists that find the fields count too), and
// the memory the reply took on the way stays far below what a program that runs unattended
// allows itself (the player ends itself at 500 MB).
TEST(SqlClientWire, AReplyWithoutEndIsCutAtItsSizeBound)
{
    // A row with a 58-byte field takes 66 bytes on the wire, an empty one 8. On a 64-bit build
    // each such row also costs 24 bytes in the lists, 16 for the field's span and 8 for the row's
    // start, so with empty rows the lists outweigh the received bytes three to one.
    for (const int fieldBytes : {58, 0}) {
        SCOPED_TRACE(fieldBytes);
        std::atomic<qint64> sent{0};
        LoopbackListener server([&](int fd, int index) {
            LoopbackListener::WriteAll(fd, kGreeting);
            ReadLogin(fd);
            LoopbackListener::WriteAll(fd, Code(901));
            for (QByteArray statement = ReadBlock(fd); !statement.isNull() && statement != "QUIT"; statement = ReadBlock(fd)) {
                // Only the first connection floods; the statement after it must find a normal
                // server.
                if (index > 0) {
                    LoopbackListener::WriteAll(fd, OkReply());
                    continue;
                }
                QByteArray rows;
                // Rows go out 4096 at a time, about 264 KB with long fields and 32 KB with empty
                // ones, so that the server is not slowed by one write per row.
                for (int i = 0; i < 4096; ++i)
                    rows += Code(1002) + Text(1003, QByteArray(fieldBytes, 'x'));
                LoopbackListener::WriteAll(fd, Code(1000) + Text(1004, "a"));
                // No 1011 ever follows. The loop ends only when a write fails, which happens once
                // the client has closed the connection.
                while (LoopbackListener::WriteAll(fd, rows))
                    sent += rows.size();
                return;
            }
        });
        auto session = SessionOn(server.Port());
        session->SetReceiveTimeout(0);  // no time-out: only the bound can end it
        ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", ""));
        // Taken after the log-in and just before the statement, so that the growth measured is the
        // reply's.
        const qint64 resident = platform::ProcessStatusBytes("VmRSS");
        const bool peakReset = ResetResidentPeak();
        EXPECT_EQ(session->Query("select everything"), nullptr);
        EXPECT_EQ(session->LastError(), "Lost connection to database. The reply passed 32 MB.");
        // Where the peak cannot be set back or read, an older and higher peak could spoil the
        // figure, so the memory check is left out and the others still count.
        if (peakReset && resident > 0) {
            const qint64 grew = platform::ProcessStatusBytes("VmHWM") - resident;
            EXPECT_LT(grew, testsupport::MemoryBound(128ll * 1024 * 1024)) << (grew >> 20) << " MB";
            std::printf("the reply took at most %lld MB\n", static_cast<long long>(grew >> 20));
        }
        // The bound and what the system's socket buffers took in meanwhile.
        EXPECT_LE(sent.load(), 48ll * 1024 * 1024) << "read on past the bound";
        EXPECT_NE(session->Query("next"), nullptr) << "the next statement reconnects: " << session->LastError().toStdString();
    }
}

TEST(SqlClientWire, AReplySlowerThanOneWaitButWithinTheTimeoutArrives)
{
    // The client waits for a reply in slices of a second, looking at its time-out after each.
    ScriptedServer server([](const QByteArray& s, int) -> QByteArray {
        // 2300 ms outlasts two slices of a second but stays under the time-out of four, so the
        // client has to go on waiting after slices that brought nothing.
        if (s == "slow")
            QThread::msleep(2300);
        return OkReply();
    });
    auto session = SessionOn(server.listener.Port());
    session->SetReceiveTimeout(4);
    ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", ""));
    QElapsedTimer t;
    t.start();
    EXPECT_NE(session->Query("slow"), nullptr) << session->LastError().toStdString();
    // Checks that the reply really came late; an early one would prove nothing about the slices.
    EXPECT_GE(t.elapsed(), 2200);
    EXPECT_NE(session->Query("next"), nullptr) << "the connection stays in step";
}

// The handler runs on the waiting thread while the reply is outstanding. A statement started from
// it would put its bytes and its reply between the halves of the first exchange, so the session
// has to refuse it without touching the connection.
TEST(SqlClientWire, AWaitForASilentServerRunsTheWaitHandlerOftenAndLetsNoStatementInFromIt)
{
    // Each statement is answered with its own text, the first one late.
    ScriptedServer server([](const QByteArray& s, int) -> QByteArray {
        if (s == "slow")
            QThread::msleep(800);
        // The reply repeats the statement, so a reply handed to the wrong statement shows in the
        // field's value.
        return Code(1000) + Text(1004, "said") + Code(1002) + Text(1003, s) + Code(1011);
    });
    auto session = SessionOn(server.listener.Port());
    session->SetReceiveTimeout(4);
    ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", ""));
    int calls = 0;
    qint64 longestGap = 0;
    bool nestedRefused = false;
    QElapsedTimer sinceCall;
    sinceCall.start();
    session->SetWaitHandler([&] {
        // restart() returns the time since the last call and begins the next span in one step, so
        // the longest pause between two calls is what remains.
        longestGap = qMax(longestGap, sinceCall.restart());
        EXPECT_TRUE(session->Waiting());
        // Work of the waiting thread that asks for a statement of its own.
        if (++calls == 1)
            nestedRefused = session->Query("nested") == nullptr;
    });
    // Set back right before the statement, so that the first pause counts from when the wait
    // begins.
    sinceCall.restart();
    auto slow = session->Query("slow");
    ASSERT_NE(slow, nullptr) << session->LastError().toStdString();
    EXPECT_EQ(slow->FieldByName("said"), "slow");
    // A thread that must keep a screen moving comes back to its work many times a second.
    EXPECT_GE(calls, 5);
    // Five calls in 800 ms and no pause of half a second: a wait in whole seconds, as without a
    // handler, would fail both.
    EXPECT_LT(longestGap, 500);
    EXPECT_TRUE(nestedRefused);
    EXPECT_FALSE(session->Waiting());
    {
        std::lock_guard<std::mutex> g(server.lock);
        EXPECT_FALSE(server.statements.contains("nested")) << "the refused statement reached the server";
    }
    // The connection stayed in step: the next reply is the next statement's.
    auto next = session->Query("next");
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->FieldByName("said"), "next");
}

// Two columns and two rows, (1, x) and (2, empty). SetRow clamps to the rows there are, so -5
// leads to row 0 and 99 to row 1, while an index beyond the columns reads as empty.
TEST(SqlResults, RowsAndCursor)
{
    ScriptedServer server([](const QByteArray&, int) {
        return Code(1000) + Text(1004, "a") + Text(1004, "b") + Code(1002) + Text(1003, "1") + Text(1003, "x") +
               Code(1002) + Text(1003, "2") + Text(1003, "") + Code(1011);
    });
    auto session = SessionOn(server.listener.Port());
    ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", ""));
    auto r = session->Query("select");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ColumnCount(), 2);
    EXPECT_EQ(r->ColumnName(1), "b");
    EXPECT_EQ(r->ColumnName(2), QString());
    r->SetRow(-5);
    EXPECT_EQ(r->GetRow(), 0);
    EXPECT_EQ(r->FieldByIndex(1), "x");
    EXPECT_EQ(r->FieldByIndex(2), QString());
    r->SetRow(99);
    EXPECT_EQ(r->GetRow(), 1);
    EXPECT_EQ(r->FieldByName("A"), "2");
    // Next fails on the last row but still leaves it: the field that read "2" just before is empty
    // afterwards. A loop over the rows may rely on that and needs no check of its own.
    EXPECT_FALSE(r->Next());
    EXPECT_EQ(r->FieldByIndex(0), QString());
}

// One list of look-ups runs against two kinds of reply. With plain ASCII names the hash table
// finds the column; the name with an accent rules the table out, and names are compared one by
// one. Both ways have to give the same answers, also for equal names, short rows and names that do
// not exist.
TEST(SqlResults, ColumnsAreFoundByNameWhateverTheirCase)
{
    // Forty plain columns and two of one name; the second reply adds a name that is not plain
    // ASCII. Row 0 has every field, row 1 only its first two.
    auto reply = [](bool withAccent) {
        QByteArray names = Text(1004, "id") + Text(1004, "Title") + Text(1004, "TITLE");
        QByteArray full = Text(1003, "1") + Text(1003, "first") + Text(1003, "second");
        for (int i = 0; i < 40; ++i) {
            names += Text(1004, "c" + QByteArray::number(i));
            full += Text(1003, "v" + QByteArray::number(i));
        }
        names += Text(1004, "key");
        full += Text(1003, "plain key");
        if (withAccent) {
            names += Text(1004, "na\xc3\xafve");
            full += Text(1003, "caf\xc3\xa9");
        }
        // Row 1 carries two fields for more than forty columns. The others are not sent at all,
        // and reading them must give an empty value rather than a field of another row.
        return Code(1000) + names + Code(1002) + full + Code(1002) + Text(1003, "2") + Text(1003, "") + Code(1011);
    };
    ScriptedServer server([&](const QByteArray& s, int) { return reply(s == "accented"); });
    auto session = SessionOn(server.listener.Port());
    ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", ""));
    struct Case {
        QString column;
        QString row0;
        QString row1;
    } cases[] = {
        {"ID", "1", "2"},
        {"title", "first", QString()},  // the first of two equal names, and an empty field
        {"TITLE", "first", QString()},
        {"c39", "v39", QString()},       // past the end of a short row
        {"C0", "v0", QString()},
        {"c40", QString(), QString()},
        {"", QString(), QString()},
        {QStringLiteral("\u212Aey"), "plain key", QString()},  // the Kelvin sign folds to k
    };
    // A reply of the columns of the one before, and one of others.
    for (const char* statement : {"plain", "plain", "accented", "plain", "accented"}) {
        SCOPED_TRACE(statement);
        auto r = session->Query(statement);
        ASSERT_NE(r, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.column.toStdString());
            const QByteArray latin1 = c.column.toLatin1();
            for (qint64 row : {0, 1}) {
                r->SetRow(row);
                const QString& expected = row == 0 ? c.row0 : c.row1;
                EXPECT_EQ(r->FieldByName(c.column), expected);
                // toLatin1 replaces what it cannot hold, such as the Kelvin sign, with a question
                // mark. Only names that survive the round trip are asked for through the Latin-1
                // overload; the rest would be different names.
                if (c.column == QString::fromLatin1(latin1)) {
                    EXPECT_EQ(r->FieldByName(QLatin1StringView(latin1)), expected);
                }
            }
        }
        // Index 1 is "Title"; the column spelled exactly "TITLE" is number 2 and still loses to
        // the first of the two.
        EXPECT_EQ(r->ColumnIndex(u"TITLE"), 1);
        // Back to the first row, as the accented column has a value only there.
        r->SetRow(0);
        if (QByteArray(statement) == "accented")
            EXPECT_EQ(r->FieldByName(QStringLiteral("NA\u00CFVE")), QStringLiteral("caf\u00e9"));
        else
            EXPECT_EQ(r->ColumnIndex(u"na\u00efve"), -1);
    }
}

// A reply of 3082 bytes is sent whole and in pieces of 1, 3, 5 and 700 bytes. With pieces of 3 the
// first cut already falls inside a code: the first piece is all of 1000 and half of the following
// 1004.
TEST(SqlResults, AReplyReadsTheSameWholeOrInPieces)
{
    // Items cut anywhere: in a code, in a length, in a text; the pieces arrive a moment apart.
    const QByteArray reply = Code(1000) + Text(1004, "id") + Text(1004, "name") + Code(1001) + Code(1002) +
                             Text(1003, "1") + Text(1003, QByteArray(3000, 'n')) + Code(1002) + Text(1003, "2") +
                             Text(1003, "") + Number(1005, 77) + Number(1006, 2) + Text(1010, "info") +
                             Number(1009, 0) + Code(1011);
    for (int piece : {0, 1, 3, 5, 700}) {
        SCOPED_TRACE(piece);
        LoopbackListener listener([&](int fd, int) {
            LoopbackListener::WriteAll(fd, kGreeting);
            ReadLogin(fd);
            LoopbackListener::WriteAll(fd, Code(901));
            // Two replies on one connection: a byte too many or too few read from the first would
            // upset the second.
            for (int n = 0; n < 2; ++n) {
                if (ReadBlock(fd).isNull())
                    return;
                // Piece 0 stands for the whole reply in one write; the step then has to be the
                // full size, as a step of 0 would never end the loop.
                for (qsizetype at = 0; at < reply.size(); at += piece ? piece : reply.size()) {
                    if (!LoopbackListener::WriteAll(fd, reply.mid(at, piece ? piece : reply.size())))
                        return;
                    if (piece)
                        QThread::usleep(200);
                }
            }
        });
        auto session = SessionOn(listener.Port());
        ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", ""));
        for (int n = 0; n < 2; ++n) {
            auto r = session->Query("q");
            ASSERT_NE(r, nullptr) << session->LastError().toStdString();
            ASSERT_EQ(r->ColumnCount(), 2);
            EXPECT_EQ(r->ColumnName(1), "name");
            ASSERT_EQ(r->RowCount(), 2);
            EXPECT_EQ(r->FieldByName("ID"), "1");
            EXPECT_EQ(r->FieldByName("name"), QString(3000, u'n'));
            r->SetRow(1);
            EXPECT_EQ(r->FieldByIndex(0), "2");
            EXPECT_EQ(r->FieldByIndex(1), QString());
            EXPECT_EQ(r->LastInsertID(), 77);
            // The text of code 1010 is information here because 1009 gives error number 0; with
            // another number the same item is the error text.
            EXPECT_EQ(r->InfoText(), "info");
        }
    }
}

// The session keeps the last reply's column names for the next reply of the same columns: each
// reply still gets its own, whether it has the same columns, fewer, more, or others.
TEST(SqlResults, EachReplyHasItsOwnColumns)
{
    // The statement names the reply's columns; the one row holds each column's name and "=".
    ScriptedServer server([](const QByteArray& s, int) {
        QByteArray names, row;
        // Splitting an empty statement gives one empty name, which is skipped. The reply then has
        // no columns and a single row without fields.
        for (const QByteArray& name : s.split(',')) {
            if (name.isEmpty())
                continue;
            names += Text(1004, name);
            row += Text(1003, name + "=");
        }
        return Code(1000) + names + Code(1002) + row + Code(1011);
    });
    auto session = SessionOn(server.listener.Port());
    ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", ""));
    // The order matters, since each reply is read with the names of the one before still at hand:
    // the same again, fewer, more, another case, none, quite different ones, and the first pair
    // once more.
    for (const char* columns : {"a,bb", "a,bb", "a", "a,bb,c", "A,bb", "", "x,y", "a,bb"}) {
        SCOPED_TRACE(columns);
        auto r = session->Query(QString::fromLatin1(columns));
        ASSERT_NE(r, nullptr) << session->LastError().toStdString();
        // Drops empty parts just as the server's script does, so that the empty statement expects
        // no columns.
        const QStringList expected = QString::fromLatin1(columns).split(u',', Qt::SkipEmptyParts);
        ASSERT_EQ(r->ColumnCount(), expected.size());
        for (qint32 i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(r->ColumnName(i), expected[i]);
            EXPECT_EQ(r->FieldByName(expected[i]), expected[i] + u'=');
        }
        // "c" is a column only in "a,bb,c". Finding it in any later reply would mean that an old
        // name table was used.
        EXPECT_EQ(r->ColumnIndex(u"c"), expected.contains(QStringLiteral("c")) ? 2 : -1);
    }
}

// Results belong to the caller, while the session only lists those alive. One result is freed
// after the disconnect while the session still exists, the other outlives the session altogether;
// neither may lose its data.
TEST(SqlResults, SurviveTheSessionDisconnectingOrGoing)
{
    ScriptedServer server([](const QByteArray&, int) {
        return Code(1000) + Text(1004, "a") + Code(1002) + Text(1003, "kept") + Code(1011);
    });
    auto session = SessionOn(server.listener.Port());
    ASSERT_TRUE(session->Connect("127.0.0.1", "root", "", ""));
    auto first = session->Query("one");
    auto second = session->Query("two");
    ASSERT_TRUE(first && second);
    session->Disconnect();
    EXPECT_EQ(first->FieldByName("a"), "kept");
    first.reset();
    session.reset();
    EXPECT_EQ(second->FieldByName("a"), "kept");
}

// ---------------------------------------------------------------------------------------------
// Against the real server.

class VlndbTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
    // without a server.
    void SetUp() override { ASSERT_TRUE(server.Start()); }
    std::unique_ptr<tSQLSession> Session(const QString& database = QString())
    {
        auto s = SessionOn(server.Port());
        EXPECT_TRUE(s->Connect("127.0.0.1", "root", "", database)) << s->ConnectStatus().toStdString();
        return s;
    }
    // A session with database "vorlane" selected and the table "t" in it. Both stay on the server
    // when the session goes, so a test may drop the returned session and log in again with that
    // database name. The default is written in double quotes on purpose: the server has to take it
    // as the value 5, not as a name.
    std::unique_ptr<tSQLSession> WithTable()
    {
        auto s = Session();
        EXPECT_NE(s->Query("create database vorlane"), nullptr) << s->LastError().toStdString();
        EXPECT_TRUE(s->UseDatabase("vorlane"));
        EXPECT_NE(s->Query("create table \"t\" (id integer primary key autoincrement, v text, n integer default \"5\")"),
                  nullptr)
            << s->LastError().toStdString();
        return s;
    }
    testsupport::VlndbServer server;
};

// Talks to the server without the SQL client, so that an error made alike on both sides cannot
// hide. Every byte is compared, from the greeting to the closing code.
TEST_F(VlndbTest, GreetingLogInAndReplyBytes)
{
    tMySocket socket(false, 5);
    ASSERT_TRUE(socket.Connect(server.Port(), "127.0.0.1"));
    const QByteArray greeting = "Vorlane Database Engine: v1.0.0, vlndb ready\nLogin: ";
    QByteArray got(greeting.size(), '\0');
    ASSERT_TRUE(socket.ReceiveBuffer(got.data(), got.size()));
    EXPECT_EQ(got, greeting);
    // The byte 5, the name and a line feed make six bytes; the four zero bytes after them are the
    // length of an empty password.
    const QByteArray login = QByteArray("\x05root\n", 6) + QByteArray(4, '\0');
    ASSERT_TRUE(socket.SendBuffer(login.constData(), login.size()));
    char code[2];
    ASSERT_TRUE(socket.ReceiveBuffer(code, 2));
    EXPECT_EQ(qFromLittleEndian<quint16>(code), 901);

    const QByteArray statement = "select 7 as id";
    // A statement has a length but no code, so the first two bytes of the helper's output are cut
    // off. For these 14 characters the length is 0E 00 00 00.
    const QByteArray block = Number(0, static_cast<quint32>(statement.size())).mid(2) + statement;
    ASSERT_TRUE(socket.SendBuffer(block.constData(), block.size()));
    // Even a plain select ends with the items 1005, 1006 and 1009, all zero, before the closing
    // code.
    const QByteArray expected = Code(1000) + Text(1004, "id") + Code(1002) + Text(1003, "7") + Number(1005, 0) +
                                Number(1006, 0) + Number(1009, 0) + Code(1011);
    QByteArray reply(expected.size(), '\0');
    ASSERT_TRUE(socket.ReceiveBuffer(reply.data(), reply.size()));
    // Compared as hex, so that a failure prints readable bytes.
    EXPECT_EQ(reply.toHex(' '), expected.toHex(' '));
}

TEST_F(VlndbTest, AsynchronousSessionConnectsAndQueries)
{
    tSQLSession session(true);
    session.SetPort(server.Port());
    ASSERT_TRUE(session.Connect("127.0.0.1", "root", "", "")) << session.ConnectStatus().toStdString();
    auto r = session.Query("select 40 + 2 as answer");
    ASSERT_NE(r, nullptr) << session.LastError().toStdString();
    EXPECT_EQ(r->FieldByName("answer"), "42");
}

TEST_F(VlndbTest, LogInIsCheckedAgainstTheAccounts)
{
    // The accounts are changed while the server is down and take effect with the start that
    // follows.
    server.Stop();
    ASSERT_TRUE(server.SetPassword("root", ""));
    ASSERT_TRUE(server.SetPassword("admin", "s3cret"));
    ASSERT_TRUE(server.Start());
    struct Case {
        QString user, password;
        bool ok;
    } cases[] = {{"root", "", true},      {"root", "x", false},      {"admin", "s3cret", true},
                 {"admin", "S3cret", false}, {"admin", "", false}, {"nobody", "", false}};
    for (const Case& c : cases) {
        // A new session for each case, so that no log-in profits from one before it. A wrong
        // password and an unknown user get the same status text, which does not reveal whether the
        // name exists.
        auto s = SessionOn(server.Port());
        EXPECT_EQ(s->Connect("127.0.0.1", c.user, c.password, ""), c.ok) << c.user.toStdString();
        EXPECT_EQ(s->ConnectStatus(), c.ok ? "Connected OK" : "Invalid username/password.");
    }
    EXPECT_FALSE(server.LogText().contains("s3cret"));
    QFile ini(server.IniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains("s3cret")) << "passwords are stored hashed";
}

// Each text goes in through EscapeSQLText and must come back character for character, whatever
// quotes, separators or statements it contains. The table surviving the loop is part of the proof,
// since two of the texts would drop or empty it if they were ever run.
TEST_F(VlndbTest, ValuesRoundTripAsData)
{
    auto s = WithTable();
    QString withNul = QStringLiteral("a");
    withNul += QChar(0);
    withNul += QStringLiteral("b");
    const QString hostile[] = {
        QString(),
        withNul,
        QStringLiteral("\"'\\;--"),
        QStringLiteral("x\"); drop table t; --"),
        QStringLiteral("'); delete from t; select ('"),
        QStringLiteral("select * from sqlite_master"),
        QString::fromUtf8("tab\there\nline é € 100%_done"),
        QString(1024 * 1024, QChar(u'z')),
    };
    for (const QString& v : hostile) {
        auto inserted = s->Query("insert into \"t\" (v) values (\"" + EscapeSQLText(v) + "\")");
        ASSERT_NE(inserted, nullptr) << s->LastError().toStdString();
        // The row is fetched by the id the insert reported, which tests LastInsertID along with
        // the value.
        auto r = s->Query("select v, n from t where id = \"" + QString::number(inserted->LastInsertID()) + "\"");
        ASSERT_NE(r, nullptr) << s->LastError().toStdString();
        ASSERT_EQ(r->RowCount(), 1);
        // The message shows only the first 40 characters, because one of the texts is a megabyte
        // long. The null string comes back empty, and Qt counts the two as equal.
        EXPECT_EQ(r->FieldByName("v"), v) << v.left(40).toStdString();
        EXPECT_EQ(r->FieldByName("n"), "5") << "a default given in double quotes is a value";
    }
    auto count = s->Query("select count(*) as c, sum(v is null) as nulls from t");
    ASSERT_NE(count, nullptr);
    // One row for each text: none was lost, and none deleted the others.
    EXPECT_EQ(count->FieldByName("c").toInt(), int(std::size(hostile)));
    // An SQL null arrives as an empty field. "12" in double quotes is a value, not a column name,
    // and the sum treats it as a number, which gives 13.
    auto nulls = s->Query("select null as x, 2.5 as r, \"12\" + 1 as sum");
    ASSERT_NE(nulls, nullptr);
    EXPECT_EQ(nulls->FieldByName("x"), QString());
    EXPECT_EQ(nulls->FieldByName("r"), "2.5");
    EXPECT_EQ(nulls->FieldByName("sum"), "13");
    EXPECT_FALSE(server.LogText().contains("drop table t")) << "statements are logged only at debug level";
}

TEST_F(VlndbTest, StatementsTheServerAddsAndRefuses)
{
    auto s = WithTable();
    ASSERT_NE(s->Query("create index \"t_v\" on t (v)"), nullptr) << s->LastError().toStdString();
    auto def = s->Query("show create table \"t\"");
    ASSERT_NE(def, nullptr);
    ASSERT_EQ(def->RowCount(), 1);
    EXPECT_TRUE(def->FieldByName("create table").contains("CREATE TABLE \"t\" (id integer primary key"));
    // The definition comes back with the default in single quotes, although the table was made
    // with double ones.
    EXPECT_TRUE(def->FieldByName("create table").contains("default '5'"));
    auto idx = s->Query("show index from t");
    ASSERT_NE(idx, nullptr);
    ASSERT_EQ(idx->RowCount(), 1);
    EXPECT_EQ(idx->FieldByName("Key_name"), "t_v");
    EXPECT_EQ(idx->FieldByName("Create Index"), "CREATE INDEX \"t_v\" on t (v)");
    EXPECT_NE(s->Query("drop index t_v on t"), nullptr) << s->LastError().toStdString();

    struct Refused {
        const char* statement;
        const char* error;
    } refused[] = {
        {"create database vorlane", "Can't create database 'vorlane'; database exists"},
        {"use missing", "Unknown database 'missing'"},
        {"use \"../etc\"", "Incorrect database name"},
        {"select 1; select 2", "Only one statement may be sent at a time"},
        {"attach database '/tmp/x.db' as x", "not authorized"},
        {"select * from nosuch", "no such table: nosuch"},
    };
    // The refusals share one connection, so each must leave it able to answer the next, and the
    // error text has to be that of its own statement.
    for (const Refused& r : refused) {
        EXPECT_EQ(s->Query(r.statement), nullptr) << r.statement;
        EXPECT_EQ(s->LastError(), r.error) << r.statement;
    }
    EXPECT_NE(s->Query("create database if not exists vorlane"), nullptr);
    EXPECT_NE(s->Query(""), nullptr) << "an empty statement is answered";

    // The selection is per connection, and databases persist across connections.
    auto other = Session("VORLANE");
    EXPECT_NE(other->Query("select * from t"), nullptr) << other->LastError().toStdString();
    auto none = Session();
    EXPECT_EQ(none->Query("select * from t"), nullptr);

    auto missing = SessionOn(server.Port());
    // The log-in succeeds and only the selection fails. Connect therefore returns false while the
    // status reads "Connected OK", and a caller who wants the reason has to ask LastError.
    EXPECT_FALSE(missing->Connect("127.0.0.1", "root", "", "missing"));
    EXPECT_EQ(missing->ConnectStatus(), "Connected OK");
    EXPECT_EQ(missing->LastError(), "Unknown database 'missing'");
}

// Sends statements of the same shape with changing values, then changes the table between two runs
// of the very same text. Nothing kept from an earlier run may show up in a later one, neither its
// values nor its columns.
TEST_F(VlndbTest, RepeatedStatementsSeeTheirOwnValuesAndTheCurrentSchema)
{
    auto s = WithTable();
    const QString insert = QStringLiteral("insert into t (id, v) values (\"%1\", \"%2\")");
    ASSERT_NE(s->Query(insert.arg(1).arg("one")), nullptr);
    EXPECT_EQ(s->Query(insert.arg(1).arg("again")), nullptr) << "duplicate key";
    // Follows directly on a failed insert of the same shape, whose error must not carry over.
    ASSERT_NE(s->Query(insert.arg(2).arg("two")), nullptr) << s->LastError().toStdString();
    const QString select = QStringLiteral("select * from t where id = \"%1\"");
    for (int round = 0; round < 2; ++round) {
        for (int id : {1, 2}) {
            auto r = s->Query(select.arg(id));
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->FieldByName("v"), id == 1 ? "one" : "two");
            // Three columns at first and four after the alter, for the same statement text.
            EXPECT_EQ(r->ColumnCount(), round == 0 ? 3 : 4);
        }
        if (round == 0) {
            ASSERT_NE(s->Query("alter table t add column w text default \"d\""), nullptr) << s->LastError().toStdString();
        }
    }
    // A hundred different statements come between before the old select is asked again. It must
    // still find the added column, and with its default, although the row is older than the
    // column.
    for (int i = 0; i < 100; ++i)
        ASSERT_NE(s->Query(QStringLiteral("select %1 as n").arg(i)), nullptr);
    auto r = s->Query(select.arg(2));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->FieldByName("w"), "d");
}

TEST_F(VlndbTest, OpenTransactionOfAVanishedClientIsRolledBack)
{
    auto writer = WithTable();
    ASSERT_NE(writer->Query("BEGIN;"), nullptr);
    ASSERT_NE(writer->Query("insert into t (v) values (\"uncommitted\")"), nullptr);
    // Closes the bare socket: Disconnect would say goodbye in order, whereas here the server has
    // to discover the loss itself and undo the open transaction.
    writer->Socket().Close();  // gone without QUIT, transaction open

    auto other = Session("vorlane");
    // This write waits for the vanished client's lock, which goes with its rollback.
    ASSERT_NE(other->Query("insert into t (v) values (\"mine\")"), nullptr) << other->LastError().toStdString();
    auto r = other->Query("select v from t");
    ASSERT_NE(r, nullptr);
    // One row only: the insert of the vanished client left nothing behind.
    ASSERT_EQ(r->RowCount(), 1);
    EXPECT_EQ(r->FieldByIndex(0), "mine");
}

TEST_F(VlndbTest, ManyClientsAtOnce)
{
    // The session ends at once; only the database and the table it made are needed.
    WithTable();
    const int clients = 8, each = 40;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // Each thread makes a session of its own. The loop variable is captured by value since it
        // changes while the threads start; the counter is shared and therefore atomic.
        threads.emplace_back([&, c] {
            auto s = SessionOn(server.Port());
            if (!s->Connect("127.0.0.1", "root", "", "vorlane")) {
                ++failures;
                return;
            }
            for (int i = 0; i < each; ++i) {
                // Client and round number make every value unique, so 8 clients with 40 inserts
                // each must give 320 distinct values. A lost or doubled insert shows in the count.
                if (!s->Query(QStringLiteral("insert into t (v) values (\"%1-%2\")").arg(c).arg(i)))
                    ++failures;
            }
            s->Disconnect();
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    // The session is a temporary and gone after this statement; the result stays readable without
    // it.
    auto r = Session("vorlane")->Query("select count(distinct v) from t");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->FieldByIndex(0).toInt(), clients * each);
}

TEST_F(VlndbTest, ServerRestartIsReportedThenReconnected)
{
    auto s = WithTable();
    ASSERT_NE(s->Query("insert into t (v) values (\"before\")"), nullptr);
    // Kept for the restart, because the session will look for the server at the port it already
    // knows.
    const quint16 port = server.Port();
    server.Kill();
    // The loss is reported to the caller, not hidden by a silent retry; the next statement is the
    // one that reconnects.
    EXPECT_EQ(s->Query("select v from t"), nullptr);
    EXPECT_EQ(s->LastError(), "Lost connection to database.");
    ASSERT_TRUE(server.Start(port));
    auto r = s->Query("select v from t");
    ASSERT_NE(r, nullptr) << s->LastError().toStdString();
    EXPECT_EQ(r->FieldByIndex(0), "before") << "the database selection is replayed";
}

TEST_F(VlndbTest, RestartsThroughTheServiceItRegistered)
{
    auto s = WithTable();
    ASSERT_NE(s->Query("insert into t (v) values (\"kept\")"), nullptr);
    server.Kill();
    ASSERT_TRUE(platform::Services::Start("VlnDB")) << platform::Services::LastError().toStdString();
    struct StopService {
        // Stops the service on every way out of the test, including an early return from a failed
        // ASSERT.
        ~StopService() { platform::Services::Stop("VlnDB"); }
    } stopAtEnd;
    // The service reads running once the server listens, however slowly it came up.
    ASSERT_TRUE(testsupport::WaitUntil(
        [] { return platform::Services::Query("VlnDB") == platform::ServiceState::Running; }, 30000));
    // The statement that meets the closed link may report it; the next one reconnects.
    std::unique_ptr<tSQLResults> r = s->Query("select v from t");
    if (!r)
        r = s->Query("select v from t");
    ASSERT_NE(r, nullptr) << s->LastError().toStdString();
    EXPECT_EQ(r->FieldByIndex(0), "kept") << "same port, same data folder";
    EXPECT_NE(platform::Services::ProcessId("VlnDB"), 0);
}

TEST_F(VlndbTest, BadBlocksEndOnlyTheirOwnConnection)
{
    server.Stop();
    // The limits are made small so that the cases below reach them quickly: a short log-in
    // deadline and at most 65536 bytes for a statement.
    server.SetSetting("Server", "LoginTimeout", "300");
    server.SetSetting("Server", "MaxStatementBytes", "65536");
    server.SetSetting("Accounts", "root", "");
    ASSERT_TRUE(server.Start());
    // Logged in before the bad clients come and asked again after each of them, which shows that
    // they harm no connection but their own.
    auto good = Session();

    auto rawLogin = [&](const QByteArray& bytes) {
        auto sock = std::make_unique<tMySocket>(false, 5);
        EXPECT_TRUE(sock->Connect(server.Port(), "127.0.0.1"));
        // Exactly the 52 bytes of the greeting, so that the next read starts with the server's
        // answer.
        QByteArray greeting(52, '\0');
        EXPECT_TRUE(sock->ReceiveBuffer(greeting.data(), greeting.size()));
        sock->SendBuffer(bytes.constData(), bytes.size());
        return sock;
    };
    const QByteArray login = QByteArray("\x05root\n", 6) + QByteArray(4, '\0');
    // The first four cases go wrong before the log-in is complete and get no answer. The last two
    // log in properly and then announce statements of 1048576 and 4294967295 bytes; the server has
    // to refuse on the length alone, as the bytes themselves never come.
    struct Case {
        const char* name;
        QByteArray bytes;
        bool errorReply;  // else the connection just closes
    } cases[] = {
        {"no log-in byte", "GET / HTTP/1.0\r\n\r\n", false},
        {"endless user name", "\x05" + QByteArray(1000, 'u'), false},
        {"huge password block", QByteArray("\x05root\n", 6) + QByteArray("\xff\xff\xff\x7f", 4), false},
        {"stalled log-in", QByteArray("\x05ro"), false},
        {"oversized statement", login + QByteArray("\x00\x00\x10\x00", 4) + "select", true},
        {"length beyond memory", login + QByteArray("\xff\xff\xff\xff", 4), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sock = rawLogin(c.bytes);
        if (c.errorReply) {
            char code[2];
            ASSERT_TRUE(sock->ReceiveBuffer(code, 2));
            EXPECT_EQ(qFromLittleEndian<quint16>(code), 901);
            // The start code, the code 1009 and its four-byte value: eight bytes that say "error".
            // The text after them is not compared.
            QByteArray head(2 + 2 + 4, '\0');
            ASSERT_TRUE(sock->ReceiveBuffer(head.data(), head.size()));
            EXPECT_EQ(head, Code(1000) + Number(1009, 1));
        }
        // Whatever came first, the server hangs up.
        char rest[256];
        // Reads what is left byte by byte until a read fails, a hundred bytes at most. The error
        // checked next has to say that the peer closed; a time-out would mean the server still
        // held the connection.
        for (int i = 0; i < 100 && sock->ReceiveBuffer(rest, 1); ++i) {
        }
        EXPECT_EQ(sock->LastError(), kSocketPeerClosed);
        EXPECT_NE(good->Query("select 1"), nullptr) << "others are still served";
    }

    // A user name trickled a byte at a time still meets the log-in deadline.
    auto trickle = rawLogin("\x05");
    QElapsedTimer t;
    t.start();
    bool dropped = false;
    for (int i = 0; i < 60 && !dropped; ++i) {
        // A byte every 50 ms keeps the connection busy, so a limit on silence alone would never
        // end it; the deadline has to run from the start of the log-in. Without it the loop would
        // go on for its full 60 rounds, some three seconds.
        trickle->SendBuffer("u", 1);
        QThread::msleep(50);
        dropped = !trickle->Connected();
    }
    EXPECT_TRUE(dropped);
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(server.Running());
}
