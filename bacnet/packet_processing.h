// Shared pieces of the received-packet processing: the frame's context and the
// walks over tagged octets. Internal to the engine.
#pragma once

#include <cstdint>
#include <string>

#include "bacnet/answer_match.h"

class CBACnetEngine;

// One received frame as the processing sees it.
struct PacketContext {
    int iLength = 0;   // octets of the NPDU
    std::string sIP;   // "%d.%d.%d.%d" (BACnet/IP) or empty
    std::string sMAC;  // "%02X ..." (Ethernet, six octets; MS/TP, one) or empty
    AnswerSource source;
    uint8_t cSADR[10] = {};
};

// The octets from just after an opening tag up to and including the closing tag
// that matches it (tag number cTagNumber), every tagged item read by ParseTag and
// stepped over by its encoded length; 0 when the data ends first, an item is no
// valid tag (an application tag with length/value/type 6 or 7) or the closing
// tag differs.
int ExtentToClosingTag(const uint8_t* pData, int iLength, uint8_t cTagNumber);

// A string-table text formatted with the arguments.
std::string FormatRes(unsigned id, ...);

// The debug drop messages, written only while PacketDebug is on.
void LogPacketDrop(unsigned id, ...);

void ProcessComplexAck(CBACnetEngine& engine, const PacketContext& context, const uint8_t* pAPDU,
                       int iLength);
