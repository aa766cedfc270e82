// PC keys from standard input, through a real pipe.
#include "host/key_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/belt_keys.h"

namespace {

// A pipe whose read end the reader takes, as a program's standard input.
class KeyPipe : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pipe(fds_), 0); }
    void TearDown() override {
        close(fds_[0]);
        if (fds_[1] >= 0) close(fds_[1]);
    }

    void write_bytes(const std::string& bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void end_input() {
        close(fds_[1]);
        fds_[1] = -1;
    }
    int read_end() const { return fds_[0]; }
    // Writes the bytes over and over until the pipe is full, never waiting;
    // how many went in.
    size_t fill_with(const std::string& bytes, bool once = false) {
        const int flags = fcntl(fds_[1], F_GETFL);
        fcntl(fds_[1], F_SETFL, flags | O_NONBLOCK);
        size_t written = 0;
        for (;;) {
            const ssize_t count = write(fds_[1], bytes.data(), bytes.size());
            if (count <= 0) break;
            written += static_cast<size_t>(count);
            if (once) break;
        }
        fcntl(fds_[1], F_SETFL, flags);
        return written;
    }
    size_t bytes_waiting() const {
        int count = 0;
        return ioctl(fds_[0], FIONREAD, &count) == 0 ? static_cast<size_t>(count) : 0;
    }

    // Takes every key waiting in the queue.
    std::vector<int> taken_keys() {
        std::vector<int> keys;
        while (text.key_count > 0) {
            keys.push_back(text.keys[static_cast<size_t>(text.key_head)]);
            text.key_head = (text.key_head + 1) % platform::kKeyQueueSize;
            --text.key_count;
        }
        return keys;
    }

    platform::TextScreen text;

private:
    int fds_[2] = {-1, -1};
};

TEST_F(KeyPipe, BytesBecomeKeysAndTheEndOfInputIsNoticed) {
    host::KeyInput input(read_end());
    write_bytes("CY");
    input.read_keys(text);
    EXPECT_EQ(taken_keys(), (std::vector<int>{'C', 'Y'}));
    EXPECT_FALSE(input.ended());

    input.read_keys(text);  // nothing waiting: nothing blocks, nothing arrives
    EXPECT_TRUE(taken_keys().empty());
    EXPECT_FALSE(input.ended());

    write_bytes("Q");
    end_input();
    input.read_keys(text);
    EXPECT_EQ(taken_keys(), (std::vector<int>{'Q'}));
    EXPECT_TRUE(input.ended());
    input.read_keys(text);  // after the end the reader does nothing more
    EXPECT_TRUE(taken_keys().empty());
}

