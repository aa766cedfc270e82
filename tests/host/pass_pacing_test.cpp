// When the console's thread runs ahead of ordinary work: from a little before
// the frame's pass until the frame is computed, also while it takes input
// that comes then (a key each frame must not hold the frame's pass up
// behind the machine's other work). How often a frame stands still on a
// busy machine with a key each frame is measured, not tested:
// tools/measure-beside-peer.sh --keys.
#include "host/pass_pacing.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(FramePriority, FromJustBeforeTheFramesPassUntilTheFrameIsComputed) {
    using ms = std::chrono::milliseconds;
    const host::MonotonicClock::time_point frame_at = host::MonotonicClock::time_point{} + std::chrono::seconds(10);
    const struct {
        ms before_frame;  // now, before the frame's time (negative: after)
        ms lead;
        bool computed;
        bool wanted;
    } cases[] = {
        {ms(20), host::kFrameLeadRealTime, false, false},  // mid-frame: ordinary
        {host::kFrameLeadRealTime + host::kNearFrame + ms(1), host::kFrameLeadRealTime, false, false},
        {host::kFrameLeadRealTime + host::kNearFrame, host::kFrameLeadRealTime, false, true},  // input just before the pass
        {host::kFrameLeadRealTime + ms(1), host::kFrameLeadRealTime, false, true},
        {host::kFrameLeadRealTime, host::kFrameLeadRealTime, false, true},  // the frame's pass
        {ms(-2), host::kFrameLeadRealTime, false, true},                     // woken late, not computed yet
        {ms(2), host::kFrameLeadRealTime, true, false},                      // computed: ordinary again
        {ms(-2), host::kFrameLeadRealTime, true, false},
        {host::kFrameLeadOrdinary + host::kNearFrame, host::kFrameLeadOrdinary, false, true},
        {host::kFrameLeadOrdinary + host::kNearFrame + ms(1), host::kFrameLeadOrdinary, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::frame_priority_wanted(frame_at - c.before_frame, frame_at, c.lead, c.computed), c.wanted)
            << c.before_frame.count() << " ms before the frame, lead " << c.lead.count() << " ms, computed "
            << c.computed;
    }
}

}  // namespace
