// fuzz-libs: ostrel_monitor
// Loads arbitrary bytes as a points-list file; whatever loads is saved and must
// load again to the same columns and points. The nesting check must never count
// less than the depth of the document TinyXML builds from the same bytes.
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/quiet_logs.h"
#include "monitor/monitor_list.h"
#include "monitor/points_list_file.h"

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

// The deepest element of a document, walked without recursion.
int DocumentDepth(const TiXmlDocument& doc) {
    int iDeepest = 0;
    int iLevel = 1;
    const TiXmlNode* node = doc.FirstChild();
    while (node != nullptr) {
        if (node->ToElement() != nullptr)
            iDeepest = std::max(iDeepest, iLevel);
        if (node->FirstChild() != nullptr) {
            node = node->FirstChild();
            iLevel++;
            continue;
        }
        while (node != nullptr && node->NextSibling() == nullptr) {
            node = node->Parent();
            iLevel--;
            if (node == &doc)
                node = nullptr;
        }
        if (node != nullptr)
            node = node->NextSibling();
    }
    return iDeepest;
}

// Parsed only when the check lets the text through: deeper, TinyXML would
// recurse as deep.
void CheckNestingDepth(const std::string& sText) {
    const int iCounted = XmlNestingDepth(sText);
    if (iCounted > kPointsListMaxDepth)
        return;
    TiXmlDocument doc;
    doc.Parse(sText.c_str(), nullptr, TIXML_ENCODING_LEGACY);
    if (DocumentDepth(doc) > iCounted)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = QuietLogs();
    (void)quiet;
    const std::string sText(reinterpret_cast<const char*>(data), size);
    CheckNestingDepth(sText);
    CMonitorList table;
    if (!table.LoadMonitorListText(sText, true)) {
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
