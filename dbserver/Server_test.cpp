// The running server as a hostile or overloaded site meets it: a real vlndb, clients in this
// process speaking the wire protocol byte for byte (or through the model's own SQL client).
#include "core/net/sqlObjects.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/servers/VlndbServer.h"
#include "testsupport/env/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// One reply of the server, as the codes carry it.
struct Reply {
    bool complete = false;  // read up to its end code
    quint32 error = 0;
    QByteArray message;
    QByteArrayList columns;
    QList<QByteArrayList> rows;
    QByteArray Field(int row = 0, int column = 0) const { return rows.value(row).value(column); }
};

// A client socket with a bounded wait on every read, so a server fault fails the test instead
// of hanging it.
class RawClient {
public:
    RawClient() = default;
    ~RawClient() { Close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Connects without reading anything (to the server's address given, else the loopback).
    bool Open(quint16 port, const char* address = "127.0.0.1")
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            return false;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        if (::inet_pton(AF_INET, address, &addr.sin_addr) != 1)
            return false;
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            return false;
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return true;
    }

    // Connects and reads the greeting; false when the server does not greet.
    bool Connect(quint16 port, const char* address = "127.0.0.1") { return Open(port, address) && ReadGreeting(); }

    bool ReadGreeting()
    {
        QByteArray line;
        char c = 0;
        while (!line.endsWith("Login: ")) {
            if (!ReadExact(&c, 1))
                return false;
            line += c;
        }
        return true;
    }

    // The server's 2-byte answer (901 accepted), or 0 when the connection ended first.
    quint16 LogIn(const QByteArray& user, const QByteArray& password)
    {
        QByteArray bytes = "\x05" + user + "\n";
        char len[4];
        qToLittleEndian(quint32(password.size()), len);
        bytes += QByteArray(len, 4) + password;
        char code[2];
        if (!Write(bytes) || !ReadExact(code, 2))
            return 0;
        return qFromLittleEndian<quint16>(code);
    }

    bool ConnectAndLogIn(quint16 port) { return Connect(port) && LogIn("root", "") == 901; }

    // A 2-byte code (0 when the connection ended first).
    quint16 ReadCode()
    {
        char code[2];
        return ReadExact(code, 2) ? qFromLittleEndian<quint16>(code) : quint16(0);
    }

    bool Send(const QByteArray& statement)
    {
        char len[4];
        qToLittleEndian(quint32(statement.size()), len);
        return Write(QByteArray(len, 4) + statement);
    }

    Reply Read()
    {
        Reply r;
        for (;;) {
            char code[2];
            if (!ReadExact(code, 2))
                return r;
            switch (qFromLittleEndian<quint16>(code)) {
            case 1002:
                r.rows.append(QByteArrayList());
                break;
            case 1003:
            case 1004:
            case 1010: {
                QByteArray text;
                if (!ReadText(text))
                    return r;
                if (qFromLittleEndian<quint16>(code) == 1003 && !r.rows.isEmpty())
                    r.rows.last().append(text);
                else if (qFromLittleEndian<quint16>(code) == 1004)
                    r.columns.append(text);
                else
                    r.message = text;
                break;
            }
            case 1005:
            case 1006:
            case 1009: {
                char value[4];
                if (!ReadExact(value, 4))
                    return r;
                if (qFromLittleEndian<quint16>(code) == 1009)
                    r.error = qFromLittleEndian<quint32>(value);
                break;
            }
            case 1011:
                r.complete = true;
                return r;
            default:
                break;
            }
        }
    }

    Reply Query(const QByteArray& statement)
    {
        if (!Send(statement))
            return {};
        return Read();
    }

    // True once the server has hung up (waits at most the given time).
    bool ClosedWithin(int ms)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            return false;
        char c;
        return ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }

    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // The longest wait for one read.
    void SetWait(int ms) { waitMs_ = ms; }
    // True once the server has begun to send: a reply leaves only when it is whole.
    bool HasIncoming() const
    {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    }
    int Fd() const { return fd_; }

private:
    bool Write(const QByteArray& bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::send(fd_, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

    bool ReadExact(char* data, qsizetype size)
    {
        while (size > 0) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, waitMs_) <= 0)
                return false;
            const ssize_t n = ::recv(fd_, data, size_t(size), 0);
            if (n <= 0)
                return false;
            data += n;
            size -= n;
        }
        return true;
    }

    bool ReadText(QByteArray& text)
    {
        char len[4];
        if (!ReadExact(len, 4))
            return false;
        const quint32 n = qFromLittleEndian<quint32>(len);
        if (n > (1u << 28))
            return false;
        text.resize(n);
        return ReadExact(text.data(), n);
    }

    int fd_ = -1;
    int waitMs_ = 60000;
};

qint64 StatusValue(qint64 pid, const QByteArray& key);

// Peak resident memory of a process, in bytes, from /proc (0 when unreadable).
qint64 PeakResidentBytes(qint64 pid)
{
    return qMax<qint64>(0, StatusValue(pid, "VmHWM") * 1024);
}

// A line of /proc/<pid>/status in kB (or a plain count), -1 when unreadable.
qint64 StatusValue(qint64 pid, const QByteArray& key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

int OpenDescriptors(qint64 pid)
{
    return static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

// Many sockets at once: the test process takes every descriptor it may.
void RaiseDescriptorLimit()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
}

template <typename Condition>
bool WaitUntil(Condition condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(10);
    }
    return true;
}

class VlndbServerTest : public ::testing::Test {
protected:
    // Settings are written before the start; the default account comes with them.
    void StartWith(std::initializer_list<std::pair<QString, QString>> settings)
    {
        server.SetSetting("Accounts", "root", "");
        for (const auto& s : settings)
            server.SetSetting("Server", s.first, s.second);
        ASSERT_TRUE(server.Start());
    }
    // A logged-in client on the database "vorlane" with a table t (id, v).
    std::unique_ptr<RawClient> OnTable()
    {
        auto c = std::make_unique<RawClient>();
        EXPECT_TRUE(c->ConnectAndLogIn(server.Port()));
        EXPECT_TRUE(c->Query("create database if not exists vorlane").complete);
        EXPECT_EQ(c->Query("use vorlane").error, 0u);
        EXPECT_EQ(c->Query("create table if not exists t (id integer primary key, v text)").error, 0u);
        return c;
    }
    // Clients that connect and then wait: logged in, or never sending their log-in. Fewer when
    // one fails to connect.
    std::vector<std::unique_ptr<RawClient>> Crowd(int count, bool logIn)
    {
        std::vector<std::unique_ptr<RawClient>> crowd;
        for (int i = 0; i < count; ++i) {
            auto c = std::make_unique<RawClient>();
            if (!(logIn ? c->ConnectAndLogIn(server.Port()) : c->Open(server.Port()))) {
                ADD_FAILURE() << "client " << i << " could not connect";
                break;
            }
            crowd.push_back(std::move(c));
        }
        return crowd;
    }
    // How long a new client takes to log in and have a statement answered; -1 when it is not.
    qint64 FreshClientMs()
    {
        QElapsedTimer t;
        t.start();
        RawClient fresh;
        fresh.SetWait(10000);
        if (!fresh.ConnectAndLogIn(server.Port()) || fresh.Query("select 3").Field() != "3")
            return -1;
        return t.elapsed();
    }
    testsupport::VlndbServer server;
};

}  // namespace

