// The serial line and the clock as the MS/TP node sees them. The node's worker
// runs on CSerialLine (its serial port and the monotonic clock); tests hand in
// a fake line with a fake clock and drive the machines octet by octet.
#pragma once

#include <cstdint>

class CComPort;

class IMSTPLine {
public:
    virtual ~IMSTPLine() = default;
    virtual bool Open(int iPort, int iBaudRate) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Received octets waiting to be read.
    virtual int BytesWaiting() = 0;
    // Reads up to iMax queued octets; returns how many were read.
    virtual int ReadData(uint8_t* buffer, int iMax) = 0;
    // Writes a whole frame; returns the octets written (iCount when complete).
    virtual int SendData(const uint8_t* data, int iCount) = 0;
    // Waits up to fMs milliseconds; returns early once an octet is waiting.
    virtual void WaitForInput(double fMs) = 0;
    // Ends a SendData that waits for the port (from another thread) until Open.
    virtual void CancelWrites() {}
    virtual void SleepMs(double fMs) = 0;
    // Monotonic time in milliseconds.
    virtual double NowMs() = 0;
};

// The real line: a CComPort at 8N1 and std::chrono::steady_clock.
class CSerialLine : public IMSTPLine {
public:
    explicit CSerialLine(CComPort& port) : m_Port(port) {}
    bool Open(int iPort, int iBaudRate) override;
    void Close() override;
    bool IsOpen() const override;
    int BytesWaiting() override;
    int ReadData(uint8_t* buffer, int iMax) override;
    int SendData(const uint8_t* data, int iCount) override;
    void WaitForInput(double fMs) override;
    void CancelWrites() override;
    void SleepMs(double fMs) override;
    double NowMs() override;

private:
    CComPort& m_Port;
};
