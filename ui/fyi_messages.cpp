/*
 * Turns numbered FYI messages into box requests and runs them through an IFYIBoxHost.
 * LookUpFYIMessage picks each message's text and settings page. RunLockingFYIMessageBox skips the
 * box when the message's hide flag is set and the call is not forced, then fills in the buttons.
 * RunFYIBox presets the do-not-show tick from g_Options.HideFYIMessage and writes it back only
 * when a button closed the box.
 */
#include "ui/fyi_messages.h"

#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"

namespace {

constexpr int kChangeOptionsText = 230;
constexpr int kCancelText = 281;
constexpr int kOKText = 282;
constexpr int kRefreshMessage = 276;
constexpr int kReportMessage = 340;

// Pairs of a tree note (lower id) and its long text (higher id) share one entry.
struct TableEntry {
    int iFirstID;
    int iLastID;
    int iTextID;
    int iPage;
};

// Ids in an entry's inclusive range share its text and page: 314 and 315 both show string 315 on
// the property-types page, while an id in no range, such as 337, falls through to its own string
// with no page.
constexpr TableEntry kTable[] = {
    {314, 315, 315, kFYIPagePropertyTypes}, {316, 317, 317, kFYIPageNone},
    {318, 319, 319, kFYIPagePropertyTypes}, {320, 321, 321, kFYIPagePropertyTypes},
    {322, 323, 323, kFYIPageNone},          {324, 325, 325, kFYIPageNetwork},
    {326, 327, 327, kFYIPageNone},          {328, 329, 329, kFYIPagePropertyTypes},
    {330, 331, 331, kFYIPageRefresh},       {332, 332, 332, kFYIPageNetwork},
    {333, 334, 334, kFYIPageMSTP},          {335, 336, 336, kFYIPageNone},
    {338, 339, 339, kFYIPageNetwork},       {340, 340, 340, kFYIPagePropertyTypes},
};

// Built from string 276, then 278 or 277 depending on the device-refresh option, then 279 only
// when elements are refreshed too, and 280 last.
std::string RefreshMessageText() {
    std::string text = LoadResString(276);
    text += LoadResString(g_Options.GeneralSettingsRefresh_bRefreshDevices ? 278 : 277);
    if (g_Options.GeneralSettingsRefresh_bRefreshElements)
        text += LoadResString(279);
    text += LoadResString(280);
    return text;
}

}  // namespace

// Ids outside 0 to kFYIMessageCount minus one all share flag 0, which keeps the HideFYIMessage
// index in range.
int FYIFlagIndex(int iMessageID) {
    return iMessageID >= 0 && iMessageID < kFYIMessageCount ? iMessageID : 0;
}

FYIMessage LookUpFYIMessage(int iMessageID) {
    if (iMessageID == kRefreshMessage)
        return {RefreshMessageText(), kFYIPageRefresh};
    for (const TableEntry& entry : kTable)
        if (iMessageID >= entry.iFirstID && iMessageID <= entry.iLastID)
            return {LoadResString(entry.iTextID), entry.iPage};
    return {LoadResString(iMessageID), kFYIPageNone};
}

int RunFYIBox(IFYIBoxHost& host, const FYIBoxRequest& request) {
    const int iFlag = FYIFlagIndex(request.iRID);
    const FYIBoxAnswer answer = host.RunFYIDialog(request, g_Options.HideFYIMessage[iFlag]);
    if (!answer.bByButton)
        return request.iCancelResult;
    // Stored before SaveOptions, so the settings that are written already hold the new tick.
    g_Options.HideFYIMessage[iFlag] = answer.bDoNotShow;
    host.SaveOptions();
    return answer.iResult;
}

int RunLockingFYIMessageBox(IFYIBoxHost& host, int iMessageID, bool bForced) {
    if (iMessageID < 0)
        return 0;
    const bool bFlag = g_Options.HideFYIMessage[FYIFlagIndex(iMessageID)];
    if (!bForced && bFlag)
        return 0;

    const FYIMessage message = LookUpFYIMessage(iMessageID);
    FYIBoxRequest request;
    request.iRID = iMessageID;
    request.sMessage = message.sText;
    // "Change options" only where the message has a settings page.
    request.bShowLeft = message.iPage != kFYIPageNone;
    request.sLeft = LoadResString(kChangeOptionsText);
    request.bShowOK = true;
    request.sOK = LoadResString(kOKText);
    request.bShowRight = iMessageID == kReportMessage;
    request.sRight = LoadResString(kCancelText);
    // Esc and the close box answer as the right button (Cancel of the report).
    request.iCancelResult = 1;

    WriteDebugLog("LockingFYIMessageBox RID=[%d], Show=[%d] Message=[%s], Ret=[%d]", iMessageID,
                  bFlag ? 1 : 0, request.sMessage.c_str(), request.iCancelResult);

    const int iResult = RunFYIBox(host, request);
    // The settings sheet opens only after the box has closed, and only for a message that has a
    // page.
    if (iResult < 0 && message.iPage != kFYIPageNone)
        host.OpenSettings(message.iPage);
    return iResult;
}
