/*
 * Opens numbered serial ports as raw termios lines held by this program alone, and moves octets
 * through them without blocking. Open checks the baud rate and line format, maps the port number
 * to a device, locks the device and sets the line; only then does the port count as open. Writes
 * loop on the non-blocking descriptor, polling in short steps until a deadline or a cancel. Reads
 * take only what FIONREAD reports as queued, and WaitForInput is where a caller waits for input.
 */
#include "links/com_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

// Only the rates listed in the table are accepted; any other value, such as 14400, leaves pSpeed
// untouched and returns false, so Open refuses it.
bool BaudToSpeed(int iBaudRate, speed_t* pSpeed) {
    static const struct {
        int iBaud;
        speed_t speed;
    } kRates[] = {
        {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},   {4800, B4800},
        {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600}, {115200, B115200},
        {230400, B230400}, {460800, B460800}, {921600, B921600},
    };
    for (const auto& rate : kRates) {
        if (rate.iBaud == iBaudRate) {
            *pSpeed = rate.speed;
            return true;
        }
    }
    return false;
}

// SetLine indexes its size table with iDataBits - 5, so this check must pass before SetLine runs.
bool IsLineFormat(char cParity, int iDataBits, int iStopBits) {
    return iDataBits >= 5 && iDataBits <= 8 && (iStopBits == 1 || iStopBits == 2) &&
           (cParity == 'N' || cParity == 'E' || cParity == 'O');
}

// The terminal device, open and locked for this program alone; -1 when it is
// missing, no terminal, or in use.
int OpenExclusive(const std::string& device) {
    if (device.empty()) {
        return -1;
    }
    // O_NONBLOCK keeps open from waiting on the line and makes every later read and write return
    // at once; O_NOCTTY keeps the device from becoming this process's controlling terminal.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    // flock binds only programs that ask for it: with TIOCEXCL the line refuses
    // every further open (a terminal, a modem probe) that would share its octets.
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Raw line at the speed and format, no flow control; false when the line did
// not take them.
bool SetLine(int fd, speed_t speed, char cParity, int iDataBits, int iStopBits) {
    termios tio;
    if (tcgetattr(fd, &tio) != 0) {
        return false;
    }
    // cfmakeraw turns off echo, line editing and character translation, so octets pass through
    // unchanged.
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // 5 data bits pick CS5 and 8 pick CS8; CLOCAL ignores the modem lines and CREAD turns the
    // receiver on.
    tio.c_cflag |= kSizes[iDataBits - 5] | CLOCAL | CREAD;
    if (cParity != 'N') {
        tio.c_cflag |= PARENB | (cParity == 'O' ? PARODD : 0);
    }
    if (iStopBits == 2) {
        tio.c_cflag |= CSTOPB;
    }
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    // VMIN 0 with VTIME 0 makes read return at once with whatever is queued, even nothing.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0 ||
        tcsetattr(fd, TCSANOW, &tio) != 0) {
        return false;
    }
    // tcsetattr succeeds when any one setting took; check the speed took.
    termios check;
    return tcgetattr(fd, &check) == 0 && cfgetospeed(&check) == speed;
}

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string ComPortName(int iPort) {
    return "COM" + std::to_string(iPort);
}

std::string ComPortDevice(int iPort) {
    // With OSTREL_COM3 set, its value is the device of COM3 and the numbered mapping below is not
    // used.
    std::string variable = "OSTREL_" + ComPortName(iPort);
    if (const char* path = std::getenv(variable.c_str())) {
        return path;
    }
    if (iPort >= 1 && iPort <= 4) {
        return "/dev/ttyS" + std::to_string(iPort - 1);
    }
    if (iPort >= 5 && iPort <= 8) {
        return "/dev/ttyUSB" + std::to_string(iPort - 5);
    }
    if (iPort >= 9) {
        // COM9 maps to /dev/ttyACM0 and COM10 to /dev/ttyACM1.
        return "/dev/ttyACM" + std::to_string(iPort - 9);
    }
    return "";
}

CComPort::~CComPort() {
    Close();
}