TEST_F(VlndbServerTest, StatementsCannotReachTheProcessOrTheStorageButTheModelsStatementsRun)
{
    StartWith({});
    auto c = OnTable();
    // The tokenizer pointer from the statement would crash the server at the next full-text use.
    const char* refused[] = {
        "select fts3_tokenizer('simple', X'4141414141414141')",
        "select fts3_tokenizer(\"simple\", x'0000000000000000')",
        "select load_extension('/tmp/nothing.so')",
        "pragma temp_store_directory = '/tmp'",
        "pragma data_store_directory = '/tmp'",
        "pragma writable_schema = ON",
        "pragma main.writable_schema = 1",
        "pragma mmap_size = 100000000000",
        "pragma cache_size = -100000000",
        "pragma journal_mode = delete",
        "pragma locking_mode = exclusive",
        "pragma page_size = 512",
        "pragma soft_heap_limit = 1",
        "pragma hard_heap_limit = 1",
        "pragma schema_version = 1",
        "pragma synchronous = off",
    };
    for (const char* statement : refused) {
        const Reply r = c->Query(statement);
        ASSERT_TRUE(r.complete) << statement;
        EXPECT_NE(r.error, 0u) << statement;
        EXPECT_TRUE(r.message.startsWith("not authorized")) << statement << ": " << r.message.toStdString();
    }
    // No file outside the data folder is written.
    const QString outside = testsupport::MakeTempFolder("outside") + "/copy.db";
    EXPECT_NE(c->Query("vacuum into '" + outside.toUtf8() + "'").error, 0u);
    EXPECT_FALSE(QFile::exists(outside));
    // The crash the tokenizer would have led to: the full-text table still works.
    EXPECT_EQ(c->Query("create virtual table ft using fts4(body, tokenize=simple)").error, 0u);
    EXPECT_EQ(c->Query("insert into ft (body) values (\"hello world\")").error, 0u);
    EXPECT_EQ(c->Query("select count(*) from ft where ft match \"hello\"").Field(), "1");
    // Defensive mode: the full-text table's own storage cannot be written directly.
    const Reply shadow = c->Query("insert into ft_segdir (level, idx) values (\"9\", \"9\")");
    EXPECT_NE(shadow.error, 0u);
    EXPECT_TRUE(shadow.message.contains("may not be modified")) << shadow.message.toStdString();

    // What the editors, players and the schema sync send keeps working.
    struct Allowed {
        const char* statement;
        const char* firstField;
    } allowed[] = {
        {"pragma foreign_keys=ON", nullptr},
        {"PRAGMA empty_result_callbacks = ON;", nullptr},
        {"pragma journal_mode", "wal"},
        {"pragma main.schema_version", nullptr},
        {"pragma mmap_size = 1048576", nullptr},
        {"pragma cache_size = -4000", nullptr},
        {"pragma synchronous = full", nullptr},
        {"create index \"t_v\" on t (v)", nullptr},
        {"create temporary table \"_synctmp_t\" (id integer primary key, v text default \"x\")", nullptr},
        {"show create table \"_synctmp_t\"", "_synctmp_t"},
        {"show index from t", "t"},
        {"insert into \"t\" (v) values (\"a\")", nullptr},
        {"select upper(v), length(\"abc\") from t", "A"},
        {"BEGIN;", nullptr},
        {"update t set v = \"b\" where id = \"1\"", nullptr},
        {"COMMIT;", nullptr},
    };
    for (const Allowed& a : allowed) {
        const Reply r = c->Query(a.statement);
        ASSERT_TRUE(r.complete) << a.statement;
        EXPECT_EQ(r.error, 0u) << a.statement << ": " << r.message.toStdString();
        if (a.firstField) {
            EXPECT_EQ(r.Field(), a.firstField) << a.statement;
        }
    }
    EXPECT_TRUE(server.Running());
}

TEST_F(VlndbServerTest, StatementOfManyTinyTokensIsRefusedEarlyWithBoundedMemory)
{
    StartWith({});
    RawClient c;
    ASSERT_TRUE(c.ConnectAndLogIn(server.Port()));
    const qint64 before = PeakResidentBytes(server.ProcessId());
    ASSERT_GT(before, 0);

    // About 32 MB each: empty values, or bare numbers that are not values at all. The server of a
    // sanitizer build is many times slower, so there they are 8 MB: still far past both limits,
    // and a tokeniser that kept heap objects per token would still outgrow the memory bound.
#if defined(__SANITIZE_ADDRESS__)
    const qsizetype megabytes = 8;
#else
    const qsizetype megabytes = 32;
#endif
    const qsizetype items = megabytes * 1024 * 1024 / 3;
    auto list = [&](const QByteArray& item) {
        QByteArray s = "select 1 where 1 in (";
        s.reserve(s.size() + items * (item.size() + 1) + 2);
        // Appended in place: a temporary per item costs minutes under the sanitizers.
        for (qsizetype i = 0; i < items; ++i)
            s.append(item).append(',');
        s.append(item).append(')');
        return s;
    };
    struct Case {
        QByteArray statement;
        QByteArray error;
    } cases[] = {
        {list("\"\""), "Too many values in one statement: more than 250000"},
        {list("1"), "Statement too long: more than 1000000 tokens"},
    };
    qint64 slowest = 0;
    for (const Case& k : cases) {
        QElapsedTimer t;
        t.start();
        const Reply r = c.Query(k.statement);
        ASSERT_TRUE(r.complete);
        EXPECT_EQ(r.message, k.error);
        slowest = qMax(slowest, t.elapsed());
    }
    EXPECT_LT(slowest, 30000);
    // The block itself is held while it is read; what translating it costs on top stays small.
    const qint64 grown = PeakResidentBytes(server.ProcessId()) - before;
    EXPECT_LT(grown, 200 * 1024 * 1024) << "the server grew by " << grown / (1024 * 1024) << " MB";
    std::cout << "[ figures  ] refusing two " << megabytes << " MB statements grew the server's peak memory by "
              << grown / (1024 * 1024) << " MB; the slower took " << slowest << " ms" << std::endl;

    // Up to the limit, values still bind; the connection goes on as before.
    QByteArray atLimit = "select count(*) from (select 1 where \"3\" in (";
    atLimit.reserve(atLimit.size() + 250000 * 4 + 2);
    for (int i = 1; i < 250000; ++i)
        atLimit.append('"').append(char('0' + i % 7)).append("\",");
    atLimit.chop(1);
    atLimit += "))";
    QElapsedTimer t;
    t.start();
    const Reply ok = c.Query(atLimit);
    std::cout << "[ figures  ] a statement of 250000 values ran in " << t.elapsed() << " ms" << std::endl;
    EXPECT_EQ(ok.error, 0u) << ok.message.toStdString();
    EXPECT_EQ(ok.Field(), "1");
    EXPECT_EQ(c.Query("select 2").Field(), "2");
}

TEST_F(VlndbServerTest, IdleClientsLockNoNewClientOut)
{
    StartWith({});
    const auto idle = Crowd(300, true);
    ASSERT_EQ(idle.size(), 300u);
    const qint64 ms = FreshClientMs();
    EXPECT_GE(ms, 0) << "the new client was not served";
    EXPECT_LT(ms, 10000);
    EXPECT_EQ(idle.front()->Query("select 4").Field(), "4") << "the idle ones are still served";
}

TEST_F(VlndbServerTest, WhenEveryPlaceIsTakenANewClientIsRefusedAndNoLoggedInOneIsClosed)
{
    StartWith({{"MaxConnections", "3"}, {"StatementTimeout", "600"}});
    auto inTransaction = OnTable();
    ASSERT_EQ(inTransaction->Query("BEGIN").error, 0u);
    ASSERT_EQ(inTransaction->Query("insert into t (v) values (\"open\")").error, 0u);
    RawClient idle, busy;
    ASSERT_TRUE(idle.ConnectAndLogIn(server.Port()));
    ASSERT_TRUE(busy.ConnectAndLogIn(server.Port()));
    // Busy for a while: it counts to a few million while the others arrive.
    ASSERT_TRUE(busy.Send("with recursive c(x) as (select 1 union all select x+1 from c where x < 3000000) "
                          "select count(*) from c"));

    // Each newcomer is told why before its log-in, and nobody makes room for it.
    for (int i = 0; i < 5; ++i) {
        RawClient refused;
        refused.SetWait(10000);
        ASSERT_TRUE(refused.Open(server.Port()));
        QByteArray said;
        char c = 0;
        while (!said.endsWith('\n') && said.size() < 200) {
            if (::recv(refused.Fd(), &c, 1, 0) != 1)
                break;
            said += c;
        }
        EXPECT_EQ(said, "Vorlane Database Engine: too many connections (3), try again later\n");
        EXPECT_TRUE(refused.ClosedWithin(5000));
    }
    // The model's client reports it as a busy server.
    tSQLSession session;
    session.SetPort(server.Port());
    EXPECT_FALSE(session.Connect("127.0.0.1", "root", "", ""));
    EXPECT_EQ(session.ConnectStatus(), "Error communicating with server, maybe busy");

    const Reply counted = busy.Read();
    EXPECT_EQ(counted.Field(), "3000000") << "the busy client was answered";
    EXPECT_EQ(idle.Query("select 6").Field(), "6") << "the idle client was kept";
    EXPECT_EQ(inTransaction->Query("COMMIT").error, 0u) << "the open transaction was kept";
    EXPECT_TRUE(server.LogText().contains("too many connections, refused"));
    EXPECT_FALSE(server.LogText().contains("closed to make room"));

    // A place that frees is taken by the next client.
    idle.Close();
    EXPECT_TRUE(WaitUntil([&] {
        RawClient attempt;
        return attempt.ConnectAndLogIn(server.Port()) && attempt.Query("select 7").Field() == "7";
    }, 10000));
}

