// The wx tree view's label index answers every search as a walk over the
// siblings does: the same operations on it and on the in-memory tree find the
// same items.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/treectrl.h>

#include <string>
#include <vector>

#include "bacnet/device_model.h"
#include "ui/device_tree.h"
#include "ui/memory_tree.h"
#include "ui/wx_tree_view_ui.h"

namespace {

// Where an item stands: the labels from the root down to it.
std::string PathOf(ITreeView& tree, TreeItem item) {
    std::string sPath;
    for (; item; item = tree.GetParentItem(item)) {
        sPath = tree.GetItemText(item) + "/" + sPath;
    }
    return sPath;
}

TEST(WxTreeView, LabelSearchesFindWhatAWalkFinds) {
    wxFrame* pFrame = new wxFrame(nullptr, wxID_ANY, "tree");
    auto* pCtrl = new wxTreeCtrl(pFrame, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                 wxTR_HIDE_ROOT | wxTR_HAS_BUTTONS);
    pCtrl->AddRoot("");
    CWxTreeView wxTree(pCtrl);
    CMemoryTree memoryTree;
    CBACnetDeviceList devices;
    CDeviceTree onWx(wxTree, devices);
    CDeviceTree inMemory(memoryTree, devices);

    // The same steps on both trees; each returns the item it made or changed.
    struct Step {
        std::vector<std::string> vParentPath;  // keys from the root level down
        std::string sKey;
        std::string sLabel;
        bool bDelete = false;
    };
    const Step steps[] = {
        {{}, "BACnet IP", "BACnet IP"},
        {{"BACnet IP"}, "Network 10", "Network 10"},
        {{"BACnet IP"}, "Network 1", "Network 1"},
        {{"BACnet IP", "Network 1"}, "Device 12", "Device 12"},
        {{"BACnet IP", "Network 1"}, "Device 1", "Device 1 - AHU"},
        {{"BACnet IP", "Network 1"},
         "Device 12",
         "Device 12 - K\xfc"
         "che"},  // relabelled
        {{"BACnet IP", "Network 1", "Device 1"}, "units", "units: 62"},
        {{"BACnet IP", "Network 1", "Device 1"}, "output_units", "output_units: 4"},
        {{"BACnet IP", "Network 1", "Device 1"}, "Network", "Network 1"},
        {{"BACnet IP", "Network 1", "Device 1"}, "Network Type", "Network Type: BACnet IP"},
        {{"BACnet IP", "Network 1", "Device 1"}, "units", "units: 98"},
        {{"BACnet IP", "Network 1"}, "Device 12", "", true},  // deleted with its children
        {{"BACnet IP", "Network 1"}, "Device 12", "Device 12"},
    };
    auto find = [](CDeviceTree& logic, ITreeView& tree, const std::vector<std::string>& vPath) {
        TreeItem parent = nullptr;
        for (const std::string& sKey : vPath) {
            parent = logic.FindTreeItem(tree.GetChildItem(parent), sKey);
            if (parent == nullptr) {
                break;
            }
        }
        return parent;
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.sKey + " -> " + step.sLabel);
        for (auto [pLogic, pTree] :
             {std::pair<CDeviceTree*, ITreeView*>{&onWx, &wxTree}, {&inMemory, &memoryTree}}) {
            TreeItem parent = find(*pLogic, *pTree, step.vParentPath);
            if (step.bDelete) {
                pTree->DeleteItem(pLogic->FindTreeItem(pTree->GetChildItem(parent), step.sKey));
            } else if (parent == nullptr) {
                if (!pLogic->FindTreeItem(pTree->GetChildItem(nullptr), step.sKey)) {
                    pTree->InsertItem(nullptr, step.sLabel);
                }
            } else {
                pLogic->SetTreeItem(parent, step.sKey, step.sLabel);
            }
        }
        // Every key of every step, from every parent of the steps, finds the same item.
        for (const Step& probe : steps) {
            TreeItem onWxItem = find(onWx, wxTree, probe.vParentPath);
            TreeItem inMemoryItem = find(inMemory, memoryTree, probe.vParentPath);
            ASSERT_EQ(onWxItem == nullptr, inMemoryItem == nullptr);
            TreeItem a = onWx.FindTreeItem(wxTree.GetChildItem(onWxItem), probe.sKey);
            TreeItem b = inMemory.FindTreeItem(memoryTree.GetChildItem(inMemoryItem), probe.sKey);
            EXPECT_EQ(PathOf(wxTree, a), PathOf(memoryTree, b)) << probe.sKey;
        }
    }
    pFrame->Destroy();
}

}  // namespace