bool CComPort::Open(int iPort, int iBaudRate, char cParity, int iDataBits, int iStopBits) {
    // A port already open keeps its old settings, even when the arguments differ.
    if (m_bOpen) {
        return true;
    }
    speed_t speed;
    if (!BaudToSpeed(iBaudRate, &speed) || !IsLineFormat(cParity, iDataBits, iStopBits)) {
        return false;
    }
    const int fd = OpenExclusive(ComPortDevice(iPort));
    if (fd < 0) {
        return false;
    }
    if (!SetLine(fd, speed, cParity, iDataBits, iStopBits)) {
        // The exclusive flag is cleared before closing, in the same way as Close.
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    // Octets left over from an earlier user of the line are dropped in both directions before the
    // port counts as open.
    tcflush(fd, TCIOFLUSH);
    // Clearing the cancel flag here is what ends the effect of CancelWrites.
    m_bCancelWrites = false;
    m_fd = fd;
    m_bOpen = true;
    return true;
}

void CComPort::Close() {
    if (!m_bOpen || m_fd < 0) {
        return;
    }
    m_bOpen = false;
    ioctl(m_fd, TIOCNXCL);  // the line stays exclusive while another descriptor holds it
    ::close(m_fd);          // also releases the flock
    m_fd = -1;
}

bool CComPort::WaitWritable(int iMs) {
    pollfd pfd{m_fd, POLLOUT, 0};
    int result = poll(&pfd, 1, iMs);
    return result > 0 && (pfd.revents & POLLOUT) && !(pfd.revents & (POLLERR | POLLNVAL));
}

bool CComPort::WriteByte(uint8_t cData) {
    return m_bOpen && SendData(&cData, 1) == 1;
}

int CComPort::SendData(const uint8_t* data, int iCount) {
    if (!m_bOpen || data == nullptr || iCount <= 0) {
        return 0;
    }
    // The deadline covers the whole call, not each write.
    const int iTotalMs = iCount == 1 ? 1000 : 5000;
    const int64_t deadline = NowMs() + iTotalMs;
    int written = 0;
    while (written < iCount) {
        ssize_t n = ::write(m_fd, data + written, iCount - written);
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Any error other than a full output queue ends the call with the count written so far.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            break;
        }
        // Wait in short steps, so that a cancel ends the wait soon.
        int64_t left = deadline - NowMs();
        if (left <= 0 || m_bCancelWrites) {
            break;
        }
        // Whether the poll saw room is not checked; the loop simply tries the write again.
        WaitWritable(static_cast<int>(std::min<int64_t>(left, 20)));
    }
    return written;
}

int CComPort::BytesWaiting() {
    if (!m_bOpen) {
        return 0;
    }
    int queued = 0;
    // A failed query or a negative count reads as nothing waiting.
    if (ioctl(m_fd, FIONREAD, &queued) != 0 || queued < 0) {
        return 0;
    }
    return queued;
}

int CComPort::ReadData(uint8_t* buffer, int iMax) {
    if (!m_bOpen || buffer == nullptr || iMax <= 0) {
        return 0;
    }
    int queued = BytesWaiting();
    if (queued == 0) {
        return 0;
    }
    // With 10 octets queued and iMax 4, 4 are read and 6 stay queued; a failed read returns 0.
    ssize_t n = ::read(m_fd, buffer, queued < iMax ? queued : iMax);
    return n > 0 ? static_cast<int>(n) : 0;
}

void CComPort::WaitForInput(double fMs) {
    if (fMs <= 0) {
        return;
    }
    auto pause = std::chrono::duration<double, std::milli>(fMs);
    if (!m_bOpen) {
        // A closed port still spends the full time, so polling loops keep their pace.
        std::this_thread::sleep_for(pause);
        return;
    }
    pollfd pfd{m_fd, POLLIN, 0};
    timespec timeout;
    timeout.tv_sec = static_cast<time_t>(fMs / 1000);
    // For 1500.5 ms, tv_sec is 1 and tv_nsec is 500.5 ms in nanoseconds, 500500000.
    timeout.tv_nsec = static_cast<long>((fMs - timeout.tv_sec * 1000.0) * 1e6);
    int result = ppoll(&pfd, 1, &timeout, nullptr);
    // A hung-up or failed device reports at once and forever without octets:
    // wait out the time instead of spinning.
    if (result > 0 && BytesWaiting() == 0) {
        std::this_thread::sleep_for(pause);
    }
}
