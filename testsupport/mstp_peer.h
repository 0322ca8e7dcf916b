// An MS/TP peer for tests and benchmarks, written from the BACnet standard's
// MS/TP clause and independent of the node under test: its own check sequences
// (bit by bit), its own frame reader, and the master-node machine.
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

inline uint32_t Crc32KBitwise(uint32_t crc, uint8_t octet) {
    crc ^= octet;
    for (int bit = 0; bit < 8; bit++) {
        crc = (crc & 1) ? (crc >> 1) ^ 0xEB31D82Eu : crc >> 1;
    }
    return crc;
}

// COBS (consistent overhead byte stuffing) with every output octet XORed with
// 0x55, as extended frames carry their data: a code octet gives the distance to
// the next zero; a block of 254 non-zero octets has no zero after it.
inline Octets CobsEncode(const Octets& data) {
    Octets out(1, 0);
    size_t codeAt = 0;
    uint8_t code = 1;
    uint8_t lastCode = 0;
    for (uint8_t octet : data) {
        if (octet != 0) {
            out.push_back(octet ^ 0x55);
            if (++code != 0xFF) {
                continue;
            }
        }
        lastCode = code;
        out[codeAt] = code ^ 0x55;
        codeAt = out.size();
        out.push_back(0);
        code = 1;
    }
    if (lastCode == 0xFF && code == 1) {
        out.pop_back();  // the data ends with a full block: no code octet after it
    } else {
        out[codeAt] = code ^ 0x55;
    }
    return out;
}

// An extended data frame (type 32 or 33): the data COBS-encoded, then its CRC-32K
// (over the encoded data, ones' complement, least significant octet first)
// COBS-encoded; the length field holds the encoded size less 2.
inline Octets EncodeExtended(uint8_t type, uint8_t destination, uint8_t source,
                             const Octets& data) {
    Octets encoded = CobsEncode(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t octet : encoded) {
        crc = Crc32KBitwise(crc, octet);
    }
    crc = ~crc;
    Octets crcOctets = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8),
                        static_cast<uint8_t>(crc >> 16), static_cast<uint8_t>(crc >> 24)};
    Octets encodedCrc = CobsEncode(crcOctets);
    encoded.insert(encoded.end(), encodedCrc.begin(), encodedCrc.end());
    const size_t length = encoded.size() - 2;
    Octets frame = {0x55,
                    0xFF,
                    type,
                    destination,
                    source,
                    static_cast<uint8_t>(length >> 8),
                    static_cast<uint8_t>(length & 0xFF)};
    uint8_t crc8 = 0xFF;
    for (int i = 2; i < 7; i++) {
        crc8 = HeaderCrcBitwise(crc8, frame[i]);
    }
    frame.push_back(static_cast<uint8_t>(~crc8));
    frame.insert(frame.end(), encoded.begin(), encoded.end());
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
            Fill(static_cast<int>(left.count()));
        }
    }

    // Waits up to timeoutMs for octets and takes in what has arrived.
    void Fill(int timeoutMs) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, timeoutMs) <= 0) {
            return;
        }
        uint8_t buffer[1024];
        ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        auto now = Clock::now();
        for (ssize_t i = 0; i < n; i++) {
            m_pending.push_back({buffer[i], now});
        }
        if (n > 0) {
            octetsSeen += n;
            lastOctet = now;
        }
    }

    // The next intact frame among the octets taken in, or nothing.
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

    int64_t octetsSeen = 0;
    Clock::time_point lastOctet = Clock::now();

private:
    struct Timed {
        uint8_t octet;
        Clock::time_point at;
    };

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

// A master node as the standard's MS/TP clause describes it (the master-node
// state machine with its transitions and its default parameters), on top of
// the frame reader above. It sends its own frames as BACnet Data Not Expecting
// Reply and answers no data request. Every frame it receives is recorded.
class Master {
public:
    enum class State { IDLE, USE_TOKEN, DONE_WITH_TOKEN, PASS_TOKEN, NO_TOKEN, POLL_FOR_MASTER };

    Master(int fd, uint8_t station, uint8_t maxMaster)
        : m_fd(fd), m_reader(fd), TS(station), Nmax_master(maxMaster) {}
    ~Master() { Stop(); }

