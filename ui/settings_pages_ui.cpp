/*
 * Builds the panels of a settings dialog, one class per page, each derived from CSettingsPageBase.
 * A page builds its controls in its constructor, but fills them from the values struct it holds by
 * reference only on its first InitOnce, through OnInitPage. Exchange later writes the controls
 * back through DoExchange, which can refuse a bad entry with a message and by focusing the
 * control. Several pages also write into their values at once when a control changes, so for those
 * pages the values move ahead of Exchange. The network and MS/TP pages fill their lists from a
 * one-shot timer that runs after OnInitPage.
 */
#include "ui/settings_pages_ui.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "core/logging.h"
#include "core/strings.h"
#include "platform/wx_text_ui.h"
#include "ui/write_priorities.h"

namespace {

// Adds a check box with a 4-pixel border to the given sizer and returns it, so the caller can keep
// the pointer or set its value later.
wxCheckBox* AddTick(wxWindow* pParent, wxSizer* pSizer, int iID, const char* csLabel) {
    auto* pTick = new wxCheckBox(pParent, iID, csLabel);
    pSizer->Add(pTick, 0, wxALL, 4);
    return pTick;
}

// A read-write or read-only edit with its explanation on the left.
wxTextCtrl* AddEdit(wxWindow* pParent, wxFlexGridSizer* pGrid, int iID, const char* csLabel,
                    bool bReadOnly) {
    // Only the label is added here; the caller adds the edit itself, either bare or wrapped by
    // EditWithSpin. In pGrid->Add(AddEdit(...)) the inner call runs first, so the label takes the
    // grid cell before the edit does.
    pGrid->Add(new wxStaticText(pParent, wxID_ANY, csLabel), 0, wxALIGN_CENTER_VERTICAL);
    return new wxTextCtrl(pParent, iID, "", wxDefaultPosition, wxSize(110, -1),
                          bReadOnly ? wxTE_READONLY : 0);
}

// Returns a cell's text as a Latin-1 std::string, the form the settings helpers compare and store.
std::string RowText(wxListCtrl* pList, long iRow, int iColumn) {
    return WxToLatin1(pList->GetItemText(iRow, iColumn));
}

}  // namespace

// ---- base ----

CSettingsPageBase::CSettingsPageBase(wxWindow* pParent, const wxString& csHeader)
    : wxPanel(pParent, wxID_ANY) {
    // Lays out a bold, larger caption above m_pBody, the sizer each derived page fills; the body
    // has proportion 1, so it takes any spare height.
    auto* pSizer = new wxBoxSizer(wxVERTICAL);
    auto* pCaption = new wxStaticText(this, wxID_ANY, csHeader);
    pCaption->SetFont(pCaption->GetFont().Bold().Larger());
    pSizer->Add(pCaption, 0, wxALL, 6);
    m_pBody = new wxBoxSizer(wxVERTICAL);
    pSizer->Add(m_pBody, 1, wxEXPAND | wxALL, 6);
    SetSizer(pSizer);
}

// OnInitPage appends list columns, rows and combo entries, so running it a second time would add
// them twice; the flag makes it run at most once.
void CSettingsPageBase::InitOnce() {
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitPage();
    }
}

// A page that was never opened still holds empty controls, and reading them would overwrite its
// values or refuse; so it counts as accepted without being read.
bool CSettingsPageBase::Exchange() {
    return !m_bInitialised || DoExchange();
}

// iValue is written only when ReadSettingsInteger accepts the text within iMin..iMax; otherwise
// the control is refused with the error text the parser gave.
bool CSettingsPageBase::ReadNumber(wxTextCtrl* pEdit, bool bUnsigned, int64_t iMin, int64_t iMax,
                                   int64_t& iValue) {
    std::string csError;
    if (ReadSettingsInteger(WxToLatin1(pEdit->GetValue()), bUnsigned, iMin, iMax, iValue,
                            csError)) {
        return true;
    }
    Refuse(pEdit, csError);
    return false;
}

// Shows and logs the text, then focuses the control; an edit also gets its whole text selected, so
// the user's next keystrokes replace the bad entry.
void CSettingsPageBase::Refuse(wxWindow* pControl, const std::string& csText) {
    MessageAndLog("%s", csText.c_str());
    pControl->SetFocus();
    if (auto* pEdit = dynamic_cast<wxTextCtrl*>(pControl)) {
        pEdit->SelectAll();
    }
}

