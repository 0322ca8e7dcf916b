// The main window.
#pragma once

#include <wx/frame.h>

class COstrelFrame : public wxFrame {
public:
    COstrelFrame();
};
