// The About box's texts and its feedback flow, without the window.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/strings.h"  // ProductName, ProductVersion

// The link button's referral tag: "Ostrel (v1.03gU)".
std::string ReferralTag();
// The build's date and time as the compiler gives them ("Apr 24 2007", "17:05:22").
std::string BuildDate();
std::string BuildTime();
// "Last Compile date: <date> <time>"
std::string CompileDateText();
// "Ostrel v1.03gU\r\nLast Updated <date>\r\n\r\n"
std::string VersionInfoText();
// What the link button opens: the home page with the tag form-encoded in the
// query (a blank is not allowed in an address).
std::string LinkButtonUrl(const std::string& csHomePage, const std::string& csTag);

// Sends the comment with the notes (UTF-8, iCharacters characters long) as feedback: message
// 291 when empty, 292 when longer than lMaxFeedbackMessageSize characters or
// than the web client takes, else the send with the Send button's caption
// "Please Wait..." meanwhile, and 293 or 294. Returns the id of the message
// shown. User-interface thread only; dispatches events while it waits.
int SendFeedbackFromAboutBox(const std::string& csProductName, const std::string& csVersion,
                             const std::string& csNotes, const std::string& csComment,
                             size_t iCharacters,
                             const std::function<void(const std::string&)>& setSendCaption);
