/*
 * Keeps a tree view in step with the device list the engine fills, and the labels are the only
 * link between items and records. AddProperty climbs through AddElement and DeviceBranch to
 * AddDevice, so every report refreshes the whole branch: network-type root, network, device, then
 * element. Each level is found by a key with FindTreeItem, then relabelled or appended with
 * SetTreeItem. The selection is read back the other way: its depth picks the device item (2) or
 * element item (3), whose labels are parsed and looked up in the list. FYI notes are items whose
 * label begins with a numbered key, added at most once and removed by that key.
 */
#include "ui/device_tree.h"

#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "bacnet/engine_window.h"
#include "bacnet/enum_texts.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"
#include "core/text_format.h"
#include "core/trace.h"
#include "ui/settings_sheet.h"

namespace {

// Resource ids of the label words. Labels built from these words also serve as search keys, so a
// later report finds an item only if the word loads as the same text.
constexpr unsigned kTextNetwork = 106;
constexpr unsigned kTextDevice = 107;
constexpr unsigned kTextNetworkType = 108;
constexpr unsigned kTextLastUpdated = 209;
constexpr unsigned kTextIPAddress = 220;
constexpr unsigned kTextMACAddress = 221;
constexpr unsigned kTextType = 223;
constexpr unsigned kTextContactSupport = 249;
constexpr unsigned kTextFYI = 256;
constexpr unsigned kTextInstanceNumber = 343;

// AddProperty gives these property ids no line of their own; it returns the refreshed parent
// branch instead.
constexpr uint8_t kPropertyObjectTypesSupported = 96;
constexpr uint8_t kPropertyServicesSupported = 97;
constexpr uint8_t kPropertyStatusFlags = 111;

// "ERR. #<number> - Please contact support" in an OK box.
void ContactSupportBox(int iErrorNumber) {
    std::string sText = LoadResString(kTextContactSupport);
    std::string sNumber = std::to_string(iErrorNumber);
    // The "%4s" slot is filled by hand with the number padded on the left to four characters, so
    // 217 becomes " 217"; a text without the slot is shown as loaded.
    size_t at = sText.find("%4s");
    if (at != std::string::npos) {
        if (sNumber.size() < 4) {
            sNumber.insert(0, 4 - sNumber.size(), ' ');
        }
        sText.replace(at, 3, sNumber);
    }
    // The text goes in as an argument to "%s", so any percent sign inside it is not read as a
    // directive.
    MessageAndLog(MB_OK, "%s", sText.c_str());
}

// The element item's label. GetSelectedElement rebuilds it from parsed values to tell an element
// item from a property line that happens to hold brackets.
std::string ElementLabel(int32_t iObjectType, int32_t iInstance) {
    return FormatString("%s [%d]", GetObjectTypeName(iObjectType).c_str(), iInstance);
}

// The label with every occurrence of the word removed, read as a decimal number
// the way atoi reads it.
long ReadNumberWithout(std::string sLabel, const std::string& sWord) {
    if (!sWord.empty()) {
        // Each pass erases the first place found and searches again from the start, so every copy
        // of the word is gone before the number is read.
        for (size_t at = sLabel.find(sWord); at != std::string::npos; at = sLabel.find(sWord)) {
            sLabel.erase(at, sWord.size());
        }
    }
    size_t i = 0;
    while (i < sLabel.size() && isspace(static_cast<unsigned char>(sLabel[i]))) {
        i++;
    }
    bool bNegative = false;
    if (i < sLabel.size() && (sLabel[i] == '-' || sLabel[i] == '+')) {
        bNegative = sLabel[i] == '-';
        i++;
    }
    long lValue = 0;
    // Reading ends at the first non-digit, so "Device 12 - Pump" less the word "Device" reads 12.
    // It also ends once the value passes 0xFFFFFFFF.
    for (; i < sLabel.size() && isdigit(static_cast<unsigned char>(sLabel[i])); i++) {
        lValue = lValue * 10 + (sLabel[i] - '0');
        if (lValue > 0xFFFFFFFFL) {
            break;
        }
    }
    // A label with no digits after the blanks and sign reads as 0.
    return bNegative ? -lValue : lValue;
}

// Local time in the locale's "%c" form for the Last Updated line; the result is empty when
// strftime cannot fit it in 128 bytes.
std::string Now() {
    char text[128];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    if (strftime(text, sizeof text, "%c", &local) == 0) {
        return "";
    }
    return text;
}

}  // namespace

