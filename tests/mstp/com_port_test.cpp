/*
 * Exercises CComPort, the serial-line wrapper, against pseudo-terminals. It covers how COM numbers
 * map to device paths, which rates and line formats Open accepts, exclusive hold of the line, and
 * how reads, writes and waits behave on closed, open, full and hung-up lines. Each test makes a
 * PtyPort with a COM number and then opens that same number through CComPort. It checks the line's
 * settings with tcgetattr, and its traffic with plain read and write, on the pseudo-terminal's
 * master side.
 */
#include "links/com_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "testsupport/pty.h"

using Octets = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Milliseconds since start on a steady clock, so changes of the system time do not skew the
// timings.
static double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(ComPort, DeviceMapping) {
    // Clears overrides the environment could hold, so the default mapping is what gets checked.
    unsetenv("OSTREL_COM3");
    unsetenv("OSTREL_COM6");
    unsetenv("OSTREL_COM10");
    // COM1 to COM4 map to ttyS0 to ttyS3, COM5 to COM8 to ttyUSB0 to ttyUSB3, and COM9 up to
    // ttyACM from 0, so COM10 is ttyACM1; zero and negative numbers give an empty path.
    EXPECT_EQ(ComPortName(3), "COM3");
    EXPECT_EQ(ComPortDevice(1), "/dev/ttyS0");
    EXPECT_EQ(ComPortDevice(4), "/dev/ttyS3");
    EXPECT_EQ(ComPortDevice(5), "/dev/ttyUSB0");
    EXPECT_EQ(ComPortDevice(8), "/dev/ttyUSB3");
    EXPECT_EQ(ComPortDevice(9), "/dev/ttyACM0");
    EXPECT_EQ(ComPortDevice(10), "/dev/ttyACM1");
    EXPECT_EQ(ComPortDevice(0), "");
    EXPECT_EQ(ComPortDevice(-2), "");
    // An OSTREL_COM<n> variable replaces the default path of COM n.
    setenv("OSTREL_COM6", "/dev/pts/77", 1);
    EXPECT_EQ(ComPortDevice(6), "/dev/pts/77");
    unsetenv("OSTREL_COM6");
}

TEST(ComPort, RefusesMissingDevicesFilesAndUnknownRates) {
    CComPort port;
    // A path that does not exist.
    setenv("OSTREL_COM40", "/nonexistent/tty", 1);
    EXPECT_FALSE(port.Open(40, 38400));
    setenv("OSTREL_COM40", "/dev/null", 1);  // exists, but no terminal
    EXPECT_FALSE(port.Open(40, 38400));
    unsetenv("OSTREL_COM40");
    // COM 0 has no device path, so Open fails.
    EXPECT_FALSE(port.Open(0, 38400));
    EXPECT_FALSE(port.IsOpen());

    // A pseudo-terminal for COM 41; every Open below uses that number.
    PtyPort pty(41);
    // Rates outside the accepted list, zero and negative ones included, are refused and leave the
    // port closed.
    for (int rate : {0, 76800, 12345, -9600}) {
        EXPECT_FALSE(port.Open(41, rate)) << rate;
        EXPECT_FALSE(port.IsOpen());
    }
    // Each accepted rate opens; Close comes before the next Open, since Open on an open port keeps
    // its first settings.
    for (int rate : {300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
        EXPECT_TRUE(port.Open(41, rate)) << rate;
        port.Close();
    }
}

TEST(ComPort, OpenIsExclusiveAndKeepsTheFirstSettings) {
    PtyPort pty(42);
    CComPort first, second;
    ASSERT_TRUE(first.Open(42, 9600));
    // A second CComPort cannot take a line another one holds.
    EXPECT_FALSE(second.Open(42, 9600));  // in use
    // Open on an already open port reports true but does not apply the new rate: the line stays at
    // 9600.
    EXPECT_TRUE(first.Open(42, 38400));   // already open: unchanged
    termios tio;
    // Read from the master side: 8 data bits, no parity, one stop bit, no hardware flow control.
    ASSERT_EQ(tcgetattr(pty.master, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_FALSE(tio.c_cflag & (CRTSCTS | PARENB | CSTOPB));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    first.Close();
    first.Close();  // harmless
    // After Close the line is free for another object.
    EXPECT_TRUE(second.Open(42, 9600));
}

// Stop bits reach the line as asked (a pseudo-terminal keeps 8 data bits
// without parity whatever it is asked); a format the port cannot take is
// refused.
TEST(ComPort, LineFormats) {
    PtyPort pty(47);
    struct Case {
        char cParity;
        int iDataBits;
        int iStopBits;
        bool bOpens;
        tcflag_t flags;  // size, parity and stop bits on the line
    };
    // Parity letters are case-sensitive ('n' is refused); 4 or 9 data bits and 0 or 3 stop bits
    // are refused.
    const Case cases[] = {
        {'N', 8, 1, true, CS8}, {'N', 8, 2, true, CS8 | CSTOPB}, {'X', 8, 1, false, 0},
        {'n', 8, 1, false, 0},  {'N', 4, 1, false, 0},           {'N', 9, 1, false, 0},
        {'N', 8, 0, false, 0},  {'N', 8, 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.cParity) + std::to_string(c.iDataBits) +
                     std::to_string(c.iStopBits));
        // A fresh port per case, so each Open starts from a closed port.
        CComPort port;
        ASSERT_EQ(port.Open(47, 19200, c.cParity, c.iDataBits, c.iStopBits), c.bOpens);
        EXPECT_EQ(port.IsOpen(), c.bOpens);
        if (!c.bOpens)
            continue;
        termios tio;
        ASSERT_EQ(tcgetattr(pty.master, &tio), 0);
        // Only the size, parity, stop-bit and flow-control bits are compared; other terminal flags
        // do not matter.
        EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS), c.flags);
        EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B19200));
    }
}

