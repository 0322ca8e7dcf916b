/*
 * Builds the About box's texts from the product name, version and compile time, and checks and
 * sends feedback through the web client, reporting the result by a message id.
 */
#include "ui/about_box.h"

#include "core/logging.h"
#include "core/options.h"
#include "core/strings.h"
#include "core/trace.h"
#include "webclient/kelvane_com.h"

std::string ReferralTag() {
    return ProductName() + " (v" + ProductVersion() + ")";
}

std::string BuildDate() {
    // __DATE__ and __TIME__ are fixed when this file is compiled.
    return __DATE__;
}

std::string BuildTime() {
    return __TIME__;
}

std::string CompileDateText() {
    return "Last Compile date: " + BuildDate() + " " + BuildTime();
}

std::string VersionInfoText() {
    return ProductName() + " v" + ProductVersion() + "\r\n" + LoadResString(209) + " " +
           BuildDate() + "\r\n\r\n";
}

std::string LinkButtonUrl(const std::string& csHomePage, const std::string& csTag) {
    return csHomePage + "?ref=" + CKelvaneCom::UrlEncode(csTag);
}

int SendFeedbackFromAboutBox(const std::string& csProductName, const std::string& csVersion,
                             const std::string& csNotes, const std::string& csComment,
                             size_t iCharacters,
                             const std::function<void(const std::string&)>& setSendCaption) {
    TraceEntry("CAboutDlg::OnSendFeedback()\n");
    int iMessage = 0;
    // The checks run in order: an empty comment first, then the length limits. A negative
    // lMaxFeedbackMessageSize counts as too long. The characters are checked against that option,
    // and the octets against the client's maximum.
    if (csComment.empty()) {
        iMessage = 291;
    } else if (g_Options.lMaxFeedbackMessageSize < 0 ||
               iCharacters > static_cast<size_t>(g_Options.lMaxFeedbackMessageSize) ||
               csComment.size() > CKelvaneCom::kMaxFeedbackMessageLength) {
        iMessage = 292;
    } else {
        setSendCaption(LoadResString(207));
        int iResult = CKelvaneCom::SendFeedback(csProductName, csVersion, csComment, csNotes);
        iMessage = iResult < 0 ? 294 : 293;
    }
    MessageAndLog(MB_OK, "%s", LoadResString(iMessage).c_str());
    // Only a send (293 or 294) changed the caption, so only then is it set back to 208.
    if (iMessage >= 293) {
        setSendCaption(LoadResString(208));
    }
    return iMessage;
}
