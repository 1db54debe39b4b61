// A site of players against one vlndb: a project of 200 pages of 10 items each, and N players,
// each from a loopback address of its own, that log in once and load a page every 2 s with the
// two selects a page change sends. A player that is refused, or whose link is lost, shows its
// title page for 3 s and then connects again for its next page, as the player does. Reports per
// load p50 and p99, failed loads (those not done within 5 s among them), refused log-ins apart,
// reconnects, and the server's CPU and memory beside the players' own CPU and the machine's
// load. Beside it, one connection in a tight loop of selects against a bare TCP round trip on
// the same machine, each round of selects paired with its own round of bare round trips.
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
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int kPages = 200;
const int kItemsPerPage = 10;
const int kLoadEveryMs = 2000;

double Micros(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Whether bytes[0...] hold one whole reply; its length, whether it failed, and its rows.
struct ReplyScan {
    bool complete = false;
    qsizetype length = 0;
    bool error = false;
    int rows = 0;
};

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
            at += 4 + qFromLittleEndian<quint32>(data + at);
            break;
        }
        case 1005:
        case 1006:
        case 1009:
            if (at + 4 > size)
                return s;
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

QByteArray Block(const QByteArray& statement)
{
    char len[4];
    qToLittleEndian(quint32(statement.size()), len);
    return QByteArray(len, 4) + statement;
}