// The tree and the list are held by reference, so both must outlive this object.
CDeviceTree::CDeviceTree(ITreeView& tree, const CBACnetDeviceList& deviceList, IUIPump* pYield)
    : m_Tree(tree), m_DeviceList(deviceList), m_pYield(pYield) {}

bool CDeviceTree::LabelHasKey(const std::string& sLabel, const std::string& sKey) {
    // An empty key never matches, and a label shorter than the key fails the compare.
    if (sKey.empty() || sLabel.compare(0, sKey.size(), sKey) != 0) {
        return false;
    }
    if (sLabel.size() == sKey.size()) {
        return true;
    }
    char cNext = sLabel[sKey.size()];
    // A colon right after the key matches, as in "Instance: 5" for the key "Instance".
    if (cNext == ':') {
        return true;
    }
    if (cNext != ' ') {
        return false;
    }
    // A key that ends with a colon (a note) may be followed by any text; others
    // only by the number they stand before or by the " - name" suffix.
    if (sKey.back() == ':') {
        // FYI note keys end with a colon, so "FYI #007: any text" matches the key "FYI #007:".
        return true;
    }
    // A label that ends in one blank after the key still matches.
    if (sLabel.size() == sKey.size() + 1) {
        return true;
    }
    char cAfter = sLabel[sKey.size() + 1];
    // The key "Device 7" matches "Device 7 - Boiler" through the '-' after the blank.
    return isdigit(static_cast<unsigned char>(cAfter)) || cAfter == '-';
}

TreeItem CDeviceTree::FindTreeItem(TreeItem first, const std::string& sKey) const {
    if (first == nullptr || sKey.empty()) {
        return nullptr;
    }
    // A tree with an index of its labels answers a search from a first child at once.
    TreeItem parent = m_Tree.GetParentItem(first);
    TreeItem found = nullptr;
    // The index is used only when first is its parent's first child. The index covers all of the
    // children, so only then does it give the same item as walking the siblings from first.
    if (m_Tree.GetChildItem(parent) == first &&
        m_Tree.FindFirstChildWithPrefix(
            parent, sKey, [&](const std::string& sLabel) { return LabelHasKey(sLabel, sKey); },
            &found)) {
        return found;
    }
    for (TreeItem item = first; item; item = m_Tree.GetNextSiblingItem(item)) {
        // When the view cannot lend the label it returns null, and the text is fetched with
        // GetItemText instead.
        const std::string* pLabel = m_Tree.PeekItemText(item);
        if (pLabel ? LabelHasKey(*pLabel, sKey) : LabelHasKey(m_Tree.GetItemText(item), sKey)) {
            return item;
        }
    }
    return nullptr;
}

// The key and the label may differ, as with the key "Device 12" and the label "Device 12 - Pump".
// A renamed device then updates its own item instead of gaining a second one, and a label that has
// not changed is left untouched.
TreeItem CDeviceTree::SetTreeItem(TreeItem parent, const std::string& sKey,
                                  const std::string& sLabel) {
    if (parent == nullptr || sKey.empty()) {
        return nullptr;
    }
    TreeItem item = FindTreeItem(m_Tree.GetChildItem(parent), sKey);
    if (item) {
        if (m_Tree.GetItemText(item) != sLabel) {
            m_Tree.SetItemText(item, sLabel);
        }
        return item;
    }
    return m_Tree.InsertItem(parent, sLabel);
}

std::string CDeviceTree::NetworkTypeCaption(NetworkType iNetworkType) {
    return GetNetworkTypeName(iNetworkType);
}

