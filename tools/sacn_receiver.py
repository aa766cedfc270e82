#!/usr/bin/env python3
"""The measuring scripts' sACN receiver, and the reading of what it logged.

As a command it binds a UDP port on the loopback (a free one unless --port
gives one; on 127.0.0.1 unless --address names another loopback address, where
no stray sender aimed at 127.0.0.1 reaches it), prints the port on standard output and logs each sACN data
packet it gets, one line a packet, flushed line by line (a report may read
the log while the receiver still runs):

    ARRIVAL UNIVERSE SEQUENCE CRC32 LEVELS

ARRIVAL is the kernel's arrival time in seconds (SO_TIMESTAMPNS), SEQUENCE
the packet's sequence number, CRC32 that of its 512 levels (hex) and LEVELS
the levels as hex, all of them unless --levels N keeps the first N. Packets
that end a stream (Stream_Terminated) are not logged.

    python3 tools/sacn_receiver.py LOG [--port N] [--address A] [--levels N] >PORT_FILE &

From Python, read_log() reads such a log back.
"""
import argparse
import socket
import struct
import sys
import time
import zlib

SO_TIMESTAMPNS = 35  # the kernel's arrival time of each packet
OPTION_STREAM_TERMINATED = 0x40
LEVELS_AT = 126  # the first DMX slot after the start code


def packet_line(data, arrived, levels):
    """The log line of one data packet, or None for what is no data packet."""
    if len(data) < LEVELS_AT or data[112] & OPTION_STREAM_TERMINATED:
        return None
    universe, sequence = data[113] << 8 | data[114], data[111]
    slots = data[LEVELS_AT:]
    return "%.6f %d %d %08x %s\n" % (arrived, universe, sequence, zlib.crc32(slots), slots[:levels].hex())


def receive(log_path, port, levels, address="127.0.0.1"):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
    s.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
    s.bind((address, port))
    print(s.getsockname()[1], flush=True)
    with open(log_path, "w", buffering=1) as log:
        while True:
            data, ancillary, _, _ = s.recvmsg(1024, socket.CMSG_SPACE(16))
            arrived = time.time()
            for level, kind, value in ancillary:
                if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS:
                    seconds, nanoseconds = struct.unpack("qq", value[:16])
                    arrived = seconds + nanoseconds / 1e9
            line = packet_line(data, arrived, levels)
            if line:
                log.write(line)


class Packet:
    __slots__ = ("at", "universe", "sequence", "crc", "levels")

    def __init__(self, at, universe, sequence, crc, levels):
        self.at, self.universe, self.sequence, self.crc, self.levels = at, universe, sequence, crc, levels


def read_log(path, since=None, until=None):
    """The packets of a log, per universe in the order they came: {universe: [Packet]}."""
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
        receive(args.log, args.port, args.levels, args.address)
    except KeyboardInterrupt:
        sys.exit(0)


if __name__ == "__main__":
    main()