// from: the address the connection comes from (0: the system's choice), on the loopback net.
int ConnectTo(quint16 port, quint32 from = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (from != 0) {
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(from);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

bool SendAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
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
    while (!whole(buffer)) {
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
    ok = ok && SendAll(fd, QByteArray("\x05root\n", 6) + QByteArray(4, '\0'));
    buffer.clear();
    ok = ok && ReadUntil(fd, buffer, [](const QByteArray& b) { return b.size() >= 2; }) &&
         qFromLittleEndian<quint16>(buffer.constData()) == 901;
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

// A player whose statement failed for want of its server (refused, or the link lost) shows its
// title page for 3 s and then loads its next page, which connects again.
const int kRetryAfterMs = 3000;
// A load not done within this time has failed: the screen waited too long for its page.
const int kLoadTimeoutMs = 5000;

struct Figures {
    std::mutex lock;
    std::vector<double> loadMicros;
    qint64 failed = 0;
    qint64 refused = 0;
    qint64 timedOut = 0;  // of the failed
    qint64 reconnects = 0;
    qint64 wrongRows = 0;
};

// Players of one thread, driven from one epoll set: each logs in (without waiting in the
// log-in), then loads a page (page row, then its items) every 2 s, starting at a random moment
// of the first 2 s.
void RunPlayers(quint16 port, int count, int firstPlayer, int seconds, unsigned seed, std::atomic<int>& ready,
                std::atomic<qint64>& startNs, Figures& figures)
{
    enum Step { kOff, kGreeting, kLogInCode, kUse, kIdle, kPageRow, kItems };
    struct Player {
        int fd = -1;
        Step step = kOff;
        int page = 1;
        Clock::time_point due, sent;
        QByteArray in;
    };
    std::mt19937 random(seed);
    std::vector<Player> players(static_cast<size_t>(count));
    std::vector<double> loads;
    qint64 failed = 0, refused = 0, timedOut = 0, reconnects = 0, wrongRows = 0;
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    bool running = false;  // counted from the start of the run on
    auto drop = [&](Player& p, Clock::time_point retryAt) {
        if (p.fd >= 0) {
            ::epoll_ctl(ep, EPOLL_CTL_DEL, p.fd, nullptr);
            ::close(p.fd);
        }
        p.fd = -1;
        p.step = kOff;
        p.in.clear();
        p.due = retryAt;
    };
    auto connect = [&](Player& p) {
        // Every player from an address of its own, as screens on a site are: 127.1.0.1 on.
        const quint32 number = quint32(firstPlayer) + quint32(&p - players.data());
        p.fd = ConnectTo(port, (127u << 24) | (1u << 16) | ((number / 250) << 8) | (number % 250 + 1));
        if (p.fd < 0) {
            ++refused;
            drop(p, Clock::now() + std::chrono::milliseconds(kRetryAfterMs));
            return;
        }
        p.step = kGreeting;
        p.sent = Clock::now();
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.u64 = size_t(&p - players.data());
        ::epoll_ctl(ep, EPOLL_CTL_ADD, p.fd, &ev);
    };
    // Not let in: its page is not shown, and it tries again after its title page.
    auto refuse = [&](Player& p) {
        ++refused;
        drop(p, Clock::now() + std::chrono::milliseconds(kRetryAfterMs));
    };
    // Its load failed (an error, the link lost, or no answer in time).
    auto fail = [&](Player& p, bool late) {
        if (running) {
            ++failed;
            timedOut += late;
        }
        drop(p, Clock::now() + std::chrono::milliseconds(kRetryAfterMs));
    };
    auto send = [&](Player& p, const QByteArray& bytes, Step next) {
        p.step = next;
        if (!SendAll(p.fd, bytes))
            fail(p, false);
    };
    char chunk[65536];
    epoll_event events[256];
    // Log-ins first, all at once as after a power cut; those refused try again in the run.
    const Clock::time_point loginsUntil = Clock::now() + std::chrono::seconds(60);
    auto loggingIn = [&] {
        return std::any_of(players.begin(), players.end(), [](const Player& p) { return p.step < kIdle && p.step != kOff; });
    };
    auto serveEvents = [&](int waitMs) {
        const int n = ::epoll_wait(ep, events, 256, waitMs);
        for (int e = 0; e < n; ++e) {
            Player& p = players[events[e].data.u64];
            if (p.fd < 0)
                continue;
            const ssize_t got = ::recv(p.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (got < 0 && errno == EAGAIN)
                continue;
            if (got <= 0) {
                if (p.step < kIdle)
                    refuse(p);
                else
                    fail(p, false);
                continue;
            }
            p.in.append(chunk, got);
            switch (p.step) {
            case kGreeting:
                if (p.in.contains("too many connections"))
                    refuse(p);
                else if (p.in.endsWith("Login: ")) {
                    p.in.clear();
                    send(p, QByteArray("\x05root\n", 6) + QByteArray(4, '\0'), kLogInCode);
                }
                break;
            case kLogInCode:
                if (p.in.size() < 2)
                    break;
                if (qFromLittleEndian<quint16>(p.in.constData()) != 901) {
                    refuse(p);
                    break;
                }
                p.in.remove(0, 2);
                send(p, Block("use vorlane"), kUse);
                break;
            default: {
                const ReplyScan s = ScanReply(p.in.constData(), p.in.size());
                if (!s.complete)
                    break;
                p.in.remove(0, s.length);
                if (s.error || p.step == kIdle) {
                    if (p.step == kUse)
                        refuse(p);
                    else
                        fail(p, false);
                    break;
                }
                if (p.step == kUse) {
                    p.step = kIdle;
                    if (running && p.due < Clock::now())
                        p.due = Clock::now();  // back after its title page: its next page now
                    break;
                }
                if (p.step == kPageRow) {
                    wrongRows += s.rows != 1;
                    send(p, ItemsSelect(p.page), kItems);
                    break;
                }
                wrongRows += s.rows != kItemsPerPage;
                const Clock::time_point done = Clock::now();
                // The first round of loads, while the server takes its pace, is not counted.
                const Clock::time_point start{std::chrono::nanoseconds(startNs.load())};
                if (p.sent >= start + std::chrono::milliseconds(kLoadEveryMs))
                    loads.push_back(Micros(done - p.sent));
                p.step = kIdle;
                p.due += std::chrono::milliseconds(kLoadEveryMs);
                if (p.due < done)
                    p.due = done;  // late: the next page follows at once
                break;
            }
            }
        }
    };
    // A few at a time, each answering its server at once, as players do.
    size_t unconnected = 0;
    auto inLogIn = [&] {
        return std::count_if(players.begin(), players.begin() + qsizetype(unconnected),
                             [](const Player& p) { return p.step != kOff && p.step < kIdle; });
    };
    while ((unconnected < players.size() || loggingIn()) && Clock::now() < loginsUntil) {
        for (qsizetype k = inLogIn(); k < 32 && unconnected < players.size(); ++k)
            connect(players[unconnected++]);
        serveEvents(unconnected < players.size() ? 0 : 5);
        const Clock::time_point now = Clock::now();
        for (size_t i = 0; i < unconnected; ++i) {
            Player& p = players[i];
            if (p.step != kOff && p.step < kIdle && now - p.sent > std::chrono::milliseconds(kLoadTimeoutMs))
                refuse(p);
        }
    }
    ++ready;
    while (startNs == 0)
        serveEvents(1);
    const Clock::time_point start{std::chrono::nanoseconds(startNs.load())};
    const Clock::time_point end = start + std::chrono::seconds(seconds);
    running = true;
    for (auto& p : players) {
        const Clock::time_point first = start + std::chrono::milliseconds(random() % kLoadEveryMs);
        p.due = p.step == kOff ? std::max(p.due, first) : first;
    }
    while (Clock::now() < end) {
        const Clock::time_point now = Clock::now();
        Clock::time_point next = end;
        for (auto& p : players) {
            if (p.step == kOff) {
                if (p.due <= now) {
                    ++reconnects;
                    connect(p);
                } else {
                    next = std::min(next, p.due);
                }
            } else if (p.step == kIdle) {
                if (p.due <= now) {
                    p.page = int(random() % kPages) + 1;
                    p.sent = now;
                    send(p, PageSelect(p.page), kPageRow);
                } else {
                    next = std::min(next, p.due);
                }
            } else if (now - p.sent > std::chrono::milliseconds(kLoadTimeoutMs)) {
                if (p.step < kIdle)
                    refuse(p);  // a log-in that never finished
                else
                    fail(p, true);
            }
        }
        const int waitMs = int(std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count()));
        serveEvents(std::min(waitMs, 5));
    }
    for (auto& p : players) {
        if (p.fd >= 0)
            ::close(p.fd);
    }
    ::close(ep);
    std::lock_guard<std::mutex> guard(figures.lock);
    figures.loadMicros.insert(figures.loadMicros.end(), loads.begin(), loads.end());
    figures.failed += failed;
    figures.refused += refused;
    figures.timedOut += timedOut;
    figures.reconnects += reconnects;
    figures.wrongRows += wrongRows;
}

// CPU seconds (user + system) the process has used so far; of them in the kernel, in *system.
double CpuSeconds(qint64 pid, double* system = nullptr)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (system)
        *system = double(fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
    return double(fields.value(11).toLongLong() + fields.value(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

int ThreadCount(qint64 pid)
{
    return static_cast<int>(QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

double Percentile(std::vector<double>& v, double p)
{
    if (v.empty())
        return 0;
    const size_t k = std::min(v.size() - 1, size_t(p * double(v.size())));
    std::nth_element(v.begin(), v.begin() + qsizetype(k), v.end());
    return v[k];
}

void SiteRun(testsupport::VlndbServer& server, int clients, int seconds, int threads)
{
    Figures figures;
    std::atomic<int> ready{0};
    std::atomic<qint64> startNs{0};
    std::vector<std::thread> pool;
    const Clock::time_point loginStart = Clock::now();
    for (int t = 0; t < threads; ++t) {
        const int share = clients / threads + (t < clients % threads ? 1 : 0);
        const int first = t * (clients / threads) + qMin(t, clients % threads);
        pool.emplace_back([&, share, first, t] {
            RunPlayers(server.Port(), share, first, seconds, unsigned(t + 1), ready, startNs, figures);
        });
    }
    while (ready < threads)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double loginSeconds = Micros(Clock::now() - loginStart) / 1e6;
    const qint64 pid = server.ProcessId();
    const double cpuBefore = CpuSeconds(pid);
    const double playersCpuBefore = CpuSeconds(::getpid());
    const Clock::time_point start = Clock::now();
    startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch()).count();
    // The server's memory is sampled while the players run.
    qint64 rssPeakKb = 0;
    while (Clock::now() < start + std::chrono::seconds(seconds)) {
        rssPeakKb = std::max(rssPeakKb, platform::ProcessStatusBytes("VmRSS", pid) / 1024);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    const double cpu = CpuSeconds(pid) - cpuBefore;
    const double playersCpu = CpuSeconds(::getpid()) - playersCpuBefore;
    const double wall = Micros(Clock::now() - start) / 1e6;
    const int threadsOfServer = ThreadCount(pid);
    for (auto& t : pool)
        t.join();
    std::vector<double>& v = figures.loadMicros;
    const size_t loads = v.size();
    const double p50 = Percentile(v, 0.50), p99 = Percentile(v, 0.99), worst = Percentile(v, 1.0);
    std::printf("site: %d players, %d s: %zu loads after the first 2 s (%.0f/s), p50 %.2f ms, p99 %.2f ms, max %.1f ms; "
                "failed loads %lld (%lld not done within %d s), refused log-ins %lld, reconnects %lld, wrong row counts %lld; "
                "log-ins took %.1f s\n",
                clients, seconds, loads, double(loads) / qMax(1.0, wall - kLoadEveryMs / 1000.0), p50 / 1000, p99 / 1000,
                worst / 1000, static_cast<long long>(figures.failed), static_cast<long long>(figures.timedOut),
                kLoadTimeoutMs / 1000, static_cast<long long>(figures.refused), static_cast<long long>(figures.reconnects),
                static_cast<long long>(figures.wrongRows), loginSeconds);
    double load[3] = {};
    ::getloadavg(load, 3);
    std::printf("      server: CPU %.1f%% of one core, resident %lld MB (peak while loading), %d threads; "
                "the players' CPU %.1f%% of one core; load %.1f on %u cores\n",
                100.0 * cpu / wall, static_cast<long long>(rssPeakKb / 1024), threadsOfServer, 100.0 * playersCpu / wall,
                load[0], std::thread::hardware_concurrency());
    std::fflush(stdout);
}

// What one side of a round trip spent: CPU time and context switches (a thread put to sleep or
// set aside). Read for the whole server process, and for this process's own threads.
struct SideCost {
    double cpuSeconds = 0;
    double systemSeconds = 0;  // of them in the kernel
    qint64 switches = 0;
    std::map<QString, qint64> switchesOfThread;  // of another process: by thread
};

// Context switches from before to after; of another process, over the threads that lived
// throughout (one that ended took its count with it).
qint64 SwitchesBetween(const SideCost& before, const SideCost& after)
{
    if (before.switchesOfThread.empty())
        return after.switches - before.switches;
    qint64 n = 0;
    for (const auto& [thread, count] : after.switchesOfThread) {
        const auto found = before.switchesOfThread.find(thread);
        if (found != before.switchesOfThread.end())
            n += count - found->second;
    }
    return n;
}

SideCost ServerCost(qint64 pid)
{
    SideCost c;
    c.cpuSeconds = CpuSeconds(pid, &c.systemSeconds);
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks + QLatin1Char('/') + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                c.switchesOfThread[task] += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    return c;
}

SideCost OwnCost()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    SideCost c;
    c.systemSeconds = double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6;
    c.cpuSeconds = c.systemSeconds + double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6;
    c.switches = u.ru_nvcsw + u.ru_nivcsw;
    return c;
}

// The other end of a bare round trip: answers every whole request with the answer at once.
void AnswerRequests(int fd, qsizetype requestSize, const QByteArray& answer)
{
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    char buffer[65536];
    qsizetype got = 0;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        for (got += n; got >= requestSize; got -= requestSize) {
            if (::send(fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL) != answer.size())
                return;
        }
    }
}

// An answerer in a process of its own, as the server is: a round trip to it switches between
// processes on each side (address spaces included), as one to the server does. Forked before it
// is connected to; it ends when its one connection does.
class AnswerProcess {
public:
    AnswerProcess(qsizetype requestSize, const QByteArray& answer)
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            if (listener >= 0)
                ::close(listener);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only system calls from here: the child of a process with threads.
            const int fd = ::accept(listener, nullptr, nullptr);
            if (fd >= 0)
                AnswerRequests(fd, requestSize, answer);
            ::_exit(0);
        }
        ::close(listener);
        if (pid_ > 0)
            port_ = ntohs(addr.sin_port);
    }
    ~AnswerProcess()
    {
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    AnswerProcess(const AnswerProcess&) = delete;
    AnswerProcess& operator=(const AnswerProcess&) = delete;
    quint16 Port() const { return port_; }
    qint64 ProcessId() const { return pid_; }

private:
    pid_t pid_ = -1;
    quint16 port_ = 0;
};

// One connection in a tight loop: the page-row select through vlndb, and bare TCP round trips
// with a request of the same size and an answer of the select's reply's size, to a process of
// their own (the fair comparison: vlndb is one too) and to a thread of this process (no switch of
// address space between the two ends). The client's side is the same for all: one send, then
// reads until the whole answer is in.
void SingleConnection(testsupport::VlndbServer& server, int seconds)
{
    const QByteArray request = PageSelect(7);
    const int db = LogIn(server.Port());
    qsizetype replyBytes = 0;
    {
        char buffer[65536];
        while (db >= 0 && SendAll(db, request) && replyBytes == 0) {
            const ssize_t n = ::recv(db, buffer, sizeof buffer, 0);
            if (n <= 0 || !ScanReply(buffer, n).complete)
                break;
            replyBytes = n;
        }
    }
    if (replyBytes <= 0) {
        std::printf("single connection: no select answered\n");
        return;
    }
    const QByteArray answer(replyBytes, 'r');
    AnswerProcess otherProcess(request.size(), answer);
    const int bare = ConnectTo(otherProcess.Port());
    testsupport::LoopbackListener sameProcess([&](int fd, int) { AnswerRequests(fd, request.size(), answer); });
    const int bareThread = ConnectTo(sameProcess.Port());
    struct Round {
        double perSecond = 0;
        double peerCpuMicros = 0, ownCpuMicros = 0;  // per round trip
        double peerSystemMicros = 0, ownSystemMicros = 0;
        double peerSwitches = 0, ownSwitches = 0;    // per round trip
    };
    // The same select through the model's SQL client, as players send it.
    tSQLSession session;
    session.SetPort(server.Port());
    const bool sessionUp = session.Connect(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(), QStringLiteral("vorlane"));
    const QString statement = QString::fromLatin1(request.mid(4));
    // One round trip over the socket fd (-1: through the client); false when it failed.
    char buffer[65536];
    auto trip = [&](int fd, bool select) {
        if (fd < 0) {
            const auto r = session.Query(statement);
            return r && r->RowCount() == 1;
        }
        if (!SendAll(fd, request))
            return false;
        qsizetype have = 0;
        for (;;) {
            const ssize_t n = ::recv(fd, buffer + have, sizeof buffer - size_t(have), 0);
            if (n <= 0)
                return false;
            have += n;
            if (select ? ScanReply(buffer, have).complete : have >= replyBytes)
                return true;
        }
    };
    // peer: the process at the other end (0: this one).
    auto roundTrips = [&](int fd, bool select, qint64 peer, double forSeconds) {
        Round round;
        qint64 count = 0;
        const SideCost peerBefore = peer ? ServerCost(peer) : SideCost(), ownBefore = OwnCost();
        const Clock::time_point start = Clock::now();
        const Clock::time_point until = start + std::chrono::milliseconds(qint64(forSeconds * 1000));
        while (Clock::now() < until) {
            for (int i = 0; i < 100; ++i, ++count) {
                if (!trip(fd, select))
                    return round;
            }
        }
        const double wall = Micros(Clock::now() - start) / 1e6;
        const SideCost peerAfter = peer ? ServerCost(peer) : SideCost(), ownAfter = OwnCost();
        round.perSecond = double(count) / wall;
        round.peerCpuMicros = 1e6 * (peerAfter.cpuSeconds - peerBefore.cpuSeconds) / double(count);
        round.ownCpuMicros = 1e6 * (ownAfter.cpuSeconds - ownBefore.cpuSeconds) / double(count);
        round.peerSystemMicros = 1e6 * (peerAfter.systemSeconds - peerBefore.systemSeconds) / double(count);
        round.ownSystemMicros = 1e6 * (ownAfter.systemSeconds - ownBefore.systemSeconds) / double(count);
        round.peerSwitches = double(SwitchesBetween(peerBefore, peerAfter)) / double(count);
        round.ownSwitches = double(SwitchesBetween(ownBefore, ownAfter)) / double(count);
        return round;
    };
    // Alternated in short rounds, so that all see the same machine. Each round's selects are
    // measured against that round's bare round trips, so that a round the machine slowed for
    // both gives the same ratio; the median round's ratio counts, and each kind's best round
    // gives its costs.
    Round bestBare, bestThread, bestSelect, bestClient;
    std::vector<double> ratios, clientRatios, clientCpuRatios;
    // Many short rounds: the median of their pairs holds against the machine's swings.
    const int rounds = std::max(8, seconds * 2);
    auto keepBest = [](Round& best, const Round& r) {
        if (r.perSecond > best.perSecond)
            best = r;
    };
    for (int r = 0; r < rounds; ++r) {
        const Round bareRound = roundTrips(bare, false, otherProcess.ProcessId(), double(seconds) / rounds / 3);
        keepBest(bestThread, roundTrips(bareThread, false, 0, double(seconds) / rounds / 3));
        const Round selectRound = roundTrips(db, true, server.ProcessId(), double(seconds) / rounds / 3);
        keepBest(bestBare, bareRound);
        keepBest(bestSelect, selectRound);
        if (bareRound.perSecond > 0)
            ratios.push_back(selectRound.perSecond / bareRound.perSecond);
        if (sessionUp) {
            const Round clientRound = roundTrips(-1, true, server.ProcessId(), double(seconds) / rounds / 3);
            keepBest(bestClient, clientRound);
            if (selectRound.perSecond > 0)
                clientRatios.push_back(clientRound.perSecond / selectRound.perSecond);
            // The client's CPU per select against the raw client's in the round just before.
            if (selectRound.ownCpuMicros > 0)
                clientCpuRatios.push_back(clientRound.ownCpuMicros / selectRound.ownCpuMicros);
        }
    }
    double load[3] = {};
    ::getloadavg(load, 3);
    auto roundsText = [](const std::vector<double>& v) {
        QByteArray text;
        for (double x : v)
            text += QByteArray::number(x, 'f', 2) + ' ';
        return text.trimmed();
    };
    const QByteArray ratioRounds = roundsText(ratios), clientRounds = roundsText(clientRatios),
                     clientCpuRounds = roundsText(clientCpuRatios);
    std::printf("single connection: %.0f selects/s, bare TCP round trip %.0f/s to another process (best rounds): "
                "ratio %.2f, median of rounds paired (goal >= 0.80) [%s]; to a thread of the same process %.0f/s; "
                "load %.1f on %u cores\n",
                bestSelect.perSecond, bestBare.perSecond, Percentile(ratios, 0.5), ratioRounds.constData(),
                bestThread.perSecond, load[0], std::thread::hardware_concurrency());
    auto costs = [](const char* what, const Round& r, bool peer) {
        if (peer)
            std::printf("      per %s: other end %.1f us CPU (%.1f in the kernel), %.2f context switches; "
                        "client %.1f us CPU (%.1f), %.2f switches\n",
                        what, r.peerCpuMicros, r.peerSystemMicros, r.peerSwitches, r.ownCpuMicros, r.ownSystemMicros,
                        r.ownSwitches);
        else
            std::printf("      per %s: both ends %.1f us CPU (%.1f in the kernel), %.2f context switches\n", what,
                        r.ownCpuMicros, r.ownSystemMicros, r.ownSwitches);
    };
    std::printf("      request %lld bytes, reply %lld bytes\n", static_cast<long long>(request.size()),
                static_cast<long long>(replyBytes));
    costs("select", bestSelect, true);
    std::printf("      through the SQL client: %.0f selects/s, against the raw select %.2f, median of rounds paired [%s]\n",
                bestClient.perSecond, Percentile(clientRatios, 0.5), clientRounds.constData());
    costs("select through the SQL client", bestClient, true);
    std::printf("      the SQL client's CPU per select against the raw select's: %.2f, median of rounds paired "
                "(goal <= 1.20) [%s]\n",
                Percentile(clientCpuRatios, 0.5), clientCpuRounds.constData());
    costs("bare round trip to another process", bestBare, true);
    costs("bare round trip to a thread", bestThread, false);
    std::fflush(stdout);
    ::close(bare);
    ::close(bareThread);
    ::close(db);
}

// The project: 200 pages of 10 items, saved through the model as the editor saves them.
bool MakeProject(testsupport::VlndbServer& server)
{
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
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--clients")) {
            counts.clear();
            for (const QString& n : args[i + 1].split(QLatin1Char(',')))
                counts << n.toInt();
        } else if (args[i] == QLatin1String("--seconds")) {
            seconds = args[i + 1].toInt();
        } else if (args[i] == QLatin1String("--threads")) {
            threads = qMax(1, args[i + 1].toInt());
        } else if (args[i] == QLatin1String("--single-seconds")) {
            singleSeconds = args[i + 1].toInt();
        }
    }
    // Thousands of sockets in this process: every descriptor the system allows.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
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
    for (int n : counts) {
        if (n > 0)
            SiteRun(server, n, seconds, threads);
    }
    return 0;
}