TreeItem CDeviceTree::AddDevice(int32_t iInstance, uint16_t iNetwork, NetworkType iNetworkType) {
    TraceEntry("COstrelDlg::AddDevice()\n");
    // The engine has recorded the device; the addresses shown are the record's.
    CBACnetDevice* pDevice = m_DeviceList.FindDevice(iInstance, iNetwork, iNetworkType);
    if (pDevice == nullptr) {
        return nullptr;
    }

    std::string sCaption = NetworkTypeCaption(iNetworkType);
    // Top-level items are the network-type roots; each root's label is exactly its caption, and
    // the caption is also its key.
    TreeItem root = FindTreeItem(m_Tree.GetChildItem(nullptr), sCaption);
    if (root == nullptr) {
        root = m_Tree.InsertItem(nullptr, sCaption);
        if (root == nullptr) {
            return nullptr;
        }
    }
    // The network item's key and label are the same, for example the network word followed by 5.
    std::string sNetwork = FormatString("%s %d", LoadResString(kTextNetwork).c_str(),
                                        static_cast<int>(pDevice->iNetwork));
    TreeItem network = SetTreeItem(root, sNetwork, sNetwork);
    if (network == nullptr) {
        return nullptr;
    }
    if (pDevice->iNetwork == 0) {
        // AddFYINote checks for the note first, so repeated reports for network 0 leave a single
        // note under it.
        AddFYINote(network, kNoteNetworkZero);
    }

    // The device key leaves out the name, so a device whose name appears or changes keeps its
    // item.
    std::string sDevice =
        FormatString("%s %d", LoadResString(kTextDevice).c_str(), pDevice->iDeviceID);
    std::string sLabel = sDevice;
    if (!pDevice->sDeviceName.empty()) {
        sLabel += " - " + pDevice->sDeviceName;
    }
    TreeItem device = SetTreeItem(network, sDevice, sLabel);
    if (device == nullptr) {
        return nullptr;
    }

    // Each detail line is keyed by its word alone, so each report relabels the same line; the Last
    // Updated line gets the current time every time.
    std::string sLastUpdated = LoadResString(kTextLastUpdated);
    SetTreeItem(device, sLastUpdated, sLastUpdated + ": " + Now());
    std::string sDeviceWord = LoadResString(kTextDevice);
    SetTreeItem(device, sDeviceWord, sDevice);
    std::string sNetworkWord = LoadResString(kTextNetwork);
    SetTreeItem(device, sNetworkWord, sNetwork);
    // The whole type line is its own key, because its text never changes for a given device.
    std::string sTypeLine = LoadResString(kTextNetworkType) + ": " + sCaption;
    SetTreeItem(device, sTypeLine, sTypeLine);
    // IP devices show four bytes in dotted form and Ethernet devices six hex bytes; any other type
    // shows only the first MAC byte, as in 0x1A.
    if (pDevice->iNetworkType == NetworkType::kIP) {
        const uint8_t* a = pDevice->cIPAddress;
        std::string sKey = LoadResString(kTextIPAddress);
        SetTreeItem(device, sKey,
                    FormatString("%s: %u.%u.%u.%u", sKey.c_str(), a[0], a[1], a[2], a[3]));
    } else {
        const uint8_t* m = pDevice->cMACAddress;
        std::string sKey = LoadResString(kTextMACAddress);
        if (pDevice->iNetworkType == NetworkType::kEthernet) {
            SetTreeItem(device, sKey,
                        FormatString("%s: %02X %02X %02X %02X %02X %02X", sKey.c_str(), m[0], m[1],
                                     m[2], m[3], m[4], m[5]));
        } else {
            SetTreeItem(device, sKey, FormatString("%s: 0x%02X", sKey.c_str(), m[0]));
        }
    }
    // Once any device is shown, the root's no-devices note is removed.
    RemoveFYINote(nullptr, kNoteNoDevices);
    return device;
}

TreeItem CDeviceTree::DeviceBranch(CBACnetDevice* pDevice) {
    // The device's branch is refreshed through AddDevice with the record's own keys, so each
    // element or property report also updates Last Updated.
    return AddDevice(pDevice->iDeviceID, pDevice->iNetwork, pDevice->iNetworkType);
}

