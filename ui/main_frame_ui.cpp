/*
 * Creates the main frame, titled with string-table text 116, at 640 by 480.
 */
#include "ui/main_frame_ui.h"

#include "core/strings.h"

COstrelFrame::COstrelFrame()
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(LoadResString(116)), wxDefaultPosition,
              wxSize(640, 480)) {}