// flock binds only programs that ask for it. While the port is open, any other
// program's open of the line fails (as an unprivileged user: the superuser may
// still open an exclusive line); after Close it succeeds again.
TEST(ComPort, OtherProgramsCannotOpenTheLineWhileItIsOpen) {
    PtyPort pty(43);
    // Open to everyone, so the child's open can fail only because the line is held, not for lack
    // of permission.
    ASSERT_EQ(chmod(pty.path.c_str(), 0666), 0);
    // Runs a child that switches group and user before opening: exit 0 opened, 1 EBUSY, 2 could
    // not switch, 3 any other error, -1 no normal exit.
    auto otherProgramOpens = [&pty] {
        pid_t child = fork();
        if (child == 0) {
            // Group first: once the user is switched, setgid would no longer be allowed.
            if (setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(2);
            }
            int fd = open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            _exit(fd >= 0 ? 0 : (errno == EBUSY ? 1 : 3));
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    CComPort port;
    ASSERT_TRUE(port.Open(43, 9600));
    EXPECT_EQ(otherProgramOpens(), 1);  // EBUSY
    port.Close();
    // Close releases the hold.
    EXPECT_EQ(otherProgramOpens(), 0);
}

TEST(ComPort, ClosedPortReadsAndWritesNothing) {
    CComPort port;
    uint8_t buffer[4];
    // Each call on a port never opened returns 0 or false.
    EXPECT_EQ(port.BytesWaiting(), 0);
    EXPECT_EQ(port.ReadData(buffer, 4), 0);
    EXPECT_EQ(port.SendData(buffer, 4), 0);
    EXPECT_FALSE(port.WriteByte(1));
}

TEST(ComPort, BinaryOctetsCrossUnchangedBothWays) {
    PtyPort pty(43);
    CComPort port;
    ASSERT_TRUE(port.Open(43, 38400));
    const Octets binary = {0x00, 0x03, 0x0A, 0x0D, 0x11, 0x13, 0x7F, 0xFF, 0x1A, 0x04, 0x1C};
    // All octets must be accepted by one SendData call.
    ASSERT_EQ(port.SendData(binary.data(), static_cast<int>(binary.size())),
              static_cast<int>(binary.size()));
    Octets got;
    // The master is made non-blocking, so the loop below polls instead of blocking in read.
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
    // Collects until at least as many octets as were sent have arrived.
    WaitUntil([&] {
        uint8_t buffer[64];
        ssize_t n = read(pty.master, buffer, sizeof buffer);
        got.insert(got.end(), buffer, buffer + (n > 0 ? n : 0));
        return got.size() >= binary.size();
    });
    // After a 20 ms pause no further octet may appear: nothing was added to the data on its way.
    usleep(20000);
    uint8_t extra[64];
    EXPECT_LE(read(pty.master, extra, sizeof extra), 0);  // nothing more
    EXPECT_EQ(got, binary);

    ASSERT_EQ(write(pty.master, binary.data(), binary.size()), static_cast<ssize_t>(binary.size()));
    // Waits up to a second for the first octet; WaitUntil then lets the rest arrive.
    port.WaitForInput(1000);
    EXPECT_TRUE(WaitUntil([&] { return port.BytesWaiting() == static_cast<int>(binary.size()); }));
    Octets back(binary.size());
    EXPECT_EQ(port.ReadData(back.data(), static_cast<int>(back.size())),
              static_cast<int>(binary.size()));
    EXPECT_EQ(back, binary);
}

TEST(ComPort, ReadTakesOnlyWhatIsAskedAndNeverWaits) {
    PtyPort pty(44);
    CComPort port;
    ASSERT_TRUE(port.Open(44, 38400));
    uint8_t buffer[8] = {};
    auto start = Clock::now();
    // Nothing is waiting, so ReadData returns 0 at once.
    EXPECT_EQ(port.ReadData(buffer, 8), 0);
    EXPECT_LT(MsSince(start), 500);  // a read that waited would wait for good
    const uint8_t five[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(write(pty.master, five, 5), 5);
    ASSERT_TRUE(WaitUntil([&] { return port.BytesWaiting() == 5; }));
    // Asked for one octet of five, it takes just the first.
    EXPECT_EQ(port.ReadData(buffer, 1), 1);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(port.BytesWaiting(), 4);
}

TEST(ComPort, WaitForInputEndsOnAnOctetAndDoesNotSpinOnAHungUpLine) {
    PtyPort pty(45);
    CComPort port;
    ASSERT_TRUE(port.Open(45, 38400));
    auto start = Clock::now();
    // With nothing arriving, the wait lasts its full 30 ms, give or take a millisecond.
    port.WaitForInput(30);
    EXPECT_GE(MsSince(start), 29);

    const uint8_t octet = 0x55;
    ASSERT_EQ(write(pty.master, &octet, 1), 1);
    start = Clock::now();
    // An octet already waiting ends the wait well before the 10 s limit.
    port.WaitForInput(10000);
    EXPECT_LT(MsSince(start), 5000);  // on the octet, not at the time-out

    uint8_t drain;
    // Drains the octet, so the waits below find the line empty.
    port.ReadData(&drain, 1);
    close(pty.master);  // the far end hangs up
    pty.master = -1;
    close(pty.slave);
    pty.slave = -1;
    // Ten 10 ms waits on the hung-up line must take their full time and together use under 50 ms
    // of processor time, so each wait sleeps instead of returning at once in a loop.
    double cpu = ProcessCpuSeconds();
    start = Clock::now();
    for (int i = 0; i < 10; i++) {
        port.WaitForInput(10);
    }
    EXPECT_GE(MsSince(start), 95);
    EXPECT_LT(ProcessCpuSeconds() - cpu, 0.05);
}

TEST(ComPort, AWriteTheDriverCannotTakeIsReportedAsNotWritten) {
    PtyPort pty(46);
    CComPort port;
    ASSERT_TRUE(port.Open(46, 38400));
    // Nobody reads the far end: fill the terminal's buffers.
    fcntl(pty.slave, F_SETFL, fcntl(pty.slave, F_GETFL) | O_NONBLOCK);
    // Written in 4096-octet blocks until write refuses.
    Octets block(4096, 0xA5);
    // The terminal moves octets into the reading side's buffer a little later
    // (later still on a busy machine): fill until that buffer is full (4095
    // octets), when nothing can move and free room any more.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    int iQueued = 0;
    while (true) {
        while (write(pty.slave, block.data(), block.size()) > 0) {
        }
        // FIONREAD on the master counts the octets already moved to the reading side; 4095 means
        // that side is full.
        if (ioctl(pty.master, FIONREAD, &iQueued) != 0 || iQueued >= 4095 ||
            Clock::now() > deadline) {
            break;
        }
        // Gives the terminal 10 ms to move octets before filling again.
        usleep(10000);
    }
    // A last fill takes up any room freed by the final move.
    while (write(pty.slave, block.data(), block.size()) > 0) {
    }
    ASSERT_GE(iQueued, 4095);
    auto start = Clock::now();
    // With nowhere to put the octet, WriteByte must give up and report false after about a second
    // (900 to 2500 ms) instead of waiting for good.
    EXPECT_FALSE(port.WriteByte(0x01));
    EXPECT_GE(MsSince(start), 900);
    EXPECT_LT(MsSince(start), 2500);
}