TreeItem CDeviceTree::AddElement(CBACnetDevice* pDevice, int32_t iObjectType, int32_t iInstance) {
    TraceEntry("COstrelDlg::AddElement()\n");
    if (pDevice == nullptr || !IsElementType(iObjectType)) {
        return nullptr;
    }
    // No record: the engine could not make it (memory ran out).
    if (CBACnetDeviceList::FindElement(pDevice, iObjectType, iInstance) == nullptr) {
        ContactSupportBox(2076);
        return nullptr;
    }
    // The device branch is refreshed before the element is found or added under it.
    TreeItem device = DeviceBranch(pDevice);
    if (device == nullptr) {
        return nullptr;
    }
    std::string sLabel = ElementLabel(iObjectType, iInstance);
    // The element's full label is its key, so the type and instance together identify the item.
    TreeItem element = SetTreeItem(device, sLabel, sLabel);
    if (element) {
        std::string sInstance =
            FormatString("%s: %d", LoadResString(kTextInstanceNumber).c_str(), iInstance);
        SetTreeItem(element, sInstance, sInstance);
        std::string sType = FormatString("%s: %s", LoadResString(kTextType).c_str(),
                                         GetObjectTypeName(iObjectType).c_str());
        SetTreeItem(element, sType, sType);
    }
    if (m_pYield) {
        // Yielding may dispatch other events in the middle of a report; this is why AddProperty
        // reads its element's fields before calling here.
        m_pYield->YieldToUI();
    }
    return element;
}

TreeItem CDeviceTree::AddProperty(CBACnetDevice* pDevice, CBACnetElement* pElement,
                                  uint8_t cPropertyID, const std::string& sValue) {
    TraceEntry("COstrelDlg::AddProperty()\n");
    if (pDevice == nullptr) {
        return nullptr;
    }
    // An empty value is shown as a single blank after the property name.
    std::string sText = sValue.empty() ? " " : sValue;
    TreeItem parent = nullptr;
    if (pElement == nullptr) {
        // A property with no element goes directly under the device item.
        parent = DeviceBranch(pDevice);
    } else {
        // No record: the engine could not store the value (memory ran out).
        if (pElement->FindProperty(cPropertyID) == nullptr) {
            ContactSupportBox(2179);
            return nullptr;
        }
        // The element's fields are copied: the branch refresh yields, and a record
        // must not be read again after a dispatch.
        int32_t iObjectType = pElement->iObjectType;
        int32_t iInstance = pElement->iInstanceNumber;
        parent = AddElement(pDevice, iObjectType, iInstance);
    }
    if (parent == nullptr) {
        return nullptr;
    }
    if (cPropertyID == kPropertyObjectTypesSupported || cPropertyID == kPropertyServicesSupported ||
        cPropertyID == kPropertyStatusFlags) {
        // The parent branch has still been refreshed for these ids.
        return parent;
    }
    std::string sName = GetPropertyName(cPropertyID);
    // The key is the property name alone, so a new value relabels the same "name: value" line
    // through the colon rule.
    return SetTreeItem(parent, sName, sName + ": " + sText);
}

int CDeviceTree::Depth(TreeItem item) const {
    int iDepth = 0;
    for (TreeItem p = m_Tree.GetParentItem(item); p; p = m_Tree.GetParentItem(p)) {
        iDepth++;
    }
    return iDepth;
}

