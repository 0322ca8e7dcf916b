// An MS/TP peer for tests and benchmarks, written from the BACnet standard's
// MS/TP clause and independent of the node under test: its own check sequences
// (bit by bit), its own frame reader, and a small master-node machine.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace peer {

using Clock = std::chrono::steady_clock;
using Octets = std::vector<uint8_t>;

inline uint8_t HeaderCrcBitwise(uint8_t crc, uint8_t octet) {
    crc ^= octet;
    for (int bit = 0; bit < 8; bit++) {
        crc = (crc & 1) ? static_cast<uint8_t>((crc >> 1) ^ 0x81) : static_cast<uint8_t>(crc >> 1);
    }
    return crc;
}

inline uint16_t DataCrcBitwise(uint16_t crc, uint8_t octet) {
    crc ^= octet;
    for (int bit = 0; bit < 8; bit++) {
        crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408)
                        : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

struct Frame {
    uint8_t type = 0;
    uint8_t destination = 0;
    uint8_t source = 0;
    Octets data;
    Clock::time_point firstOctet;  // when the preamble's first octet was read
};

inline Octets Encode(uint8_t type, uint8_t destination, uint8_t source, const Octets& data = {}) {
    Octets frame = {0x55,
                    0xFF,
                    type,
                    destination,
                    source,
                    static_cast<uint8_t>(data.size() >> 8),
                    static_cast<uint8_t>(data.size() & 0xFF)};
    uint8_t crc8 = 0xFF;
    for (int i = 2; i < 7; i++) {
        crc8 = HeaderCrcBitwise(crc8, frame[i]);
    }
    frame.push_back(static_cast<uint8_t>(~crc8));
    if (!data.empty()) {
        uint16_t crc16 = 0xFFFF;
        for (uint8_t octet : data) {
            frame.push_back(octet);
            crc16 = DataCrcBitwise(crc16, octet);
        }
        crc16 = static_cast<uint16_t>(~crc16);
        frame.push_back(static_cast<uint8_t>(crc16 & 0xFF));
        frame.push_back(static_cast<uint8_t>(crc16 >> 8));
    }
    return frame;
}

// Reads frames from a file descriptor: preamble 55 FF, header, header CRC, and
// data with its CRC. Frames with a bad check sequence are skipped.
class FrameReader {
public:
    explicit FrameReader(int fd) : m_fd(fd) {}

    // The next intact frame within timeoutMs, or nothing.
    std::optional<Frame> Read(int timeoutMs) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            if (auto frame = Parse()) {
                return frame;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd pfd{m_fd, POLLIN, 0};
            if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            uint8_t buffer[1024];
            ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            auto now = Clock::now();
            for (ssize_t i = 0; i < n; i++) {
                m_pending.push_back({buffer[i], now});
            }
            octetsSeen += n > 0 ? n : 0;
            if (n > 0) {
                lastOctet = now;
            }
        }
    }

    int64_t octetsSeen = 0;
    Clock::time_point lastOctet = Clock::now();

private:
    struct Timed {
        uint8_t octet;
        Clock::time_point at;
    };

    std::optional<Frame> Parse() {
        while (true) {
            while (!m_pending.empty() && m_pending.front().octet != 0x55) {
                m_pending.pop_front();
            }
            if (m_pending.size() < 8) {
                return std::nullopt;
            }
            if (m_pending[1].octet != 0xFF) {
                m_pending.pop_front();
                continue;
            }
            uint8_t crc8 = 0xFF;
            for (int i = 2; i < 8; i++) {
                crc8 = HeaderCrcBitwise(crc8, m_pending[i].octet);
            }
            if (crc8 != 0x55) {
                m_pending.pop_front();
                continue;
            }
            size_t length = m_pending[5].octet * 256u + m_pending[6].octet;
            size_t total = 8 + (length ? length + 2 : 0);
            if (m_pending.size() < total) {
                return std::nullopt;
            }
            Frame frame;
            frame.type = m_pending[2].octet;
            frame.destination = m_pending[3].octet;
            frame.source = m_pending[4].octet;
            frame.firstOctet = m_pending[0].at;
            uint16_t crc16 = 0xFFFF;
            for (size_t i = 0; i < length + (length ? 2 : 0); i++) {
                crc16 = DataCrcBitwise(crc16, m_pending[8 + i].octet);
                if (i < length) {
                    frame.data.push_back(m_pending[8 + i].octet);
                }
            }
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(total));
            if (length != 0 && crc16 != 0xF0B8) {
                continue;
            }
            return frame;
        }
    }

    int m_fd;
    std::deque<Timed> m_pending;
};

