// What the code under test wrote to Debuglog.txt in the test's working folder.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "core/logging.h"

class DebugLogCapture {
public:
    DebugLogCapture() {
        g_bDebugLogEnabled = true;
        ClearDebugLog();
    }
    std::string Text() const {
        std::ifstream file("Debuglog.txt", std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    bool Contains(const std::string& part) const { return Text().find(part) != std::string::npos; }
};