CBACnetDevice* CDeviceTree::GetSelectedDevice() const {
    TraceEntry("COstrelDlg::GetSelectedDevice()\n");
    TreeItem item = m_Tree.GetSelectedItem();
    if (item == nullptr) {
        return nullptr;
    }
    int iDepth = Depth(item);
    // A selected root or network has no single device.
    if (iDepth < 2) {
        return nullptr;
    }
    // Any deeper selection is climbed up to its device item at depth 2.
    for (; iDepth > 2; iDepth--) {
        item = m_Tree.GetParentItem(item);
        if (item == nullptr) {
            WriteDebugLog("Programing bug #4333");
            return nullptr;
        }
    }
    TreeItem network = m_Tree.GetParentItem(item);
    TreeItem root = network ? m_Tree.GetParentItem(network) : nullptr;
    if (network == nullptr || root == nullptr) {
        WriteDebugLog("Programing bug #4333");
        return nullptr;
    }
    // "Device 12 - Pump" reads 12 and a label of the network word plus 5 reads 5, which are the
    // keys the list is searched by.
    long lInstance = ReadNumberWithout(m_Tree.GetItemText(item), LoadResString(kTextDevice));
    long lNetwork = ReadNumberWithout(m_Tree.GetItemText(network), LoadResString(kTextNetwork));
    std::string sRoot = m_Tree.GetItemText(root);
    auto same = [&sRoot](NetworkType type) {
        return strcasecmp(sRoot.c_str(), NetworkTypeCaption(type).c_str()) == 0;
    };
    // The root caption is compared without case. A root that is neither the Ethernet nor the MS/TP
    // caption is taken as IP.
    NetworkType iType = NetworkType::kIP;
    if (same(NetworkType::kEthernet)) {
        iType = NetworkType::kEthernet;
    } else if (same(NetworkType::kMSTP)) {
        iType = NetworkType::kMSTP;
    }
    CBACnetDevice* pDevice = m_DeviceList.FindDevice(static_cast<int32_t>(lInstance),
                                                     static_cast<uint16_t>(lNetwork), iType);
    if (pDevice == nullptr) {
        WriteDebugLog("Programing bug #4366");
    }
    return pDevice;
}

CBACnetElement* CDeviceTree::GetSelectedElement() const {
    TraceEntry("COstrelDlg::GetSelectedElement()\n");
    TreeItem item = m_Tree.GetSelectedItem();
    if (item == nullptr) {
        return nullptr;
    }
    int iDepth = Depth(item);
    if (iDepth < 3) {
        return nullptr;
    }
    // A detail line directly under the device is also at depth 3, so the label checks below decide
    // whether the item is an element.
    for (; iDepth > 3; iDepth--) {
        item = m_Tree.GetParentItem(item);
        if (item == nullptr) {
            WriteDebugLog("Programing bug #4407");
            return nullptr;
        }
    }
    // The device is found again from the selection itself; GetSelectedDevice climbs from the
    // selected item on its own.
    CBACnetDevice* pDevice = GetSelectedDevice();
    if (pDevice == nullptr) {
        WriteDebugLog("Programing bug #4418 ");
        return nullptr;
    }
    std::string sLabel = m_Tree.GetItemText(item);
    size_t open = sLabel.find('[');
    size_t close = sLabel.find(']');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return nullptr;  // a detail or property line of the device: no element
    }
    int32_t iType = GetObjectTypeFromName(sLabel.substr(0, open));
    // The instance is the number between the brackets, as in 5 for "[5]".
    int32_t iInstance =
        static_cast<int32_t>(ReadNumberWithout(sLabel.substr(open + 1, close - open - 1), ""));
    // A property line whose value holds brackets is no element item.
    if (sLabel != ElementLabel(iType, iInstance)) {
        return nullptr;
    }
    // The element is looked up in the record of the device found from the same selection.
    CBACnetElement* pElement = CBACnetDeviceList::FindElement(pDevice, iType, iInstance);
    if (pElement == nullptr) {
        WriteDebugLog("Programing bug #4436 ");
    }
    return pElement;
}

void CDeviceTree::ExpandAllItemsInBACnetTree(TreeItem item) {
    TraceEntry("COstrelDlg::ExpandAllItemsInBACnetTree()\n");
    // Depth first through every sibling and descendant: each item is scrolled to the top and
    // expanded before its children are visited.
    for (; item; item = m_Tree.GetNextSiblingItem(item)) {
        m_Tree.SelectSetFirstVisible(item);
        m_Tree.Expand(item);
        TreeItem child = m_Tree.GetChildItem(item);
        if (child) {
            ExpandAllItemsInBACnetTree(child);
        }
    }
}