// The spin button has the range -1..1 and rests at 0, so each press reads as exactly one step up
// or down. Only when bAttached is set does a step change the edit: for a text of 30, an up press
// writes 31, and at iMax the clamp keeps the value at iMax. ChangeValue raises no text event.
// Without bAttached the button is shown but its presses change nothing, and iMin and iMax go
// unused.
wxSizer* CSettingsPageBase::EditWithSpin(wxTextCtrl* pEdit, int iSpinID, int iMin, int iMax,
                                         bool bAttached) {
    auto* pRow = new wxBoxSizer(wxHORIZONTAL);
    pRow->Add(pEdit, 0, wxALIGN_CENTER_VERTICAL);
    auto* pSpin = new wxSpinButton(pEdit->GetParent(), iSpinID, wxDefaultPosition, wxDefaultSize,
                                   wxSP_VERTICAL);
    pSpin->SetRange(-1, 1);
    pSpin->SetValue(0);
    pRow->Add(pSpin, 0, wxALIGN_CENTER_VERTICAL);
    if (bAttached) {
        // The button goes back to the middle once its event is done: set inside
        // the event, the toolkit would take the reset for a step the other way.
        auto step = [pEdit, pSpin, iMin, iMax](int iStep) {
            long iValue = 0;
            pEdit->GetValue().ToCLong(&iValue);
            iValue = std::clamp<long>(iValue + iStep, iMin, iMax);
            pEdit->ChangeValue(wxString::Format("%ld", iValue));
            pSpin->CallAfter([pSpin] { pSpin->SetValue(0); });
        };
        pSpin->Bind(wxEVT_SPIN_UP, [step](wxSpinEvent&) { step(1); });
        pSpin->Bind(wxEVT_SPIN_DOWN, [step](wxSpinEvent&) { step(-1); });
    }
    return pRow;
}

// Shown for a tree node that has child pages but no page of its own; it asks the user to choose a
// child.
CSettingsEmptyPage::CSettingsEmptyPage(wxWindow* pParent, const wxString& csNode)
    : wxPanel(pParent, wxID_ANY) {
    auto* pSizer = new wxBoxSizer(wxVERTICAL);
    pSizer->Add(new wxStaticText(this, wxID_ANY,
                                 wxString::Format("Please select a child item of '%s'.", csNode)),
                0, wxALL, 12);
    SetSizer(pSizer);
}

// ---- General settings ----

namespace {

// The page's numbers: the edit, the value it exchanges and the typed bounds.
// Each is a signed 32-bit number but the poll delay, typed without a sign.
struct GeneralNumber {
    // The ID of the edit, found with FindWindow in OnInitPage and DoExchange.
    int iID;
    // Exactly one of the two member pointers is set in each entry; DoExchange takes pUnsigned
    // being set to mean the text is read without a sign and with a lower bound of 0, not
    // INT32_MIN.
    int32_t GeneralSettingsValues::*pSigned;
    uint32_t GeneralSettingsValues::*pUnsigned;
    // The upper bound passed to ReadNumber; the lower bound comes from the signedness.
    int64_t iMax;
};
// The IDs must match the edits the constructor creates, because NumberEdit casts whatever window
// it finds under the ID to a text control.
constexpr GeneralNumber kGeneralNumbers[] = {
    {1054, &GeneralSettingsValues::lCheckForResponseTime, nullptr, INT32_MAX},
    {1059, &GeneralSettingsValues::lRefreshDeviceTreeTime, nullptr, INT32_MAX},
    {1061, &GeneralSettingsValues::lMinFreeSpace, nullptr, INT32_MAX},
    {1062, &GeneralSettingsValues::lMaxFeedbackMessageSize, nullptr, INT32_MAX},
    {1064, &GeneralSettingsValues::iDeviceTimeOut, nullptr, INT32_MAX},
    {1093, nullptr, &GeneralSettingsValues::iPollDelay, kPollDelayMax},
};

}  // namespace

CSettingsPages_GeneralSettings::CSettingsPages_GeneralSettings(wxWindow* pParent,
                                                               GeneralSettingsValues& values)
    : CSettingsPageBase(pParent, "General settings"), m_Values(values) {
    // Two columns, a label and its control, with 8 pixels between columns and 12 between rows.
    auto* pGrid = new wxFlexGridSizer(2, 8, 12);
    pGrid->Add(AddEdit(this, pGrid, 1054, "Check For Response Time\n(READ ONLY)", true));
    pGrid->Add(AddEdit(this, pGrid, 1059, "Refersh Device Tree Time\n(READ ONLY)", true));
    pGrid->Add(AddEdit(this, pGrid, 1061, "Min Free Space\n(READ ONLY)\nDefault: 10 mb", true));
    pGrid->Add(AddEdit(this, pGrid, 1062, "Max Feedback Message\n(READ ONLY)", true));
    wxTextCtrl* pTimeOut = AddEdit(this, pGrid, 1064,
                                   "Device Time Out\nHow long until a device is considered "
                                   "offline\nDefault: 30 sec",
                                   false);
    pGrid->Add(EditWithSpin(pTimeOut, 1055, 0, INT32_MAX, true));
    // Fills the label column so the check box that follows sits in the control column.
    pGrid->AddSpacer(0);
    m_pIndexMethod = new wxCheckBox(this, 1081,
                                    "Request object list with array index method \n"
                                    "Default: False");
    pGrid->Add(m_pIndexMethod);
    wxTextCtrl* pPollDelay = AddEdit(this, pGrid, 1093, "Poll Delay\nDefault: 100ms ", false);
    // Not attached: the poll delay's spin button does not change the edit.
    pGrid->Add(EditWithSpin(pPollDelay, 1092, 0, kPollDelayMax, false));
    pGrid->Add(new wxStaticText(this, wxID_ANY, "Write priority\nDefault: 8 - Manual Operator "), 0,
               wxALIGN_CENTER_VERTICAL);
    m_pPriority = new wxComboBox(this, 1077, "", wxDefaultPosition, wxSize(260, -1), 0, nullptr,
                                 wxCB_READONLY | wxCB_SORT);
    pGrid->Add(m_pPriority);
    m_pBody->Add(pGrid, 0, wxALL, 4);
    // The priority is stored as soon as it is chosen, as the entry index plus one; DoExchange does
    // not touch it.
    m_pPriority->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
        m_Values.iWritePriority = m_pPriority->GetSelection() + 1;
    });
}

