/*
 * Checks the sACN layer on its own: the bytes that build_sacn_packet lays out, SacnSender
 * delivering data and termination packets to a loopback UDP socket, and how parse_sacn_destination
 * reads the destination setting. The send tests open a listener first and hand its destination to
 * the sender. They then read back whole packets with recv and compare fields by byte offset. get16
 * and get32 read the big-endian fields that these checks compare.
 */
#include "host/sacn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

// Joins two bytes high first: bytes 0x72 and 0x6E give 0x726E.
uint16_t get16(const host::SacnPacket& p, size_t at) { return static_cast<uint16_t>(p[at] << 8 | p[at + 1]); }
uint32_t get32(const host::SacnPacket& p, size_t at) {
    return static_cast<uint32_t>(get16(p, at)) << 16 | get16(p, at + 2);
}

TEST(Sacn, DataPacketFieldsSitAtTheirOffsets) {
    host::SacnSource source;
    source.name = "CONSOLE A";
    source.cid.fill(0x5A);
    std::vector<uint8_t> levels(512, 0);
    levels[0] = 255;
    levels[16] = 128;
    levels[511] = 7;
    const host::SacnPacket p = host::build_sacn_packet(source, 2, 41, levels);

    EXPECT_EQ(get16(p, 0), 0x0010);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[4]), 9), "ASC-E1.17");
    // The top four bits hold the flags 0x7 and the low twelve bits the length, so 622 is read as
    // 0x726E.
    EXPECT_EQ(get16(p, 16), 0x7000 | 622);  // root layer length
    EXPECT_EQ(get32(p, 18), 4u);
    EXPECT_EQ(p[22], 0x5A);
    EXPECT_EQ(get16(p, 38), 0x7000 | 600);  // framing layer length
    EXPECT_EQ(get32(p, 40), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p[44])), "CONSOLE A");
    EXPECT_EQ(p[108], 100);
    // The sequence byte is exactly the 41 passed to build_sacn_packet.
    EXPECT_EQ(p[111], 41);
    EXPECT_EQ(get16(p, 113), 2);
    EXPECT_EQ(get16(p, 115), 0x7000 | 523);  // DMP layer length
    EXPECT_EQ(p[117], 0x02);
    EXPECT_EQ(p[118], 0xA1);
    EXPECT_EQ(get16(p, 121), 1);
    // 513 values means the start code plus 512 levels, so levels[i] lands at p[126 + i]:
    // levels[16] at p[142].
    EXPECT_EQ(get16(p, 123), 513);
    EXPECT_EQ(p[125], 0);  // start code
    EXPECT_EQ(p[126], 255);
    EXPECT_EQ(p[126 + 16], 128);
    EXPECT_EQ(p[126 + 511], 7);
}

// A UDP socket on a free port of 127.0.0.1, and the destination that reaches it.
struct Listener {
    int socket = -1;
    host::SacnDestination destination;
};

Listener open_listener() {
    Listener listener;
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    // On any failure the socket stays -1, which each test asserts on before sending.
    if (s < 0) return listener;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    // The zeroed sockaddr asks for port 0, so the system picks a free port, and getsockname reads
    // that port back for the destination.
    if (::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
        ::close(s);
        return listener;
    }
    // A two-second receive timeout makes a lost packet fail recv instead of hanging the test.
    timeval timeout{2, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    listener.socket = s;
    listener.destination = {"127.0.0.1", ntohs(at.sin_port)};
    return listener;
}

TEST(Sacn, SenderDeliversToALoopbackListenerWithRisingSequence) {
    const Listener listener = open_listener();
    ASSERT_GE(listener.socket, 0);

    host::SacnSender sender(listener.destination);
    ASSERT_TRUE(sender.open());
    std::vector<uint8_t> levels(512, 9);
    ASSERT_TRUE(sender.send(1, levels));
    ASSERT_TRUE(sender.send(1, levels));
    host::SacnPacket first{}, second{};
    ASSERT_EQ(::recv(listener.socket, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
    ASSERT_EQ(::recv(listener.socket, second.data(), second.size(), 0), static_cast<ssize_t>(second.size()));
    ::close(listener.socket);
    EXPECT_EQ(get16(first, 113), 1);
    EXPECT_EQ(first[126], 9);
    // The sequence byte wraps, so the difference is cast to uint8_t: going from 255 to 0 still
    // counts as 1.
    EXPECT_EQ(static_cast<uint8_t>(second[111] - first[111]), 1);
}

TEST(Sacn, TerminationIsThreePacketsWithTheStreamTerminatedOption) {
    const Listener listener = open_listener();
    ASSERT_GE(listener.socket, 0);
    host::SacnSender sender(listener.destination);
    std::vector<uint8_t> levels(512, 0);
    levels[3] = 200;
    ASSERT_TRUE(sender.send(2, levels));
    // The termination packets follow the data packet, so the listener gets 1 +
    // kSacnTerminationPackets packets in order.
    ASSERT_TRUE(sender.terminate(2, levels));
    std::vector<host::SacnPacket> got(1 + host::kSacnTerminationPackets);
    for (host::SacnPacket& p : got) {
        ASSERT_EQ(::recv(listener.socket, p.data(), p.size(), 0), static_cast<ssize_t>(p.size()));
    }
    ::close(listener.socket);
    EXPECT_EQ(got[0][host::kSacnOptionsOffset], 0);
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_EQ(got[i][host::kSacnOptionsOffset], host::kSacnOptionStreamTerminated) << i;
        EXPECT_EQ(get16(got[i], 113), 2) << i;
        // Each termination packet still carries the last levels, here 200 at address 4.
        EXPECT_EQ(got[i][126 + 3], 200) << i;
        EXPECT_EQ(static_cast<uint8_t>(got[i][111] - got[i - 1][111]), 1) << "sequence goes on";
    }
}

// BRAVINOX_SACN: an address, multicast, either with a port, or off.
TEST(Sacn, TheDestinationSettingNamesAnAddressOrMulticastAndAPort) {
    struct Case {
        const char* setting;
        bool sends;
        const char* address;
        uint16_t port;
    };
    const std::vector<Case> cases = {
        {"", true, "127.0.0.1", 5568},
        {"10.1.2.3", true, "10.1.2.3", 5568},
        {"127.0.0.1:40123", true, "127.0.0.1", 40123},
        {"multicast", true, "", 5568},
        {"multicast:6000", true, "", 6000},
        {":7000", true, "127.0.0.1", 7000},
        {"off", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"127.0.0.1:0", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:12x", false, "", 0},
    };
    for (const Case& c : cases) {
        const std::optional<host::SacnDestination> d = host::parse_sacn_destination(c.setting);
        ASSERT_EQ(d.has_value(), c.sends) << c.setting;
        if (!d) continue;
        EXPECT_EQ(d->address, c.address) << c.setting;
        EXPECT_EQ(d->port, c.port) << c.setting;
    }
}

TEST(Sacn, RefusesABadDestinationAndUniverse) {
    host::SacnSender bad("not-an-address");
    EXPECT_FALSE(bad.open());
    std::vector<uint8_t> levels(512, 0);
    EXPECT_FALSE(bad.send(1, levels));
    host::SacnSender good("127.0.0.1");
    // Universe 0 and 64000 are refused, while 1 and 2 are accepted in the tests above.
    EXPECT_FALSE(good.send(0, levels));
    EXPECT_FALSE(good.send(64000, levels));
}

}  // namespace
