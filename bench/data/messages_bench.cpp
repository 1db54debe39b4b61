// Round trips of window messages to another process: a plain sent message and a WM_COPYDATA of
// 64 KB. A forked child serves the window; each benchmark reports the median and the 99th
// percentile of single round trips in microseconds besides Google Benchmark's mean.
#include "platform/win/Messages.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace win;

namespace {

HWND g_target = 0;

int serve(int writeFd)
{
    int argc = 1;
    char name[] = "messages_bench_peer";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    MessageWindow w(QStringLiteral("BenchPeer"), QStringLiteral("bench"), true, [](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        if (msg == WM_COPYDATA)
            return reinterpret_cast<const COPYDATASTRUCT*>(lp)->cbData;
        if (msg == WM_CLOSE)
            QCoreApplication::quit();
        return LRESULT(wp) + lp;
    });
    const HWND h = w.Handle();
    if (::write(writeFd, &h, sizeof h) != sizeof h)
        return 1;
    ::close(writeFd);
    return app.exec();
}

void report(benchmark::State& state, std::vector<double>& micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_SendMessageRoundTrip(benchmark::State& state)
{
    std::vector<double> micros;
    WPARAM i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const LRESULT r = SendMessage(g_target, WM_USER + 1, ++i, 1);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (r != LRESULT(i + 1)) {
            state.SkipWithError("wrong answer");
            break;
        }
    }
    report(state, micros);
}
BENCHMARK(BM_SendMessageRoundTrip)->MinTime(1.0);

void BM_CopyData64K(benchmark::State& state)
{
    QByteArray block(64 * 1024, 'v');
    COPYDATASTRUCT cds{14, DWORD(block.size()), block.data()};
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const LRESULT r = SendMessage(g_target, WM_COPYDATA, 0, LPARAM(&cds));
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (r != block.size()) {
            state.SkipWithError("wrong answer");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * block.size());
    report(state, micros);
}
BENCHMARK(BM_CopyData64K)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv)
{
    // A desktop of its own, so that a run never meets real programs.
    if (!std::getenv("VORLANE_DESKTOP")) {
        char dir[] = "/tmp/vorlane-bench-XXXXXX";
        if (!::mkdtemp(dir))
            return 1;
        ::setenv("VORLANE_DESKTOP", dir, 1);
    }
    int fds[2];
    if (::pipe(fds) != 0)
        return 1;
    // Fork before this process touches Qt or the message layer, so the child starts clean.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ::_exit(serve(fds[1]));
    }
    ::close(fds[1]);
    if (::read(fds[0], &g_target, sizeof g_target) != sizeof g_target)
        return 1;
    ::close(fds[0]);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    PostMessage(g_target, WM_CLOSE, 0, 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return 0;
}
