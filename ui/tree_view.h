// The few operations of a tree control that the device-tree logic needs. The
// main window implements it on its wxTreeCtrl, tests on CMemoryTree. Labels are
// single-byte (Latin-1) texts; the wx side converts them explicitly.
#pragma once

#include <functional>
#include <string>

#include "bacnet/engine_window.h"  // TreeItem

class ITreeView {
public:
    virtual ~ITreeView() = default;

    // First child of the item; of the root level when parent is none.
    virtual TreeItem GetChildItem(TreeItem parent) const = 0;
    virtual TreeItem GetNextSiblingItem(TreeItem item) const = 0;
    // Parent of the item; none for an item at the root level.
    virtual TreeItem GetParentItem(TreeItem item) const = 0;
    virtual std::string GetItemText(TreeItem item) const = 0;
    // The item's label where the tree holds it as it is (no copy, valid until the
    // item changes); null otherwise. Label searches use it to compare in place.
    virtual const std::string* PeekItemText(TreeItem /*item*/) const { return nullptr; }
    // The first child of parent (none: the root level), in sibling order, whose
    // label begins with sPrefix and is accepted. False when the tree keeps no index
    // for this: the caller then walks the siblings.
    virtual bool FindFirstChildWithPrefix(TreeItem /*parent*/, const std::string& /*sPrefix*/,
                                          const std::function<bool(const std::string&)>& /*accept*/,
                                          TreeItem* /*pFound*/) const {
        return false;
    }
    virtual void SetItemText(TreeItem item, const std::string& sLabel) = 0;
    // Appends the label as the last child (last root item when parent is none);
    // none when the insertion fails.
    virtual TreeItem InsertItem(TreeItem parent, const std::string& sLabel) = 0;
    virtual void DeleteItem(TreeItem item) = 0;
    virtual void DeleteAllItems() = 0;
    virtual TreeItem GetSelectedItem() const = 0;
    virtual void SelectItem(TreeItem item) = 0;
    virtual void Expand(TreeItem item) = 0;
    // Scrolls so that the item is the first visible one.
    virtual void SelectSetFirstVisible(TreeItem item) = 0;
};