// Codes of no console key are said once each on standard error, read as the
// console reads codes (any case; a character that does not fit ends a code,
// a K begins a new one); the keys still reach the console, which ignores them.
TEST_F(KeyPipe, ACodeOfNoConsoleKeyIsSaidOnceOnStandardError) {
    struct Row {
        const char* typed;
        const char* said;  // the codes said, in order
    };
    const Row rows[] = {
        {"K*600", "600"},
        {"K*600k*600K*000K*001K*901K*999K*519", "600 000"},
        {"K*52K*520", "520"},          // a code cut short, then a whole one
        {"K*6.0K*60", ""},             // never three digits
        {"x\x1bK*998\r\nK*7777", "998 777"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        host::KeyInput input(read_end());
        testing::internal::CaptureStderr();
        write_bytes(row.typed);
        input.read_keys(text);
        input.read_keys(text);
        const std::string said = testing::internal::GetCapturedStderr();
        taken_keys();
        std::string codes;
        for (size_t at = said.find("K*"); at != std::string::npos; at = said.find("K*", at + 1)) {
            EXPECT_NE(said.find(" is no console key; ignored", at), std::string::npos) << said;
            if (!codes.empty()) codes += ' ';
            codes += said.substr(at + 2, 3);
        }
        EXPECT_EQ(codes, row.said) << said;
    }
}

TEST_F(KeyPipe, LineEndsAreEnterAndDelIsBackspace) {
    host::KeyInput input(read_end());
    write_bytes("Y\nY\r\nN\r\x7f");
    input.read_keys(text);
    EXPECT_EQ(taken_keys(), (std::vector<int>{'Y', 13, 'Y', 13, 'N', 13, 8}));
}

// NUL (a terminal's Ctrl-Space, a zero of a file piped in) is no key: a
// lone 0 in the keyboard queue begins an extended key, whose code the
// console would then take from the next key, or wait for.
TEST_F(KeyPipe, NulIsNoKey) {
    struct Row {
        std::string typed;
        std::vector<int> keys;
    };
    const Row rows[] = {
        {std::string("\0", 1), {}},
        {std::string("Y\0\0N", 4), {'Y', 'N'}},
        {std::string("\0\x1b[A\0", 5), {0, 72}},        // an extended key keeps its 0
        {std::string("\r\0\n", 3), {13}},               // CR LF is one Enter still
        {std::string("K*\0" "999", 6), {'K', '*', '9', '9', '9'}},  // nor does it cut a code
    };
    for (const Row& row : rows) {
        host::KeyInput input(read_end());
        write_bytes(row.typed);
        input.read_keys(text);
        input.read_keys(text);
        EXPECT_EQ(taken_keys(), row.keys) << testing::PrintToString(row.typed);
    }
}

TEST_F(KeyPipe, TerminalSequencesBecomeExtendedKeys) {
    host::KeyInput input(read_end());
    write_bytes("\x1b[A\x1b[D\x1bOP\x1b[24~\x1b[6~\x1b[3~\x1b[1;5C\x1b[Z!");
    input.read_keys(text);
    EXPECT_EQ(taken_keys(), (std::vector<int>{0, 72, 0, 75, 0, 59, 0, 134, 0, 81, 0, 83, 0, 77, '!'}));
}

TEST_F(KeyPipe, AnEscapeThatNoSequenceFollowsIsTheEscKey) {
    host::KeyInput input(read_end());
    write_bytes("\x1b");
    input.read_keys(text);
    input.read_keys(text);  // the terminal sends a sequence whole: nothing came, so it was Esc
    EXPECT_EQ(taken_keys(), (std::vector<int>{27}));

    write_bytes("\x1bY");  // Esc, then a key
    input.read_keys(text);
    EXPECT_EQ(taken_keys(), (std::vector<int>{27, 'Y'}));

    write_bytes("\x1b[");  // cut off by the end of the input
    end_input();
    input.read_keys(text);
    EXPECT_EQ(taken_keys(), (std::vector<int>{27, '['}));
}

TEST_F(KeyPipe, KeysThatFindTheQueueFullWaitInThePipe) {
    host::KeyInput input(read_end());
    const std::string script(platform::kKeyQueueSize + 100, 'K');
    write_bytes(script);
    end_input();
    input.read_keys(text);
    EXPECT_EQ(text.pending_keys(), platform::kKeyQueueSize - 1);  // room is kept for an extended key's two bytes
    size_t taken = taken_keys().size();
    while (!input.ended() || text.pending_keys() > 0) {
        input.read_keys(text);
        taken += taken_keys().size();
    }
    EXPECT_EQ(taken, script.size());
}

// "ESC [" with more parameter bytes than a terminal's key sends (a script or
// a paste) is Esc and text at once, however long: the keys after it go on.
TEST_F(KeyPipe, AnOverlongEscapeSequenceIsEscAndText) {
    for (const size_t digits : {9, 62, 63, 200}) {
        host::KeyInput input(read_end());
        write_bytes("\x1b[" + std::string(digits, '1') + "K*999");
        for (int read = 0; read < 8; ++read) input.read_keys(text);
        std::vector<int> expected = {27, '['};
        expected.insert(expected.end(), digits, '1');
        expected.insert(expected.end(), {'K', '*', '9', '9', '9'});
        EXPECT_EQ(taken_keys(), expected) << digits << " digits";
        EXPECT_FALSE(input.escape_waits());
    }
}

// No key of a terminal ends in K: an "ESC [" or "ESC O" cut short right
// before a key code (a script, or keys read late behind a long one) is Esc
// and text, and the code after it stays a code, K*999 among them.
TEST_F(KeyPipe, AnEscapeCutShortBeforeAKeyCodeLeavesTheCode) {
    for (const std::string cut : {"[", "[5", "[24;5", "[12345678", "O"}) {
        host::KeyInput input(read_end());
        write_bytes("\x1b" + cut + "K*999");
        for (int read = 0; read < 4; ++read) input.read_keys(text);
        std::vector<int> expected = {27};
        expected.insert(expected.end(), cut.begin(), cut.end());
        expected.insert(expected.end(), {'K', '*', '9', '9', '9'});
        EXPECT_EQ(taken_keys(), expected) << "ESC " << cut;
    }
}

// An escape that finds the key queue full is not decided until the console
// has made room: meanwhile the host has no reason to read again at once.
TEST_F(KeyPipe, AnEscapeBehindAFullQueueDoesNotAskForTheNextRead) {
    host::KeyInput input(read_end());
    write_bytes(std::string(platform::kKeyQueueSize - 1, 'Y') + "\x1b[");
    for (int read = 0; read < 4; ++read) {
        input.read_keys(text);
        EXPECT_FALSE(input.escape_waits()) << "read " << read;
    }
    EXPECT_EQ(taken_keys().size(), platform::kKeyQueueSize - 1);
    input.read_keys(text);  // room again: the cut sequence waits for its end once
    EXPECT_TRUE(input.escape_waits());
    write_bytes("B");
    input.read_keys(text);
    EXPECT_EQ(taken_keys(), (std::vector<int>{0, 80}));  // Down
    EXPECT_FALSE(input.escape_waits());
}

// Standard input that never runs dry with bytes that queue no key (a
// device, a flood): the keyboard queue never fills, so only a bound on the
// bytes one read takes gives the pass, the show and the signals their turn.
// A read takes a few KiB at most of a full pipe, and what is left goes on
// at the reads after, the key behind it too.
TEST_F(KeyPipe, InputThatNeverRunsDryIsReadABoundedPartAtATime) {
    constexpr size_t kMostOneRead = 4096;
    struct Row {
        const char* name;
        std::string bytes;
        int belt_1;  // belt 1's position once all is read
    };
    const Row rows[] = {
        {"NUL", std::string(1, '\0'), 100},
        {"escapes of no key", "\x1b[99~\x1b[5;9X\x1bO~", 100},
        {"belt turns", "\x1b" "1", 255},  // up to the top
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host::drop_held_belt_steps();
        platform::CardBus cards;
        ASSERT_TRUE(cards.fit(0));
        cards.set_function_belt(0, 1, 0, 100);
        host::KeyInput input(read_end(), &cards);
        const size_t filled = fill_with(row.bytes);
        ASSERT_GT(filled, 2 * kMostOneRead);
        input.read_keys(text);
        EXPECT_GT(bytes_waiting(), filled - kMostOneRead) << "one read took the whole pipe";
        EXPECT_LT(bytes_waiting(), filled) << "one read took nothing";
        // What is left goes on at the reads after, and the key behind it
        // (written once the reads have freed a page of the pipe).
        bool key_written = false;
        for (int read = 0; read < 1000 && (!key_written || bytes_waiting() > 0); ++read) {
            input.read_keys(text);
            if (!key_written) key_written = fill_with("Y", true) > 0;
        }
        input.read_keys(text);
        EXPECT_EQ(bytes_waiting(), 0U);
        EXPECT_EQ(taken_keys(), std::vector<int>{'Y'});
        EXPECT_EQ(cards.function_belt(0, 1, 0), row.belt_1);
    }
    host::drop_held_belt_steps();
}

// Bytes that queue no key are taken up to the frame's allowance, then the
// input rests until the frame has gone; a key starts the count again.
TEST_F(KeyPipe, BytesThatQueueNoKeyRestTheInputForTheRestOfTheFrame) {
    host::KeyInput input(read_end());
    ASSERT_GT(fill_with(std::string(1, '\0')), 2 * host::kKeylessBytesPerFrame);
    const uint64_t frame_starts_ms = 1000;
    int reads = 0;
    while (!input.rests(frame_starts_ms) && reads < 1000) {
        input.read_keys(text);
        ++reads;
    }
    ASSERT_TRUE(input.rests(frame_starts_ms));
    EXPECT_GE(input.bytes_taken(), host::kKeylessBytesPerFrame);
    EXPECT_LT(input.bytes_taken(), host::kKeylessBytesPerFrame + 4096) << "read on past the allowance";
    EXPECT_TRUE(input.rests(frame_starts_ms + platform::kDmxFramePeriodMs - 1));
    EXPECT_FALSE(input.rests(frame_starts_ms + platform::kDmxFramePeriodMs)) << "rests past its frame";

    // A key among the bytes starts the count again within the frame.
    const uint64_t next_frame_ms = frame_starts_ms + platform::kDmxFramePeriodMs;
    while (!input.rests(next_frame_ms) && bytes_waiting() > 0) input.read_keys(text);
    ASSERT_TRUE(input.rests(next_frame_ms));
    while (bytes_waiting() > 0) input.read_keys(text);  // the pipe drained, the rest not asked
    write_bytes("Y");
    input.read_keys(text);
    EXPECT_EQ(taken_keys(), std::vector<int>{'Y'});
    EXPECT_FALSE(input.rests(next_frame_ms));
}

// The end of the input is said once, a while after the last key went in.
TEST_F(KeyPipe, TheEndOfTheInputIsToBeSaidOnceAfterAWhile) {
    host::KeyInput input(read_end());
    input.set_end_notice_delay(std::chrono::milliseconds(50));
    write_bytes("Y");
    input.read_keys(text);
    EXPECT_FALSE(input.end_notice_due());
    end_input();
    input.read_keys(text);
    ASSERT_TRUE(input.ended());
    EXPECT_FALSE(input.end_notice_due());  // not at once: a K*999 may be ending the program
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_TRUE(input.end_notice_due());
    EXPECT_FALSE(input.end_notice_due());
}

}  // namespace
