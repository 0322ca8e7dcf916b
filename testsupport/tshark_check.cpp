/*
 * Writes captured frames to a pcap file and has tshark decode it twice: once for each frame's
 * protocol chain, and once with a display filter that shows only malformed or error-level frames.
 */
#include "testsupport/tshark_check.h"

#include <pcap/pcap.h>
#include <sys/time.h>

#include <sstream>

#include "testsupport/netns_rig.h"

bool WritePcapFile(const std::string& csPath, const std::vector<std::vector<uint8_t>>& frames) {
    // A dead handle with Ethernet link type and a 65535-octet snapshot length exists only to give
    // the dumper its file header.
    pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
    if (dead == nullptr) {
        return false;
    }
    pcap_dumper_t* dumper = pcap_dump_open(dead, csPath.c_str());
    if (dumper == nullptr) {
        pcap_close(dead);
        return false;
    }
    for (const std::vector<uint8_t>& frame : frames) {
        pcap_pkthdr header{};
        // Each frame is stored whole (caplen equals len) and stamped with the time it is written.
        gettimeofday(&header.ts, nullptr);
        header.caplen = static_cast<bpf_u_int32>(frame.size());
        header.len = header.caplen;
        pcap_dump(reinterpret_cast<u_char*>(dumper), &header, frame.data());
    }
    pcap_dump_close(dumper);
    pcap_close(dead);
    return true;
}

TsharkDecode DecodeWithTshark(const std::string& csPath) {
    TsharkDecode result;
    std::string out;
    if (!RunCommandStdout({"tshark", "-n", "-r", csPath, "-T", "fields", "-e", "frame.protocols"},
                          out)) {
        // On failure bRan stays false and the result stays empty.
        return result;
    }
    result.bRan = true;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        result.protocols.push_back(line);
    }
    // Error severity is 0x00800000 in tshark's expert levels.
    const std::string filter = "_ws.malformed || _ws.expert.severity >= 0x00800000";
    std::string problems;
    // No matching frame leaves the output empty. A failed run sets non-empty text, so a test
    // expecting no problems still fails.
    if (RunCommandStdout({"tshark", "-n", "-r", csPath, "-V", "-Y", filter}, problems)) {
        result.csProblems = problems;
    } else {
        result.csProblems = "tshark could not apply the problem filter";
    }
    return result;
}
