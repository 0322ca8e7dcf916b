#include "links/mstp_stack.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/logging.h"
#include "core/strings.h"
#include "core/text_format.h"
#include "links/mstp_frame.h"

CMSTPStack g_MSTPStack;

namespace {

// Real-time priority of the worker: above ordinary threads, below the
// kernel's own interrupt threads (50).
constexpr int kWorkerRealTimePriority = 20;
// The nice value asked for when no real-time policy is allowed.
constexpr int kWorkerNice = -10;

std::mutex g_SchedulingLock;
std::string g_sWorkerScheduling = "not started";
bool g_bSchedulingLogged = false;

}  // namespace

std::string MSTPWorkerScheduling() {
    std::lock_guard<std::mutex> lock(g_SchedulingLock);
    return g_sWorkerScheduling;
}

void CMSTPStack::RaiseWorkerScheduling() {
    // The node must use a token within Tusage_delay (15 ms) even while every
    // core is busy: a real-time policy where the system allows one, else the
    // highest nice value allowed; the node runs either way.
    std::string sGot;
    sched_param param{};
    param.sched_priority = kWorkerRealTimePriority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
        sGot = "SCHED_FIFO " + std::to_string(kWorkerRealTimePriority);
    } else {
        rlimit limit{};
        int iNice = kWorkerNice;
        // RLIMIT_NICE allows nice values down to 20 - limit.
        if (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
            20 - static_cast<int>(limit.rlim_cur) > iNice) {
            iNice = 20 - static_cast<int>(limit.rlim_cur);
        }
        const id_t tid = static_cast<id_t>(gettid());
        if (iNice < getpriority(PRIO_PROCESS, tid) && setpriority(PRIO_PROCESS, tid, iNice) == 0) {
            sGot = "nice " + std::to_string(iNice);
        } else {
            sGot = "default (nice " + std::to_string(getpriority(PRIO_PROCESS, tid)) + ")";
        }
    }
    bool bLog = false;
    {
        std::lock_guard<std::mutex> lock(g_SchedulingLock);
        g_sWorkerScheduling = sGot;
        bLog = !g_bSchedulingLogged;
        g_bSchedulingLogged = true;
    }
    if (bLog) {
        LogText("MSTP.FYI worker scheduling: %s", sGot.c_str());
    }
}

CMSTPStack::CMSTPStack() : m_pLine(&m_SerialLine) {}

CMSTPStack::CMSTPStack(IMSTPLine* pLine) : m_pLine(pLine ? pLine : &m_SerialLine) {}

CMSTPStack::~CMSTPStack() {
    StopWorker();
    bConnected = false;
    m_pLine->Close();
}

void CMSTPStack::Emit(unsigned id, const std::string& text) {
    if (m_LogSink) {
        m_LogSink(id, text);
    } else {
        WriteDebugLog("%s", text.c_str());
    }
}

// A numbered message: its string-table text is the format.
void CMSTPStack::Log(unsigned id, ...) {
    va_list args;
    va_start(args, id);
    std::string text = VFormatString(LoadResString(id).c_str(), args);
    va_end(args);
    Emit(id, text);
}

void CMSTPStack::LogText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormatString(format, args);
    va_end(args);
    Emit(0, text);
}

double CMSTPStack::TurnaroundMs() const {
    // Tturnaround counts bit times; ASHRAE 135 asks for at least 40. A wait
    // longer than the 15 ms within which a node must answer would only make
    // the node miss its answers.
    const double bits = std::max<uint32_t>(Tturnaround, 40);
    const int baud = iBaudRate > 0 ? iBaudRate : 38400;
    return std::min(bits * 1000.0 / baud, 15.0);
}

double CMSTPStack::TransmitMs(int iCount) const {
    const int baud = iBaudRate > 0 ? iBaudRate : 38400;
    return iCount * 10 * 1000.0 / baud;
}

double CMSTPStack::FrameAbortMs() const {
    const int baud = iBaudRate > 0 ? iBaudRate : 38400;
    return std::max<double>(Tframe_abort, 60 * 1000.0 / baud);
}

