#!/usr/bin/env python3
"""The tools' one reading of sACN: the packet parsed, its arrival time, a
receiver on a thread of its own, and a log of every packet.

Every tool takes the kernel's arrival time of a packet (SO_TIMESTAMPNS, where
the system stamps packets; the time it was read where not), given on two
clocks: time.monotonic(), which the measuring scripts compare with their own
marks, and the epoch (time.time(), `date +%s.%N`), which the log keeps.

As a command it binds a UDP port on the loopback (a free one unless --port
gives one; on 127.0.0.1 unless --address names another loopback address, where
no stray sender aimed at 127.0.0.1 reaches it), prints the port on standard output and logs each sACN data
packet it gets, one line a packet, flushed line by line (a report may read
the log while the receiver still runs):

    ARRIVAL UNIVERSE SEQUENCE CRC32 LEVELS

ARRIVAL is the kernel's arrival time in seconds since the epoch, SEQUENCE
the packet's sequence number, CRC32 that of its levels (hex) and LEVELS the
levels as hex, all of them unless --levels N keeps the first N. Packets that
end a stream (Stream_Terminated) are not logged.

    python3 tools/sacn_receiver.py LOG [--port N] [--address A] [--levels N] >PORT_FILE &

From Python: parse() reads a packet, Listener receives on a thread of its
own, UniverseRecord keeps one universe's packets, read_log() reads a log back.
"""
import argparse
import socket
import struct
import sys
import threading
import time
import zlib

SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)  # the kernel's arrival time of each packet
ACN_IDENTIFIER = b"ASC-E1.17\x00\x00\x00"
OPTION_STREAM_TERMINATED = 0x40
LEVELS_AT = 126  # the first DMX slot after the start code


class Packet:
    """A data packet: its arrival time, universe, sequence number and levels."""
    __slots__ = ("at", "universe", "sequence", "crc", "levels")

    def __init__(self, at, universe, sequence, crc, levels):
        self.at, self.universe, self.sequence, self.crc, self.levels = at, universe, sequence, crc, levels


def parse(data, at=0.0):
    """The Packet of a sACN data packet; None for anything else and for a packet that ends a stream."""
    if len(data) < LEVELS_AT or data[4:16] != ACN_IDENTIFIER or data[112] & OPTION_STREAM_TERMINATED:
        return None
    count = max(0, (data[123] << 8 | data[124]) - 1)  # the property values less the start code
    levels = bytes(data[LEVELS_AT:LEVELS_AT + count])
    return Packet(at, data[113] << 8 | data[114], data[111], "%08x" % zlib.crc32(levels), levels)


def open_socket(port=0, buffer_bytes=8 << 20, address="127.0.0.1"):
    """A UDP socket bound on the loopback (port 0: a free one), the kernel stamping what arrives."""
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, buffer_bytes)
    try:
        s.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    except OSError:
        pass  # no stamps: the time a packet is read stands for its arrival
    s.bind((address, port))
    return s


def receive(sock):
    """One datagram: (data, arrival on the epoch clock, arrival on the monotonic clock)."""
    data, ancillary, _, _ = sock.recvmsg(2048, socket.CMSG_SPACE(16))
    read_epoch, read_monotonic = time.time(), time.monotonic()
    arrived = read_epoch
    for level, kind, value in ancillary:
        if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS and len(value) >= 16:
            seconds, nanoseconds = struct.unpack("qq", value[:16])
            arrived = min(read_epoch, seconds + nanoseconds / 1e9)
    return data, arrived, read_monotonic - (read_epoch - arrived)


class Listener:
    """sACN on a loopback port of its own (port: the free one taken); a thread
    hands each data packet to on_packet, its time on the monotonic clock."""

    def __init__(self, on_packet, buffer_bytes=8 << 20):
        self.sock = open_socket(0, buffer_bytes)
        self.sock.settimeout(0.1)
        self.port = self.sock.getsockname()[1]
        self.on_packet = on_packet
        self.running = True
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while self.running:
            try:
                data, _, at = receive(self.sock)
            except (socket.timeout, OSError):
                continue
            packet = parse(data, at)
            if packet is not None:
                self.on_packet(packet)

    def close(self):
        self.running = False
        self.sock.close()


