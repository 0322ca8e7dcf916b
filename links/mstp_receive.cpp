// Frame sending and the receive-frame machine of the MS/TP node.
#include <algorithm>
#include <cstring>

#include "links/mstp_frame.h"
#include "links/mstp_stack.h"

void CMSTPStack::SendFrame(uint8_t cFrameType, uint8_t cDestination, const uint8_t* data,
                           uint16_t iLength) {
    if (cDestination == TS) {
        return;
    }
    // Turnaround: the line stays quiet a while after the last octet received
    // before we send. A negative SilenceTimer means our own previous frame is
    // still leaving the port: the next one follows it without a pause.
    if (SilenceTimer >= 0) {
        double wait = TurnaroundMs() - SilenceTimer;
        if (wait > 0) {
            DelayMs(static_cast<float>(wait));
        }
    }
    uint8_t frame[MSTP_FRAME_BUFFER];
    size_t size = BuildMSTPFrame(frame, cFrameType, cDestination, TS, data, iLength);
    int written = m_pLine->SendData(frame, static_cast<int>(size));
    // A line that takes nothing (an adapter pulled out) is reported once, not
    // for every frame.
    const bool bFailed = written != static_cast<int>(size);
    if (bFailed && !m_bWriteFailed) {
        LogText("MSTP.Error. Frame not written whole, FrameType=[%d] written=[%d] of [%d]",
                cFrameType, written, static_cast<int>(size));
    }
    m_bWriteFailed = bFailed;
    // The port takes the frame at once and sends it at the baud rate: the line
    // falls silent, and the timers that wait for other nodes start, only when
    // the frame's last octet has left.
    const double now = m_pLine->NowMs();
    m_fTransmitEndMs = std::max(now, m_fTransmitEndMs) + TransmitMs(written > 0 ? written : 0);
    SilenceTimer = static_cast<float>(now - m_fTransmitEndMs);
    m_fLastLapMs = now;
}

uint8_t CMSTPStack::GetByte() {
    int queued = m_pLine->BytesWaiting();
    if (queued <= 0) {
        QueuedOctets = 0;
        DataAvailable = false;
        return 0;
    }
    uint8_t octet = 0;
    DataAvailable = m_pLine->ReadData(&octet, 1) == 1;
    QueuedOctets = static_cast<uint32_t>(queued - 1);
    if (DataAvailable) {
        m_bOctetRead = true;
        m_iOctetsRead++;
    }
    return DataAvailable ? octet : 0;
}

void CMSTPStack::PollReceive() {
    if (!bConnected) {
        return;
    }
    int queued = m_pLine->BytesWaiting();
    QueuedOctets = static_cast<uint32_t>(queued > 0 ? queued : 0);
    m_bBacklog = false;
    if (queued > 0) {
        ReceiveWaitingOctets();
    } else {
        DataAvailable = false;
        AbortSilentFrame();
    }
    if (ReceivedInvalidFrame) {
        Log(354);
        ReceivedInvalidFrame = false;
        // A frame too long for the node goes on skipping its data.
        if (ReceiveState != MSTPReceiveState::SKIP_DATA) {
            ReceiveState = MSTPReceiveState::IDLE;
        }
    }
}

void CMSTPStack::ReceiveWaitingOctets() {
    // Every octet waiting is read, up to the end of a frame, so a burst
    // delivered while the worker slept (USB adapters deliver in bursts) is
    // not left to pile up. While the master-node machine has not yet taken
    // the last frame, one octet only, as its flags still describe that frame.
    const bool bFramePending = ReceivedValidFrame;
    int iRead = 0;
    while (QueuedOctets > 0 && !m_bStop) {
        if (iRead == kMaxOctetsPerPass) {
            m_bBacklog = true;
            return;
        }
        DataAvailable = true;
        ResetSilence();
        const uint32_t iOctetsBefore = m_iOctetsRead;
        ReceiveFrameFSM();
        iRead++;
        if (m_iOctetsRead == iOctetsBefore || bFramePending) {
            return;  // nothing could be read, or one octet only
        }
        if (ReceivedValidFrame && DestinationAddress != TS &&
            DestinationAddress != MSTP_BROADCAST_ADDRESS) {
            ReceivedValidFrame = false;
            ReceiveState = MSTPReceiveState::IDLE;
            continue;
        }
        if (ReceivedValidFrame || ReceivedInvalidFrame) {
            return;
        }
    }
}

void CMSTPStack::AbortSilentFrame() {
    // Timeout: the rest of a frame stopped coming. Give it up, so that its
    // remains do not swallow the octets of the next frame.
    if (ReceiveState != MSTPReceiveState::IDLE && SilenceTimer > FrameAbortMs()) {
        ReceivedInvalidFrame =
            ReceiveState == MSTPReceiveState::HEADER || ReceiveState == MSTPReceiveState::DATA;
        ReceiveState = MSTPReceiveState::IDLE;
    }
}

int32_t CMSTPStack::MaxDataLength(uint8_t cFrameType) const {
    // An extended frame's length field counts its encoded octets less 2.
    return IsCOBSFrameType(cFrameType) ? MSTP_MAX_COBS_ENCODED - 2 : InputBufferSize;
}

void CMSTPStack::ReceiveExtendedData() {
    // The encoded data and its encoded CRC-32K: the length field plus 2 octets,
    // at most MSTP_MAX_COBS_ENCODED (checked with the header).
    InputBuffer[Index] = DataRegister;
    if (Index < DataLength + 1u) {
        Index++;
        return;
    }
    ReceiveState = MSTPReceiveState::IDLE;
    uint8_t decoded[MSTP_MAX_EXTENDED_DATA];
    int iLength = DecodeExtendedFrameData(InputBuffer, DataLength + 2, decoded, sizeof decoded);
    if (iLength <= 0) {
        LogText("MSTP.BadCRC, extended frame, DataLength=[%d]", static_cast<int>(DataLength));
        ReceivedInvalidFrame = true;
        return;
    }
    memcpy(InputBuffer, decoded, static_cast<size_t>(iLength));
    DataLength = static_cast<uint16_t>(iLength);
    ReceivedValidFrame = true;
}