TEST_F(VlndbServerTest, TheDescriptorLimitIsWhatLimitsTheClients)
{
    // Low on the server alone; this process keeps enough for every client it opens.
    RaiseDescriptorLimit();
    const int limit = 400;
    server.SetDescriptorLimit(limit);
    struct Case {
        const char* what;
        QByteArray statement;
        int atLeast;  // clients served before the first is refused
    } cases[] = {
        // A client that only reads holds its socket, and the places are counted so.
        {"readers", "select count(*) from t", (limit - 64) * 10 / 13},
        // One that writes keeps a handle of its own: the database's file and its log besides.
        {"writers", "insert into t (v) values (\"w\")", (limit - 64) / 3 - 4},
    };
    for (const Case& c : cases) {
        StartWith({});
        OnTable()->Close();
        std::vector<std::unique_ptr<RawClient>> served;
        bool refused = false;
        for (int i = 0; i < limit && !refused; ++i) {
            auto client = std::make_unique<RawClient>();
            if (!client->ConnectAndLogIn(server.Port())) {
                refused = true;
                break;
            }
            const Reply r = client->Query("use vorlane").error ? Reply() : client->Query(c.statement);
            ASSERT_TRUE(r.complete && r.error == 0) << c.what << " " << i << ": " << r.message.toStdString();
            served.push_back(std::move(client));
        }
        EXPECT_TRUE(refused) << c.what;
        EXPECT_GE(int(served.size()), c.atLeast) << c.what;
        EXPECT_LE(OpenDescriptors(server.ProcessId()), limit) << c.what;
        // Everyone served goes on being served.
        for (auto& client : served)
            ASSERT_EQ(client->Query(c.statement).error, 0u) << c.what;
        EXPECT_TRUE(server.LogText().contains("too many connections, refused")) << c.what;
        served.clear();
        ASSERT_TRUE(server.Stop());
    }
}

TEST_F(VlndbServerTest, IdleClientIsDroppedAndTheModelsClientReconnectsToItsDatabase)
{
    StartWith({{"IdleTimeout", "3"}});
    auto setup = OnTable();
    ASSERT_EQ(setup->Query("insert into t (v) values (\"kept\")").error, 0u);
    setup->Close();

    tSQLSession session;
    session.SetPort(server.Port());
    ASSERT_TRUE(session.Connect("127.0.0.1", "root", "", "vorlane")) << session.LastError().toStdString();
    RawClient raw;
    ASSERT_TRUE(raw.ConnectAndLogIn(server.Port()));
    EXPECT_TRUE(raw.ClosedWithin(15000)) << "an idle client is dropped";
    EXPECT_TRUE(WaitUntil([&] { return server.LogText().count("idle for 3 s, connection closed") >= 2; }, 15000));

    auto r = session.Query("select v from t");
    ASSERT_NE(r, nullptr) << session.LastError().toStdString();
    EXPECT_EQ(r->FieldByIndex(0), "kept") << "the reconnect selected the database again";
}

TEST_F(VlndbServerTest, WrongPasswordsAreSlowedWithoutDelayingARightOne)
{
    StartWith({});
    auto attempt = [&](const QByteArray& password) {
        RawClient c;
        return c.Connect(server.Port()) ? c.LogIn("root", password) : quint16(0);
    };
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(attempt("guess" + QByteArray::number(i)), 902);
    const qint64 threeWrong = t.elapsed();
    EXPECT_GE(threeWrong, 200 + 400 + 800 - 50) << "each refusal waits longer";

    // A fourth guess waits 1.6 s; meanwhile a right password is answered at once.
    auto guess = std::async(std::launch::async, [&] { return attempt("guess3"); });
    QThread::msleep(100);  // let the guess reach its wait
    t.restart();
    EXPECT_EQ(attempt(""), 901);
    // Not held up by the guess's 1.6 s: answered while the guess still waits.
    EXPECT_LT(t.elapsed(), 1600);
    EXPECT_EQ(guess.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "the wrong guess is still waiting";
    EXPECT_EQ(guess.get(), 902);
    std::cout << "[ figures  ] three wrong passwords took " << threeWrong << " ms" << std::endl;
}

TEST_F(VlndbServerTest, AWriterWaitsForAnotherTransactionInsteadOfFailing)
{
    StartWith({{"BusyTimeout", "20000"}});
    auto first = OnTable();
    auto second = OnTable();
    auto third = OnTable();
    // Both transactions read before they write, as the model's do.
    ASSERT_EQ(first->Query("BEGIN").error, 0u);
    ASSERT_EQ(first->Query("select count(*) from t").error, 0u);
    ASSERT_EQ(first->Query("insert into t (v) values (\"first\")").error, 0u);

    std::atomic<bool> started{false};
    auto transaction = std::async(std::launch::async, [&] {
        started = true;
        QByteArrayList errors;
        for (const char* s : {"BEGIN TRANSACTION", "select count(*) from t", "insert into t (v) values (\"second\")",
                              "COMMIT"}) {
            const Reply r = second->Query(s);
            if (!r.complete || r.error)
                errors << QByteArray(s) + ": " + r.message;
        }
        return errors;
    });
    auto single = std::async(std::launch::async, [&] { return third->Query("insert into t (v) values (\"third\")"); });
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }, 10000));
    QThread::msleep(300);  // the first transaction holds its lock a while
    ASSERT_EQ(first->Query("COMMIT").error, 0u);

    EXPECT_EQ(transaction.get(), QByteArrayList());
    const Reply r = single.get();
    EXPECT_EQ(r.error, 0u) << r.message.toStdString();
    EXPECT_EQ(first->Query("select count(*) from t").Field(), "3");
}

namespace {
// Counts without end: only a time limit, a hang-up or a stop ends it.
const QByteArray kRunaway =
    "with recursive c(x) as (select 1 union all select x+1 from c) select count(*) from c where x < 0 limit 1";
}  // namespace

TEST_F(VlndbServerTest, ARunawayStatementEndsAtItsTimeLimitWhenItsClientGoesAndWhenTheServerStops)
{
    StartWith({{"StatementTimeout", "1"}});
    RawClient limited;
    limited.SetWait(10000);
    ASSERT_TRUE(limited.ConnectAndLogIn(server.Port()));
    QElapsedTimer t;
    t.start();
    const Reply r = limited.Query(kRunaway);
    ASSERT_TRUE(r.complete) << "no answer within 10 s";
    EXPECT_EQ(r.message, "Statement stopped: it ran longer than 1 s");
    EXPECT_NE(r.error, 0u);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(limited.Query("select 8").Field(), "8") << "the connection goes on";
    limited.Close();

    ASSERT_TRUE(server.Stop());
    server.SetSetting("Server", "StatementTimeout", "600");
    ASSERT_TRUE(server.Start());
    RawClient leaving;
    ASSERT_TRUE(leaving.ConnectAndLogIn(server.Port()));
    ASSERT_TRUE(leaving.Send(kRunaway));
    QThread::msleep(200);
    leaving.Close();
    EXPECT_TRUE(WaitUntil([&] { return server.LogText().contains("client gone, its statement stopped"); }, 3000));

    RawClient running;
    ASSERT_TRUE(running.ConnectAndLogIn(server.Port()));
    ASSERT_TRUE(running.Send(kRunaway));
    QThread::msleep(200);
    t.restart();
    EXPECT_TRUE(server.Stop()) << "the server did not end by itself within 5 s";
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(server.LogText().contains("Stopped"));
}

