// tshark as an independent decoder of the frames a test captured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the frames to a pcap file of link type Ethernet.
bool WritePcapFile(const std::string& csPath, const std::vector<std::vector<uint8_t>>& frames);

struct TsharkDecode {
    bool bRan = false;  // tshark ran and read the file
    std::vector<std::string>
        protocols;           // frame.protocols of each frame, e.g. "eth:...:bvlc:bacnet"
    std::string csProblems;  // full decode of every malformed or error-level frame
};

// Decodes the file; csProblems stays empty when no frame is malformed and no frame
// carries an expert item of error severity.
TsharkDecode DecodeWithTshark(const std::string& csPath);
