// MS/TP node over a pseudo-terminal: processor use of the node's loop alone on
// the line and passing the token with a peer master, and the time from a
// received token or Poll For Master to the first octet of the node's answer.
// Run: build/bench/bench_mstp (about 25 s).
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "links/mstp_frame.h"
#include "links/mstp_stack.h"
#include "testsupport/mstp_peer.h"
#include "testsupport/pty.h"

namespace {

using Clock = std::chrono::steady_clock;

double ThreadCpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Runs the node's worker loop on a thread of our own for wallSeconds after
// warmSeconds, and returns the share of one core that the loop used.
double NodeCpuShare(CMSTPStack& node, double warmSeconds, double wallSeconds) {
    std::atomic<double> share{0};
    std::thread worker([&] {
        auto start = Clock::now();
        auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        while (elapsed() < warmSeconds) {
            node.RunPass();
        }
        double cpu = ThreadCpuSeconds();
        auto measured = Clock::now();
        while (elapsed() < warmSeconds + wallSeconds) {
            node.RunPass();
        }
        double wall = std::chrono::duration<double>(Clock::now() - measured).count();
        share = (ThreadCpuSeconds() - cpu) / wall;
    });
    worker.join();
    return share;
}

// Reads and drops whatever the node sends, as a line with no other master.
struct Drain {
    explicit Drain(int fd) : reader(fd) {
        thread = std::thread([this] {
            while (!stop) {
                reader.Read(50);
            }
        });
    }
    ~Drain() {
        stop = true;
        thread.join();
    }
    peer::FrameReader reader;
    std::atomic<bool> stop{false};
    std::thread thread;
};

void Quiet(CMSTPStack& node) {
    node.SetLogSink([](unsigned, const std::string&) {});
}

void NoCallback(const uint8_t*, uint16_t, uint8_t) {}

void BM_MSTPAloneWhilePolling(benchmark::State& state) {
    PtyPort pty(60);
    CMSTPStack node(nullptr);
    Quiet(node);
    node.ConnectInline(NoCallback, 60, 38400, 3);
    Drain drain(pty.master);
    for (auto _ : state) {
        // Lost token, token created, polling all 127 other stations.
        state.counters["cpu_pct"] = 100 * NodeCpuShare(node, 0, 5);
    }
    node.Disconnect();
}
BENCHMARK(BM_MSTPAloneWhilePolling)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_MSTPAloneAsSoleMaster(benchmark::State& state) {
    PtyPort pty(61);
    CMSTPStack node(nullptr);
    Quiet(node);
    node.Nmax_master = 7;  // sole master after one short polling round
    node.ConnectInline(NoCallback, 61, 38400, 3);
    Drain drain(pty.master);
    for (auto _ : state) {
        state.counters["cpu_pct"] = 100 * NodeCpuShare(node, 2, 5);
    }
    node.Disconnect();
}
BENCHMARK(BM_MSTPAloneAsSoleMaster)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_MSTPTokenPassingWithPeer(benchmark::State& state) {
    PtyPort pty(62);
    CMSTPStack node(nullptr);
    Quiet(node);
    node.Nmax_master = 7;
    node.ConnectInline(NoCallback, 62, 38400, 3);
    peer::Master peer(pty.master, 1, 7);
    peer.Start();
    for (auto _ : state) {
        int tokens = peer.tokensReceived;
        state.counters["cpu_pct"] = 100 * NodeCpuShare(node, 2, 5);
        state.counters["tokens_per_s"] = (peer.tokensReceived - tokens) / 7.0;
    }
    peer.Stop();
    node.Disconnect();
    std::vector<double> answers = peer.tokenAnswerMs;
    std::sort(answers.begin(), answers.end());
    if (!answers.empty()) {
        state.counters["token_answer_p50_ms"] = answers[answers.size() / 2];
        state.counters["token_answer_p99_ms"] = answers[answers.size() * 99 / 100];
        state.counters["token_answer_max_ms"] = answers.back();
        state.counters["token_answers"] = static_cast<double>(answers.size());
    }
}
BENCHMARK(BM_MSTPTokenPassingWithPeer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Poll For Master from station 2 every 30 ms; the node answers from its worker.
void BM_MSTPPollForMasterAnswer(benchmark::State& state) {
    PtyPort pty(63);
    CMSTPStack node;
    Quiet(node);
    node.Connect(NoCallback, 63, 38400, 5);
    peer::FrameReader reader(pty.master);
    std::vector<double> answers;
    for (auto _ : state) {
        for (int i = 0; i < 200; i++) {
            auto sent = Clock::now();
            peer::WriteAll(pty.master, peer::Encode(FRAME_TYPE_POLL_FOR_MASTER, 5, 2));
            auto reply = reader.Read(300);
            if (reply && reply->type == FRAME_TYPE_REPLY_TO_POLL_FOR_MASTER) {
                answers.push_back(
                    std::chrono::duration<double, std::milli>(reply->firstOctet - sent).count());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
    }
    node.Disconnect();
    std::sort(answers.begin(), answers.end());
    if (!answers.empty()) {
        state.counters["answer_p50_ms"] = answers[answers.size() / 2];
        state.counters["answer_p99_ms"] = answers[answers.size() * 99 / 100];
        state.counters["answer_max_ms"] = answers.back();
        state.counters["answers"] = static_cast<double>(answers.size());
    }
}
BENCHMARK(BM_MSTPPollForMasterAnswer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Token use on the node's own worker thread, with the scheduling it gets: the
// peer (station 1) passes the token and measures from its token's last octet
// written to the first octet of the node's next frame; with Tusage_timeout
// 20 ms it sends the token again when the node is later than that. The peer
// stands in for a device with a processor of its own, so it runs real-time
// where allowed. OSTREL_MSTP_SECONDS sets the run's length (default 20 s);
// bench/mstp_load_bench.sh runs it idle and with every core busy.
void BM_MSTPTokenUseLatency(benchmark::State& state) {
    const char* pszSeconds = getenv("OSTREL_MSTP_SECONDS");
    const int iSeconds = pszSeconds != nullptr ? std::max(1, atoi(pszSeconds)) : 20;
    PtyPort pty(64);
    CMSTPStack node;
    Quiet(node);
    node.Nmax_master = 7;
    node.Connect(NoCallback, 64, 38400, 3);
    peer::Master peer(pty.master, 1, 7);
    peer.Tusage_timeout = 20;
    peer.keepFrames = false;
    peer.measuring = false;  // from the node's first token on, after its start-up
    peer.Start();
    sched_param param{};
    param.sched_priority = 30;
    const bool bPeerRealTime = pthread_setschedparam(peer.NativeHandle(), SCHED_FIFO, &param) == 0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        peer.measuring = true;
        std::this_thread::sleep_for(std::chrono::seconds(iSeconds));
    }
    peer.Stop();
    node.Disconnect();
    std::vector<double> uses = peer.tokenAnswerMs;
    if (const char* pszDump = getenv("OSTREL_MSTP_DUMP")) {
        if (FILE* pFile = fopen(pszDump, "w")) {
            for (double ms : uses) {
                fprintf(pFile, "%.3f\n", ms);
            }
            fclose(pFile);
        }
    }
    std::sort(uses.begin(), uses.end());
    if (!uses.empty()) {
        state.counters["use_p50_ms"] = uses[uses.size() / 2];
        state.counters["use_p99_ms"] = uses[uses.size() * 99 / 100];
        state.counters["use_max_ms"] = uses.back();
        state.counters["over_15ms"] =
            static_cast<double>(uses.end() - std::upper_bound(uses.begin(), uses.end(), 15.0));
    }
    state.counters["tokens"] = static_cast<double>(uses.size());
    state.counters["resends"] = peer.tokenResends.load();
    state.counters["lost"] = peer.successorsLost.load();
    state.counters["seconds"] = iSeconds;
    state.SetLabel("node " + MSTPWorkerScheduling() + ", peer " +
                   (bPeerRealTime ? "SCHED_FIFO 30" : "default"));
}
BENCHMARK(BM_MSTPTokenUseLatency)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
