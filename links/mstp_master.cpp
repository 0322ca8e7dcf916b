// The master-node machine of the MS/TP node: token passing, polling for
// masters, sending the queue while holding the token, delivering data frames.
#include <cstring>

#include "links/mstp_frame.h"
#include "links/mstp_stack.h"

void CMSTPStack::MasterNodeFSM() {
    if (!bConnected) {
        return;
    }
    switch (MasterState) {
        case MSTPMasterState::IDLE:
            MasterIdle();
            break;
        case MSTPMasterState::USE_TOKEN:
            MasterUseToken();
            break;
        case MSTPMasterState::ANSWER_DATA_REQUEST:
            MasterAnswerDataRequest();
            break;
        case MSTPMasterState::DONE_WITH_TOKEN:
            MasterDoneWithToken();
            break;
        case MSTPMasterState::PASS_TOKEN:
            MasterPassToken();
            break;
        case MSTPMasterState::NO_TOKEN:
            MasterNoToken();
            break;
        case MSTPMasterState::POLL_FOR_MASTER:
            MasterPollForMaster();
            break;
    }
}

void CMSTPStack::MasterIdle() {
    // LostToken
    if (SilenceTimer >= Tno_token) {
        Log(360, static_cast<double>(SilenceTimer));
        EventCount = 0;  // only octets seen from now on show another node
        MasterState = MSTPMasterState::NO_TOKEN;
        return;
    }
    if (!ReceivedValidFrame) {
        return;
    }
    if (IsUnwantedFrame()) {  // ReceivedUnwantedFrame
        LogText("MSTP.Error. ReceivedUnwantedFrame - an unexpected or unwanted frame was received");
        LogText("   DestinationAddress=[%02X]", DestinationAddress);
        LogText("   TS                =[%02X]", TS);
    } else if (!MasterIdleTakeFrame()) {
        // Any other frame is dropped here, so that its flag is not mistaken for
        // the next frame's.
        LogText("MSTP.Error. ReceivedUnwantedFrame - FrameType=[%02X] Source=[%02X] Dest=[%02X]",
                FrameType, SourceAddress, DestinationAddress);
    }
    ReceivedValidFrame = false;
}

// Neither for this station nor broadcast, or a broadcast that hands over the
// token or asks for a reply.
bool CMSTPStack::IsUnwantedFrame() const {
    if (DestinationAddress == TS) {
        return false;
    }
    if (DestinationAddress != MSTP_BROADCAST_ADDRESS) {
        return true;
    }
    switch (FrameType) {
        case FRAME_TYPE_TOKEN:
        case FRAME_TYPE_TEST_REQUEST:
        case FRAME_TYPE_BACNET_DATA_EXPECTING_REPLY:
        case FRAME_TYPE_BACNET_EXTENDED_DATA_EXPECTING_REPLY:
            return true;
        default:
            return false;
    }
}

// The IDLE transitions on a wanted frame; false for a frame none of them takes.
bool CMSTPStack::MasterIdleTakeFrame() {
    switch (FrameType) {
        case FRAME_TYPE_TOKEN:  // ReceivedToken
            FrameCount = 0;
            SoleMaster = false;
            MasterState = MSTPMasterState::USE_TOKEN;
            return true;
        case FRAME_TYPE_POLL_FOR_MASTER:  // ReceivedPFM
            if (DestinationAddress != TS) {
                return false;
            }
            SendFrame(FRAME_TYPE_REPLY_TO_POLL_FOR_MASTER, SourceAddress, nullptr, 0);
            return true;
        case FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY:  // ReceivedDataNoReply
        case FRAME_TYPE_BACNET_EXTENDED_DATA_NOT_EXPECTING_REPLY:
        case FRAME_TYPE_TEST_RESPONSE:
            if (pfnCallback) {
                pfnCallback(InputBuffer, DataLength, SourceAddress);
            }
            return true;
        case FRAME_TYPE_TEST_REQUEST:  // ReceivedDataNeedingReply
        case FRAME_TYPE_BACNET_DATA_EXPECTING_REPLY:
        case FRAME_TYPE_BACNET_EXTENDED_DATA_EXPECTING_REPLY:
            LogText("MSTP.ReceivedDataNeedingReply");
            MasterState = MSTPMasterState::ANSWER_DATA_REQUEST;
            return true;
        default:
            return false;
    }
}

