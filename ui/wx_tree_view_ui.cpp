/*
 * Adapts a wxTreeCtrl to ITreeView handles, with a null handle standing for the hidden root. Each
 * item inserted here carries a CLabelData holding its label and an insertion number, and m_Index
 * keeps the same pairs per parent in sorted maps. InsertItem, SetItemText, DeleteItem and
 * DeleteAllItems keep the index and the control in step, and prefix searches read only the index.
 * Sibling walks continue from the previous step's cookie, so deletions drop the cached walk.
 */
#include "ui/wx_tree_view_ui.h"

#include "platform/wx_text_ui.h"

namespace {

// Each item keeps its label as the octets it was given, so that label searches
// compare without converting the control's text.
class CLabelData : public wxTreeItemData {
public:
    CLabelData(const std::string& sLabel, uint64_t iNumber)
        : m_sLabel(sLabel), m_iNumber(iNumber) {}
    std::string m_sLabel;
    uint64_t m_iNumber;  // order of insertion, which is the sibling order (items are appended)
};

}  // namespace

CWxTreeView::CWxTreeView(wxTreeCtrl* pTree) : m_pTree(pTree) {}

const std::string* CWxTreeView::PeekItemText(TreeItem item) const {
    if (item == nullptr) {
        return nullptr;
    }
    // Items added to the control by other code carry no CLabelData and give null here.
    auto* pData = static_cast<CLabelData*>(m_pTree->GetItemData(wxTreeItemId(item)));
    return pData ? &pData->m_sLabel : nullptr;
}

bool CWxTreeView::FindFirstChildWithPrefix(TreeItem parent, const std::string& sPrefix,
                                           const std::function<bool(const std::string&)>& accept,
                                           TreeItem* pFound) const {
    *pFound = nullptr;
    auto it = m_Index.find(parent);
    if (it == m_Index.end()) {
        return true;  // no child was inserted under it
    }
    const ChildIndex& children = it->second;
    // Numbers grow with each insertion and siblings are appended, so the smallest accepted number
    // is the first accepted child in tree order.
    uint64_t iBest = UINT64_MAX;
    // Keys sort by label, then number, so every label starting with sPrefix lies in one run from
    // (sPrefix, 0); e.g. children "AI 1"#3, "AI 10"#1 and "AV 2"#2 with prefix "AI" visit the
    // first two and, both accepted, pick "AI 10".
    for (auto child = children.lower_bound({sPrefix, 0});
         child != children.end() && child->first.first.compare(0, sPrefix.size(), sPrefix) == 0;
         ++child) {
        if (child->first.second < iBest && accept(child->first.first)) {
            iBest = child->first.second;
            *pFound = child->second;
        }
    }
    return true;
}

void CWxTreeView::Unindex(TreeItem parent, TreeItem item) {
    // Reads the stored label, so it must run before the label changes or the item is deleted.
    auto* pData = static_cast<CLabelData*>(m_pTree->GetItemData(wxTreeItemId(item)));
    auto it = m_Index.find(parent);
    if (pData != nullptr && it != m_Index.end()) {
        it->second.erase({pData->m_sLabel, pData->m_iNumber});
    }
}

void CWxTreeView::ForgetSubtree(const wxTreeItemId& item) {
    // Drops the index of the item's own children, then recurses, so no key remains for an item
    // about to be deleted.
    m_Index.erase(item.GetID());
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = m_pTree->GetFirstChild(item, cookie); child.IsOk();
         child = m_pTree->GetNextChild(item, cookie)) {
        ForgetSubtree(child);
    }
}

wxTreeItemId CWxTreeView::Id(TreeItem item) const {
    return item ? wxTreeItemId(item) : m_pTree->GetRootItem();
}

TreeItem CWxTreeView::GetChildItem(TreeItem parent) const {
    wxTreeItemId parentId = Id(parent);
    if (!parentId.IsOk()) {
        return nullptr;
    }
    // The cookie is kept so GetNextSiblingItem can continue this walk one step at a time.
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
    // Only the item returned by the last walk step continues from the cookie; any other item falls
    // back to the control's own sibling search.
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
    // Children of the hidden root report no parent, matching the null handle that stands for the
    // root level.
    if (!parent.IsOk() || parent == m_pTree->GetRootItem()) {
        return nullptr;
    }
    return parent.GetID();
}

std::string CWxTreeView::GetItemText(TreeItem item) const {
    if (item == nullptr) {
        return std::string();
    }
    if (const std::string* pLabel = PeekItemText(item)) {
        return *pLabel;
    }
    // Items without stored data fall back to the control's text converted to Latin-1.
    return WxToLatin1(m_pTree->GetItemText(wxTreeItemId(item)));
}

void CWxTreeView::SetItemText(TreeItem item, const std::string& sLabel) {
    if (item != nullptr) {
        m_pTree->SetItemText(wxTreeItemId(item), Latin1ToWx(sLabel));
        if (auto* pData = static_cast<CLabelData*>(m_pTree->GetItemData(wxTreeItemId(item)))) {
            // Re-keys the entry: the old (label, number) pair is removed before the label is
            // replaced, and the number is kept so the sibling order is unchanged.
            TreeItem parent = GetParentItem(item);
            Unindex(parent, item);
            pData->m_sLabel = sLabel;
            m_Index[parent][{sLabel, pData->m_iNumber}] = item;
        }
    }
}

TreeItem CWxTreeView::InsertItem(TreeItem parent, const std::string& sLabel) {
    wxTreeItemId parentId = Id(parent);
    if (!parentId.IsOk()) {
        return nullptr;
    }
    // Appending leaves the cookies of running walks valid.
    const uint64_t iNumber = m_iNextNumber++;
    wxTreeItemId item =
        m_pTree->AppendItem(parentId, Latin1ToWx(sLabel), -1, -1, new CLabelData(sLabel, iNumber));
    if (!item.IsOk()) {
        return nullptr;
    }
    m_Index[parent][{sLabel, iNumber}] = item.GetID();
    return item.GetID();
}

void CWxTreeView::DeleteItem(TreeItem item) {
    if (item == nullptr) {
        return;
    }
    // The cached walk may rest on an item being deleted, so it is dropped; both index steps read
    // the control's data and children, so they come before Delete.
    m_WalkItem = wxTreeItemId();
    Unindex(GetParentItem(item), item);
    ForgetSubtree(wxTreeItemId(item));
    m_pTree->Delete(wxTreeItemId(item));
}

void CWxTreeView::DeleteAllItems() {
    m_WalkItem = wxTreeItemId();
    // Only the root's children go; the root stays, so the null handle still means it.
    m_Index.clear();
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
