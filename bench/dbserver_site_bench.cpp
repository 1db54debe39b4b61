// A site of players against one vlndb: a project of 200 pages of 10 items each, and N players
// that log in once and load a page every 2 s with the two selects a page change sends. Reports
// per load p50 and p99, failed loads, reconnects, and the server's CPU and memory. Beside it, one
// connection in a tight loop of selects against a bare TCP round trip on the same machine.
//
//   dbserver_site_bench [--clients 1000,5000] [--seconds 20] [--threads 4] [--single-seconds 3]
//
// The server is build/bin/vlndb, or the one in $VORLANE_BIN (to measure another build).
#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "platform/process/ProcessMemory.h"
#include "testsupport/servers/LoopbackListener.h"
#include "testsupport/servers/VlndbServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int kPages = 200;
const int kItemsPerPage = 10;
// Serves as the period of each player, the span over which the first loads are spread and the
// warm-up left out of the figures. The report's text says "first 2 s" literally, so change both
// together.
const int kLoadEveryMs = 2000;

double Micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Whether bytes[0...] hold one whole reply; its length, whether it failed, and its rows.
struct ReplyScan {
    bool complete = false;
    // Bytes from the start of the buffer through the closing code; it stays 0 until `complete` is
    // set.
    qsizetype length = 0;
    bool error = false;
    int rows = 0;
};

// Walks the reply as a run of 16-bit little-endian codes, some followed by data, and stops at
// 1011. For example 1002, then 1003 with length 3 and "abc", then 1011 gives one row and a length
// of 2 + 9 + 2 = 13. It keeps no state between calls, so callers pass the whole buffer again after
// each read.
ReplyScan ScanReply(const char* data, qsizetype size)
{
    ReplyScan s;
    qsizetype at = 0;
    while (at + 2 <= size) {
        const quint16 code = qFromLittleEndian<quint16>(data + at);
        at += 2;
        switch (code) {
        case 1002:
            ++s.rows;
            break;
        case 1003:
        case 1004:
        case 1010: {
            if (at + 4 > size)
                return s;
            // The four bytes hold the length of the data that follows. If that data has not all
            // arrived, `at` passes `size`, the loop ends and the reply counts as incomplete.
            at += 4 + qFromLittleEndian<quint32>(data + at);
            break;
        }
        case 1005:
        case 1006:
        case 1009:
            if (at + 4 > size)
                return s;
            // Of these codes just 1009 can mark a failure, by a value other than zero. The scan
            // still goes on to 1011, so the length covers the failed reply too.
            if (code == 1009 && qFromLittleEndian<quint32>(data + at) != 0)
                s.error = true;
            at += 4;
            break;
        case 1011:
            s.complete = true;
            s.length = at;
            return s;
        default:
            break;
        }
    }
    return s;
}

// Puts a 32-bit little-endian length before the statement: "use vorlane" becomes 0B 00 00 00 and
// its 11 characters, 15 bytes in all.
QByteArray Block(const QByteArray& statement)
{
    char len[4];
    qToLittleEndian(quint32(statement.size()), len);
    return QByteArray(len, 4) + statement;
}

int ConnectTo(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // Without TCP_NODELAY the kernel may hold back a small request while earlier data is
    // unacknowledged, and that delay would show up in the timings.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool SendAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        // send may take just part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the peer into an error return; otherwise SIGPIPE would end the whole
        // benchmark.
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Reads until `whole` says the buffer holds what is wanted (5 s at most).
template <typename Whole>
bool ReadUntil(int fd, QByteArray& buffer, Whole whole)
{
    char chunk[65536];
    // The test comes before the first read, so bytes already in the buffer can satisfy it without
    // waiting.
    while (!whole(buffer)) {
        // The 5 s limit applies to each wait for data and starts anew after every chunk.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0)
            return false;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, n);
    }
    return true;
}

