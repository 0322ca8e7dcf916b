// BACnet MS/TP master node on one serial port, run by a worker thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "links/com_port.h"
#include "links/mstp_frame.h"
#include "links/mstp_line.h"
#include "links/mstp_packet.h"

// Receiver of each NPDU the node delivers: octets, length, source station.
// Called on the MS/TP worker thread.
using MSTPCallback = std::function<void(const uint8_t* data, uint16_t iLength, uint8_t cSource)>;

// Receives each log line of the node with its string-table id (0 for fixed texts).
using MSTPLogSink = std::function<void(unsigned id, const std::string& text)>;

enum class MSTPReceiveState { IDLE = 0, PREAMBLE = 1, HEADER = 2, DATA = 3, SKIP_DATA = 4 };

enum class MSTPMasterState {
    IDLE = 0,
    NO_TOKEN = 10,
    USE_TOKEN = 11,
    ANSWER_DATA_REQUEST = 12,
    DONE_WITH_TOKEN = 13,
    PASS_TOKEN = 15,
    POLL_FOR_MASTER = 16,
};

constexpr int MSTP_SEND_QUEUE_SLOTS = 100;
constexpr uint8_t MSTP_NEXT_FRAME_NONE = 0xFF;
constexpr uint8_t MSTP_NEXT_FRAME_QUEUED = 0xFE;
constexpr uint8_t MSTP_MAX_MASTER_ADDRESS = 127;

// The worker runs pass after pass: the octets waiting at the port through the
// receive machine up to the end of a frame, then one step of the master-node
// machine, again while octets wait (see RunPass). While no octet is
// waiting and the master-node machine waits for a timer, the pass sleeps on the
// port until an octet arrives or the timer is due (at most kMaxIdleWaitMs), so
// the node keeps its timings without spinning.
class CMSTPStack {
public:
    CMSTPStack();                           // on SerialPort and the system clock
    explicit CMSTPStack(IMSTPLine* pLine);  // on the caller's line (tests, benchmarks)
    ~CMSTPStack();
    CMSTPStack(const CMSTPStack&) = delete;
    CMSTPStack& operator=(const CMSTPStack&) = delete;

    // User-interface thread.
    bool Connect(MSTPCallback callback, int iPort, int iBaud, uint8_t cStation);
    void Disconnect();
    bool SendPacket(uint8_t cDestination, const uint8_t* data, uint16_t iLength);
    bool IsPortOpen() const;

    // Connects without starting the worker: the caller runs RunPass (tests, benchmarks).
    bool ConnectInline(MSTPCallback callback, int iPort, int iBaud, uint8_t cStation);
    // Replaces the debug-log writer (tests); an empty sink restores WriteDebugLog.
    void SetLogSink(MSTPLogSink sink) { m_LogSink = std::move(sink); }

    // Worker thread.
    void Reconnect();
    void RunPass();  // one pass of the worker loop
    void PollReceive();
    uint8_t GetByte();
    void ReceiveFrameFSM();
    void MasterNodeFSM();
    void SendFrame(uint8_t cFrameType, uint8_t cDestination, const uint8_t* data, uint16_t iLength);
    void DelayMs(float fMs);
    // The line is active now: SilenceTimer starts again from 0.
    void ResetSilence();

    // Receive-frame machine.
    uint8_t DataRegister = 0;
    bool DataAvailable = false;
    bool ReceiveError = false;
    uint8_t HeaderCRC = 0xFF;
    uint8_t FrameType = 0;
    uint8_t DestinationAddress = 0;
    uint8_t SourceAddress = 0;
    uint16_t DataLength = 0;
    uint16_t DataCRC = 0xFFFF;
    // Holds the encoded data of an extended frame; a valid frame leaves its
    // decoded NPDU here.
    uint8_t InputBuffer[MSTP_MAX_COBS_ENCODED] = {};
    int32_t InputBufferSize = 510;
    uint32_t EventCount = 0;
    uint32_t Index = 0;

    // Master-node machine.
    uint8_t TS = 0;
    uint8_t NS = 0;
    uint8_t PS = 0;
    uint32_t FrameCount = 0;
    uint32_t TokenCount = 0;
    uint32_t RetryCount = 0;
    bool SoleMaster = false;
    bool ReceivedInvalidFrame = false;
    bool ReceivedValidFrame = false;
    MSTPReceiveState ReceiveState = MSTPReceiveState::IDLE;
    MSTPMasterState MasterState = MSTPMasterState::IDLE;

    // Send queue: filled by SendPacket, served by USE_TOKEN; guarded by m_QueueLock.
    MSTPPacket SendQueue[MSTP_SEND_QUEUE_SLOTS] = {};
    uint32_t QueueCursor = 0;
    uint8_t NextFrame = MSTP_NEXT_FRAME_NONE;

