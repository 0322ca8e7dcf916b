#include "ui/wx_tree_view_ui.h"

CWxTreeView::CWxTreeView(wxTreeCtrl* pTree) : m_pTree(pTree) {}

wxString CWxTreeView::ToWx(const std::string& sLatin1) {
    return wxString(sLatin1.data(), wxConvISO8859_1, sLatin1.size());
}

std::string CWxTreeView::FromWx(const wxString& text) {
    const wxCharBuffer octets = text.mb_str(wxConvISO8859_1);
    return std::string(octets.data(), octets.length());
}

wxTreeItemId CWxTreeView::Id(TreeItem item) const {
    return item ? wxTreeItemId(item) : m_pTree->GetRootItem();
}

TreeItem CWxTreeView::GetChildItem(TreeItem parent) const {
    wxTreeItemId parentId = Id(parent);
    if (!parentId.IsOk()) {
        return nullptr;
    }
    wxTreeItemId child = m_pTree->GetFirstChild(parentId, m_WalkCookie);
    m_WalkParent = parentId;
    m_WalkItem = child;
    return child.IsOk() ? child.GetID() : nullptr;
}

TreeItem CWxTreeView::GetNextSiblingItem(TreeItem item) const {
    if (item == nullptr) {
        return nullptr;
    }
    wxTreeItemId next;
    if (m_WalkItem.IsOk() && m_WalkItem.GetID() == item) {
        next = m_pTree->GetNextChild(m_WalkParent, m_WalkCookie);
        m_WalkItem = next;
    } else {
        next = m_pTree->GetNextSibling(wxTreeItemId(item));
    }
    return next.IsOk() ? next.GetID() : nullptr;
}

TreeItem CWxTreeView::GetParentItem(TreeItem item) const {
    if (item == nullptr) {
        return nullptr;
    }
    wxTreeItemId parent = m_pTree->GetItemParent(wxTreeItemId(item));
    if (!parent.IsOk() || parent == m_pTree->GetRootItem()) {
        return nullptr;
    }
    return parent.GetID();
}

std::string CWxTreeView::GetItemText(TreeItem item) const {
    if (item == nullptr) {
        return std::string();
    }
    return FromWx(m_pTree->GetItemText(wxTreeItemId(item)));
}

void CWxTreeView::SetItemText(TreeItem item, const std::string& sLabel) {
    if (item != nullptr) {
        m_pTree->SetItemText(wxTreeItemId(item), ToWx(sLabel));
    }
}

TreeItem CWxTreeView::InsertItem(TreeItem parent, const std::string& sLabel) {
    wxTreeItemId parentId = Id(parent);
    if (!parentId.IsOk()) {
        return nullptr;
    }
    // Appending leaves the cookies of running walks valid.
    wxTreeItemId item = m_pTree->AppendItem(parentId, ToWx(sLabel));
    return item.IsOk() ? item.GetID() : nullptr;
}

void CWxTreeView::DeleteItem(TreeItem item) {
    if (item == nullptr) {
        return;
    }
    m_WalkItem = wxTreeItemId();
    m_pTree->Delete(wxTreeItemId(item));
}

void CWxTreeView::DeleteAllItems() {
    m_WalkItem = wxTreeItemId();
    wxTreeItemId root = m_pTree->GetRootItem();
    if (root.IsOk()) {
        m_pTree->DeleteChildren(root);
    }
}

TreeItem CWxTreeView::GetSelectedItem() const {
    wxTreeItemId item = m_pTree->GetSelection();
    if (!item.IsOk() || item == m_pTree->GetRootItem()) {
        return nullptr;
    }
    return item.GetID();
}

void CWxTreeView::SelectItem(TreeItem item) {
    if (item == nullptr) {
        m_pTree->UnselectAll();
    } else {
        m_pTree->SelectItem(wxTreeItemId(item));
    }
}

void CWxTreeView::Expand(TreeItem item) {
    if (item != nullptr && m_pTree->ItemHasChildren(wxTreeItemId(item))) {
        m_pTree->Expand(wxTreeItemId(item));
    }
}

void CWxTreeView::SelectSetFirstVisible(TreeItem item) {
    if (item != nullptr) {
        m_pTree->ScrollTo(wxTreeItemId(item));
    }
}