std::string CDeviceTree::FYINoteKey(int iMessageID) {
    // The note key is the FYI word, the id in three digits and a colon; id 7 gives "007:" after
    // the word. The closing colon lets LabelHasKey accept any message after it.
    return FormatString("%s%03d:", LoadResString(kTextFYI).c_str(), iMessageID);
}

std::string CDeviceTree::FYINoteLabel(int iMessageID) {
    // The message text is loaded with the note's id used directly as its resource id.
    return FormatString("%s%03d: %s", LoadResString(kTextFYI).c_str(), iMessageID,
                        LoadResString(static_cast<unsigned>(iMessageID)).c_str());
}

int CDeviceTree::ParseFYINoteID(const std::string& sLabel) {
    std::string sPrefix = LoadResString(kTextFYI);
    if (sPrefix.empty() || sLabel.compare(0, sPrefix.size(), sPrefix) != 0) {
        return -1;
    }
    // At most eight characters after the prefix are read, so "007: text" gives 7; a result outside
    // 0 to 999 gives -1.
    long lID = ReadNumberWithout(sLabel.substr(sPrefix.size(), 8), "");
    return lID < 0 || lID > 999 ? -1 : static_cast<int>(lID);
}

TreeItem CDeviceTree::FindFYINote(TreeItem parent, int iMessageID) const {
    // An id below 1 never has a note.
    if (iMessageID < 1) {
        return nullptr;
    }
    return FindTreeItem(m_Tree.GetChildItem(parent), FYINoteKey(iMessageID));
}

bool CDeviceTree::AddFYINote(TreeItem parent, int iMessageID) {
    if (iMessageID < 1) {
        return false;
    }
    // A note that is already there counts as success, so a note is never added twice under one
    // parent.
    if (FindFYINote(parent, iMessageID)) {
        return true;
    }
    // A null parent puts the note among the top-level items.
    return m_Tree.InsertItem(parent, FYINoteLabel(iMessageID)) != nullptr;
}

void CDeviceTree::RemoveFYINote(TreeItem parent, int iMessageID) {
    if (iMessageID <= 0) {
        return;
    }
    // Only the first note found with that key is deleted.
    if (TreeItem note = FindFYINote(parent, iMessageID)) {
        m_Tree.DeleteItem(note);
    }
}

void CDeviceTree::UpdateGlobalFYINotes(const LinkStatus& links) {
    // The MS/TP note appears from the sixth reconnect onward, for example at 6, and goes away
    // again at 5 or fewer.
    if (links.iMSTPReconnectCount > 5) {
        AddFYINote(nullptr, kNoteMSTPLost);
    } else {
        RemoveFYINote(nullptr, kNoteMSTPLost);
    }
    if (g_Options.AnyLinkUsable(links.bMSTPConnected, links.bCaptureOpen)) {
        RemoveFYINote(nullptr, kNoteNoNetworks);
    } else {
        AddFYINote(nullptr, kNoteNoNetworks);
    }
    // This method only adds the two no-devices notes; AddDevice removes the no-devices note.
    if (m_DeviceList.vDevices.empty()) {
        AddFYINote(nullptr, kNoteNoDevices);
        if (!g_Options.GeneralSettingsRefresh_bAutoRunRefresh) {
            AddFYINote(nullptr, kNoteClickRefresh);
        }
    }
    int iEnabled = 0;
    // The enabled property types are counted, and the warning appears only when the count passes
    // kPropertyTypeWarnLimit.
    for (bool bFlag : g_Options.EnabledPropertyTypes) {
        iEnabled += bFlag ? 1 : 0;
    }
    if (iEnabled > kPropertyTypeWarnLimit) {
        AddFYINote(nullptr, kNoteManyProperties);
    } else {
        RemoveFYINote(nullptr, kNoteManyProperties);
    }
    // The note under the roots follows the override flag in both directions.
    if (g_Options.bOverRide_ReadObjectsFromIndex) {
        AddFYINote(nullptr, kNoteIndexMethodGlobal);
    } else {
        RemoveFYINote(nullptr, kNoteIndexMethodGlobal);
    }
}