class UniverseRecord:
    """Every packet of one universe as it comes, on a Listener of its own;
    levels are read by DMX address (1..512)."""

    def __init__(self, universe=1):
        self.universe = universe
        self.lock = threading.Lock()
        self.packets = []
        self.listener = Listener(self.take, 4 << 20)
        self.port = self.listener.port

    def take(self, packet):
        if packet.universe == self.universe:
            with self.lock:
                self.packets.append(packet)

    @staticmethod
    def level_of(packet, address):
        return packet.levels[address - 1] if address <= len(packet.levels) else 0

    def since(self, t0, until=None):
        """The packets that came from t0 (to until)."""
        with self.lock:
            return [p for p in self.packets if p.at >= t0 and (until is None or p.at < until)]

    def level(self, address, at=None):
        """The address's level in the last packet before `at` (now); None before the first packet."""
        with self.lock:
            before = [p for p in self.packets if at is None or p.at < at]
        return self.level_of(before[-1], address) if before else None

    def first_change(self, address, since, until):
        """The time of the first packet in since..until whose level differs from the level before since."""
        base = self.level(address, since)
        for p in self.since(since, until):
            if self.level_of(p, address) != base:
                return p.at
        return None

    def changes(self, address, start, end):
        """How often the address's level changed between start and end."""
        last = self.level(address, start)
        count = 0
        for p in self.since(start, end):
            level = self.level_of(p, address)
            count += last is not None and level != last
            last = level
        return count

    def wait_level(self, address, test, since, limit_s):
        """The time of the first packet from `since` whose level at the address passes test; None after limit_s."""
        end = time.monotonic() + limit_s
        seen = 0
        while True:
            with self.lock:
                fresh = self.packets[seen:]
                seen = len(self.packets)
            for p in fresh:
                if p.at >= since and test(self.level_of(p, address)):
                    return p.at
            if time.monotonic() >= end:
                return None
            time.sleep(0.001)


def packet_line(packet, arrived, levels):
    """The log line of one data packet."""
    return "%.6f %d %d %s %s\n" % (arrived, packet.universe, packet.sequence, packet.crc, packet.levels[:levels].hex())


def log_packets(log_path, port, levels, address="127.0.0.1"):
    s = open_socket(port, address=address)
    print(s.getsockname()[1], flush=True)
    with open(log_path, "w", buffering=1) as log:
        while True:
            data, arrived, _ = receive(s)
            packet = parse(data)
            if packet is not None:
                log.write(packet_line(packet, arrived, levels))


def read_log(path, since=None, until=None):
    """The packets of a log, per universe in the order they came: {universe: [Packet]}; times on the epoch clock."""
    universes = {}
    for line in open(path):
        parts = line.split()
        if len(parts) < 4:
            continue  # the last line, still being written
        at = float(parts[0])
        if (since is not None and at < since) or (until is not None and at > until):
            continue
        levels = bytes.fromhex(parts[4]) if len(parts) > 4 else b""
        packet = Packet(at, int(parts[1]), int(parts[2]), parts[3], levels)
        universes.setdefault(packet.universe, []).append(packet)
    return universes


def main():
    parser = argparse.ArgumentParser(description="Logs every sACN data packet that comes to a loopback port.")
    parser.add_argument("log")
    parser.add_argument("--port", type=int, default=0, help="the UDP port (default: a free one)")
    parser.add_argument("--address", default="127.0.0.1", help="the loopback address to bind (default 127.0.0.1)")
    parser.add_argument("--levels", type=int, default=512, help="how many levels each line keeps")
    args = parser.parse_args()
    try:
        log_packets(args.log, args.port, args.levels, args.address)
    except KeyboardInterrupt:
        sys.exit(0)


if __name__ == "__main__":
    main()