// Finds a child window by ID; wxStaticCast checks the type only in debug builds.
wxTextCtrl* CSettingsPages_GeneralSettings::NumberEdit(int iID) const {
    return wxStaticCast(FindWindow(iID), wxTextCtrl);
}

// Each number is widened to int64_t, so one text routine serves both the signed fields and the
// unsigned poll delay.
void CSettingsPages_GeneralSettings::OnInitPage() {
    for (const GeneralNumber& number : kGeneralNumbers) {
        const int64_t iValue = number.pSigned != nullptr ? int64_t{m_Values.*number.pSigned}
                                                         : int64_t{m_Values.*number.pUnsigned};
        NumberEdit(number.iID)->ChangeValue(SettingsNumberText(iValue));
    }
    m_pIndexMethod->SetValue(m_Values.iObjectIndexMethod != 0);
    // The entries are appended here and not in the constructor; InitOnce keeps this from running
    // twice.
    for (int i = 0; i < kWritePriorityCount; ++i) {
        m_pPriority->Append(Latin1ToWx(WritePriorityText(i)));
    }
    // A stored priority outside 1-16 selects no entry.
    if (m_Values.iWritePriority >= 1 && m_Values.iWritePriority <= kWritePriorityCount) {
        // Priority 8, for example, selects entry 7.
        m_pPriority->SetSelection(m_Values.iWritePriority - 1);
    }
}

bool CSettingsPages_GeneralSettings::DoExchange() {
    // Every number is read before any is stored: a refusal keeps them all.
    int64_t read[std::size(kGeneralNumbers)] = {};
    // The first edit that fails stops the loop with that edit focused, and the edits after it are
    // not checked. The read-only edits are read back as well and carry back the text OnInitPage
    // wrote into them.
    for (size_t i = 0; i < std::size(kGeneralNumbers); ++i) {
        const GeneralNumber& number = kGeneralNumbers[i];
        const bool bUnsigned = number.pUnsigned != nullptr;
        if (!ReadNumber(NumberEdit(number.iID), bUnsigned, bUnsigned ? 0 : INT32_MIN, number.iMax,
                        read[i])) {
            return false;
        }
    }
    for (size_t i = 0; i < std::size(kGeneralNumbers); ++i) {
        const GeneralNumber& number = kGeneralNumbers[i];
        if (number.pSigned != nullptr) {
            // The bounds given to ReadNumber match the field's type, so the cast keeps the number
            // that was read.
            m_Values.*number.pSigned = static_cast<int32_t>(read[i]);
        } else {
            m_Values.*number.pUnsigned = static_cast<uint32_t>(read[i]);
        }
    }
    // Stored as 1 or 0.
    m_Values.iObjectIndexMethod = m_pIndexMethod->GetValue() ? 1 : 0;
    return true;
}

// ---- Refresh ----

namespace {

// One check box of the page: its ID, its label and the int field that holds it as 1 or 0.
struct RefreshTick {
    int iID;
    const char* csLabel;
    int RefreshValues::*pValue;
};
// The check boxes are created in table order, top to bottom.
constexpr RefreshTick kRefreshTicks[] = {
    {1065, "Run Refresh with default options on start up", &RefreshValues::iAutoRunRefresh},
    {1066, "Refresh the devices ", &RefreshValues::iRefreshDevices},
    {1067, "Refresh the elements", &RefreshValues::iRefreshElements},
    {1069, "Show help box on refresh", &RefreshValues::iShowHelpBox},
};

}  // namespace

