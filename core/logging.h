// Debug log, message log and the one path to a message box.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

// True when the process starts; the start-up sequence and the settings sheet
// copy the Debug option into it. Read by the MS/TP thread as well.
extern std::atomic<bool> g_bDebugLogEnabled;

// Message-box answers and types as the callers compare them.
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int MB_OK = 0;
constexpr int MB_YESNO = 4;

// Shows a modal box with the finished text and returns the button id.
// The program installs a wx box; tests install their own answerer. With no sink
// installed an OK box answers IDOK and a Yes/No box IDNO, as closing it would.
using MessageBoxSink = std::function<int(const std::string& text, int iType)>;
void SetMessageBoxSink(MessageBoxSink sink);

// Names the window that raises the boxes shown while it lives on this thread,
// as a handle the installed sink understands (the program's sink: the
// wxWindow*). Scopes nest, the innermost counts; one naming nullptr says that
// no window raised them (a timer's), and the sink picks the owner itself.
class CBoxOwnerScope {
public:
    explicit CBoxOwnerScope(void* pOwner);
    ~CBoxOwnerScope();
    CBoxOwnerScope(const CBoxOwnerScope&) = delete;
    CBoxOwnerScope& operator=(const CBoxOwnerScope&) = delete;

    // The owner the innermost scope of this thread names; nullptr when none.
    static void* Current();

private:
    void* m_pPrevious;
};

void WriteDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ClearDebugLog();
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
int MessageAndLog(int iType, const char* format, ...) __attribute__((format(printf, 2, 3)));
int MessageAndLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ShowPanic(const char* file, int line, const char* date, const char* time, const char* message);
void DumpMemoryHex(const uint8_t* data, int size);
bool IsBitSet(uint32_t value, int bit);

// While a sink is set, every entry of the debug log and of the message log goes
// to it (without its stamp) instead of Debuglog.txt or log.txt, and no path is
// built. Fuzz targets and benchmarks silence the logs with a sink that drops
// entries; nullptr restores the files.
enum class LogFile { kDebugLog, kMessageLog };
using LogFileSink = void (*)(LogFile file, const std::string& text);
void SetLogFileSink(LogFileSink sink);

// Forgets the log paths so that the next entry builds them again (tests only).
void ResetLogPathsForTest();
// Replaces the clock of the entry stamps; nullptr restores time() (tests only).
void SetLogClockForTest(time_t (*now)());
