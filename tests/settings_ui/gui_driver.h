// Drives the real settings sheet under xvfb-run: the test body runs from a
// timer once the modal sheet is up, and clicks and types like a user.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treebook.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>
#include <vector>

#include "core/logging.h"
#include "tests/gui_click.h"
#include "tests/gui_screenshot.h"
#include "tests/gui_wait.h"
#include "ui/settings_sheet_ui.h"

inline CSettingsSheet* FindSheet() {
    for (wxWindow* w : wxTopLevelWindows) {
        if (auto* sheet = dynamic_cast<CSettingsSheet*>(w); sheet && sheet->IsModal()) {
            return sheet;
        }
    }
    return nullptr;
}

inline void ClickAt(wxWindow* window, wxPoint offset = wxDefaultPosition) {
    ClickIn(window, Pump, offset);
    Pump(60);
}

inline wxTreeItemId FindNode(wxTreeCtrl* tree, wxTreeItemId parent, const wxString& label) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId c = tree->GetFirstChild(parent, cookie); c.IsOk();
         c = tree->GetNextChild(parent, cookie)) {
        if (tree->GetItemText(c) == label) {
            return c;
        }
        if (wxTreeItemId found = FindNode(tree, c, label); found.IsOk()) {
            return found;
        }
    }
    return wxTreeItemId();
}

// Clicks the label of the tree node.
inline void ClickNode(CSettingsSheet* sheet, const wxString& label) {
    wxTreeCtrl* tree = sheet->GetTreebook()->GetTreeCtrl();
    wxTreeItemId item = FindNode(tree, tree->GetRootItem(), label);
    wxRect rect;
    ASSERT_TRUE(item.IsOk() && tree->GetBoundingRect(item, rect, true)) << label;
    ClickIn(tree, Pump, rect.GetPosition() + wxPoint(8, rect.height / 2));
    Pump(150);
}

// Replaces the edit's text by typing.
inline void TypeInto(wxTextCtrl* edit, const std::string& text) {
    ASSERT_TRUE(FocusOn(edit, Pump));
    edit->SelectAll();
    wxUIActionSimulator sim;
    sim.Text(text.c_str());
    Pump(60);
}

inline void PressKey(int key) {
    wxUIActionSimulator sim;
    sim.Char(key);
    Pump(80);
}

// Opens the sheet and runs body once it is up; body must close it.
inline void RunSheet(int iStartPage, ISettingsHost& host,
                     std::function<void(CSettingsSheet*)> body) {
    bool ran = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CSettingsSheet* sheet = FindSheet();
        if (ran || sheet == nullptr || !sheet->IsShownOnScreen()) {
            return;
        }
        ran = true;
        timer.Stop();
        Pump(100);
        body(sheet);
        // A body that failed half-way still closes the sheet.
        if (FindSheet() == sheet) {
            sheet->EndModal(wxID_CANCEL);
        }
    });
    timer.Start(20);
    OpenSettingsSheet(nullptr, iStartPage, host);
    timer.Stop();
    EXPECT_TRUE(ran);
}