CSettingsPages_General_Refresh::CSettingsPages_General_Refresh(wxWindow* pParent,
                                                               RefreshValues& values)
    : CSettingsPageBase(pParent, "Refresh"), m_Values(values) {
    for (const RefreshTick& tick : kRefreshTicks) {
        AddTick(this, m_pBody, tick.iID, tick.csLabel);
    }
    // Looked up by ID after the loop, because AddTick's return values are not kept there.
    m_pDevices = Tick(1066);
    m_pElements = Tick(1067);
    // Only the devices box drives the enabling of the elements box.
    m_pDevices->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateElementsTick(); });
}

wxCheckBox* CSettingsPages_General_Refresh::Tick(int iID) const {
    return wxStaticCast(FindWindow(iID), wxCheckBox);
}

void CSettingsPages_General_Refresh::OnInitPage() {
    for (const RefreshTick& tick : kRefreshTicks) {
        Tick(tick.iID)->SetValue(m_Values.*tick.pValue != 0);
    }
    // Run once at start, so the elements box is greyed from the beginning when devices are off.
    UpdateElementsTick();
}

// DoExchange first copies every check box into the values, so iRefreshDevices reflects the click
// being handled. When devices is unticked, elements is unticked, greyed and stored as 0. Ticking
// devices again only enables elements and leaves it unticked.
void CSettingsPages_General_Refresh::UpdateElementsTick() {
    DoExchange();
    m_pElements->Enable(m_Values.iRefreshDevices != 0);
    if (m_Values.iRefreshDevices == 0) {
        m_Values.iRefreshElements = 0;
        m_pElements->SetValue(false);
    }
}

// Always accepted; it copies each check box as 1 or 0.
bool CSettingsPages_General_Refresh::DoExchange() {
    for (const RefreshTick& tick : kRefreshTicks) {
        m_Values.*tick.pValue = Tick(tick.iID)->GetValue() ? 1 : 0;
    }
    return true;
}

// ---- Property Types ----

CSettingsPages_General_PropertyTypes::CSettingsPages_General_PropertyTypes(
    wxWindow* pParent, PropertyTypesValues& values, COptions& options, ISettingsHost& host)
    : CSettingsPageBase(pParent, "Property Types"),
      m_Values(values),
      m_Options(options),
      m_Host(host) {
    m_pBody->Add(new wxStaticText(this, wxID_ANY,
                                  "The following properties will be will check when updating a "
                                  "element "),
                 0, wxALL, 4);
    // The check boxes and the rows are added in OnInitPage, not here.
    m_pList = new wxListCtrl(this, 1070, wxDefaultPosition, wxSize(-1, 260), wxLC_REPORT);
    m_pBody->Add(m_pList, 1, wxEXPAND | wxALL, 4);
    auto* pButtons = new wxBoxSizer(wxHORIZONTAL);
    const std::pair<int, const char*> buttons[] = {
        {1071, "Select All"}, {1072, "Select None"}, {1073, "Default"}};
    for (const auto& [iID, csLabel] : buttons) {
        pButtons->Add(new wxButton(this, iID, csLabel), 0, wxRIGHT, 6);
    }
    m_pBody->Add(pButtons, 0, wxALL, 4);
    m_pWarn = AddTick(this, m_pBody, 1074, "Warn about performance issues ");
    m_pOneByOne = AddTick(this, m_pBody, 1079,
                          "Poll for each of these properties one by one \n"
                          "instead of using read property all ");

    // Space toggles the current row's tick, as in a GTK check list; the tick's
    // event stores it as a click's does.
    m_pList->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // The focused row, not the selected one, is the row that Space toggles.
        const long iRow = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
        if (event.GetKeyCode() == WXK_SPACE && !event.HasAnyModifiers() && iRow >= 0) {
            m_pList->CheckItem(iRow, !m_pList->IsItemChecked(iRow));
            // Returning without Skip keeps the control's own handling of Space from acting on the
            // same press.
            return;
        }
        event.Skip();
    });
    m_pList->Bind(wxEVT_LIST_ITEM_CHECKED, &CSettingsPages_General_PropertyTypes::OnItemChange,
                  this);
    m_pList->Bind(wxEVT_LIST_ITEM_UNCHECKED, &CSettingsPages_General_PropertyTypes::OnItemChange,
                  this);
    // Select All and Select None change every row; TickRows stores the result once at the end.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { TickRows(nullptr, 0, true, true); }, 1071);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { TickRows(nullptr, 0, true, false); }, 1072);
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            // Default first clears every row, then ticks the first five identifiers of
            // kDefaultPropertyTypes; the store therefore runs twice.
            TickRows(nullptr, 0, true, false);
            TickRows(kDefaultPropertyTypes, 5, false, true);
        },
        1073);
    // Reads both check boxes into the values, then stores the warning setting with the options.
    m_pWarn->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        DoExchange();
        StorePropertyTypeWarn(m_Values, m_Options);
    });
}

