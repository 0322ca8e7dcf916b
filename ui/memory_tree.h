// An ITreeView held in memory: for tests and the command-line driver.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/tree_view.h"

class CMemoryTree : public ITreeView {
public:
    CMemoryTree();
    ~CMemoryTree() override;

    TreeItem GetChildItem(TreeItem parent) const override;
    TreeItem GetNextSiblingItem(TreeItem item) const override;
    TreeItem GetParentItem(TreeItem item) const override;
    std::string GetItemText(TreeItem item) const override;
    const std::string* PeekItemText(TreeItem item) const override {
        return item ? &static_cast<const Node*>(item)->sLabel : nullptr;
    }
    void SetItemText(TreeItem item, const std::string& sLabel) override;
    TreeItem InsertItem(TreeItem parent, const std::string& sLabel) override;
    void DeleteItem(TreeItem item) override;
    void DeleteAllItems() override;
    TreeItem GetSelectedItem() const override { return m_pSelected; }
    void SelectItem(TreeItem item) override { m_pSelected = item; }
    void Expand(TreeItem item) override;
    void SelectSetFirstVisible(TreeItem) override {}

    bool IsExpanded(TreeItem item) const;
    int CountItems() const;
    // The whole tree, one item per line, indented by two blanks per level.
    std::string ToText() const;

private:
    struct Node {
        std::string sLabel;
        Node* pParent = nullptr;
        bool bExpanded = false;
        std::vector<std::unique_ptr<Node>> vChildren;
    };
    Node* Children(TreeItem parent) const;
    static void Write(const Node& node, int iDepth, std::string& sOut);

    std::unique_ptr<Node> m_Root;  // invisible; its children are the root items
    TreeItem m_pSelected = nullptr;
};
