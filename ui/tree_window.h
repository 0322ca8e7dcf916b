// An IEngineWindow without a toolkit: the device tree in memory, boxes answered
// by a function. Tests and the command-line driver use it; the main window does
// the same on its wxTreeCtrl.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bacnet/engine.h"
#include "ui/device_tree.h"
#include "ui/memory_tree.h"

class CTreeEngineWindow : public IEngineWindow {
public:
    explicit CTreeEngineWindow(CBACnetEngine& engine);
    ~CTreeEngineWindow() override;

    void YieldToUI() override;
    TreeItem AddDevice(int32_t iInstance, uint16_t iNetwork, NetworkType iType, const uint8_t* pIP,
                       const uint8_t* pMAC, const uint8_t* pSADR, uint8_t cSADRLength) override;
    TreeItem AddElement(CBACnetDevice* pDevice, int32_t iObjectType, int32_t iInstance) override;
    TreeItem AddProperty(CBACnetDevice* pDevice, CBACnetElement* pElement, uint8_t cPropertyID,
                         const std::string& sValue) override;
    bool AddFYINote(TreeItem parent, int iMessageID) override;
    void RemoveFYINote(TreeItem parent, int iMessageID) override;
    int ShowFYIBox(const FYIBoxRequest& request) override;
    int LockingFYIMessageBox(int iMessageID, bool bForced) override;
    void OpenSettings(int iPage) override { m_vSettingsPages.push_back(iPage); }
    void StartProgressBar(int iDurationMs) override { m_vProgressBars.push_back(iDurationMs); }
    void StopProgressBar() override {}
    IMonitorTable* GetVisibleMonitorTable() override { return m_pVisibleMonitor; }
    void OnDeviceListCleared() override { m_Tree.DeleteAllItems(); }
    void OnClearObjectList() override { m_Engine.ClearDeviceList(); }

    // The tree as text; "Last Updated" lines read "Last Updated: <time>" when
    // bMaskTimes, so that trees of different runs compare equal.
    std::string TreeText(bool bMaskTimes = true) const;

    CBACnetEngine& m_Engine;
    CMemoryTree m_Tree;
    CDeviceTree m_DeviceTree;
    // Answers the FYI boxes; without one a box answers as if closed with Esc.
    std::function<int(const FYIBoxRequest&)> m_AnswerBox;
    // Runs on every YieldToUI: stands for the events a wait dispatches.
    std::function<void()> m_OnYield;
    IMonitorTable* m_pVisibleMonitor = nullptr;
    std::vector<FYIBoxRequest> m_vBoxes;
    std::vector<int> m_vLockingBoxes;
    std::vector<int> m_vSettingsPages;
    std::vector<int> m_vProgressBars;
    int m_iYields = 0;
    int m_iWaitDepth = 0;
    int m_iMaxWaitDepth = 0;
};