TEST_F(VlndbServerTest, ClientsThatDoNotLogInLeaveRoomForOnesThatDo)
{
    RaiseDescriptorLimit();
    StartWith({});
    const auto idle = Crowd(1000, false);
    ASSERT_EQ(idle.size(), 1000u);
    const qint64 ms = FreshClientMs();
    EXPECT_GE(ms, 0) << "the prompt client was not served";
    // Served within the 3 s log-in time limit, which a client left waiting for a place runs into.
    EXPECT_LT(ms, 3000 * testsupport::kSanitizerSlowdown);
    std::cout << "[ figures  ] a prompt client beside 1000 idle ones was served in " << ms << " ms" << std::endl;
    // They hold a small share of the places (a tenth: 100), and those dropped were told why.
    EXPECT_LT(StatusValue(server.ProcessId(), "Threads"), 100 + 20);
    RawClient& first = *idle.front();
    first.SetWait(5000);
    ASSERT_TRUE(first.ReadGreeting());
    EXPECT_EQ(first.ReadCode(), 902);
    EXPECT_EQ(first.Read().message, "Too many connections waiting to log in");
}

TEST_F(VlndbServerTest, EveryPromptLogInGetsThroughAFloodOfPartialLogInsFromItsAddress)
{
    RaiseDescriptorLimit();
    StartWith({});
    // 1,100 connections that send the start of a log-in and stall, all from the address the real
    // clients use too, each reopened the moment the server drops it.
    std::atomic<bool> flooding{true};
    std::atomic<qint64> reopened{0};
    auto flooder = [&] {
        const int ep = ::epoll_create1(EPOLL_CLOEXEC);
        std::vector<std::unique_ptr<RawClient>> stalled(1100 / 4);
        auto open = [&](size_t i) {
            stalled[i] = std::make_unique<RawClient>();
            if (!stalled[i]->Open(server.Port()))
                return;
            ::send(stalled[i]->Fd(), "\x05ro", 3, MSG_NOSIGNAL);
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLRDHUP;
            ev.data.u64 = i;
            ::epoll_ctl(ep, EPOLL_CTL_ADD, stalled[i]->Fd(), &ev);
            ++reopened;
        };
        for (size_t i = 0; i < stalled.size(); ++i)
            open(i);
        epoll_event events[64];
        char sink[4096];
        while (flooding) {
            const int n = ::epoll_wait(ep, events, 64, 20);
            for (int e = 0; e < n; ++e) {
                const size_t i = events[e].data.u64;
                const ssize_t got = ::recv(stalled[i]->Fd(), sink, sizeof sink, MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN))
                    open(i);
            }
        }
        ::close(ep);
    };
    std::vector<std::thread> floods;
    for (int i = 0; i < 4; ++i)
        floods.emplace_back(flooder);
    ASSERT_TRUE(WaitUntil([&] { return reopened > 2000; }, 30000)) << "the flood is under way";
    int through = 0;
    for (int i = 0; i < 50; ++i) {
        RawClient real;
        real.SetWait(10000);
        through += real.ConnectAndLogIn(server.Port()) && real.Query("select 9").Field() == "9";
    }
    const qint64 floodCount = reopened;
    flooding = false;
    for (auto& f : floods)
        f.join();
    EXPECT_EQ(through, 50) << "with " << floodCount << " stalled log-ins reopened";
    std::cout << "[ figures  ] 50 log-ins through a flood of " << floodCount << " stalled ones" << std::endl;
}

TEST_F(VlndbServerTest, AReplyPastItsLimitFailsWholeAndNothingOfItIsSent)
{
    StartWith({{"MaxReplyBytes", "1048576"}});
    RawClient c;
    ASSERT_TRUE(c.ConnectAndLogIn(server.Port()));
    struct Case {
        const char* statement;
        QByteArray message;  // empty: the reply is sent
    } cases[] = {
        {"select randomblob(600000), randomblob(600000)", "Result too large: more than 1048576 bytes"},
        {"select randomblob(2000000)", "Value too large: a value may hold at most 1048576 bytes"},
        {"with recursive c(x) as (select 1 union all select x+1 from c where x < 3) select randomblob(400000) from c",
         "Result too large: more than 1048576 bytes"},
        {"select randomblob(1000000)", ""},
    };
    for (const Case& k : cases) {
        const Reply r = c.Query(k.statement);
        ASSERT_TRUE(r.complete) << k.statement;
        EXPECT_EQ(r.message, k.message) << k.statement;
        if (!k.message.isEmpty()) {
            EXPECT_TRUE(r.rows.isEmpty()) << k.statement;
        } else {
            EXPECT_EQ(r.Field().size(), 1000000);
        }
        EXPECT_EQ(c.Query("select 11").Field(), "11") << "in step after " << k.statement;
    }

    // The real size, with the default limit of 256 MiB: refused before it is made.
    ASSERT_TRUE(server.Stop());
    server.SetSetting("Server", "MaxReplyBytes", "268435456");
    ASSERT_TRUE(server.Start());
    RawClient big;
    ASSERT_TRUE(big.ConnectAndLogIn(server.Port()));
    const qint64 before = PeakResidentBytes(server.ProcessId());
    QElapsedTimer t;
    t.start();
    const Reply r = big.Query("select randomblob(300000000)");
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(r.message, "Value too large: a value may hold at most 268435456 bytes");
    EXPECT_LT(PeakResidentBytes(server.ProcessId()) - before, 50 * 1024 * 1024);
    EXPECT_LT(t.elapsed(), 5000);
}

TEST_F(VlndbServerTest, ClientsThatDoNotReadTheirRepliesHoldBoundedMemoryAndAreClosed)
{
    // A fifth of three clients with 200 MB replies on a server that may hold 300 MB: 40 MB
    // replies, 60 MiB for all of them; a reply must go on being taken every 5 s.
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed blocks in a quarantine of 256 MB before their memory is
    // taken again, which the server's peak would count: this server keeps a small one. Its
    // allocator also grows a block by copying it to a new one, so a reply that grows is held
    // twice for a moment.
    const QByteArray options = qgetenv("ASAN_OPTIONS");
    qputenv("ASAN_OPTIONS", options + (options.isEmpty() ? "" : ":") + "quarantine_size_mb=16");
    const auto restore = qScopeGuard([&] { qputenv("ASAN_OPTIONS", options); });
    const qint64 allocatorCopy = 40 * 1024 * 1024;
#else
    const qint64 allocatorCopy = 0;
#endif
    StartWith({{"MaxReplyMemory", "62914560"}, {"WriteTimeout", "5"}});
    const QByteArray fortyMegabytes =
        "with recursive c(x) as (select 1 union all select x+1 from c where x < 40) select zeroblob(1000000) from c";
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 3; ++i) {
        silent.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(silent.back()->ConnectAndLogIn(server.Port()));
    }
    const qint64 before = PeakResidentBytes(server.ProcessId());
    ASSERT_TRUE(silent[0]->Send(fortyMegabytes));
    // Its reply is made and waits to be read. (The server's growth says nothing of that: a reply
    // that grows may be held twice for a moment.)
    ASSERT_TRUE(WaitUntil([&] { return silent[0]->HasIncoming(); }, 20000));
    for (int i = 1; i < 3; ++i) {
        ASSERT_TRUE(silent[i]->Send(fortyMegabytes));
        silent[i]->SetWait(10000);
        const Reply r = silent[i]->Read();
        EXPECT_TRUE(r.message.startsWith("Server busy: replies waiting to be sent hold more than 62914560 bytes"))
            << r.message.toStdString();
        EXPECT_TRUE(r.rows.isEmpty());
    }
    const qint64 grown = PeakResidentBytes(server.ProcessId()) - before;
    EXPECT_LT(grown, 100 * 1024 * 1024 + allocatorCopy) << "the server grew by " << grown / (1024 * 1024) << " MB";
    std::cout << "[ figures  ] a reader that stalls and two that are refused grew the server by "
              << grown / (1024 * 1024) << " MB" << std::endl;

    EXPECT_TRUE(WaitUntil([&] { return server.LogText().contains("reply not taken within 5 s, connection closed"); },
                          15000));
    // Its memory is given back: a client that reads gets the whole reply.
    RawClient reader;
    ASSERT_TRUE(reader.ConnectAndLogIn(server.Port()));
    const Reply whole = reader.Query(fortyMegabytes);
    EXPECT_EQ(whole.error, 0u) << whole.message.toStdString();
    EXPECT_EQ(whole.rows.size(), 40);
}

