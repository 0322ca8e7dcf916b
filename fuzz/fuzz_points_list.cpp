// fuzz-libs: ostrel_monitor
// Loads arbitrary bytes as a points-list file; whatever loads is saved and must
// load again to the same columns and points.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/quiet_logs.h"
#include "monitor/monitor_list.h"

namespace {

std::string Describe(const CMonitorList& table) {
    std::string s;
    for (uint8_t id : table.m_PropertyIDs)
        s += std::to_string(id) + ",";
    // Rows stand in file order reversed, and the file lists points device by
    // device: the same rows, not necessarily in the same order.
    std::vector<std::string> rows;
    for (size_t r = 0; r < table.RowCount(); r++) {
        rows.emplace_back();
        for (size_t c = 0; c < table.ColumnCount(); c++)
            rows.back() += table.CellText(r, c) + "|";
    }
    std::sort(rows.begin(), rows.end());
    for (const std::string& row : rows)
        s += row + "\n";
    for (const auto& d : table.m_PointList.vDevices) {
        s += std::to_string(d->iDeviceID) + "/" + std::to_string(d->iNetwork) + ":" +
             std::string(reinterpret_cast<const char*>(d->cSADR), d->cSADRLength) + ";";
    }
    return s;
}

// Jobs of one run share a folder: each process saves to a file of its own.
const std::string& SavePath() {
    static const std::string path = "fuzz_points_list." + std::to_string(getpid()) + ".xml";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = QuietLogs();
    (void)quiet;
    CMonitorList table;
    if (!table.LoadMonitorListText(std::string(reinterpret_cast<const char*>(data), size), true)) {
        return 0;
    }
    if (!table.SaveMonitorList(SavePath())) {
        return 0;
    }
    CMonitorList again;
    if (!again.LoadMonitorList(SavePath(), true) || Describe(again) != Describe(table)) {
        std::abort();
    }
    return 0;
}
