/*
 * Runs the MS/TP line on a CComPort. Most calls pass straight to the port; Open fixes 8 data bits,
 * no parity and one stop bit. Sleeping uses std::this_thread and the clock uses SteadyClockMs.
 */
#include "links/mstp_line.h"

#include <chrono>
#include <thread>

#include "core/stopwatch.h"
#include "links/com_port.h"

bool CSerialLine::Open(int iPort, int iBaudRate) {
    return m_Port.Open(iPort, iBaudRate, 'N', 8, 1);
}

void CSerialLine::Close() {
    m_Port.Close();
}

bool CSerialLine::IsOpen() const {
    return m_Port.IsOpen();
}

int CSerialLine::BytesWaiting() {
    return m_Port.BytesWaiting();
}

int CSerialLine::ReadData(uint8_t* buffer, int iMax) {
    return m_Port.ReadData(buffer, iMax);
}

int CSerialLine::SendData(const uint8_t* data, int iCount) {
    return m_Port.SendData(data, iCount);
}

void CSerialLine::WaitForInput(double fMs) {
    m_Port.WaitForInput(fMs);
}

void CSerialLine::CancelWrites() {
    m_Port.CancelWrites();
}

void CSerialLine::SleepMs(double fMs) {
    // Zero or negative durations return at once without sleeping.
    if (fMs > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(fMs));
    }
}

double CSerialLine::NowMs() {
    return SteadyClockMs();
}
