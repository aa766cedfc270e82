// While the show runs, the host's work each pass allocates nothing: the
// headless echo of the LCDs and the window's look of the console surface
// read the displays into fixed buffers, and what the console sends on MIDI
// OUT passes through a buffer of the host's. This program counts every operator
// new of the process (its own operators below) while the host's steps run
// between the console's frames.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "../setup/demo_rig_files.h"
#include "host/lcd_echo.h"
#include "host/midi_ports.h"
#include "host/window/surface.h"
#include "sync/midi_output.h"
#include "rig/console.h"
#include "rig/program_dir.h"
#include "rig/rig.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

// Plain and array forms with their deletes; the sanitizers still see each
// block through malloc and free.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

constexpr uint32_t kFrame_ms = 23;

TEST(HostAllocation, TheLcdEchoAndTheSurfaceLookAllocateNothingWhileTheShowRuns) {
    rig::Rig rig;
    const rig::ProgramDir dir = rig::ProgramDir::demo();
    setup_test::lay_out_demo_rig(dir);
    rig::start_console(rig, dir);
    ASSERT_FALSE(rig.finished());
    host::LcdEcho echo;
    host::ConsoleSurface surface;
    surface.load_layout(dir.folder() / "keyboard.cfg");
    rig.set_master_fader(1, 255);

    // Messages come and go and the faders move while the console runs; the
    // host's steps run once a frame as the headless and the window host's do.
    long printed = 0;
    long looks = 0;
    long counted = 0;
    for (int frame = 0; frame < 240; ++frame) {
        // Fixture 1 selected and its INTENSITY set on the keypad: the box's
        // message, then the console's again.
        if (frame % 40 == 0) rig.type("K*001K*143K*143");
        if (frame % 40 == 10) rig.type("K*134");
        if (frame % 40 == 20) rig.type("K*183");
        if (frame % 40 == 30) rig.type(frame % 80 == 30 ? "255\r" : "0\r");
        rig.set_playback_fader(1 + frame % 10, static_cast<uint8_t>(frame * 7));
        rig.run_ms(kFrame_ms);
        // The first frames give the buffers their size; the rest are counted.
        const bool measured = frame >= 40;
        counting = measured;
        const long before = allocations.load();
        const size_t lines = echo.changes(rig.machine().cards).size();
        const bool look = surface.look_changed(rig.machine());
        const long made = allocations.load() - before;
        counting = false;
        if (!measured) continue;
        counted += made;
        printed += static_cast<long>(lines);
        looks += look ? 1 : 0;
    }
    EXPECT_EQ(counted, 0) << "allocations in the host's steps over 200 frames";
    EXPECT_GE(printed, 4) << "the echo printed the messages";
    EXPECT_GT(looks, 100) << "the look changed with the faders";
}

// A show that sends MIDI clock (a beat each frame), note and program change
// codes, and takes show-control GOs on MIDI IN: the host's MIDI OUT step
// hands every message on and allocates nothing.
TEST(HostAllocation, MidiOutAllocatesNothingWhileTheShowSendsClockAndTakesShowControl) {
    rig::Rig rig;
    const rig::ProgramDir dir = rig::ProgramDir::demo();
    setup_test::lay_out_demo_rig(dir);
    rig.machine().sync.fit();  // the SMPTE/MIDI card
    rig::start_console(rig, dir);
    ASSERT_FALSE(rig.finished());
    struct Received {
        long messages = 0;
        long clocks = 0;
    } received;
    const host::MidiMessageSink count = [](void* context, std::span<const uint8_t> message) {
        auto& r = *static_cast<Received*>(context);
        ++r.messages;
        r.clocks += message.size() == 1 && message[0] == 0xF8;
    };
    const std::vector<uint8_t> msc_go = {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, '1', 0xF7};
    const playback::MidiCode codes[] = {
        playback::MidiCode{{0xF800, 0, 0}},       // the beat of MIDI clock
        playback::MidiCode{{0x9002, 0x3C40, 0}},  // a note on channel 3
        playback::MidiCode{{0xC001, 0x0500, 0}},  // a program change
    };
    long counted = 0;
    long sent = 0;
    for (int frame = 0; frame < 240; ++frame) {
        if (frame % 20 == 0) rig.machine().sync.feed_midi_bytes(msc_go);
        for (int i = 0; i < (frame % 3 == 0 ? 3 : 1); ++i) {
            synchro::midi_out_code = codes[static_cast<size_t>(i)];
            synchro::send_midi_message();
            ++sent;
        }
        rig.run_ms(kFrame_ms);
        const bool measured = frame >= 40;
        counting = measured;
        const long before = allocations.load();
        host::send_midi_out(rig.machine().sync, count, &received);
        const long made = allocations.load() - before;
        counting = false;
        if (measured) counted += made;
    }
    EXPECT_EQ(counted, 0) << "allocations in the host's MIDI OUT step over 200 frames";
    EXPECT_EQ(received.messages, sent) << "every message the console sent went on";
    EXPECT_EQ(received.clocks, 240);
}

}  // namespace
