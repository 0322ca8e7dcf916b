// ITreeView on the window's wxTreeCtrl. The control's root is hidden and never
// handed out: items at the root level are its children. Labels are Latin-1
// octets on this side and converted explicitly to the control's strings.
#pragma once

#include <wx/treectrl.h>

#include <string>

#include "ui/tree_view.h"

class CWxTreeView : public ITreeView {
public:
    explicit CWxTreeView(wxTreeCtrl* pTree);

    TreeItem GetChildItem(TreeItem parent) const override;
    TreeItem GetNextSiblingItem(TreeItem item) const override;
    TreeItem GetParentItem(TreeItem item) const override;
    std::string GetItemText(TreeItem item) const override;
    void SetItemText(TreeItem item, const std::string& sLabel) override;
    TreeItem InsertItem(TreeItem parent, const std::string& sLabel) override;
    void DeleteItem(TreeItem item) override;
    void DeleteAllItems() override;
    TreeItem GetSelectedItem() const override;
    void SelectItem(TreeItem item) override;
    void Expand(TreeItem item) override;
    void SelectSetFirstVisible(TreeItem item) override;

    static wxString ToWx(const std::string& sLatin1);
    static std::string FromWx(const wxString& text);
    // The control's item of a handle (none: the hidden root).
    wxTreeItemId Id(TreeItem item) const;

private:
    wxTreeCtrl* m_pTree;
    // The last sibling walk: the control's own next-sibling search scans the
    // parent's children, so a walk goes on from the cookie of its last step.
    mutable wxTreeItemId m_WalkParent;
    mutable wxTreeItemId m_WalkItem;
    mutable wxTreeItemIdValue m_WalkCookie = nullptr;
};