void CMSTPStack::MasterUseToken() {
    MSTPPacket packet;
    {
        std::lock_guard<std::mutex> lock(m_QueueLock);
        if (NextFrame == MSTP_NEXT_FRAME_NONE) {
            for (int i = 0; i < MSTP_SEND_QUEUE_SLOTS; i++) {
                uint32_t slot = (QueueCursor + i) % MSTP_SEND_QUEUE_SLOTS;
                if (SendQueue[slot].iLength != 0) {
                    QueueCursor = slot;
                    NextFrame = MSTP_NEXT_FRAME_QUEUED;
                    break;
                }
            }
        }
        // NothingToSend
        if (NextFrame == MSTP_NEXT_FRAME_NONE) {
            FrameCount = Nmax_info_frames;
            MasterState = MSTPMasterState::DONE_WITH_TOKEN;
            return;
        }
        // SendNoWait: take the slot out of the queue, send it after the lock.
        packet = SendQueue[QueueCursor];
        SendQueue[QueueCursor] = MSTPPacket{};
        for (int i = 1; i <= MSTP_SEND_QUEUE_SLOTS; i++) {
            uint32_t slot = (QueueCursor + i) % MSTP_SEND_QUEUE_SLOTS;
            if (SendQueue[slot].iLength != 0 || i == MSTP_SEND_QUEUE_SLOTS) {
                QueueCursor = slot;
                break;
            }
        }
        NextFrame = MSTP_NEXT_FRAME_NONE;
    }
    SendFrame(FRAME_TYPE_BACNET_DATA_NOT_EXPECTING_REPLY, packet.cMACAddress, packet.cData,
              packet.iLength);
    FrameCount++;
    MasterState = MSTPMasterState::DONE_WITH_TOKEN;
}

// The system answers no request: tell the requester that the reply is postponed.
void CMSTPStack::MasterAnswerDataRequest() {
    SendFrame(FRAME_TYPE_REPLY_POSTPONED, SourceAddress, nullptr, 0);
    MasterState = MSTPMasterState::IDLE;
}

void CMSTPStack::MasterDoneWithToken() {
    const uint32_t iPollLimit = Npoll - 1;  // without sign, as the standard counts
    // SendAnotherFrame
    if (FrameCount < Nmax_info_frames) {
        Log(364);
        MasterState = MSTPMasterState::USE_TOKEN;
        return;
    }
    // SoleMaster
    if (TokenCount < iPollLimit && SoleMaster) {
        FrameCount = 0;
        TokenCount++;
        MasterState = MSTPMasterState::USE_TOKEN;
        return;
    }
    // SendToken
    if ((TokenCount < iPollLimit && !SoleMaster) || NS == NextStation(TS)) {
        TokenCount++;
        SendFrame(FRAME_TYPE_TOKEN, NS, nullptr, 0);
        RetryCount = 0;
        EventCount = 0;
        MasterState = MSTPMasterState::PASS_TOKEN;
        return;
    }
    // SendMaintenancePFM
    if (NextStation(PS) != NS) {
        PS = NextStation(PS);
        SendFrame(FRAME_TYPE_POLL_FOR_MASTER, PS, nullptr, 0);
        RetryCount = 0;
        MasterState = MSTPMasterState::POLL_FOR_MASTER;
        return;
    }
    // ResetMaintenancePFM
    if (!SoleMaster) {
        PS = TS;
        SendFrame(FRAME_TYPE_TOKEN, NS, nullptr, 0);
        RetryCount = 0;
        EventCount = 0;
        TokenCount = 1;
        MasterState = MSTPMasterState::PASS_TOKEN;
        return;
    }
    // SoleMasterRestartMaintenancePFM
    StartSuccessorSearch(NextStation(NS), 1);
}

void CMSTPStack::MasterPassToken() {
    // SawTokenUser
    if (SilenceTimer < Tusage_timeout && EventCount > Nmin_octets) {
        MasterState = MSTPMasterState::IDLE;
        return;
    }
    if (SilenceTimer < Tusage_timeout) {
        return;
    }
    // RetrySendToken
    if (RetryCount < Nretry_token) {
        Log(365, NS, static_cast<double>(SilenceTimer));
        RetryCount++;
        SendFrame(FRAME_TYPE_TOKEN, NS, nullptr, 0);
        EventCount = 0;
        return;
    }
    // FindNewSuccessor
    Log(366);
    StartSuccessorSearch(NextStation(NS), 0);
}