TEST_F(VlndbServerTest, WrongPasswordsAreCountedPerAccount)
{
    ASSERT_TRUE(server.SetPassword("editor", "pw"));
    StartWith({});
    auto attempt = [&](const QByteArray& user, const QByteArray& password) {
        RawClient c;
        return c.Connect(server.Port()) ? c.LogIn(user, password) : quint16(0);
    };
    QElapsedTimer t;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(attempt("editor", "guess" + QByteArray::number(i)), 902);
    // The known account with the empty password does not clear the guesses at another.
    // Each bound below is the 1.6 s that the editor's fourth guess waits: a log-in held up by the
    // editor's failures would wait that long.
    t.start();
    EXPECT_EQ(attempt("root", ""), 901);
    EXPECT_LT(t.elapsed(), 1600);
    t.restart();
    EXPECT_EQ(attempt("editor", "guess3"), 902);
    EXPECT_GE(t.elapsed(), 1600 - 50) << "the fourth guess waits as long as after three";
    // Each account counts its own failures, and a right password is still answered at once.
    t.restart();
    EXPECT_EQ(attempt("root", "wrong"), 902);
    EXPECT_LT(t.elapsed(), 1600) << "root's first failure waits the first delay (200 ms)";
    t.restart();
    EXPECT_EQ(attempt("editor", "pw"), 901);
    EXPECT_LT(t.elapsed(), 1600);
}

TEST_F(VlndbServerTest, TheLogIsBeganAnewPastItsSizeAndAFloodOfRefusalsIsCoalesced)
{
    StartWith({{"MaxLogBytes", "4096"}});
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 500; ++i) {
        RawClient c;
        ASSERT_TRUE(c.Connect(server.Port()));
        c.Send("GET / HTTP/1.0\r\n\r\n");  // not a log-in
        EXPECT_TRUE(c.ClosedWithin(5000));
    }
    const qint64 seconds = t.elapsed() / 1000 + 1;
    QThread::msleep(1100);
    RawClient late;  // its log-in line brings the last count out
    ASSERT_TRUE(late.ConnectAndLogIn(server.Port()));
    // The server answers the log-in before it writes its line.
    ASSERT_TRUE(WaitUntil([&] { return server.LogText().contains("logged in"); }, 5000));
    const QString flood = server.LogText();
    EXPECT_LE(flood.count("no log-in, connection dropped"), 2 * (seconds + 1)) << "one line a second and its count";
    qint64 counted = 0;
    const QRegularExpression more(QStringLiteral("no log-in, connection dropped: (\\d+) more in the last second"));
    for (auto m = more.globalMatch(flood); m.hasNext();)
        counted += m.next().captured(1).toLongLong();
    EXPECT_EQ(counted + flood.count(": no log-in, connection dropped"), 500) << "every refusal is counted\n" << flood.toStdString();
    EXPECT_LE(flood.count("connected"), 2) << "connections are logged as they log in";

    for (int i = 0; i < 100; ++i) {
        RawClient c;
        ASSERT_TRUE(c.ConnectAndLogIn(server.Port()));
        c.Send("QUIT");
        EXPECT_TRUE(c.ClosedWithin(5000));
    }
    late.Close();
    ASSERT_TRUE(WaitUntil([&] { return server.LogText().endsWith("connection closed\n"); }, 5000));
    const QDir logs(server.HomeFolder() + "/logs");
    const QFileInfoList files = logs.entryInfoList({"*.log"}, QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2);
    EXPECT_TRUE(files[0].fileName().endsWith(".1.log")) << files[0].fileName().toStdString();
    for (const QFileInfo& f : files)
        EXPECT_LE(f.size(), 4096 + 200) << f.fileName().toStdString();
}

TEST_F(VlndbServerTest, ReadersOfSharedHandlesSeeEveryCommitAtOnce)
{
    StartWith({});
    auto writer = OnTable();
    // Readers that only read share the server's handles, which keep a snapshot between reads.
    std::vector<std::unique_ptr<RawClient>> readers;
    for (int i = 0; i < 4; ++i) {
        readers.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(readers.back()->ConnectAndLogIn(server.Port()));
        ASSERT_EQ(readers.back()->Query("use vorlane").error, 0u);
        ASSERT_EQ(readers.back()->Query("select count(*) from t").Field(), "0");
    }
    auto count = [&](RawClient& c) { return c.Query("select count(*) from t").Field(); };
    ASSERT_EQ(writer->Query("insert into t (v) values (\"one\")").error, 0u);
    for (auto& r : readers)
        EXPECT_EQ(count(*r), "1") << "an autocommitted row is seen by the next read";
    ASSERT_EQ(writer->Query("BEGIN").error, 0u);
    ASSERT_EQ(writer->Query("insert into t (v) values (\"two\")").error, 0u);
    EXPECT_EQ(count(*readers[0]), "1") << "nothing uncommitted is seen";
    ASSERT_EQ(writer->Query("COMMIT").error, 0u);
    for (auto& r : readers)
        EXPECT_EQ(count(*r), "2") << "a committed transaction is seen by the next read";
    ASSERT_EQ(writer->Query("create table u (x)").error, 0u);
    EXPECT_EQ(readers[1]->Query("select count(*) from u").error, 0u) << "a new table is seen";

    // A writer committing row by row (two pages each) while the readers keep reading: every
    // row is there at the end, and each reader saw the count only grow.
    std::atomic<bool> reading{true};
    std::atomic<int> shrank{0};
    std::thread readLoop([&] {
        std::vector<qint64> last(readers.size(), 0);
        while (reading) {
            for (size_t i = 0; i < readers.size(); ++i) {
                const qint64 n = count(*readers[i]).toLongLong();
                shrank += n < last[i];
                last[i] = n;
            }
        }
    });
    const QByteArray row = "insert into t (v) values (\"" + QByteArray(2000, 'x') + "\")";
    for (int i = 0; i < 6000; ++i)
        ASSERT_EQ(writer->Query(row).error, 0u);
    reading = false;
    readLoop.join();
    EXPECT_EQ(shrank, 0);
    for (auto& r : readers)
        EXPECT_EQ(count(*r), "6002");
    // Readers that never pause keep SQLite from starting its log over, with or without shared
    // handles; this is how far it went.
    const qint64 log = QFileInfo(server.DataFolder() + "/vorlane.db-wal").size();
    std::cout << "[ figures  ] the log reached " << log / (1024 * 1024) << " MB over 6000 commits" << std::endl;
}