uint8_t CMSTPStack::NextStation(uint32_t station) const {
    return static_cast<uint8_t>((station + 1) % (Nmax_master + 1));
}

void CMSTPStack::ClearQueue() {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    for (auto& slot : SendQueue) {
        slot = MSTPPacket{};
    }
    QueueCursor = 0;
}

void CMSTPStack::ResetNode(int iPort, int iBaud) {
    bConnected = false;
    ReceiveState = MSTPReceiveState::IDLE;
    MasterState = MSTPMasterState::IDLE;
    NextFrame = MSTP_NEXT_FRAME_NONE;
    ReceivedInvalidFrame = ReceivedValidFrame = SoleMaster = ReceiveError = DataAvailable = false;
    SilenceTimer = 0;
    EventCount = FrameCount = RetryCount = Index = 0;
    TokenCount = Npoll;
    FrameType = DestinationAddress = SourceAddress = 0;
    DataLength = 0;
    HeaderCRC = 0xFF;
    QueuedOctets = 0;
    ClearQueue();
    if (iCommPort != iPort) {
        iCommPort = iPort;
    }
    if (iBaudRate != iBaud) {
        iBaudRate = iBaud;
    }
}

// Resets the node and opens the port; the worker is not touched.
bool CMSTPStack::Open(MSTPCallback callback, int iPort, int iBaud, uint8_t cStation) {
    ResetNode(iPort, iBaud);
    pfnCallback = nullptr;
    if (!callback) {
        Log(351);
        return false;
    }
    if (cStation > MSTP_MAX_MASTER_ADDRESS) {
        LogText("MSTP.Error. Station address [%d] is not a master address (0 to 127)", cStation);
        return false;
    }
    // Polling must come back to this station: no address above 127 and none
    // above Nmax_master, which must reach this station's address.
    if (Nmax_master > MSTP_MAX_MASTER_ADDRESS || Nmax_master < cStation) {
        uint32_t limited = std::clamp<uint32_t>(Nmax_master, cStation, MSTP_MAX_MASTER_ADDRESS);
        LogText("MSTP.FYI Nmax_master=[%u] out of range, using [%u]", Nmax_master, limited);
        Nmax_master = limited;
    }
    pfnCallback = std::move(callback);
    m_pLine->Close();
    if (!m_pLine->Open(iPort, iBaud)) {
        Log(352);
        return false;
    }
    if (TS != cStation) {
        TS = cStation;
    }
    NS = PS = cStation;
    QueuedOctets = 0;
    m_fLastLapMs = m_pLine->NowMs();
    m_fTransmitEndMs = 0;
    bConnected = true;
    return true;
}

void CMSTPStack::StopWorker() {
    m_bStop = true;
    if (m_Worker.joinable()) {
        m_pLine->CancelWrites();  // a frame waiting for the port would hold the worker
        m_Worker.join();
    }
    m_bStop = false;
}

bool CMSTPStack::Connect(MSTPCallback callback, int iPort, int iBaud, uint8_t cStation) {
    std::lock_guard<std::mutex> lock(m_ConnectLock);
    Log(350);
    StopWorker();  // at most one worker, and none while the node is reset
    if (!Open(std::move(callback), iPort, iBaud, cStation)) {
        m_pLine->Close();
        return false;
    }
    m_Worker = std::thread(&CMSTPStack::MSTPThread, this);
    pthread_setname_np(m_Worker.native_handle(), "mstp");
    return true;
}

bool CMSTPStack::ConnectInline(MSTPCallback callback, int iPort, int iBaud, uint8_t cStation) {
    std::lock_guard<std::mutex> lock(m_ConnectLock);
    Log(350);
    StopWorker();
    if (!Open(std::move(callback), iPort, iBaud, cStation)) {
        m_pLine->Close();
        return false;
    }
    return true;
}

void CMSTPStack::Disconnect() {
    std::lock_guard<std::mutex> lock(m_ConnectLock);
    Log(353);
    bConnected = false;
    QueuedOctets = 0;
    StopWorker();
    bConnected = false;
    m_pLine->Close();
}