void CMSTPStack::MasterNoToken() {
    const double mySlot = Tno_token + static_cast<double>(Tslot) * TS;
    // SawFrame
    if (SilenceTimer < mySlot) {
        if (EventCount > Nmin_octets) {
            Log(367);
            MasterState = MSTPMasterState::IDLE;
        }
        return;
    }
    // GenerateToken: from this station's slot on. A silence that outlasted the
    // slot still creates a token, since no lower station took its own.
    Log(368);
    StartSuccessorSearch(NextStation(TS), 0);
}

// Polls cStation with no successor known (NS = TS) and waits in POLL_FOR_MASTER.
void CMSTPStack::StartSuccessorSearch(uint8_t cStation, uint32_t iTokenCount) {
    PS = cStation;
    SendFrame(FRAME_TYPE_POLL_FOR_MASTER, PS, nullptr, 0);
    NS = TS;
    RetryCount = 0;
    TokenCount = iTokenCount;
    EventCount = 0;
    MasterState = MSTPMasterState::POLL_FOR_MASTER;
}

void CMSTPStack::MasterPollForMaster() {
    if (ReceivedValidFrame) {
        PollForMasterReceivedFrame();
        return;
    }
    const bool bTimedOut = SilenceTimer >= Tusage_timeout || ReceivedInvalidFrame;
    const bool bTimedOutStrict = SilenceTimer > Tusage_timeout || ReceivedInvalidFrame;
    // SoleMaster
    if (SoleMaster && bTimedOutStrict) {
        FrameCount = 0;
        ReceivedInvalidFrame = false;
        MasterState = MSTPMasterState::USE_TOKEN;
        return;
    }
    if (!SoleMaster && PollForMasterTimedOut(bTimedOut, bTimedOutStrict)) {
        return;
    }
    // The line is active: an octet arrived in this pass that began no frame.
    if (SilenceTimer <= 0 && DataAvailable) {
        ReceivedValidFrame = false;
        MasterState = MSTPMasterState::IDLE;
    }
}

void CMSTPStack::PollForMasterReceivedFrame() {
    ReceivedValidFrame = false;
    // ReceivedReplyToPFM
    if (DestinationAddress == TS && FrameType == FRAME_TYPE_REPLY_TO_POLL_FOR_MASTER) {
        SoleMaster = false;
        NS = SourceAddress;
        EventCount = 0;
        SendFrame(FRAME_TYPE_TOKEN, NS, nullptr, 0);
        PS = TS;
        TokenCount = 0;
        RetryCount = 0;
        MasterState = MSTPMasterState::PASS_TOKEN;
        return;
    }
    // ReceivedUnexpectedFrame
    Log(369, SourceAddress, DestinationAddress, static_cast<int>(QueuedOctets));
    MasterState = MSTPMasterState::IDLE;
}

// The transitions of a poll that went unanswered while other masters are known;
// false when none applies yet.
bool CMSTPStack::PollForMasterTimedOut(bool bTimedOut, bool bTimedOutStrict) {
    // DoneWithPFM
    if (NS != TS && bTimedOut) {
        EventCount = 0;
        SendFrame(FRAME_TYPE_TOKEN, NS, nullptr, 0);
        RetryCount = 0;
        ReceivedInvalidFrame = false;
        MasterState = MSTPMasterState::PASS_TOKEN;
        return true;
    }
    if (NS != TS) {
        return false;
    }
    // SendNextPFM
    if (NextStation(PS) != TS && bTimedOut) {
        PS = NextStation(PS);
        SendFrame(FRAME_TYPE_POLL_FOR_MASTER, PS, nullptr, 0);
        RetryCount = 0;
        ReceivedInvalidFrame = false;
        return true;
    }
    // DeclareSoleMaster
    if (NextStation(PS) == TS && bTimedOutStrict) {
        Log(370);
        SoleMaster = true;
        FrameCount = 0;
        ReceivedInvalidFrame = false;
        MasterState = MSTPMasterState::USE_TOKEN;
        return true;
    }
    return false;
}