// A blocking log-in on the database "vorlane"; the socket, or -1.
int LogIn(quint16 port)
{
    const int fd = ConnectTo(port);
    if (fd < 0)
        return -1;
    QByteArray buffer;
    bool ok = ReadUntil(fd, buffer, [](const QByteArray& b) { return b.endsWith("Login: "); });
    // The sizes are given explicitly because the message contains zero bytes: six bytes for the
    // first part, then four zeros. Each step is chained with `ok`, so after a failure nothing more
    // is sent or awaited.
    ok = ok && SendAll(fd, QByteArray("\x05root\n", 6) + QByteArray(4, '\0'));
    // The prompt has to go, or its first two bytes would be read as the 16-bit answer code.
    buffer.clear();
    ok = ok && ReadUntil(fd, buffer, [](const QByteArray& b) { return b.size() >= 2; }) &&
         qFromLittleEndian<quint16>(buffer.constData()) == 901;
    // Drops the answer code and keeps whatever came after it, so the buffer starts where the next
    // reply does.
    buffer.remove(0, 2);
    ok = ok && SendAll(fd, Block("use vorlane")) &&
         ReadUntil(fd, buffer, [](const QByteArray& b) { return ScanReply(b.constData(), b.size()).complete; }) &&
         !ScanReply(buffer.constData(), buffer.size()).error;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray PageSelect(int page)
{
    return Block("select * from products where id=" + QByteArray::number(page) + " limit 1");
}

QByteArray ItemsSelect(int page)
{
    return Block("select * from dispitem where prodid=" + QByteArray::number(page) +
                 " order by depth limit 2147483647");
}

// Each thread gathers its own numbers and adds them here once, under the lock, when its run is
// over. SiteRun reads them after joining the threads and so needs no lock.
struct Figures {
    std::mutex lock;
    std::vector<double> loadMicros;
    qint64 failed = 0;
    qint64 reconnects = 0;
    qint64 wrongRows = 0;
};

// Players of one thread, driven from one epoll set: each loads a page (page row, then its items)
// every 2 s, starting at a random moment of the first 2 s.
void RunPlayers(quint16 port, int count, int seconds, unsigned seed, std::atomic<int>& ready,
                std::atomic<qint64>& startNs, Figures& figures)
{
    // `due` is the scheduled start of the next load, `sent` the start of the current one, and `in`
    // holds reply bytes until ScanReply finds a whole reply.
    struct Player {
        int fd = -1;
        int step = 0;  // 0 idle, 1 waiting for the page row, 2 for the items
        int page = 1;
        Clock::time_point due, sent;
        QByteArray in;
    };
    std::mt19937 random(seed);
    std::vector<Player> players(static_cast<size_t>(count));
    std::vector<double> loads;
    qint64 failed = 0, reconnects = 0, wrongRows = 0;
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    // The event carries the player's index, not its descriptor, so it still finds the player after
    // a reconnect. `players` is not resized after this, which keeps the indexes valid.
    auto watch = [&](size_t i) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, players[i].fd, &ev);
    };
    for (size_t i = 0; i < players.size(); ++i) {
        players[i].fd = LogIn(port);
        if (players[i].fd < 0) {
            ++failed;
            continue;
        }
        watch(i);
    }
    // Tells SiteRun that this thread's log-ins are done. The thread then waits for a start time
    // other than 0, so all threads begin on the same clock value and no log-in falls inside the
    // measured span.
    ++ready;
    while (startNs == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const Clock::time_point start{std::chrono::nanoseconds(startNs.load())};
    const Clock::time_point end = start + std::chrono::seconds(seconds);
    for (auto& p : players)
        p.due = start + std::chrono::milliseconds(random() % kLoadEveryMs);
    // Replaces the connection and forgets the load in progress. Closing the socket also takes it
    // out of the epoll set, so just the new one is added. `due` is left alone, so the player
    // starts another load on the next pass. If the log-in fails, `fd` stays -1 and the player sits
    // out the rest of the run. LogIn blocks, so the thread's other players wait meanwhile.
    auto fail = [&](Player& p) {
        ++failed;
        if (p.fd >= 0)
            ::close(p.fd);
        ++reconnects;
        p.fd = LogIn(port);
        p.step = 0;
        p.in.clear();
        if (p.fd >= 0)
            watch(size_t(&p - players.data()));
    };
    char chunk[65536];
    epoll_event events[256];
    while (Clock::now() < end) {
        const Clock::time_point now = Clock::now();
        Clock::time_point next = end;
        for (auto& p : players) {
            // Just idle players are looked at, so a player has one load in flight at most.
            if (p.step == 0 && p.fd >= 0) {
                if (p.due <= now) {
                    p.page = int(random() % kPages) + 1;
                    p.sent = now;
                    p.step = 1;
                    if (!SendAll(p.fd, PageSelect(p.page)))
                        fail(p);
                } else {
                    next = std::min(next, p.due);
                }
            }
        }
        // Waits until the next player is due, but 5 ms at most: 3.8 ms ahead gives 3, 40 ms gives
        // 5. The lower bound of 0 matters because a negative timeout makes epoll_wait block
        // without limit.
        const int waitMs = int(std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
        const int n = ::epoll_wait(ep, events, 256, std::min(waitMs, 5));
        for (int e = 0; e < n; ++e) {
            Player& p = players[events[e].data.u64];
            // One read per event is enough: the epoll set is level-triggered, so bytes left in the
            // socket raise the event again. MSG_DONTWAIT keeps this otherwise blocking socket from
            // stalling the other players.
            const ssize_t got = ::recv(p.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got <= 0) {
                if (got < 0 && errno == EAGAIN)
                    continue;
                fail(p);
                continue;
            }
            p.in.append(chunk, got);
            const ReplyScan s = ScanReply(p.in.constData(), p.in.size());
            if (!s.complete)
                continue;
            p.in.remove(0, s.length);
            // A whole reply for an idle player answers no request, so the connection is treated as
            // out of step and replaced.
            if (s.error || p.step == 0) {
                fail(p);
                continue;
            }
            if (p.step == 1) {
                // The id names a single saved page, so anything but one row is counted as wrong;
                // the load continues all the same.
                wrongRows += s.rows != 1;
                p.step = 2;
                if (!SendAll(p.fd, ItemsSelect(p.page)))
                    fail(p);
                continue;
            }
            wrongRows += s.rows != kItemsPerPage;
            // A load lasts from the pass that sent the page select to the end of the items reply.
            // One begun 1.9 s after the start is left out, one begun at 2.0 s is counted.
            const Clock::time_point done = Clock::now();
            // The first round of loads, while the server takes its pace, is not counted.
            if (p.sent < end && p.sent >= start + std::chrono::milliseconds(kLoadEveryMs))
                loads.push_back(Micros(done - p.sent));
            p.step = 0;
            // The next load is scheduled from the old due time, not from the finish, so slow
            // replies do not lower the load rate. Due at 3.0 s and done at 3.4 s, the next is due
            // at 5.0 s; done at 5.6 s, it is due at 5.6 s.
            p.due += std::chrono::milliseconds(kLoadEveryMs);
            if (p.due < done)
                p.due = done;  // late: the next page follows at once
        }
    }
    for (auto& p : players) {
        if (p.fd >= 0)
            ::close(p.fd);
    }
    ::close(ep);
    std::lock_guard<std::mutex> guard(figures.lock);
    figures.loadMicros.insert(figures.loadMicros.end(), loads.begin(), loads.end());
    figures.failed += failed;
    figures.reconnects += reconnects;
    figures.wrongRows += wrongRows;
}

// CPU seconds (user + system) the process has used so far.
double CpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The process name stands in parentheses and may contain spaces, so splitting starts after the
    // last ')'. Index 0 is then the state, and 11 and 12 are the user and system times in clock
    // ticks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

int ThreadCount(qint64 pid)
{
    // Linux keeps one folder per thread under /proc/<pid>/task.
    return static_cast<int>(QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

double Percentile(std::vector<double>& v, double p)
{
    if (v.empty())
        return 0;
    // With five values, 0.50 gives index 2, the third smallest; 1.0 would give 5 and is cut to 4,
    // the largest.
    const size_t k = std::min(v.size() - 1, size_t(p * double(v.size())));
    // Puts the wanted value in its sorted place without a full sort. It reorders `v`, which does
    // no harm to later calls on the same vector.
    std::nth_element(v.begin(), v.begin() + qsizetype(k), v.end());
    return v[k];
}

// Runs one group of players: starts the threads, waits for their log-ins, releases them together,
// watches the server meanwhile and prints the merged figures. The threads hold references to the
// locals here, so they have to be joined before it returns.
void SiteRun(testsupport::VlndbServer& server, int clients, int seconds, int threads)
{
    Figures figures;
    std::atomic<int> ready{0};
    std::atomic<qint64> startNs{0};
    std::vector<std::thread> pool;
    const Clock::time_point loginStart = Clock::now();
    for (int t = 0; t < threads; ++t) {
        // The remainder goes to the first threads: 10 players on 4 threads make 3, 3, 2 and 2.
        const int share = clients / threads + (t < clients % threads ? 1 : 0);
        pool.emplace_back([&, share, t] {
            // The seed depends on the thread number alone, so each run draws the same random
            // sequences.
            RunPlayers(server.Port(), share, seconds, unsigned(t + 1), ready, startNs, figures);
        });
    }
    while (ready < threads)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double loginSeconds = Micros(Clock::now() - loginStart) / 1e6;
    const qint64 pid = server.ProcessId();
    // Read after the log-ins, so their cost is not part of the reported CPU share.
    const double cpuBefore = CpuSeconds(pid);
    const Clock::time_point start = Clock::now();
    // Storing the start time is what releases the waiting threads.
    startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    // The server's memory is sampled while the players run.
    qint64 rssPeakKb = 0;
    while (Clock::now() < start + std::chrono::seconds(seconds)) {
        // Sampled every 200 ms, so a shorter peak can go unseen.
        rssPeakKb = std::max(rssPeakKb, platform::ProcessStatusBytes("VmRSS", pid) / 1024);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const double cpu = CpuSeconds(pid) - cpuBefore;
    const double wall = Micros(Clock::now() - start) / 1e6;
    const int threadsOfServer = ThreadCount(pid);
    for (auto& t : pool)
        t.join();
    std::vector<double>& v = figures.loadMicros;
    const size_t loads = v.size();
    const double p50 = Percentile(v, 0.50), p99 = Percentile(v, 0.99), worst = Percentile(v, 1.0);
    // The rate leaves out the warm-up: 20 s of wall time divides the loads by 18. The minimum of 1
    // avoids a zero or negative divisor in runs of about 2 s or less.
    std::printf("site: %d players, %d s: %zu loads after the first 2 s (%.0f/s), p50 %.2f ms, p99 %.2f ms, max %.1f ms; "
                "failed loads %lld, reconnects %lld, wrong row counts %lld; log-ins took %.1f s\n",
                clients, seconds, loads, double(loads) / qMax(1.0, wall - kLoadEveryMs / 1000.0), p50 / 1000, p99 / 1000, worst / 1000,
                static_cast<long long>(figures.failed), static_cast<long long>(figures.reconnects),
                static_cast<long long>(figures.wrongRows), loginSeconds);
    // The share is of one core, so a server with several busy threads can exceed 100%: 30 s of CPU
    // in 20 s is 150%.
    std::printf("      server: CPU %.1f%% of one core, resident %lld MB (peak while loading), %d threads\n",
                100.0 * cpu / wall, static_cast<long long>(rssPeakKb / 1024), threadsOfServer);
    std::fflush(stdout);
}

// One connection in a tight loop: the page-row select through vlndb, and a bare TCP round trip
// of the same request size to a thread of this process that answers at once.
void SingleConnection(testsupport::VlndbServer& server, int seconds)
{
    const QByteArray request = PageSelect(7);
    // Sends back whatever it receives until the other side closes, so the bare answer is as long
    // as the request.
    testsupport::LoopbackListener echo([](int fd, int) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0 || ::send(fd, buffer, size_t(n), MSG_NOSIGNAL) != n)
                break;
        }
    });
    const int bare = ConnectTo(echo.Port());
    const int db = LogIn(server.Port());
    // Returns round trips per second, or -1 once a connection fails. One request is in flight at a
    // time, so each reply starts at the front of the buffer. A reply that filled all 65,536 bytes
    // would leave recv no room, and its 0 would count as a failure.
    auto roundTrips = [&](bool select, double forSeconds) {
        char buffer[65536];
        qint64 count = 0;
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(qint64(forSeconds * 1000));
        while (Clock::now() < until) {
            // The clock is checked once per 100 trips, which keeps its cost out of the rate.
            for (int i = 0; i < 100; ++i, ++count) {
                if (!SendAll(select ? db : bare, request))
                    return -1.0;
                qsizetype have = 0;
                for (;;) {
                    const ssize_t n = ::recv(select ? db : bare, buffer + have, sizeof buffer - size_t(have), 0);
                    if (n <= 0)
                        return -1.0;
                    have += n;
                    if (select ? ScanReply(buffer, have).complete : have >= request.size())
                        break;
                }
            }
        }
        return double(count) / forSeconds;
    };
    // Alternated in short rounds, so that both see the same machine; the best round of each counts.
    double bestBare = 0, bestSelect = 0;
    const int rounds = 4;
    for (int r = 0; r < rounds; ++r) {
        // Each kind gets `seconds` in total: 4 s makes four rounds of 1 s for each, 8 s
        // altogether. A failed round returns -1 and cannot replace the best so far.
        bestBare = std::max(bestBare, roundTrips(false, double(seconds) / rounds));
        bestSelect = std::max(bestSelect, roundTrips(true, double(seconds) / rounds));
    }
    std::printf("single connection: %.0f selects/s, bare TCP round trip %.0f/s: ratio %.2f (goal >= 0.80)\n",
                bestSelect, bestBare, bestBare > 0 ? bestSelect / bestBare : 0.0);
    std::fflush(stdout);
    ::close(bare);
    ::close(db);
}

// The project: 200 pages of 10 items, saved through the model as the editor saves them.
bool MakeProject(testsupport::VlndbServer& server)
{
    // Neither the schema call nor the session is given a port, so the default must be set first.
    tSQLSession::SetDefaultPort(server.Port());
    QStringList lines;
    QString error;
    if (!LoadSchemaResource("VORLANESQLITE", lines, error) ||
        !SyncDatabaseSchema("127.0.0.1", "root", "", "vorlane", lines, error)) {
        std::fprintf(stderr, "schema: %s\n", qPrintable(error));
        return false;
    }
    tVorlaneSession session("127.0.0.1", "root", "", "");
    for (int p = 1; p <= kPages; ++p) {
        auto* page = new tVorlaneProduct(&session);  // registered: the session owns it
        page->title = QStringLiteral("Page %1").arg(p);
        page->pageId = QStringLiteral("P%1").arg(p);
        for (int i = 0; i < kItemsPerPage; ++i) {
            auto item = std::make_unique<tDisplayItem>();
            item->depth = i;
            item->x = i * 10;
            item->name = QStringLiteral("item %1").arg(i);
            item->filename = QStringLiteral("media\\picture%1.jpg").arg(i);
            page->AddItem(std::move(item));
        }
        // RunPlayers asks for ids 1 to 200 directly, so page p has to be stored as row p. Any
        // other numbering would make its selects miss, so the run stops here.
        if (!page->Save() || page->id != p) {
            std::fprintf(stderr, "page %d was not saved as row %d\n", p, page->id);
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts = {1000, 5000};
    int seconds = 20, threads = 4, singleSeconds = 4;
    const QStringList args = app.arguments();
    // Options come in pairs of name and value. An unknown name is skipped with its value, and a
    // last name without a value is ignored.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--clients")) {
            counts.clear();
            for (const QString& n : args[i + 1].split(QLatin1Char(',')))
                counts << n.toInt();
        } else if (args[i] == QLatin1String("--seconds")) {
            seconds = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--threads")) {
            // At least one thread, because SiteRun divides the players by this number.
            threads = qMax(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--single-seconds")) {
            singleSeconds = args[i + 1].toInt();
        }
    }
    // Thousands of sockets in this process: every descriptor the system allows.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        // Raises the soft limit to the hard one, which a process may do without special rights.
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        std::printf("descriptor limit %llu\n", static_cast<unsigned long long>(files.rlim_cur));
    }
    testsupport::VlndbServer server;
    server.SetSetting("Accounts", "root", "");
    if (!server.Start() || !MakeProject(server)) {
        std::fprintf(stderr, "no server\n");
        return 1;
    }
    std::printf("server: %s, project of %d pages and %d items\n", qPrintable(server.HomeFolder()), kPages,
                kPages * kItemsPerPage);
    if (singleSeconds > 0)
        SingleConnection(server, singleSeconds);
    // A count that is zero or not a number is passed over. The runs share one server and project,
    // one after the other.
    for (int n : counts) {
        if (n > 0)
            SiteRun(server, n, seconds, threads);
    }
    return 0;
}
