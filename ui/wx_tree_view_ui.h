// ITreeView on the window's wxTreeCtrl. The control's root is hidden and never
// handed out: items at the root level are its children. Labels are Latin-1
// octets on this side and converted explicitly to the control's strings.
#pragma once

#include <wx/treectrl.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "ui/tree_view.h"

class CWxTreeView : public ITreeView {
public:
    explicit CWxTreeView(wxTreeCtrl* pTree);

    TreeItem GetChildItem(TreeItem parent) const override;
    TreeItem GetNextSiblingItem(TreeItem item) const override;
    TreeItem GetParentItem(TreeItem item) const override;
    std::string GetItemText(TreeItem item) const override;
    const std::string* PeekItemText(TreeItem item) const override;
    bool FindFirstChildWithPrefix(TreeItem parent, const std::string& sPrefix,
                                  const std::function<bool(const std::string&)>& accept,
                                  TreeItem* pFound) const override;
    void SetItemText(TreeItem item, const std::string& sLabel) override;
    TreeItem InsertItem(TreeItem parent, const std::string& sLabel) override;
    void DeleteItem(TreeItem item) override;
    void DeleteAllItems() override;
    TreeItem GetSelectedItem() const override;
    void SelectItem(TreeItem item) override;
    void Expand(TreeItem item) override;
    void SelectSetFirstVisible(TreeItem item) override;

    // The control's item of a handle (none: the hidden root).
    wxTreeItemId Id(TreeItem item) const;

private:
    // Children of one parent by label: (label, insertion number) -> item.
    using ChildIndex = std::map<std::pair<std::string, uint64_t>, TreeItem>;
    void Unindex(TreeItem parent, TreeItem item);
    void ForgetSubtree(const wxTreeItemId& item);

    wxTreeCtrl* m_pTree;
    // The labels of every parent's children (key none: the root level), so that a
    // search by label does not walk all siblings. Items inserted through this view only.
    std::unordered_map<TreeItem, ChildIndex> m_Index;
    uint64_t m_iNextNumber = 0;
    // The last sibling walk: the control's own next-sibling search scans the
    // parent's children, so a walk goes on from the cookie of its last step.
    mutable wxTreeItemId m_WalkParent;
    mutable wxTreeItemId m_WalkItem;
    mutable wxTreeItemIdValue m_WalkCookie = nullptr;
};