void CSettingsPages_General_PropertyTypes::OnInitPage() {
    // CheckItem below raises the checked events; with the switch off, StoreTicks returns after
    // reading the two check boxes, so filling the rows stores nothing.
    m_bItemChangeOn = false;
    m_pList->EnableCheckBoxes();
    m_pList->AppendColumn(Latin1ToWx(LoadResString(382)), wxLIST_FORMAT_LEFT, 70);
    m_pList->AppendColumn(Latin1ToWx(LoadResString(383)), wxLIST_FORMAT_LEFT, 240);
    const std::vector<int>& ids = PropertyTypeRowIDs();
    for (size_t i = 0; i < ids.size(); ++i) {
        // Column 0 holds the row's identifier as three digits, so 7 shows as 007; StoreTicks reads
        // this text back for each row.
        long iRow = m_pList->InsertItem(static_cast<long>(i), wxString::Format("%03d", ids[i]));
        // Each row's description comes from resource 384 plus the row's index.
        m_pList->SetItem(iRow, 1, Latin1ToWx(LoadResString(384 + static_cast<unsigned>(i))));
    }
    // Ticking a row reads the two ticks into the values: they show theirs first.
    m_pOneByOne->SetValue(m_Values.iOneByOne != 0);
    m_pWarn->SetValue(m_Values.iWarn != 0);
    for (size_t i = 0; i < ids.size(); ++i) {
        // bEnabled is indexed by the row's identifier, not by its position in the list.
        if (m_Values.bEnabled[ids[i]]) {
            m_pList->CheckItem(static_cast<long>(i), true);
        }
    }
    m_bItemChangeOn = true;
}

bool CSettingsPages_General_PropertyTypes::DoExchange() {
    m_Values.iWarn = m_pWarn->GetValue() ? 1 : 0;
    m_Values.iOneByOne = m_pOneByOne->GetValue() ? 1 : 0;
    return true;
}

void CSettingsPages_General_PropertyTypes::OnItemChange(wxListEvent&) {
    StoreTicks();
}

// Ticks (or unticks) every row, or the rows of the given identifiers, with the
// item-change switch off, then stores the ticks once.
void CSettingsPages_General_PropertyTypes::TickRows(const int* pIDs, int iCount, bool bAll,
                                                    bool bTick) {
    // With bAll set, std::find is never reached, so the buttons that tick every row pass nullptr
    // and 0.
    m_bItemChangeOn = false;
    const std::vector<int>& ids = PropertyTypeRowIDs();
    for (size_t i = 0; i < ids.size(); ++i) {
        if (bAll || std::find(pIDs, pIDs + iCount, ids[i]) != pIDs + iCount) {
            m_pList->CheckItem(static_cast<long>(i), bTick);
        }
    }
    m_bItemChangeOn = true;
    StoreTicks();
}

void CSettingsPages_General_PropertyTypes::StoreTicks() {
    // Runs even while the switch is off, so the two check boxes always reach the values.
    DoExchange();
    if (!m_bItemChangeOn) {
        return;
    }
    std::vector<PropertyTypeRow> rows;
    for (long i = 0; i < m_pList->GetItemCount(); ++i) {
        // Each row is sent as its identifier text and its tick, in list order.
        rows.push_back({RowText(m_pList, i, 0), m_pList->IsItemChecked(i)});
    }
    StorePropertyTypes(rows, m_Values, m_Options, m_Host);
    // The warning check box shows m_Values.iWarn as it stands after the store.
    m_pWarn->SetValue(m_Values.iWarn != 0);
}

// ---- Network ----

CSettingsPages_Network::CSettingsPages_Network(wxWindow* pParent, NetworkValues& values)
    : CSettingsPageBase(pParent, "Network"), m_Values(values), m_Timer(this) {
    auto* pDevices = new wxStaticBoxSizer(wxVERTICAL, this, "Select a network device");
    // A single selection list; its columns are added in OnInitPage, and its rows come from
    // FillAdapterList once the timer fires.
    m_pList = new wxListCtrl(pDevices->GetStaticBox(), 1002, wxDefaultPosition, wxSize(520, 150),
                             wxLC_REPORT | wxLC_SINGLE_SEL);
    pDevices->Add(m_pList, 1, wxEXPAND | wxALL, 4);
    m_pBody->Add(pDevices, 1, wxEXPAND | wxBOTTOM, 6);

    auto* pRow = new wxBoxSizer(wxHORIZONTAL);
    auto* pNetworks = new wxStaticBoxSizer(wxVERTICAL, this, "Enable Networks ");
    m_pIP = AddTick(pNetworks->GetStaticBox(), pNetworks, 1121, "BACnet IP");
    m_pEthernet = AddTick(pNetworks->GetStaticBox(), pNetworks, 1122, "BACnet Ethernet");
    m_pMSTP = AddTick(pNetworks->GetStaticBox(), pNetworks, 1123, "BACnet MSTP");
    pRow->Add(pNetworks, 0, wxEXPAND | wxRIGHT, 6);
    auto* pSpy = new wxStaticBoxSizer(wxVERTICAL, this, "Spy mode");
    auto* pSpyText = new wxStaticText(
        pSpy->GetStaticBox(), wxID_ANY,
        "To enable Ostrel to run in spy mode your computer must be connected with a HUB to the "
        "BACnet devices. If you connect with a router or a switch you will not be able to spy "
        "on the BACnet traffic. Please refer to the manual for more information. ");
    pSpyText->Wrap(340);
    pSpy->Add(pSpyText, 1, wxALL, 4);
    pRow->Add(pSpy, 1, wxEXPAND);
    m_pBody->Add(pRow, 0, wxEXPAND | wxBOTTOM, 6);
    m_pShowOnStart = AddTick(this, m_pBody, 1027, "Show this dialog on start up ");

    m_pList->Bind(wxEVT_LIST_ITEM_SELECTED, &CSettingsPages_Network::OnItemChange, this);
    m_pList->Bind(wxEVT_LIST_ITEM_DESELECTED, &CSettingsPages_Network::OnItemChange, this);
    // Show-on-start is stored as soon as it is clicked, together with the current selection.
    m_pShowOnStart->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { TakeValues(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        // Stopping a one-shot timer before the fill leaves nothing pending if the fill takes long.
        m_Timer.Stop();
        FillAdapterList();
    });
}

