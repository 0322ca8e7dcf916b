#include <gtest/gtest.h>

#include <utility>

#include "links/capture_adapter.h"

namespace {

// Each handle closes what it holds exactly once: a moved-from handle holds
// nothing, a replaced one is closed (a double close crashes under the address
// sanitizer, a missed one shows as a leak).
TEST(CaptureHandle, ClosesWhatItHoldsOnceWhenReplacedMovedOrGone) {
    CCaptureHandle first(pcap_open_dead(DLT_EN10MB, kCaptureSnapLength));
    pcap_t* pFirst = first;
    ASSERT_NE(pFirst, nullptr);
    CCaptureHandle moved(std::move(first));
    EXPECT_EQ(first.Get(), nullptr);
    EXPECT_EQ(moved.Get(), pFirst);
    moved = CCaptureHandle(pcap_open_dead(DLT_EN10MB, kCaptureSnapLength));
    EXPECT_NE(moved.Get(), nullptr);
    EXPECT_EQ(pcap_datalink(moved), DLT_EN10MB);
    moved.Reset();
    EXPECT_EQ(moved.Get(), nullptr);
    CCaptureHandle kept(pcap_open_dead(DLT_EN10MB, kCaptureSnapLength));
    EXPECT_NE(kept.Get(), nullptr);
}

}  // namespace