inline void WriteAll(int fd, const Octets& octets) {
    size_t done = 0;
    while (done < octets.size()) {
        ssize_t n = ::write(fd, octets.data() + done, octets.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else {
            pollfd pfd{fd, POLLOUT, 0};
            poll(&pfd, 1, 100);
        }
    }
}

// A master node of the standard's MS/TP clause, reduced to what the tests need:
// it answers Poll For Master, takes the token, sends its own queued frames,
// passes the token to its successor (found by polling), retries once and looks
// for a new successor when the successor stays silent, and creates a token
// after a lost-token silence in its slot. Every frame it receives is recorded.
class Master {
public:
    Master(int fd, uint8_t station, uint8_t maxMaster)
        : m_fd(fd), m_reader(fd), TS(station), Nmax_master(maxMaster) {}
    ~Master() { Stop(); }

    void Start() {
        m_stop = false;
        m_thread = std::thread([this] { Run(); });
    }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    void Queue(uint8_t type, uint8_t destination, const Octets& data) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_outbox.push_back(Encode(type, destination, TS, data));
    }
    std::vector<Frame> Received() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_received;
    }
    // Waits until a received frame matches; true when one did in time.
    template <typename Predicate>
    bool WaitFor(Predicate predicate, int timeoutMs) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < deadline) {
            for (const Frame& frame : Received()) {
                if (predicate(frame)) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    std::atomic<int> tokensReceived{0};
    std::atomic<int> pollsAnswered{0};
    // Time from the end of each token this peer passed to the first octet of
    // the successor's next frame.
    std::vector<double> tokenAnswerMs;
    int Tno_token = 500, Tslot = 10, Tusage_timeout = 100, Nretry_token = 1, Npoll = 50;
    const int Tturnaround_ms = 2;

private:
    uint8_t Next(uint8_t station) const {
        return static_cast<uint8_t>((station + 1) % (Nmax_master + 1));
    }

    void Send(const Octets& frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(Tturnaround_ms));
        WriteAll(m_fd, frame);
        m_lastSent = Clock::now();
    }
    void Send(uint8_t type, uint8_t destination) { Send(Encode(type, destination, TS)); }

    double SilenceMs() const {
        auto last = std::max(m_reader.lastOctet, m_lastSent);
        return std::chrono::duration<double, std::milli>(Clock::now() - last).count();
    }

    void Record(const Frame& frame) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_received.push_back(frame);
    }

    // Holding the token: send the outbox, then pass the token or poll. Each
    // step returns the frame that ended its wait, for the main loop to handle.
    std::optional<Frame> UseToken() {
        tokensReceived++;
        while (true) {
            Octets frame;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if (m_outbox.empty()) {
                    break;
                }
                frame = m_outbox.front();
                m_outbox.pop_front();
            }
            Send(frame);
        }
        if (NS == TS || ++m_tokenCount >= Npoll) {
            m_tokenCount = 0;
            return PollForMaster(NS == TS ? Next(TS) : Next(NS));
        }
        return PassToken();
    }

    // Polls from station on until a master answers or the poll comes back.
    std::optional<Frame> PollForMaster(uint8_t station) {
        for (uint8_t ps = station; ps != TS && !m_stop; ps = Next(ps)) {
            if (ps == NS && NS != TS) {
                break;  // the known successor: no need to poll it
            }
            Send(FRAME_POLL, ps);
            auto reply = m_reader.Read(Tusage_timeout);
            if (reply) {
                Record(*reply);
                if (reply->type == FRAME_REPLY_TO_POLL && reply->destination == TS) {
                    NS = reply->source;
                    break;
                }
            }
        }
        if (NS == TS) {
            return std::nullopt;  // alone: the token is dropped and created again later
        }
        return PassToken();
    }

    std::optional<Frame> PassToken() {
        for (int attempt = 0; attempt <= Nretry_token && !m_stop; attempt++) {
            Send(FRAME_TOKEN, NS);
            auto sent = Clock::now();
            auto frame = m_reader.Read(Tusage_timeout);
            if (frame) {
                tokenAnswerMs.push_back(
                    std::chrono::duration<double, std::milli>(frame->firstOctet - sent).count());
                return frame;
            }
        }
        uint8_t old = NS;
        NS = TS;
        return PollForMaster(Next(old));
    }

    std::optional<Frame> Handle(const Frame& frame) {
        Record(frame);
        if (frame.destination != TS) {
            return std::nullopt;
        }
        if (frame.type == FRAME_POLL) {
            pollsAnswered++;
            Send(FRAME_REPLY_TO_POLL, frame.source);
        } else if (frame.type == FRAME_TOKEN) {
            return UseToken();
        }
        return std::nullopt;
    }

    void Run() {
        std::optional<Frame> next;
        while (!m_stop) {
            if (!next) {
                next = m_reader.Read(5);
            }
            if (next) {
                Frame frame = *next;
                next = Handle(frame);
                continue;
            }
            if (SilenceMs() >= Tno_token + Tslot * TS) {
                NS = TS;  // lost token: create one and look for a successor
                next = PollForMaster(Next(TS));
            }
        }
    }

    static constexpr uint8_t FRAME_TOKEN = 0, FRAME_POLL = 1, FRAME_REPLY_TO_POLL = 2;

    int m_fd;
    FrameReader m_reader;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::deque<Octets> m_outbox;
    std::vector<Frame> m_received;
    Clock::time_point m_lastSent = Clock::now();
    int m_tokenCount = 0;

public:
    const uint8_t TS;
    const uint8_t Nmax_master;
    uint8_t NS = TS;
};

}  // namespace peer