void CSettingsPages_Network::OnInitPage() {
    m_pShowOnStart->SetValue(m_Values.bShowOnStart);
    m_pList->AppendColumn(Latin1ToWx(LoadResString(382)), wxLIST_FORMAT_LEFT, 30);
    m_pList->AppendColumn(Latin1ToWx(LoadResString(220)), wxLIST_FORMAT_LEFT, 110);
    m_pList->AppendColumn(Latin1ToWx(LoadResString(550)), wxLIST_FORMAT_LEFT, 400);
    // Width 0 hides column 3, which holds the adapter's name; that name is matched against
    // csDeviceName and stored by TakeValues.
    m_pList->AppendColumn(Latin1ToWx(LoadResString(551)), wxLIST_FORMAT_LEFT, 0);
    m_pMSTP->SetValue(m_Values.iMSTP != 0);
    m_pEthernet->SetValue(m_Values.iEthernet != 0);
    m_pIP->SetValue(m_Values.iIP != 0);
    // The adapter list is filled from the event loop 1 ms later, not inside OnInitPage.
    m_Timer.StartOnce(1);
}

bool CSettingsPages_Network::DoExchange() {
    m_Values.iMSTP = m_pMSTP->GetValue() ? 1 : 0;
    m_Values.iEthernet = m_pEthernet->GetValue() ? 1 : 0;
    m_Values.iIP = m_pIP->GetValue() ? 1 : 0;
    return true;
}