    MSTPCallback pfnCallback;
    CComPort SerialPort;
    int32_t iCommPort = 0;  // written by Connect only, while no worker runs
    int32_t iBaudRate = 0;
    std::atomic<uint32_t> QueuedOctets{0};
    std::atomic<bool> bConnected{false};
    std::atomic<int32_t> iReconnectCount{0};
    float SilenceTimer = 0;  // milliseconds; below 0 while our own frame is leaving the port

    // Timing parameters, set from the options before connecting.
    uint32_t Tframe_abort = 100;
    uint32_t Tno_token = 500;
    uint32_t Treply_timeout = 255;
    uint32_t Nmax_info_frames = 1;
    uint32_t Npoll = 50;
    uint32_t Nmax_master = 127;
    uint32_t Nretry_token = 1;
    uint32_t Nmin_octets = 1;
    uint32_t Tslot = 10;
    uint32_t Tturnaround = 50;  // bit times
    uint32_t Tusage_timeout = 100;
    uint32_t Tresend_poll_for_master_timeout = 1000;

    // The line is silent at least this long before the node sends a frame:
    // Tturnaround bit times (at least 40) at the baud rate, 1.3 ms at 38400;
    // at most 15 ms, the longest a node may take to answer.
    double TurnaroundMs() const;
    // Time the port takes to send count octets at the baud rate (10 bit times each).
    double TransmitMs(int iCount) const;
    // A frame is given up when the line stays silent this long in its middle:
    // Tframe_abort, at least 60 bit times at the baud rate.
    double FrameAbortMs() const;
    // Longest idle wait of one worker pass; bounds how fast Disconnect is seen.
    static constexpr double kMaxIdleWaitMs = 20;
    // A pass reads every octet waiting, at most this many; more than 510 still
    // waiting after that is a backlog the node reconnects on.
    static constexpr int kMaxOctetsPerPass = 2048;
    static constexpr int kMaxFramesPerPass = 64;

private:
    void ResetNode(int iPort, int iBaud);
    bool Open(MSTPCallback callback, int iPort, int iBaud, uint8_t cStation);
    void StopWorker();
    void MSTPThread();
    // Called by the worker on itself; see MSTPWorkerScheduling.
    void RaiseWorkerScheduling();
    double MsToNextTimeout() const;
    uint8_t NextStation(uint32_t station) const;
    void ClearQueue();
    void Log(unsigned id, ...);
    void LogText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Emit(unsigned id, const std::string& text);

    // The receive-frame machine, one function per state.
    enum class HeaderEnd { BadCRC, NotForUs, FrameTooLong, ExtendedWithoutData, NoData, Data };
    int32_t MaxDataLength(uint8_t cFrameType) const;
    // PollReceive with octets waiting; without: a frame whose rest stopped coming.
    void ReceiveWaitingOctets();
    void AbortSilentFrame();
    void ReceiveIdle();
    void ReceivePreamble();
    void ReceiveHeader();
    HeaderEnd HeaderEndTransition() const;
    void ReceiveHeaderCRC();
    void ReceiveData();
    void ReceiveExtendedData();
    void ReceiveSkipData();
    bool Enqueue(uint8_t cDestination, const uint8_t* data, uint16_t iLength);
    void MasterIdle();
    bool IsUnwantedFrame() const;
    bool MasterIdleTakeFrame();
    void MasterUseToken();
    void MasterAnswerDataRequest();
    void MasterDoneWithToken();
    void MasterPassToken();
    void MasterNoToken();
    void MasterPollForMaster();
    void PollForMasterReceivedFrame();
    bool PollForMasterTimedOut(bool bTimedOut, bool bTimedOutStrict);
    void StartSuccessorSearch(uint8_t cStation, uint32_t iTokenCount);

    CSerialLine m_SerialLine{SerialPort};
    IMSTPLine* m_pLine;
    std::mutex m_QueueLock;
    std::mutex m_ConnectLock;  // Connect and Disconnect
    std::thread m_Worker;
    std::atomic<bool> m_bStop{false};
    double m_fLastLapMs = 0;
    double m_fTransmitEndMs = 0;  // when the last frame written will have left the port
    bool m_bOctetRead = false;    // GetByte delivered an octet in this pass
    uint32_t m_iOctetsRead = 0;   // octets GetByte delivered since connecting
    bool m_bBacklog = false;      // the last receive step stopped at kMaxOctetsPerPass
    bool m_bWriteFailed = false;  // the last frame was not written whole
    MSTPLogSink m_LogSink;
};

extern CMSTPStack g_MSTPStack;

// The scheduling the last worker thread got: "SCHED_FIFO <priority>" where a
// real-time policy is allowed, else "nice <value>" or "default (nice <value>)".
// The first worker of the process logs it.
std::string MSTPWorkerScheduling();