TEST_F(VlndbServerTest, AThousandClientsLogInQueryAndLeaveNothingBehind)
{
    RaiseDescriptorLimit();
    StartWith({});
    OnTable()->Close();
    // A first round warms what the server keeps for every client alike (its threads, the
    // handles of its databases); what it keeps for one client must be gone once that client is.
    auto round = [&](int count) {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<RawClient>());
            if (!clients.back()->ConnectAndLogIn(server.Port()))
                return false;
        }
        for (auto& c : clients) {
            if (c->Query("use vorlane").error || c->Query("select count(*) from t").Field() != "0")
                return false;
        }
        EXPECT_GT(OpenDescriptors(server.ProcessId()), count);
        // Half say goodbye, half just go.
        for (size_t i = 0; i < clients.size(); i += 2)
            clients[i]->Send("QUIT");
        return true;
    };
    ASSERT_TRUE(round(50));
    const auto settled = [&](int descriptors, qint64 threads) {
        return WaitUntil([&] {
            return OpenDescriptors(server.ProcessId()) <= descriptors &&
                   StatusValue(server.ProcessId(), "Threads") <= threads;
        }, 10000);
    };
    ASSERT_TRUE(settled(1000, 1000));
    QThread::msleep(200);
    const int before = OpenDescriptors(server.ProcessId());
    const qint64 threads = StatusValue(server.ProcessId(), "Threads");
    ASSERT_GT(before, 0);
    ASSERT_TRUE(round(1000));
    EXPECT_LT(StatusValue(server.ProcessId(), "Threads"), 100) << "no thread per client";
    EXPECT_TRUE(settled(before, threads)) << OpenDescriptors(server.ProcessId()) << " descriptors open, " << before
                                          << " before; " << StatusValue(server.ProcessId(), "Threads")
                                          << " threads, " << threads << " before";
}

TEST_F(VlndbServerTest, ValuesAreSentInSQLitesOwnTextForms)
{
    StartWith({});
    auto c = OnTable();
    ASSERT_EQ(c->Query("create table vals (n integer primary key, x)").error, 0u);
    // Edges of the integers, reals SQLite writes in its own forms (a 64-bit unsigned default
    // becomes one), and enough distinct reals, each twice, that any small set of remembered
    // forms is both hit and overrun within one reply.
    QByteArrayList literals = {"0", "7", "-1", "9223372036854775807", "-9223372036854775808", "1234567890123",
                               "0.0", "-0.0", "0.1", "1.5", "-2.5e-300", "1e300", "18446744073709551615",
                               "3.141592653589793", "1e15", "1e16", "123456.0", "-7.25", "'text'", "''", "NULL",
                               "x'00ff41'"};
    for (int round = 0; round < 2; ++round) {
        for (int i = 1; i <= 40; ++i)
            literals << QByteArray::number(i) + ".0/7";
    }
    for (const QByteArray& literal : literals)
        ASSERT_EQ(c->Query("insert into vals (x) values (" + literal + ")").error, 0u) << literal.constData();
    // SQLite's own conversion of each value to text is the reference.
    const Reply r = c->Query("select x, cast(x as text), typeof(x) from vals order by n");
    ASSERT_TRUE(r.complete);
    ASSERT_EQ(r.rows.size(), literals.size());
    for (int i = 0; i < r.rows.size(); ++i) {
        const QByteArray type = r.Field(i, 2);
        if (type == "blob")
            EXPECT_EQ(r.Field(i, 0), QByteArray("\x00\xff\x41", 3));
        else
            EXPECT_EQ(r.Field(i, 0), r.Field(i, 1)) << literals[i].constData() << " (" << type.constData() << ")";
    }
    EXPECT_EQ(r.Field(4, 0), "-9223372036854775808");
    EXPECT_EQ(r.Field(12, 0), "1.84467440737096e+19");
    EXPECT_EQ(r.Field(20, 0), "");
}

TEST_F(VlndbServerTest, AKeptStatementNamesTheColumnsOfTheCurrentSchema)
{
    StartWith({});
    auto writer = OnTable();
    RawClient reader;  // only reads: served from the server's shared handles
    ASSERT_TRUE(reader.ConnectAndLogIn(server.Port()));
    ASSERT_EQ(reader.Query("use vorlane").error, 0u);
    ASSERT_EQ(writer->Query("create table s (a, b)").error, 0u);
    ASSERT_EQ(writer->Query("insert into s values (1, 2)").error, 0u);
    const QByteArray select = "select * from s";
    // Same number of columns under other names, then one more: each client's kept statement
    // is asked again after every change.
    const QList<std::pair<QByteArray, QByteArrayList>> schemas = {
        {"", {"a", "b"}},
        {"create table s (c, d)", {"c", "d"}},
        {"create table s (e integer, f text, g)", {"e", "f", "g"}},
    };
    for (const auto& [create, columns] : schemas) {
        if (!create.isEmpty()) {
            ASSERT_EQ(writer->Query("drop table s").error, 0u);
            ASSERT_EQ(writer->Query(create).error, 0u);
            ASSERT_EQ(writer->Query("insert into s values (" + QByteArray("1, 2, 3").left(columns.size() * 3 - 2) + ")").error, 0u);
        }
        for (RawClient* client : {writer.get(), &reader}) {
            for (int again = 0; again < 2; ++again) {
                const Reply r = client->Query(select);
                ASSERT_EQ(r.error, 0u) << r.message.constData();
                EXPECT_EQ(r.columns, columns) << "after: " << create.constData();
                EXPECT_EQ(r.rows.value(0).size(), columns.size());
            }
        }
    }
}

TEST_F(VlndbServerTest, AClientInATightLoopIsAnsweredInOrderAndItsHangUpEndsItsConnection)
{
    StartWith({});
    auto loop = OnTable();
    RawClient other;
    ASSERT_TRUE(other.ConnectAndLogIn(server.Port()));
    const int descriptors = OpenDescriptors(server.ProcessId());
    // Back to back, as a client in a loop sends them, with another client's now and then.
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(loop->Query("select " + QByteArray::number(i)).Field(), QByteArray::number(i));
        if (i % 50 == 49) {
            ASSERT_EQ(other.Query("select 'other'").Field(), "other");
        }
    }
    // Several statements in one write right after a reply: each answered once, in order.
    ASSERT_TRUE(loop->Send("select 'a'") && loop->Send("select 'b'") && loop->Send("select 'c'"));
    for (const char* expected : {"a", "b", "c"})
        EXPECT_EQ(loop->Read().Field(), expected);
    // Gone without a word right after a reply, while its thread may still wait for it.
    ASSERT_EQ(loop->Query("select 1").Field(), "1");
    loop->Close();
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors(server.ProcessId()) < descriptors; }, 5000));
    EXPECT_EQ(other.Query("select 2").Field(), "2");
}

TEST_F(VlndbServerTest, ASettingsFileCutBeforeItsAccountsIsLoggedAndTheBuiltInAccountServes)
{
    server.SetSetting("Server", "LogLevel", "0");
    ASSERT_TRUE(server.Start());
    RawClient root;
    ASSERT_TRUE(root.ConnectAndLogIn(server.Port())) << server.LogText().toStdString();
    const QString told = QStringLiteral("The settings file \"%1\" could not be read (it has no [Accounts] section")
                             .arg(QDir::toNativeSeparators(server.IniPath()));
    EXPECT_TRUE(WaitUntil([&] { return server.LogText().contains(told); }, 5000)) << server.LogText().toStdString();
}

TEST_F(VlndbServerTest, ADamagedDatabaseFileIsLoggedWithItsName)
{
    StartWith({});
    {
        auto c = OnTable();
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(c->Query("insert into t (v) values (\"" + QByteArray(200, 'x') + "\")").error, 0u);
    }
    ASSERT_TRUE(server.Stop());
    const QString file = server.DataFolder() + QStringLiteral("/vorlane.db");
    const struct {
        const char* what;
        std::function<void(QFile&)> damage;
    } cases[] = {
        {"cut to half", [](QFile& f) { f.resize(f.size() / 2); }},
        {"random bytes inside", [](QFile& f) {
             f.seek(100);
             f.write(testsupport::NoiseBytes(int(f.size()) - 100));
         }},
    };
    const QByteArray whole = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(whole.isEmpty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
            f.write(whole);
            c.damage(f);
        }
        QFile::remove(file + QStringLiteral("-wal"));
        QFile::remove(file + QStringLiteral("-shm"));
        ASSERT_TRUE(server.Start());
        RawClient client;
        ASSERT_TRUE(client.ConnectAndLogIn(server.Port()));
        ASSERT_EQ(client.Query("use vorlane").error, 0u);
        EXPECT_NE(client.Query("select count(*), max(length(v)) from t").error, 0u) << "the damage is an error";
        const QString told = QStringLiteral("The database file \"%1\" is damaged").arg(file);
        EXPECT_TRUE(WaitUntil([&] { return server.LogText().contains(told); }, 5000)) << server.LogText().toStdString();
        ASSERT_TRUE(server.Stop());
    }
}

