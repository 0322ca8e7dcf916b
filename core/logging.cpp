// Debug log (Debuglog.txt), message log (log.txt) and the message-box path.
// Each entry opens its file for appending, writes stamp and text in one write
// and closes the file again. The debug log is shared with the MS/TP thread:
// one mutex covers its path, its file and a dump's size entry with its block.
#include "core/logging.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/text_format.h"

std::atomic<bool> g_bDebugLogEnabled{true};

namespace {

constexpr size_t kTextBufferSize = 4096;
constexpr size_t kCwdBufferSize = 1024;

std::mutex g_debugLogMutex;  // g_debugLogFilePath and the file Debuglog.txt
std::string g_debugLogFilePath;
std::mutex g_logMutex;  // g_logFilePath and the file log.txt
std::string g_logFilePath;

std::mutex g_sinkMutex;
MessageBoxSink g_sink;
thread_local void* t_pBoxOwner = nullptr;  // named by the innermost CBoxOwnerScope

std::atomic<time_t (*)()> g_logClock{nullptr};
std::atomic<LogFileSink> g_logFileSink{nullptr};

// The current directory, a separator and the name; the bare name when the
// current directory cannot be read into the buffer.
std::string BuildLogPath(const char* fileName) {
    char cwd[kCwdBufferSize];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        return fileName;
    }
    std::string path = cwd;
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    return path + fileName;
}

// "\n[dd-mm-yyyy hh:mm:ss] " of the local time now.
std::string Stamp() {
    time_t (*clock)() = g_logClock.load();
    time_t now = clock != nullptr ? clock() : time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char stamp[64];
    snprintf(stamp, sizeof stamp, "\n[%02d-%02d-%02d %02d:%02d:%02d] ", local.tm_mday,
             local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return stamp;
}

// The formatted text cut to the first 4095 characters.
std::string FormatCut(const char* format, va_list args) {
    char text[kTextBufferSize];
    if (vsnprintf(text, sizeof text, format, args) < 0) {
        text[0] = '\0';
    }
    return text;
}

bool AppendToFile(const std::string& path, const std::string& data) {
    FILE* file = fopen(path.c_str(), "ab");
    if (file == nullptr) {
        return false;
    }
    fwrite(data.data(), 1, data.size(), file);
    fclose(file);
    return true;
}

// One stamped entry of the debug log; the caller holds g_debugLogMutex.
void AppendDebugEntryLocked(const std::string& text) {
    if (g_debugLogFilePath.empty()) {
        g_debugLogFilePath = BuildLogPath("Debuglog.txt");
    }
    AppendToFile(g_debugLogFilePath, Stamp() + text);
}

void WriteDebugText(const std::string& text) {
    if (!g_bDebugLogEnabled) {
        return;
    }
    if (LogFileSink sink = g_logFileSink.load()) {
        sink(LogFile::kDebugLog, text);
        return;
    }
    std::lock_guard<std::mutex> lock(g_debugLogMutex);
    AppendDebugEntryLocked(text);
}

int AskSink(const std::string& text, int iType) {
    MessageBoxSink sink;
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        sink = g_sink;
    }
    if (sink) {
        return sink(text, iType);
    }
    // No box can be shown: answer as closing the box would.
    return iType == MB_YESNO ? IDNO : IDOK;
}

int ShowAndLog(int iType, const std::string& text) {
    WriteLog("MessageAndLog iType=[%d] msg=[%s]", iType, text.c_str());
    int answer = AskSink(text, iType);
    WriteLog("MessageAndLog return = [ %d]", answer);
    return answer;
}

}  // namespace

CBoxOwnerScope::CBoxOwnerScope(void* pOwner) : m_pPrevious(t_pBoxOwner) {
    t_pBoxOwner = pOwner;
}

CBoxOwnerScope::~CBoxOwnerScope() {
    t_pBoxOwner = m_pPrevious;
}

void* CBoxOwnerScope::Current() {
    return t_pBoxOwner;
}

void SetMessageBoxSink(MessageBoxSink sink) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = std::move(sink);
}

void WriteDebugLog(const char* format, ...) {
    if (!g_bDebugLogEnabled) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::string text = VFormatString(format, args);
    va_end(args);
    WriteDebugText(text);
}

void ClearDebugLog() {
    if (g_logFileSink.load() != nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_debugLogMutex);
    if (g_debugLogFilePath.empty()) {
        g_debugLogFilePath = BuildLogPath("Debuglog.txt");
    }
    FILE* file = fopen(g_debugLogFilePath.c_str(), "wb");
    if (file != nullptr) {
        fclose(file);
    }
}

void WriteLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormatString(format, args);
    va_end(args);
    if (LogFileSink sink = g_logFileSink.load()) {
        sink(LogFile::kMessageLog, text);
    } else {
        std::lock_guard<std::mutex> lock(g_logMutex);
        if (g_logFilePath.empty()) {
            g_logFilePath = BuildLogPath("log.txt");
        }
        if (!AppendToFile(g_logFilePath, Stamp() + text)) {
            return;
        }
    }
    // The debug copy is the finished text, cut like every text buffer.
    if (text.size() >= kTextBufferSize) {
        text.resize(kTextBufferSize - 1);
    }
    WriteDebugText(text);
}

int MessageAndLog(int iType, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatCut(format, args);
    va_end(args);
    return ShowAndLog(iType, text);
}

int MessageAndLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatCut(format, args);
    va_end(args);
    return ShowAndLog(MB_OK, text);
}

void ShowPanic(const char* file, int line, const char* date, const char* time,
               const char* message) {
    MessageAndLog(
        "PANIC!\r\n\r\nFile=[%s] \r\nLine=[%d]\r\nDate=[%s]\r\nTime=[%s]\r\n\r\nMessage=[%s]",
        file ? file : "", line, date ? date : "", time ? time : "", message ? message : "");
}

void DumpMemoryHex(const uint8_t* data, int size) {
    if (!g_bDebugLogEnabled || data == nullptr) {
        return;
    }
    char line[32];
    std::string block = "\nHEX:\n----------------------------------------\n000\t";
    for (int i = 0; i < size; ++i) {
        snprintf(line, sizeof line, "%02X ", data[i]);
        block += line;
        if ((i + 1) % 8 == 0) {
            snprintf(line, sizeof line, "\n%03d\t", i + 1);
            block += line;
        }
    }
    block += "\n\n";
    if (LogFileSink sink = g_logFileSink.load()) {
        snprintf(line, sizeof line, "Dumping memory, Size=[%d]", size);
        sink(LogFile::kDebugLog, line + block);
        return;
    }

    // The size entry and its block reach the file without another entry between.
    std::lock_guard<std::mutex> lock(g_debugLogMutex);
    snprintf(line, sizeof line, "Dumping memory, Size=[%d]", size);
    AppendDebugEntryLocked(line);
    AppendToFile(g_debugLogFilePath, block);
}

bool IsBitSet(uint32_t value, int bit) {
    return bit >= 0 && bit < 32 && ((value >> bit) & 1u);
}

void ResetLogPathsForTest() {
    {
        std::lock_guard<std::mutex> lock(g_debugLogMutex);
        g_debugLogFilePath.clear();
    }
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_logFilePath.clear();
}

void SetLogFileSink(LogFileSink sink) {
    g_logFileSink = sink;
}

void SetLogClockForTest(time_t (*now)()) {
    g_logClock = now;
}
