// The device tree's logic: label forms, finding and setting items by label, the
// engine's reports (AddDevice, AddElement, AddProperty: each finds the record
// the engine made and shows it; the tree never writes the device list), the FYI
// notes, and the parsing of the selection back into a device and an element.
// Works on any ITreeView; the items carry no data, labels are the only record.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "bacnet/device_model.h"
#include "ui/tree_view.h"

class IUIPump;

// What the root notes need to know about the links.
struct LinkStatus {
    int iMSTPReconnectCount = 0;
    bool bMSTPConnected = false;
    bool bCaptureOpen = false;
};

class CDeviceTree {
public:
    // pYield (may be null) gets one YieldToUI per element added.
    CDeviceTree(ITreeView& tree, const CBACnetDeviceList& deviceList, IUIPump* pYield = nullptr);

    // The first item of the sibling chain from first whose label has the key.
    TreeItem FindTreeItem(TreeItem first, const std::string& sKey) const;
    // Relabels the child of parent with the key, or appends it; parent none gives none.
    TreeItem SetTreeItem(TreeItem parent, const std::string& sKey, const std::string& sLabel);

    TreeItem AddDevice(int32_t iInstance, uint16_t iNetwork, NetworkType iNetworkType);
    TreeItem AddElement(CBACnetDevice* pDevice, int32_t iObjectType, int32_t iInstance);
    TreeItem AddProperty(CBACnetDevice* pDevice, CBACnetElement* pElement, uint8_t cPropertyID,
                         const std::string& sValue);

    CBACnetDevice* GetSelectedDevice() const;
    CBACnetElement* GetSelectedElement() const;
    void ExpandAllItemsInBACnetTree(TreeItem item);

    bool AddFYINote(TreeItem parent, int iMessageID);
    TreeItem FindFYINote(TreeItem parent, int iMessageID) const;
    void RemoveFYINote(TreeItem parent, int iMessageID);
    void UpdateGlobalFYINotes(const LinkStatus& links);

    // Label texts.
    static std::string NetworkTypeCaption(NetworkType iNetworkType);
    static std::string FYINoteKey(int iMessageID);
    static std::string FYINoteLabel(int iMessageID);
    // The message id of a note label ("FYI #nnn: ..."), or -1 for another label.
    static int ParseFYINoteID(const std::string& sLabel);
    // True when the label is the key's item: the key followed by nothing, a colon,
    // or a blank before a number or a name suffix (Network 1 is not Network 10,
    // Network is not Network Type, units is not output_units).
    static bool LabelHasKey(const std::string& sLabel, const std::string& sKey);

    static constexpr int kNoteNetworkZero = 313;
    static constexpr int kNoteIndexMethodGlobal = 316;
    static constexpr int kNoteNoDevices = 324;
    static constexpr int kNoteManyProperties = 328;
    static constexpr int kNoteClickRefresh = 330;
    static constexpr int kNoteMSTPLost = 335;
    static constexpr int kNoteNoNetworks = 338;

private:
    int Depth(TreeItem item) const;
    TreeItem DeviceBranch(CBACnetDevice* pDevice);

    ITreeView& m_Tree;
    const CBACnetDeviceList& m_DeviceList;
    IUIPump* m_pYield;
};