TEST_F(VlndbServerTest, ALogFolderThatCannotBeMadeAtTheStartIsUsedOnceItCanBe)
{
    // A file where the log folder belongs: no log can be made there, whoever runs the test.
    const QString logs = server.HomeFolder() + QStringLiteral("/logs");
    {
        QFile blocker(logs);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.write("not a folder");
    }
    StartWith({});
    RawClient early;
    ASSERT_TRUE(early.ConnectAndLogIn(server.Port()));
    ASSERT_TRUE(QFile::remove(logs));
    // Every log-in is a line; one of those after the folder can be made opens the log.
    std::vector<std::unique_ptr<RawClient>> clients;
    const bool logged = WaitUntil(
        [&] {
            clients.push_back(std::make_unique<RawClient>());
            clients.back()->ConnectAndLogIn(server.Port());
            QThread::msleep(100);
            return server.LogText().contains(QStringLiteral("logged in"));
        },
        15000);
    EXPECT_TRUE(logged) << "no log file in " << logs.toStdString();
}

// A data folder on a disk that is full from the start: the database cannot be made, the client
// is told why, and the log names the database's file and the reason (the log itself lies
// elsewhere); no empty file is left to pass for a database once there is room again.
TEST_F(VlndbServerTest, ADatabaseThatCannotBeMadeOnAFullDiskIsLoggedWithItsFile)
{
    if (!server.UseFullDataDisk())
        GTEST_SKIP() << "no user and mount namespaces here (unshare -rm) for a small disk";
    StartWith({});
    RawClient c;
    ASSERT_TRUE(c.ConnectAndLogIn(server.Port()));
    const Reply made = c.Query("create database vorlane");
    ASSERT_TRUE(made.complete);
    EXPECT_NE(made.error, 0u);
    EXPECT_TRUE(made.message.startsWith("Can't create database 'vorlane': ")) << made.message.toStdString();
    const QString told = QStringLiteral("The database \"vorlane\" (%1/vorlane.db) could not be created: ").arg(server.DataFolder());
    EXPECT_TRUE(WaitUntil([&] { return server.LogText().contains(told); }, 5000)) << server.LogText().toStdString();
    // Asked again, as a player that reconnects does: still refused, not "exists", and not a line
    // for every attempt.
    const Reply again = c.Query("create database if not exists vorlane");
    EXPECT_NE(again.error, 0u) << again.message.toStdString();
    EXPECT_NE(c.Query("use vorlane").error, 0u);
    EXPECT_EQ(server.LogText().count(QStringLiteral(") could not be ")), 1) << server.LogText().toStdString();
    EXPECT_TRUE(server.Running());
}

TEST_F(VlndbServerTest, AWriteRefusedForWantOfRoomIsLoggedWithItsDatabaseAndNotForEveryStatement)
{
    // The server may write no file past 1 MiB, as a disk that fills up stops it, wherever the
    // test runs and whoever runs it.
    server.SetFileSizeLimit(1024 * 1024);
    StartWith({});
    auto c = OnTable();
    const QByteArray row = "insert into t (v) values (\"" + QByteArray(64 * 1024, 'x') + "\")";
    int refused = 0;
    for (int i = 0; i < 200 && refused < 20; ++i) {
        const Reply r = c->Query(row);
        ASSERT_TRUE(r.complete) << "the connection ended at insert " << i;
        refused += r.error != 0;
    }
    ASSERT_EQ(refused, 20) << "the limit never refused a write";
    // Told once, naming the database and why; the server still reads.
    const QString told = QStringLiteral("The database \"vorlane\" (%1/vorlane.db) refused a statement: ").arg(server.DataFolder());
    EXPECT_TRUE(WaitUntil([&] { return server.LogText().contains(told); }, 5000)) << server.LogText().toStdString();
    EXPECT_EQ(server.LogText().count(QStringLiteral(" refused a statement: ")), 1) << server.LogText().toStdString();
    EXPECT_EQ(c->Query("select count(*) from t").error, 0u);
    EXPECT_TRUE(server.Running());
}

// The documented account "root" has no password: served to this machine's loopback only, whatever
// the listen address. Another host that reaches the port is refused and named in the log; an
// account with a password logs in from anywhere; the start-up says so when the server listens
// where other hosts may reach it. The other host is an address of a network namespace of the
// server's own, which nothing outside it reaches.
TEST_F(VlndbServerTest, AnAccountWithoutAPasswordIsServedOnThisMachinesLoopbackOnly)
{
    const char* const kOtherHost = "192.0.2.1";
    if (!server.UseOwnNetwork(QString::fromLatin1(kOtherHost))) {
        if (!qEnvironmentVariableIsEmpty("VORLANE_CI"))
            FAIL() << "no network namespace with a veth pair here (unshare -n, ip link add ... type veth)";
        GTEST_SKIP() << "no network namespace with a veth pair here (unshare -n, ip link add ... type veth)";
    }
    server.SetSetting("Accounts", "root", "");
    ASSERT_TRUE(server.SetPassword("editor", "s3cret"));
    server.SetSetting("Server", "ListenAddress", "0.0.0.0");
    ASSERT_TRUE(server.Start()) << server.LogText().toStdString();

    const struct {
        const char* from;
        const char* user;
        const char* password;
        quint16 code;
    } cases[] = {
        {kOtherHost, "root", "", 902},        // no password, not this machine: refused
        {"127.0.0.1", "root", "", 901},       // this machine's loopback: served
        {"127.0.0.5", "root", "", 901},       // any loopback address is this machine
        {kOtherHost, "editor", "s3cret", 901}, // a password: served from anywhere
        {kOtherHost, "root", "guess", 902},   // a wrong password stays wrong
    };
    QStringList outcomes;
    QByteArray refusalText;
    ASSERT_TRUE(server.InServerNetwork([&] {
        for (const auto& c : cases) {
            RawClient client;
            client.SetWait(15000);
            if (!client.Connect(server.Port(), c.from)) {
                outcomes << QStringLiteral("%1 %2: no connection").arg(QString::fromLatin1(c.from), QString::fromLatin1(c.user));
                continue;
            }
            const quint16 code = client.LogIn(c.user, c.password);
            outcomes << QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(c.from), QString::fromLatin1(c.user)).arg(code);
            if (code == 901)
                outcomes.last() += QStringLiteral(" select=") + QString::fromUtf8(client.Query("select 7").Field());
            if (code == 902 && QByteArray(c.password).isEmpty())
                refusalText = client.Read().message;
        }
    }));
    QStringList expected;
    for (const auto& c : cases)
        expected << QStringLiteral("%1 %2: %3%4")
                        .arg(QString::fromLatin1(c.from), QString::fromLatin1(c.user))
                        .arg(c.code)
                        .arg(c.code == 901 ? QStringLiteral(" select=7") : QString());
    EXPECT_EQ(outcomes.join(u'\n').toStdString(), expected.join(u'\n').toStdString()) << server.LogText().toStdString();
    EXPECT_TRUE(refusalText.contains("no password")) << refusalText.toStdString();

    const QRegularExpression refused(QStringLiteral("192\\.0\\.2\\.1:\\d+: log-in refused for user \"root\" from 192\\.0\\.2\\.1: "
                                                    "an account without a password is served on this machine only"));
    EXPECT_TRUE(WaitUntil([&] { return server.LogText().contains(refused); }, 5000)) << server.LogText().toStdString();
    EXPECT_TRUE(server.LogText().contains(
        QStringLiteral("Listening on 0.0.0.0, which other hosts may reach: the account \"root\" without a password is served "
                       "to this machine (127.0.0.0/8) only; a log-in from elsewhere is refused until a password is set")))
        << server.LogText().toStdString();
    EXPECT_FALSE(server.LogText().contains(QStringLiteral("\"editor\" without a password"))) << server.LogText().toStdString();
}