bool CMSTPStack::IsPortOpen() const {
    return m_pLine->IsOpen();
}

void CMSTPStack::Reconnect() {
    if (!bConnected || m_bStop) {
        return;
    }
    iReconnectCount++;
    Log(350);
    MSTPCallback callback = pfnCallback;
    if (!Open(std::move(callback), iCommPort, iBaudRate, TS)) {
        Log(375);
        bConnected = false;
    }
}

bool CMSTPStack::SendPacket(uint8_t cDestination, const uint8_t* data, uint16_t iLength) {
    if (data == nullptr || iLength == 0) {
        Log(371);
        return false;
    }
    if (!bConnected) {
        Log(372);
        return false;
    }
    // Refused here rather than lost later: a frame carries at most 499 octets.
    if (iLength > MSTP_MAX_SEND_DATA) {
        Log(373);
        return false;
    }
    return Enqueue(cDestination, data, iLength);
}

// Puts the NPDU in a free slot of the send queue; true as well when the same
// NPDU already waits there for the station.
bool CMSTPStack::Enqueue(uint8_t cDestination, const uint8_t* data, uint16_t iLength) {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    MSTPPacket* pFree = nullptr;
    for (auto& slot : SendQueue) {
        if (slot.iLength == 0) {
            if (pFree == nullptr) {
                pFree = &slot;
            }
        } else if (slot.iLength == iLength && slot.cMACAddress == cDestination &&
                   memcmp(slot.cData, data, iLength) == 0) {
            return true;
        }
    }
    if (pFree == nullptr) {
        Log(374);
        return false;
    }
    memcpy(pFree->cData, data, iLength);
    pFree->cMACAddress = cDestination;
    pFree->iLength = iLength;
    return true;
}

void CMSTPStack::ResetSilence() {
    SilenceTimer = 0;
    m_fLastLapMs = m_pLine->NowMs();
}

void CMSTPStack::DelayMs(float fMs) {
    m_pLine->SleepMs(fMs);
}

// How long the master-node machine can wait before a timer may fire; 0 when it
// has work to do at once.
double CMSTPStack::MsToNextTimeout() const {
    double deadline;
    switch (MasterState) {
        case MSTPMasterState::IDLE:
            deadline = Tno_token;
            break;
        case MSTPMasterState::NO_TOKEN:
            deadline = Tno_token + static_cast<double>(Tslot) * TS;
            break;
        case MSTPMasterState::PASS_TOKEN:
        case MSTPMasterState::POLL_FOR_MASTER:
            deadline = Tusage_timeout;
            break;
        default:
            return 0;
    }
    // A little past the deadline, so that strict comparisons hold after the wait.
    double wait = deadline - SilenceTimer + 0.05;
    return std::clamp(wait, 0.1, kMaxIdleWaitMs);
}

void CMSTPStack::RunPass() {
    m_bOctetRead = false;
    // Each frame read is taken by the master-node machine before the next one
    // is read; the pass goes on while octets wait, up to kMaxFramesPerPass frames.
    for (int iFrame = 0; iFrame < kMaxFramesPerPass; iFrame++) {
        PollReceive();
        MasterNodeFSM();
        if (!bConnected || m_bStop || m_bBacklog || QueuedOctets == 0 || ReceivedValidFrame) {
            break;
        }
    }
    if (m_bBacklog && QueuedOctets > 510) {
        Log(349, static_cast<int>(QueuedOctets));
        Reconnect();
    }
    // Sleep instead of spinning while the line is quiet and the machine waits
    // for a timer; an arriving octet ends the wait at once.
    if (!m_bOctetRead && bConnected) {
        double wait = MsToNextTimeout();
        if (wait > 0) {
            m_pLine->WaitForInput(wait);
        }
    }
    double now = m_pLine->NowMs();
    SilenceTimer += static_cast<float>(now - m_fLastLapMs);
    m_fLastLapMs = now;
}

void CMSTPStack::MSTPThread() {
    RaiseWorkerScheduling();
    m_fLastLapMs = m_pLine->NowMs();
    while (bConnected && !m_bStop) {
        RunPass();
    }
}