// Each adapter is inserted at row 0, so the list ends up in reverse order: with three adapters the
// rows read 2, 1, 0 from the top, while column 0 keeps each adapter's index. The adapter whose
// name matches csDeviceName, compared without case, is selected and focused. If listing fails,
// message 549 is shown and the list stays empty.
void CSettingsPages_Network::FillAdapterList() {
    m_pList->DeleteAllItems();
    std::vector<CaptureAdapterInfo> adapters;
    std::string csError;
    if (!ListAdapters(adapters, csError)) {
        MessageAndLog("%s", LoadResString(549).c_str());
        return;
    }
    WriteDebugLog("FYI. Searching for network devices ");
    for (size_t n = 0; n < adapters.size(); ++n) {
        const CaptureAdapterInfo& adapter = adapters[n];
        m_pList->InsertItem(0, wxString::Format("%d", static_cast<int>(n)));
        m_pList->SetItem(0, 1, Latin1ToWx(adapter.csIPAddress));
        m_pList->SetItem(0, 2, Latin1ToWx(AdapterRowName(adapter)));
        m_pList->SetItem(0, 3, Latin1ToWx(adapter.csName));
        WriteDebugLog("    %s=[%d] %s=[%s] %s=[%s] %s=[%s]", "ID", static_cast<int>(n),
                      "IP Address", adapter.csIPAddress.c_str(), "Description",
                      adapter.csDescription.c_str(), "Name", adapter.csName.c_str());
        if (Latin1ToWx(adapter.csName).IsSameAs(Latin1ToWx(m_Values.csDeviceName), false)) {
            m_pList->SetItemState(0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                  wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        }
    }
}

void CSettingsPages_Network::OnItemChange(wxListEvent&) {
    // A deselect event with no row left selected falls into the early return.
    long iRow = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (m_pList->GetItemCount() == 0 || iRow < 0) {
        return;
    }
    const std::string csName = RowText(m_pList, iRow, 2);
    const std::string csAddress = RowText(m_pList, iRow, 1);
    // Picking the adapter already in use changes nothing and shows no message.
    if (IsCurrentAdapter(RowText(m_pList, iRow, 3), csAddress, m_Values)) {
        return;
    }
    // A result of 0 means there is no message for this choice.
    int iMessage = AdapterChoiceMessage(csName, csAddress);
    if (iMessage != 0) {
        MessageAndLog("%s", LoadResString(iMessage).c_str());
    }
    TakeValues();
}

// The three network boxes are always stored. The device name and own address change only while a
// row is selected, so clearing the selection keeps the previous adapter.
void CSettingsPages_Network::TakeValues() {
    DoExchange();
    long iRow = m_pList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (m_pList->GetItemCount() > 0 && iRow >= 0) {
        m_Values.csDeviceName = RowText(m_pList, iRow, 3);
        m_Values.csOwnAddress = RowText(m_pList, iRow, 1);
    }
    m_Values.bShowOnStart = m_pShowOnStart->GetValue();
}

// ---- BACnet MSTP ----

CSettingsPages_Network_MSTP::CSettingsPages_Network_MSTP(wxWindow* pParent, MSTPValues& values)
    : CSettingsPageBase(pParent, "BACnet MSTP "), m_Values(values), m_Timer(this) {
    auto* pBox = new wxStaticBoxSizer(wxVERTICAL, this, "MS/TP");
    wxWindow* pIn = pBox->GetStaticBox();
    // Three columns: a label, its control, and a hint or a spacer.
    auto* pGrid = new wxFlexGridSizer(3, 8, 12);
    pGrid->Add(new wxStaticText(pIn, wxID_ANY, "Comm port:"), 0, wxALIGN_CENTER_VERTICAL);
    m_pPort = new wxComboBox(pIn, 1101, "", wxDefaultPosition, wxSize(120, -1), 0, nullptr,
                             wxCB_READONLY);
    pGrid->Add(m_pPort);
    pGrid->AddSpacer(0);
    pGrid->Add(new wxStaticText(pIn, wxID_ANY, "Baud rate:"), 0, wxALIGN_CENTER_VERTICAL);
    m_pBaud = new wxComboBox(pIn, 1102, "", wxDefaultPosition, wxSize(120, -1), 0, nullptr,
                             wxCB_READONLY);
    pGrid->Add(m_pBaud);
    pGrid->AddSpacer(0);
    pGrid->Add(new wxStaticText(pIn, wxID_ANY, "MAC address:"), 0, wxALIGN_CENTER_VERTICAL);
    m_pAddress = new wxTextCtrl(pIn, 1090, "", wxDefaultPosition, wxSize(120, -1));
    pGrid->Add(m_pAddress);
    pGrid->Add(new wxStaticText(pIn, wxID_ANY, "0x00 - 0x7F"), 0, wxALIGN_CENTER_VERTICAL);
    pBox->Add(pGrid, 0, wxALL, 6);
    m_pBody->Add(pBox, 0, wxEXPAND);

    // The port, the baud rate and the address text are written into the values on every change;
    // for the address that means every keystroke.
    m_pPort->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { TakeValues(); });
    m_pBaud->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { TakeValues(); });
    m_pAddress->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { TakeValues(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        m_Timer.Stop();
        FillPortList();
    });
}

void CSettingsPages_Network_MSTP::OnInitPage() {
    // The baud entries follow kBaudRates, so BaudSelection and BaudOfSelection map between rates
    // and entry indices.
    for (int iBaud : kBaudRates) {
        m_pBaud->Append(wxString::Format("%d", iBaud));
    }
    // The address text is rebuilt from the stored station before it is shown. ChangeValue raises
    // no text event, so filling the edit does not call TakeValues.
    m_Values.csAddressText = StationText(m_Values.cStation);
    m_pBaud->SetSelection(BaudSelection(m_Values.iBaud));
    m_pAddress->ChangeValue(m_Values.csAddressText);
    m_Timer.StartOnce(1);
}

void CSettingsPages_Network_MSTP::FillPortList() {
    m_pPort->Clear();
    int iSelection = -1;
    // BuildPortList probes the ports and sets iSelection to the entry of the stored port; when it
    // stays -1, no entry is selected.
    std::vector<std::string> entries = BuildPortList(m_Values.iPort, ProbeComPort, iSelection);
    for (const std::string& csEntry : entries) {
        m_pPort->Append(csEntry);
    }
    if (iSelection >= 0) {
        m_pPort->SetSelection(iSelection);
    }
}

void CSettingsPages_Network_MSTP::TakeValues() {
    m_Values.csAddressText = WxToLatin1(m_pAddress->GetValue());
    int iEntry = m_pPort->GetSelection();
    if (iEntry != wxNOT_FOUND) {
        // The port changes only when an entry is selected and PortOfEntry gives a number of 0 or
        // more; otherwise the stored port stays.
        int iPort = PortOfEntry(WxToLatin1(m_pPort->GetString(iEntry)));
        if (iPort >= 0) {
            m_Values.iPort = iPort;
        }
    }
    m_Values.iBaud = BaudOfSelection(m_pBaud->GetSelection());
    // The station is parsed from the text on each change, while the text is still being typed.
    ReadStationText(m_Values.csAddressText, m_Values.cStation);
}