void CMSTPStack::ReceiveFrameFSM() {
    if (!bConnected || !DataAvailable) {
        return;
    }
    DataRegister = GetByte();
    if (!DataAvailable) {
        return;  // nothing was read: nothing to act on
    }
    ResetSilence();
    switch (ReceiveState) {
        case MSTPReceiveState::IDLE:
            ReceiveIdle();
            break;
        case MSTPReceiveState::PREAMBLE:
            ReceivePreamble();
            break;
        case MSTPReceiveState::HEADER:
            ReceiveHeader();
            break;
        case MSTPReceiveState::DATA:
            ReceiveData();
            break;
        case MSTPReceiveState::SKIP_DATA:
            ReceiveSkipData();
            break;
    }
}

void CMSTPStack::ReceiveIdle() {
    if (DataRegister == 0x55) {
        DataAvailable = false;
        EventCount++;
        ReceiveState = MSTPReceiveState::PREAMBLE;
    }
}

void CMSTPStack::ReceivePreamble() {
    DataAvailable = false;
    EventCount++;
    if (DataRegister == 0x55) {
        LogText("MSTP.RepeatedPreamble1, DataRegister=[%02X]", DataRegister);
    } else if (DataRegister == 0xFF) {
        Index = 0;
        HeaderCRC = 0xFF;
        ReceiveState = MSTPReceiveState::HEADER;
    } else {
        Log(357, DataRegister);
        ReceiveState = MSTPReceiveState::IDLE;
    }
}

void CMSTPStack::ReceiveHeader() {
    DataAvailable = false;
    EventCount++;
    HeaderCRC = CalcHeaderCRC(DataRegister, HeaderCRC);
    switch (Index) {
        case 0:
            FrameType = DataRegister;
            break;
        case 1:
            DestinationAddress = DataRegister;
            break;
        case 2:
            SourceAddress = DataRegister;
            break;
        case 3:
            DataLength = static_cast<uint16_t>(DataRegister * 256);
            break;
        case 4:
            DataLength = static_cast<uint16_t>(DataLength + DataRegister);
            break;
        default:
            ReceiveHeaderCRC();
            return;
    }
    Index++;
}

CMSTPStack::HeaderEnd CMSTPStack::HeaderEndTransition() const {
    if (HeaderCRC != 0x55) {
        return HeaderEnd::BadCRC;
    }
    if (DestinationAddress != TS && DestinationAddress != MSTP_BROADCAST_ADDRESS) {
        return HeaderEnd::NotForUs;
    }
    if (DataLength > MaxDataLength(FrameType)) {
        return HeaderEnd::FrameTooLong;
    }
    if (DataLength == 0) {
        return IsCOBSFrameType(FrameType) ? HeaderEnd::ExtendedWithoutData : HeaderEnd::NoData;
    }
    return HeaderEnd::Data;
}

void CMSTPStack::ReceiveHeaderCRC() {
    ReceiveState = MSTPReceiveState::IDLE;
    switch (HeaderEndTransition()) {
        case HeaderEnd::BadCRC:
            LogText("MSTP.Error. BadCRC, HeaderCRC=[%02X] != 0x55", HeaderCRC);
            LogText("            Source=[0x%02X] Dest=[0x%02X]", SourceAddress, DestinationAddress);
            ReceivedInvalidFrame = true;
            break;
        case HeaderEnd::NotForUs:
            // Its data is skipped, so that nothing inside it is taken for a frame.
            ReceivedValidFrame = false;
            if (DataLength != 0) {
                Index = 0;
                ReceiveState = MSTPReceiveState::SKIP_DATA;
            }
            break;
        case HeaderEnd::FrameTooLong:
            // Its data is skipped like that of a frame for another station.
            Log(358, static_cast<int>(DataLength));
            ReceivedInvalidFrame = true;
            Index = 0;
            ReceiveState = MSTPReceiveState::SKIP_DATA;
            break;
        case HeaderEnd::ExtendedWithoutData:
            LogText("MSTP.Error. Extended frame without data, FrameType=[%02X]", FrameType);
            ReceivedInvalidFrame = true;
            break;
        case HeaderEnd::NoData:
            ReceivedValidFrame = true;
            break;
        case HeaderEnd::Data:
            Index = 0;
            DataCRC = 0xFFFF;
            ReceiveState = MSTPReceiveState::DATA;
            break;
    }
}

void CMSTPStack::ReceiveData() {
    DataAvailable = false;
    if (IsCOBSFrameType(FrameType)) {
        ReceiveExtendedData();
        return;
    }
    DataCRC = CalcDataCRC(DataRegister, DataCRC);
    if (Index < DataLength) {
        InputBuffer[Index] = DataRegister;  // DataLength is at most 510
        Index++;
    } else if (Index == DataLength) {
        Index++;  // the first CRC octet
    } else {
        ReceiveState = MSTPReceiveState::IDLE;
        if (DataCRC != 0xF0B8) {
            LogText("MSTP.BadCRC, DataCRC=[%04X] != 0xF0B8", DataCRC);
            ReceivedInvalidFrame = true;
        } else {
            ReceivedValidFrame = true;
        }
    }
}

void CMSTPStack::ReceiveSkipData() {
    DataAvailable = false;
    if (Index < DataLength + 1u) {
        Index++;
    } else {
        ReceiveState = MSTPReceiveState::IDLE;  // the second CRC octet
    }
}
