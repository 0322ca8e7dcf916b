/*
 * Runs the engine window without a toolkit, for tests and the command-line driver. The constructor
 * attaches to the engine and the destructor detaches. Device, element, property and note calls go
 * straight to the CDeviceTree built on the in-memory tree. Boxes, settings pages and progress bars
 * are recorded in vectors for the caller to inspect. YieldToUI counts calls and tracks how deeply
 * they nest.
 */
#include "ui/tree_window.h"

#include <algorithm>

#include "core/options.h"

// m_Tree is declared before m_DeviceTree, so it already exists when the device tree takes a
// reference to it.
CTreeEngineWindow::CTreeEngineWindow(CBACnetEngine& engine)
    : m_Engine(engine), m_DeviceTree(m_Tree, engine.m_DeviceList, this) {
    m_Engine.AttachWindow(this);
}

CTreeEngineWindow::~CTreeEngineWindow() {
    m_Engine.DetachWindow(this);
}

// m_OnYield may itself lead to another YieldToUI. The depth rises across such nesting and
// m_iMaxWaitDepth keeps its peak: one nested yield gives a maximum of 2.
void CTreeEngineWindow::YieldToUI() {
    m_iYields++;
    m_iWaitDepth++;
    m_iMaxWaitDepth = std::max(m_iMaxWaitDepth, m_iWaitDepth);
    if (m_OnYield) {
        m_OnYield();
    }
    m_iWaitDepth--;
}

TreeItem CTreeEngineWindow::AddDevice(int32_t iInstance, uint16_t iNetwork, NetworkType iType,
                                      const uint8_t* /*pIP*/, const uint8_t* /*pMAC*/,
                                      const uint8_t* /*pSADR*/, uint8_t /*cSADRLength*/) {
    return m_DeviceTree.AddDevice(iInstance, iNetwork, iType);
}

TreeItem CTreeEngineWindow::AddElement(CBACnetDevice* pDevice, int32_t iObjectType,
                                       int32_t iInstance) {
    return m_DeviceTree.AddElement(pDevice, iObjectType, iInstance);
}

TreeItem CTreeEngineWindow::AddProperty(CBACnetDevice* pDevice, CBACnetElement* pElement,
                                        uint8_t cPropertyID, const std::string& sValue) {
    return m_DeviceTree.AddProperty(pDevice, pElement, cPropertyID, sValue);
}

bool CTreeEngineWindow::AddFYINote(TreeItem parent, int iMessageID) {
    return m_DeviceTree.AddFYINote(parent, iMessageID);
}

void CTreeEngineWindow::RemoveFYINote(TreeItem parent, int iMessageID) {
    m_DeviceTree.RemoveFYINote(parent, iMessageID);
}

int CTreeEngineWindow::ShowFYIBox(const FYIBoxRequest& request) {
    // Every request is logged before it is answered, including ones the answer function handles.
    m_vBoxes.push_back(request);
    return m_AnswerBox ? m_AnswerBox(request) : request.iCancelResult;
}

int CTreeEngineWindow::LockingFYIMessageBox(int iMessageID, bool bForced) {
    if (iMessageID < 0 || iMessageID >= kFYIMessageCount) {
        // An id out of range, or a hidden one unless bForced, is dropped without being recorded.
        // Every path returns 0.
        return 0;
    }
    if (!bForced && g_Options.HideFYIMessage[iMessageID]) {
        return 0;
    }
    m_vLockingBoxes.push_back(iMessageID);
    return 0;
}

std::string CTreeEngineWindow::TreeText(bool bMaskTimes) const {
    std::string sText = m_Tree.ToText();
    if (!bMaskTimes) {
        return sText;
    }
    const std::string sKey = "Last Updated: ";
    // The next search starts one past the key, so the inserted "<time>" is never matched again.
    for (size_t at = sText.find(sKey); at != std::string::npos; at = sText.find(sKey, at + 1)) {
        size_t end = sText.find('\n', at);
        // The rest of each matching line is replaced, so "Last Updated: 12:03:44" becomes "Last
        // Updated: <time>". On a last line without '\n', end is npos and the replace count is
        // clamped to the end of the string.
        sText.replace(at + sKey.size(), end - at - sKey.size(), "<time>");
    }
    return sText;
}