// Only the address text is checked here: the port, the baud rate and the station were already
// stored by TakeValues.
bool CSettingsPages_Network_MSTP::DoExchange() {
    m_Values.csAddressText = WxToLatin1(m_pAddress->GetValue());
    std::string csError;
    if (!CheckStationText(m_Values.csAddressText, csError)) {
        Refuse(m_pAddress, csError);
        return false;
    }
    return true;
}

// ---- BACnet IP ----

CSettingsPages_BACnet::CSettingsPages_BACnet(wxWindow* pParent, BACnetIPValues& values)
    : CSettingsPageBase(pParent, "BACnet IP"), m_Values(values) {
    auto* pGrid = new wxFlexGridSizer(2, 8, 12);
    m_pPort = AddEdit(this, pGrid, 1063,
                      "BACnet port \nThis is the port that we expect to see BACnet IP traffic,\n"
                      "Default: 47808",
                      false);
    // The spin button uses the same bounds DoExchange checks, so its steps stay within them.
    pGrid->Add(EditWithSpin(m_pPort, 1055, kBACnetPortMin, kBACnetPortMax, true));
    m_pBody->Add(pGrid, 0, wxALL, 4);
}

void CSettingsPages_BACnet::OnInitPage() {
    m_pPort->ChangeValue(SettingsNumberText(m_Values.iPort));
}

bool CSettingsPages_BACnet::DoExchange() {
    int64_t iPort = 0;
    // Read without a sign, within kBACnetPortMin..kBACnetPortMax.
    if (!ReadNumber(m_pPort, true, kBACnetPortMin, kBACnetPortMax, iPort)) {
        return false;
    }
    m_Values.iPort = static_cast<uint32_t>(iPort);
    return true;
}

// ---- Auto Update ----

CSettingsPages_AutoUpdate::CSettingsPages_AutoUpdate(wxWindow* pParent, AutoUpdateValues& values)
    : CSettingsPageBase(pParent, "Auto Update"), m_Values(values) {
    m_pAutoUpdate = AddTick(this, m_pBody, 1056,
                            "Auto Update\nAutomatically check for updates to the application \n"
                            "Default: True");
    auto* pGrid = new wxFlexGridSizer(2, 8, 12);
    m_pMinutes = AddEdit(this, pGrid, 1057,
                         "Auto Update Timer\nHow often in minutes the server is checked for new "
                         "versions\nDefault: 60 minutes",
                         false);
    pGrid->Add(EditWithSpin(m_pMinutes, 1055, kAutoUpdateMinutesMin, kAutoUpdateMinutesMax, true));
    m_pBody->Add(pGrid, 0, wxALL, 4);
}

void CSettingsPages_AutoUpdate::OnInitPage() {
    m_pAutoUpdate->SetValue(m_Values.iAutoUpdate != 0);
    m_pMinutes->ChangeValue(SettingsNumberText(m_Values.lMinutes));
}

bool CSettingsPages_AutoUpdate::DoExchange() {
    int64_t iMinutes = 0;
    // The minutes are read first; if they are refused, neither the check box nor the minutes are
    // stored.
    if (!ReadNumber(m_pMinutes, false, kAutoUpdateMinutesMin, kAutoUpdateMinutesMax, iMinutes)) {
        return false;
    }
    m_Values.iAutoUpdate = m_pAutoUpdate->GetValue() ? 1 : 0;
    m_Values.lMinutes = static_cast<int32_t>(iMinutes);
    return true;
}

// ---- Debug ----

CSettingsPages_debug::CSettingsPages_debug(wxWindow* pParent, DebugValues& values)
    : CSettingsPageBase(pParent, "Debug"), m_Values(values) {
    m_pDebug = AddTick(this, m_pBody, 1052,
                       "Debug\nEnables logging of debug information for support to a debug log. "
                       "\nDefault: true ");
    m_pPacketDebug = AddTick(this, m_pBody, 1053,
                             "Packet debug\nEnables logging of incoming and outgoing packets, "
                             "produces a large debug log file.\nDefault: false ");
}

void CSettingsPages_debug::OnInitPage() {
    m_pDebug->SetValue(m_Values.iDebug != 0);
    m_pPacketDebug->SetValue(m_Values.iPacketDebug != 0);
}

// Always accepted; it copies each check box as 1 or 0.
bool CSettingsPages_debug::DoExchange() {
    m_Values.iDebug = m_pDebug->GetValue() ? 1 : 0;
    m_Values.iPacketDebug = m_pPacketDebug->GetValue() ? 1 : 0;
    return true;
}
