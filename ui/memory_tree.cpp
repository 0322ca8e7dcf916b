/*
 * Keeps tree items as Node objects owned through unique_ptr chains from an invisible root, and
 * hands them out as TreeItem handles that are the Node pointers themselves. A null handle stands
 * for that root wherever a parent is expected, so the top-level items are the root's children.
 * Deleting an item frees its whole subtree and clears the selection if the selection was inside
 * it.
 */
#include "ui/memory_tree.h"

#include <algorithm>

CMemoryTree::CMemoryTree() : m_Root(std::make_unique<Node>()) {}

CMemoryTree::~CMemoryTree() = default;

CMemoryTree::Node* CMemoryTree::Children(TreeItem parent) const {
    return parent ? static_cast<Node*>(parent) : m_Root.get();
}

TreeItem CMemoryTree::GetChildItem(TreeItem parent) const {
    Node* pNode = Children(parent);
    return pNode->vChildren.empty() ? nullptr : pNode->vChildren.front().get();
}

TreeItem CMemoryTree::GetNextSiblingItem(TreeItem item) const {
    if (item == nullptr) {
        return nullptr;
    }
    Node* pNode = static_cast<Node*>(item);
    auto& siblings = pNode->pParent->vChildren;
    // Linear scan whose bound stops one short, so the last sibling (c in a, b, c) answers nullptr.
    for (size_t i = 0; i + 1 < siblings.size(); i++) {
        if (siblings[i].get() == pNode) {
            return siblings[i + 1].get();
        }
    }
    return nullptr;
}

TreeItem CMemoryTree::GetParentItem(TreeItem item) const {
    if (item == nullptr) {
        return nullptr;
    }
    Node* pParent = static_cast<Node*>(item)->pParent;
    // The hidden root is never handed out: a top-level item's parent reads as nullptr.
    return pParent == m_Root.get() ? nullptr : pParent;
}

std::string CMemoryTree::GetItemText(TreeItem item) const {
    return item ? static_cast<Node*>(item)->sLabel : std::string();
}

void CMemoryTree::SetItemText(TreeItem item, const std::string& sLabel) {
    if (item) {
        static_cast<Node*>(item)->sLabel = sLabel;
    }
}

TreeItem CMemoryTree::InsertItem(TreeItem parent, const std::string& sLabel) {
    Node* pParent = Children(parent);
    auto node = std::make_unique<Node>();
    node->sLabel = sLabel;
    node->pParent = pParent;
    pParent->vChildren.push_back(std::move(node));
    return pParent->vChildren.back().get();
}

void CMemoryTree::DeleteItem(TreeItem item) {
    if (item == nullptr) {
        return;
    }
    Node* pNode = static_cast<Node*>(item);
    // Walks up from the selection, so a selected descendant of the deleted item is cleared too;
    // the walk ends at the root, whose pParent is null.
    for (TreeItem p = m_pSelected; p; p = static_cast<Node*>(p)->pParent) {
        if (p == pNode) {
            m_pSelected = nullptr;
            break;
        }
    }
    auto& siblings = pNode->pParent->vChildren;
    // Erasing the unique_ptr destroys the node and, through its vChildren, every descendant;
    // handles to any of them dangle afterwards.
    siblings.erase(
        std::remove_if(siblings.begin(), siblings.end(),
                       [pNode](const std::unique_ptr<Node>& n) { return n.get() == pNode; }),
        siblings.end());
}

void CMemoryTree::DeleteAllItems() {
    m_Root->vChildren.clear();
    m_pSelected = nullptr;
}

void CMemoryTree::Expand(TreeItem item) {
    if (item) {
        static_cast<Node*>(item)->bExpanded = true;
    }
}

bool CMemoryTree::IsExpanded(TreeItem item) const {
    return item && static_cast<Node*>(item)->bExpanded;
}

int CMemoryTree::CountItems() const {
    int iCount = 0;
    std::vector<const Node*> stack{m_Root.get()};
    while (!stack.empty()) {
        const Node* pNode = stack.back();
        stack.pop_back();
        for (const auto& child : pNode->vChildren) {
            iCount++;
            stack.push_back(child.get());
        }
    }
    return iCount;
}

// Preorder: each child's line is indented 2 * iDepth blanks and its own children follow it, so A
// with child B writes A, then B after two blanks.
void CMemoryTree::Write(const Node& node, int iDepth, std::string& sOut) {
    for (const auto& child : node.vChildren) {
        sOut.append(static_cast<size_t>(iDepth) * 2, ' ');
        sOut += child->sLabel;
        sOut += '\n';
        Write(*child, iDepth + 1, sOut);
    }
}

std::string CMemoryTree::ToText() const {
    std::string sOut;
    Write(*m_Root, 0, sOut);
    return sOut;
}