    void Start() {
        m_stop = false;
        m_thread = std::thread([this] { Run(); });
    }
    // The peer's thread, to give it a scheduling policy (benchmarks).
    std::thread::native_handle_type NativeHandle() { return m_thread.native_handle(); }
    void Stop() {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    void Queue(uint8_t type, uint8_t destination, const Octets& data) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_outbox.push_back(type >= 32 && type <= 127 ? EncodeExtended(type, destination, TS, data)
                                                     : Encode(type, destination, TS, data));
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
    // Time from each token this peer passed to the first octet of the
    // successor's next frame (read after Stop).
    std::vector<double> tokenAnswerMs;
    // Tokens sent again because the successor did not use one within
    // Tusage_timeout, and successors given up after the retry.
    std::atomic<int> tokenResends{0};
    std::atomic<int> successorsLost{0};
    // While clear, token uses and re-sends are not counted (a warm-up).
    std::atomic<bool> measuring{true};
    // Received frames are kept for Received and WaitFor; long runs switch it off.
    bool keepFrames = true;
    // The standard's defaults.
    double Tno_token = 500, Tslot = 10, Tusage_timeout = 100, Tturnaround_ms = 2;
    unsigned Nmax_info_frames = 1, Nmin_octets = 4, Npoll = 50, Nretry_token = 1;

private:
    uint8_t Next(uint8_t station) const {
        return static_cast<uint8_t>((station + 1) % (Nmax_master + 1));
    }

    // The line must have been quiet for the turnaround before a frame leaves.
    void Send(const Octets& frame) {
        double wait = Tturnaround_ms - SilenceTimer();
        if (wait > 0) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(wait));
        }
        WriteAll(m_fd, frame);
        m_lastSent = Clock::now();
    }
    void Send(uint8_t type, uint8_t destination) { Send(Encode(type, destination, TS)); }
    void SendToken() {
        Send(FRAME_TOKEN, NS);
        m_tokenSent = m_lastSent;
        m_awaitingTokenUser = true;
    }

    // Milliseconds since the last octet was received or sent.
    double SilenceTimer() const {
        auto last = std::max(m_reader.lastOctet, m_lastSent);
        return std::chrono::duration<double, std::milli>(Clock::now() - last).count();
    }
    int64_t EventCount() const { return m_reader.octetsSeen - m_eventBase; }
    void ResetEventCount() { m_eventBase = m_reader.octetsSeen; }

    void Record(const Frame& frame) {
        if (!keepFrames) {
            return;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_received.push_back(frame);
    }

    void Idle() {
        if (SilenceTimer() >= Tno_token) {  // LostToken
            ResetEventCount();
            m_state = State::NO_TOKEN;
            return;
        }
        if (!m_frame) {
            return;
        }
        Frame frame = *m_frame;
        m_frame.reset();  // every transition below consumes the frame
        const bool forUs = frame.destination == TS;
        const bool broadcast = frame.destination == 255;
        if (!forUs && !broadcast) {
            return;  // ReceivedUnwantedFrame
        }
        if (frame.type == FRAME_TOKEN && forUs) {  // ReceivedToken
            tokensReceived++;
            m_frameCount = 0;
            m_soleMaster = false;
            m_state = State::USE_TOKEN;
        } else if (frame.type == FRAME_POLL && forUs) {  // ReceivedPFM
            pollsAnswered++;
            Send(FRAME_REPLY_TO_POLL, frame.source);
        } else if ((frame.type == FRAME_TEST_REQUEST || frame.type == FRAME_DATA_EXPECTING_REPLY) &&
                   forUs) {
            // ReceivedDataNeedingReply, and no reply comes from above: DeferredReply.
            Send(FRAME_REPLY_POSTPONED, frame.source);
        }
        // Data not expecting a reply is indicated by recording it; anything
        // else is an unwanted frame.
    }

    void UseToken() {
        Octets frame;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_outbox.empty()) {
                frame = m_outbox.front();
                m_outbox.pop_front();
            }
        }
        if (frame.empty()) {  // NothingToSend
            m_frameCount = Nmax_info_frames;
        } else {  // SendNoWait
            Send(frame);
            m_frameCount++;
        }
        m_state = State::DONE_WITH_TOKEN;
    }

    void DoneWithToken() {
        if (m_frameCount < Nmax_info_frames) {  // SendAnotherFrame
            m_state = State::USE_TOKEN;
        } else if (m_tokenCount < Npoll - 1 && m_soleMaster) {  // SoleMaster
            m_frameCount = 0;
            m_tokenCount++;
            m_state = State::USE_TOKEN;
        } else if ((m_tokenCount < Npoll - 1 && !m_soleMaster) || NS == Next(TS)) {  // SendToken
            m_tokenCount++;
            SendToken();
            m_retryCount = 0;
            ResetEventCount();
            m_state = State::PASS_TOKEN;
        } else if (Next(PS) != NS) {  // SendMaintenancePFM
            PS = Next(PS);
            Send(FRAME_POLL, PS);
            m_retryCount = 0;
            m_state = State::POLL_FOR_MASTER;
        } else if (!m_soleMaster) {  // ResetMaintenancePFM
            PS = TS;
            SendToken();
            m_retryCount = 0;
            ResetEventCount();
            m_tokenCount = 1;
            m_state = State::PASS_TOKEN;
        } else {  // SoleMasterRestartMaintenancePFM
            PS = Next(NS);
            Send(FRAME_POLL, PS);
            NS = TS;
            m_retryCount = 0;
            m_tokenCount = 1;
            ResetEventCount();
            m_state = State::POLL_FOR_MASTER;
        }
    }

    void PassToken() {
        const double silence = SilenceTimer();
        if (silence < Tusage_timeout && EventCount() > Nmin_octets) {  // SawTokenUser
            m_state = State::IDLE;
        } else if (silence >= Tusage_timeout && m_retryCount < Nretry_token) {  // RetrySendToken
            m_retryCount++;
            tokenResends += measuring ? 1 : 0;
            SendToken();
            ResetEventCount();
        } else if (silence >= Tusage_timeout) {  // FindNewSuccessor
            successorsLost += measuring ? 1 : 0;
            PS = Next(NS);
            Send(FRAME_POLL, PS);
            NS = TS;
            m_retryCount = 0;
            m_tokenCount = 0;
            ResetEventCount();
            m_state = State::POLL_FOR_MASTER;
        }
    }

    void NoToken() {
        const double silence = SilenceTimer();
        const double slot = Tno_token + Tslot * TS;
        if (silence < slot && EventCount() > Nmin_octets) {  // SawFrame
            m_state = State::IDLE;
        } else if (silence >= slot && silence < slot + Tslot) {  // GenerateToken
            PS = Next(TS);
            Send(FRAME_POLL, PS);
            NS = TS;
            m_retryCount = 0;
            m_tokenCount = 0;
            ResetEventCount();
            m_state = State::POLL_FOR_MASTER;
        }
    }

    void PollForMaster() {
        if (m_frame) {
            Frame frame = *m_frame;
            m_frame.reset();
            if (frame.destination == TS && frame.type == FRAME_REPLY_TO_POLL) {
                // ReceivedReplyToPFM
                m_soleMaster = false;
                NS = frame.source;
                ResetEventCount();
                SendToken();
                PS = TS;
                m_tokenCount = 0;
                m_retryCount = 0;
                m_state = State::PASS_TOKEN;
            } else {  // ReceivedUnexpectedFrame
                m_state = State::IDLE;
            }
            return;
        }
        if (SilenceTimer() < Tusage_timeout) {
            return;
        }
        if (m_soleMaster) {  // SoleMaster
            m_frameCount = 0;
            m_state = State::USE_TOKEN;
        } else if (NS != TS) {  // DoneWithPFM
            ResetEventCount();
            SendToken();
            m_retryCount = 0;
            m_state = State::PASS_TOKEN;
        } else if (Next(PS) != TS) {  // SendNextPFM
            PS = Next(PS);
            Send(FRAME_POLL, PS);
            m_retryCount = 0;
        } else {  // DeclareSoleMaster
            m_soleMaster = true;
            m_frameCount = 0;
            m_state = State::USE_TOKEN;
        }
    }

    void Run() {
        m_lastSent = Clock::now();
        m_state = State::IDLE;
        while (!m_stop) {
            m_reader.Fill(m_frame ? 0 : 1);
            if (!m_frame) {
                m_frame = m_reader.Parse();
                if (m_frame) {
                    Record(*m_frame);
                    if (m_awaitingTokenUser && m_frame->source == NS && measuring) {
                        tokenAnswerMs.push_back(std::chrono::duration<double, std::milli>(
                                                    m_frame->firstOctet - m_tokenSent)
                                                    .count());
                    }
                    m_awaitingTokenUser = false;
                }
            }
            switch (m_state) {
                case State::IDLE:
                    Idle();
                    break;
                case State::USE_TOKEN:
                    UseToken();
                    break;
                case State::DONE_WITH_TOKEN:
                    DoneWithToken();
                    break;
                case State::PASS_TOKEN:
                    PassToken();
                    break;
                case State::NO_TOKEN:
                    NoToken();
                    break;
                case State::POLL_FOR_MASTER:
                    PollForMaster();
                    break;
            }
        }
    }

    static constexpr uint8_t FRAME_TOKEN = 0, FRAME_POLL = 1, FRAME_REPLY_TO_POLL = 2,
                             FRAME_TEST_REQUEST = 3, FRAME_DATA_EXPECTING_REPLY = 5,
                             FRAME_REPLY_POSTPONED = 7;

    int m_fd;
    FrameReader m_reader;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::deque<Octets> m_outbox;
    std::vector<Frame> m_received;
    std::optional<Frame> m_frame;  // a received frame not yet consumed
    State m_state = State::IDLE;
    Clock::time_point m_lastSent = Clock::now();
    Clock::time_point m_tokenSent;
    bool m_awaitingTokenUser = false;
    int64_t m_eventBase = 0;
    unsigned m_frameCount = 0, m_tokenCount = 0, m_retryCount = 0;
    bool m_soleMaster = false;

public:
    const uint8_t TS;
    const uint8_t Nmax_master;
    uint8_t NS = TS;
    uint8_t PS = TS;
};

}  // namespace peer
