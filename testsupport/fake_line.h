// A serial line with a fake clock: octets arrive when the test says, every
// frame the node writes is kept, and waits and sleeps only move the clock.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "links/mstp_line.h"
#include "links/mstp_stack.h"

class FakeLine : public IMSTPLine {
public:
    bool Open(int, int) override {
        opens++;
        open = openable;
        return open;
    }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    int BytesWaiting() override { return static_cast<int>(input.size()); }
    int ReadData(uint8_t* buffer, int iMax) override {
        int n = 0;
        while (n < iMax && !input.empty()) {
            buffer[n++] = input.front();
            input.pop_front();
        }
        return n;
    }
    int SendData(const uint8_t* data, int iCount) override {
        written.push_back({now, std::vector<uint8_t>(data, data + iCount)});
        return iCount;
    }
    void WaitForInput(double fMs) override {
        if (input.empty()) {
            now += fMs;
            waited += fMs;
        }
    }
    void SleepMs(double fMs) override { now += fMs; }
    double NowMs() override { return now; }

    void Feed(const std::vector<uint8_t>& octets) {
        input.insert(input.end(), octets.begin(), octets.end());
    }

    bool open = false;
    bool openable = true;
    int opens = 0;
    double now = 1000;
    double waited = 0;
    std::deque<uint8_t> input;
    std::vector<std::pair<double, std::vector<uint8_t>>> written;  // (time, frame)
};

// A node on a fake line with its log lines collected.
struct FakeNode {
    FakeLine line;
    CMSTPStack node{&line};
    std::vector<std::pair<unsigned, std::string>> log;
    std::vector<std::pair<std::vector<uint8_t>, uint8_t>> delivered;  // (NPDU, source)

    explicit FakeNode(uint8_t station = 5, uint32_t maxMaster = 127) {
        node.Nmax_master = maxMaster;
        node.SetLogSink([this](unsigned id, const std::string& text) {
            log.push_back({id, text});
        });
        node.ConnectInline(
            [this](const uint8_t* data, uint16_t length, uint8_t source) {
                delivered.push_back({std::vector<uint8_t>(data, data + length), source});
            },
            1, 38400, station);
        log.clear();
    }
    // Feeds the octets and runs one pass per octet.
    void Receive(const std::vector<uint8_t>& octets) {
        for (uint8_t octet : octets) {
            line.Feed({octet});
            node.RunPass();
        }
    }
    // Runs passes until the fake clock has advanced by ms (no input arriving).
    void RunFor(double ms) {
        double end = line.now + ms;
        while (line.now < end) {
            node.RunPass();
        }
    }
    bool Logged(unsigned id) const {
        for (const auto& entry : log) {
            if (entry.first == id) {
                return true;
            }
        }
        return false;
    }
    bool LoggedText(const std::string& part) const {
        for (const auto& entry : log) {
            if (entry.second.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};
