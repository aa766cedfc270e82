/*
 * Builds sACN data packets and sends them over UDP, one universe per packet. build_sacn_packet
 * fills a zeroed 638-byte array field by field in network order: root layer, framing layer, then
 * DMP layer with the levels. parse_sacn_destination turns the host setting into a SacnDestination,
 * and SacnSender owns the socket, the source identity and a sequence number for each universe.
 * Each send builds a fresh packet with the universe's next sequence number and sends it without
 * waiting.
 */
#include "host/sacn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace host {

namespace {

constexpr std::array<uint8_t, 12> kAcnPacketIdentifier = {'A', 'S', 'C', '-', 'E', '1', '.', '1', '7', 0, 0, 0};
constexpr uint32_t kVectorRootData = 0x00000004;
constexpr uint32_t kVectorFramingData = 0x00000002;
constexpr uint8_t kVectorDmpSetProperty = 0x02;
constexpr size_t kRootLayerStart = 16;      // after preamble, postamble and identifier
constexpr size_t kFramingLayerStart = 38;
constexpr size_t kDmpLayerStart = 115;
constexpr uint16_t kSlots = 512;

// Big-endian: 0x1234 at `at` gives p[at] = 0x12 and p[at+1] = 0x34.
void put16(SacnPacket& p, size_t at, uint16_t v) {
    p[at] = static_cast<uint8_t>(v >> 8);
    p[at + 1] = static_cast<uint8_t>(v);
}

void put32(SacnPacket& p, size_t at, uint32_t v) {
    put16(p, at, static_cast<uint16_t>(v >> 16));
    put16(p, at + 2, static_cast<uint16_t>(v));
}

// Flags (0x7) in the top four bits, the length of the layer from here to the end.
void put_flags_and_length(SacnPacket& p, size_t at) {
    // Each layer runs to the packet's end, so its length is 638 minus its start: the root layer at
    // 16 gets 0x726E (622), framing at 38 gets 0x7258, DMP at 115 gets 0x720B.
    put16(p, at, static_cast<uint16_t>(0x7000 | (kSacnPacketBytes - at)));
}

}  // namespace

SacnPacket build_sacn_packet(const SacnSource& source, uint16_t universe, uint8_t sequence,
                             std::span<const uint8_t> levels, uint8_t options) {
    SacnPacket p{};
    put16(p, 0, 0x0010);  // preamble size
    put16(p, 2, 0x0000);  // postamble size
    std::copy(kAcnPacketIdentifier.begin(), kAcnPacketIdentifier.end(), p.begin() + 4);
    put_flags_and_length(p, kRootLayerStart);
    put32(p, 18, kVectorRootData);
    std::copy(source.cid.begin(), source.cid.end(), p.begin() + 22);

    put_flags_and_length(p, kFramingLayerStart);
    put32(p, 40, kVectorFramingData);
    // At most 63 bytes, so the name's last byte (107) keeps the packet's zero and the name always
    // ends in NUL.
    const size_t name_length = std::min<size_t>(source.name.size(), 63);
    std::memcpy(p.data() + 44, source.name.data(), name_length);  // NUL-padded to 64 bytes
    p[108] = source.priority;
    put16(p, 109, 0);  // no synchronisation
    p[111] = sequence;
    p[kSacnOptionsOffset] = options;
    put16(p, 113, universe);

    put_flags_and_length(p, kDmpLayerStart);
    p[117] = kVectorDmpSetProperty;
    p[118] = 0xA1;     // address and data type
    put16(p, 119, 0);  // first property address
    put16(p, 121, 1);  // address increment
    // The property count covers the start code plus 512 slots, which is 513.
    put16(p, 123, kSlots + 1);
    p[125] = 0;        // DMX start code
    // Fewer than 512 levels leave the remaining slots at zero; any beyond 512 are not sent.
    const size_t count = std::min<size_t>(levels.size(), kSlots);
    std::copy(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(count), p.begin() + 126);
    return p;
}

std::optional<SacnDestination> parse_sacn_destination(std::string_view setting) {
    if (setting == "off") return std::nullopt;
    SacnDestination destination;
    const size_t colon = setting.rfind(':');
    std::string_view address = setting.substr(0, colon);
    if (colon != std::string_view::npos) {
        const std::string_view digits = setting.substr(colon + 1);
        unsigned port = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
        // An empty port, trailing characters ("6000x"), 0 or 70000 all reject the setting.
        if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || port == 0 || port > 65535) {
            return std::nullopt;
        }
        destination.port = static_cast<uint16_t>(port);
    }
    // ":6000" means loopback on port 6000; "multicast" leaves the address empty, which selects
    // multicast.
    if (address.empty()) address = "127.0.0.1";
    if (address != "multicast") destination.address = address;
    return destination;
}

SacnSender::SacnSender(SacnDestination destination) : destination_(std::move(destination)) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    in_addr probe{};
    // The address is checked here rather than in parsing; an empty one (multicast) always passes.
    address_ok_ = destination_.address.empty() || inet_pton(AF_INET, destination_.address.c_str(), &probe) == 1;
    const char cid_text[] = "bravinox-console";  // a fixed identity: one console per host
    std::memcpy(source_.cid.data(), cid_text, source_.cid.size());
}

SacnSender::~SacnSender() {
    if (socket_ >= 0) ::close(socket_);
}

bool SacnSender::send(uint16_t universe, std::span<const uint8_t> levels) { return send_packet(universe, levels, 0); }

bool SacnSender::terminate(uint16_t universe, std::span<const uint8_t> levels) {
    bool sent = true;
    for (int i = 0; i < kSacnTerminationPackets; ++i) {
        // The send comes before `&& sent`, so every packet goes out even after a failure; the
        // result is false if any failed.
        sent = send_packet(universe, levels, kSacnOptionStreamTerminated) && sent;
    }
    return sent;
}

bool SacnSender::send_packet(uint16_t universe, std::span<const uint8_t> levels, uint8_t options) {
    // Universe 0 and universes past the array are refused before they take a sequence number.
    if (socket_ < 0 || universe == 0 || universe >= sequence_.size()) return false;
    // The uint8_t sequence wraps from 255 to 0, and it advances even if the send below fails.
    const SacnPacket packet = build_sacn_packet(source_, universe, sequence_[universe]++, levels, options);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(destination_.port);
    if (destination_.address.empty()) {
        // The universe's multicast group 239.255.hi.lo.
        to.sin_addr.s_addr = htonl(0xEFFF0000u | universe);
    } else if (inet_pton(AF_INET, destination_.address.c_str(), &to.sin_addr) != 1) {
        return false;
    }
    // Never waits: a full send queue drops this packet, the next frame follows on time.
    const ssize_t sent = ::sendto(socket_, packet.data(), packet.size(), MSG_DONTWAIT,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // A short send counts as a failure.
    return sent == static_cast<ssize_t>(packet.size());
}

}  // namespace host
