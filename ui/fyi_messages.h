// The FYI message box without the toolkit: the numbered messages with their
// texts, buttons and settings pages, and what a closed box stores. The window
// side (the dialog, the settings sheet, the settings file) is reached through
// IFYIBoxHost, which the main window implements and tests fake.
#pragma once

#include <string>

#include "bacnet/engine.h"

// How the dialog was closed: by one of its buttons (bByButton, iResult -1 left,
// 0 OK, +1 right) or by Esc or the close box (nothing stored).
struct FYIBoxAnswer {
    bool bByButton = false;
    int iResult = 0;
    bool bDoNotShow = false;  // the tick when it closed
};

class IFYIBoxHost {
public:
    virtual ~IFYIBoxHost() = default;
    // Runs the modal box with the tick preset to bDoNotShow.
    virtual FYIBoxAnswer RunFYIDialog(const FYIBoxRequest& request, bool bDoNotShow) = 0;
    virtual void OpenSettings(int iPage) = 0;
    // Writes settings.ini.
    virtual bool SaveOptions() = 0;
};

// Pages of the settings sheet that a message offers ("Change options").
constexpr int kFYIPageNone = 0;
constexpr int kFYIPagePropertyTypes = 4;
constexpr int kFYIPageRefresh = 6;
constexpr int kFYIPageNetwork = 7;
constexpr int kFYIPageMSTP = 8;

// The do-not-show flag index of a message id: itself in 0 to 999, else 0.
int FYIFlagIndex(int iMessageID);

// The text and settings page of a numbered message; unknown ids show their own
// string-table text with no page.
struct FYIMessage {
    std::string sText;
    int iPage = kFYIPageNone;
};
FYIMessage LookUpFYIMessage(int iMessageID);

// Runs a box of the caller's own kind. A button close stores the tick as the
// message's do-not-show flag and saves the settings at once; Esc or the close
// box store nothing and answer request.iCancelResult.
int RunFYIBox(IFYIBoxHost& host, const FYIBoxRequest& request);

// The numbered message iMessageID: 0 without a box (negative id, or flag set
// and not forced), else -1 "Change options" (the settings sheet has then been
// opened on the message's page), 0 OK, +1 the right button or Esc.
int RunLockingFYIMessageBox(IFYIBoxHost& host, int iMessageID, bool bForced);
