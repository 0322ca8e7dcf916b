// Serial port on termios: raw 8-bit line, no flow control, exclusive use.
//
// Port numbers keep their "COM%d" names and map to Linux devices:
//   COM1 - COM4   /dev/ttyS0 - /dev/ttyS3    (built-in UARTs)
//   COM5 - COM8   /dev/ttyUSB0 - /dev/ttyUSB3 (USB serial adapters)
//   COM9 and up   /dev/ttyACM0, /dev/ttyACM1, ... (USB CDC-ACM adapters)
//   COM0 and below: no device
// The environment variable OSTREL_COM<n> (e.g. OSTREL_COM1=/dev/pts/3) names
// the device of COM<n> instead; tests point it at a pseudo-terminal.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// "COM%d" of the port number.
std::string ComPortName(int iPort);
// The device path that a port number opens, or "" when it has none.
std::string ComPortDevice(int iPort);

class CComPort {
public:
    CComPort() = default;
    ~CComPort();
    CComPort(const CComPort&) = delete;
    CComPort& operator=(const CComPort&) = delete;

    // Opens the port at the baud rate with parity 'N', 'E' or 'O', 5 to 8 data bits
    // and 1 or 2 stop bits. False for a missing or busy device and for a baud
    // rate the port cannot take. An open port stays as it was opened.
    bool Open(int iPort, int iBaudRate, char cParity = 'N', int iDataBits = 8, int iStopBits = 1);
    void Close();
    bool IsOpen() const { return m_bOpen; }

    // Writes one octet, waiting up to 1000 ms; true when it was written.
    bool WriteByte(uint8_t cData);
    // Writes all octets, waiting up to 5000 ms in total for the driver to take
    // them; returns the count written (less than iCount only on failure).
    int SendData(const uint8_t* data, int iCount);
    // Received octets waiting in the driver's input queue; 0 when closed.
    int BytesWaiting();
    // Reads at most iMax of the octets already queued; never waits for more.
    // Returns the number actually read.
    int ReadData(uint8_t* buffer, int iMax);
    // Waits until an octet is queued or fMs milliseconds have passed.
    void WaitForInput(double fMs);
    // Ends a write that waits for room (another thread), and every later one,
    // until the port is opened again.
    void CancelWrites() { m_bCancelWrites = true; }

private:
    bool WaitWritable(int iMs);

    int m_fd = -1;
    std::atomic<bool> m_bOpen{false};
    std::atomic<bool> m_bCancelWrites{false};
};