// vlndb.ini holds the accounts' password hashes: whatever writes it of the server's (the defaults
// it writes at its first start, a password it stores) leaves it to its owner alone, also where the
// file was readable by all before. A server on the loopback says nothing of other hosts.
TEST_F(VlndbServerTest, TheSettingsFileWithThePasswordHashesIsReadableByItsOwnerOnly)
{
    const QByteArray ini = QFile::encodeName(server.IniPath());
    const auto mode = [&ini] {
        struct stat st {};
        return ::stat(ini.constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    const mode_t oldMask = ::umask(022);
    const auto restoreMask = qScopeGuard([oldMask] { ::umask(oldMask); });

    ASSERT_FALSE(QFileInfo::exists(server.IniPath()));
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(mode(), 0600) << "the defaults written at the first start";
    RawClient root;
    EXPECT_TRUE(root.ConnectAndLogIn(server.Port())) << server.LogText().toStdString();
    EXPECT_FALSE(server.LogText().contains(QStringLiteral("which other hosts may reach"))) << server.LogText().toStdString();
    ASSERT_TRUE(server.Stop());

    ASSERT_EQ(::chmod(ini.constData(), 0644), 0);
    ASSERT_TRUE(server.SetPassword("root", "pw"));
    EXPECT_EQ(mode(), 0600) << "a file readable by all, rewritten with a password";
    QFile file(server.IniPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("root=$6$"));
}

// A settings file that cannot be read (a folder in its place, a file the server may not read,
// binary data) is told once, in one line, in the server's log; the built-in account serves.
TEST_F(VlndbServerTest, ASettingsFileThatCannotBeReadIsToldInOneLine)
{
    const QByteArray random = testsupport::NoiseBytes(4096);
    const struct {
        const char* what;
        const char* problem;
    } cases[] = {
        {"folder", "not a regular file"},
        {"no access", "Permission denied"},
        {"binary", "it holds binary data, not settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::VlndbServer own;
        const QByteArray ini = QFile::encodeName(own.IniPath());
        const QByteArray what(c.what);
        if (what == "folder") {
            ASSERT_TRUE(QDir().mkpath(own.IniPath()));
        } else {
            QFile file(own.IniPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(what == "binary" ? random : QByteArray("[Server]\r\nPort=3307\r\n[Accounts]\r\nroot=\r\n"));
        }
        if (what == "no access") {
            ASSERT_EQ(::chmod(ini.constData(), 0), 0);
            if (::geteuid() == 0) {
                // Root reads any file: the server gives up overriding file modes.
                const QStringList setpriv{QStringLiteral("/usr/bin/setpriv"),
                                          QStringLiteral("--bounding-set=-dac_override,-dac_read_search"), QStringLiteral("--")};
                if (QProcess::execute(setpriv.first(), setpriv.mid(1) + QStringList{QStringLiteral("true")}) != 0) {
                    if (!qEnvironmentVariableIsEmpty("VORLANE_CI"))
                        ADD_FAILURE() << "root here cannot give up overriding file modes (setpriv --bounding-set)";
                    continue;
                }
                own.SetWrapper(setpriv);
            }
        }
        ASSERT_TRUE(own.Start()) << own.LogText().toStdString();
        RawClient root;
        EXPECT_TRUE(root.ConnectAndLogIn(own.Port())) << own.LogText().toStdString();
        const QString told = QStringLiteral("The settings file \"%1\" could not be read (").arg(QDir::toNativeSeparators(own.IniPath()));
        EXPECT_TRUE(WaitUntil([&] { return own.LogText().contains(told); }, 5000)) << own.LogText().toStdString();
        ASSERT_TRUE(own.Stop());
        const QString log = own.LogText();
        EXPECT_EQ(log.count(QStringLiteral("could not be read")), 1) << log.toStdString();
        const qsizetype at = log.indexOf(told);
        const QString line = log.mid(at, log.indexOf(u'\n', at) - at);
        EXPECT_TRUE(line.contains(QString::fromLatin1(c.problem)) && line.contains(QStringLiteral("its built-in defaults are used")))
            << line.toStdString();
        ::chmod(ini.constData(), 0700);
    }
}

// Eight clients each sending a statement of 60 MB (under the block limit) at once, as a broken or
// hostile client might: what they send is held within one budget for all of them (a statement
// past it is refused with an error and a line, and its connection goes on), and what the server
// took goes back once they have been answered and have gone. A statement whose text holds its
// value (single quotes) is not kept prepared with all of its text.
TEST_F(VlndbServerTest, LargeStatementsOfManyClientsShareOneBudgetAndTheirMemoryGoesBack)
{
    StartWith({});
    const qint64 pid = server.ProcessId();
    auto resident = [&] { return StatusValue(pid, "VmRSS") * 1024; };
    // The peak is counted from here on (the kernel's own reset of it).
    auto resetPeak = [&] {
        QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
        return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
    };
    constexpr qint64 kMB = 1024 * 1024;
    const QByteArray text(60 * kMB - 64, 'x');
    const QByteArray length = QByteArray::number(text.size());
    const QByteArray doubleQuoted = "select length(\"" + text + "\")";
    const QByteArray singleQuoted = "select length('" + text + "')";
    RawClient first;
    ASSERT_TRUE(first.ConnectAndLogIn(server.Port()));
    ASSERT_EQ(first.Query("select 1").Field(), "1");
    const qint64 before = resident();
    ASSERT_GT(before, 0);

    for (const QByteArray* statement : {&doubleQuoted, &singleQuoted}) {
        const Reply r = first.Query(*statement);
        EXPECT_EQ(r.error, 0u) << r.message.toStdString();
        EXPECT_EQ(r.Field(), length);
    }
    EXPECT_EQ(first.Query("select 2").Field(), "2");
    EXPECT_TRUE(WaitUntil([&] { return resident() - before < testsupport::MemoryBound(48 * kMB); }, 10000))
        << "the server keeps " << (resident() - before) / kMB << " MB after two statements of 60 MB";

    ASSERT_TRUE(resetPeak());
    constexpr int kClients = 8;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(clients.back()->ConnectAndLogIn(server.Port()));
    }
    std::vector<std::future<Reply>> replies;
    for (int i = 0; i < kClients; ++i)
        replies.push_back(std::async(std::launch::async, [&, i] {
            return clients[size_t(i)]->Query(i % 2 ? singleQuoted : doubleQuoted);
        }));
    int answered = 0, refused = 0;
    for (int i = 0; i < kClients; ++i) {
        const Reply r = replies[size_t(i)].get();
        ASSERT_TRUE(r.complete) << "client " << i;
        if (r.error == 0) {
            EXPECT_EQ(r.Field(), length);
            ++answered;
            continue;
        }
        EXPECT_EQ(r.message, "Server busy: statements being received hold more than 134217728 bytes; try again later");
        ++refused;
        // It stays in step: its next statement is answered.
        EXPECT_EQ(clients[size_t(i)]->Query("select 3").Field(), "3") << "client " << i;
    }
    EXPECT_GE(answered, 1);
    EXPECT_GE(refused, 1);
    // Those received within the budget run side by side, each taking several times its size while
    // it is parsed and answered (about 450 MB for 60 MB); the refused ones take nothing.
    const qint64 peak = PeakResidentBytes(pid) - before;
    EXPECT_LT(peak, testsupport::MemoryBound(1200 * kMB)) << "the server grew by " << peak / kMB << " MB";
    EXPECT_TRUE(server.LogText().contains("statements being received hold all the memory allowed"));
    std::cout << "[ figures  ] eight statements of 60 MB at once: " << answered << " answered, " << refused
              << " refused, the server grew by " << peak / kMB << " MB" << std::endl;

    clients.clear();
    first.Close();
    EXPECT_TRUE(WaitUntil([&] { return resident() - before < testsupport::MemoryBound(48 * kMB); }, 10000))
        << "the server keeps " << (resident() - before) / kMB << " MB after its clients have gone";
}
