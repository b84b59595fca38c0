#!/usr/bin/env python3
"""xm_song.py OUT.xm CHANNELS [DELAY]: a small XM song for the page's tests,
one instrument (a sine tone) struck on every channel every eight rows of one
64-row pattern played eight times. A module of many channels makes the card
play more voices, at its lower output rate (617400 / voices). With DELAY
(1 to 15), every row of the first channel holds a pattern delay of that many
rows (effect EE), so that a delay is under way most of the time."""
import math
import struct
import sys

out, channels = sys.argv[1], int(sys.argv[2])
delay = int(sys.argv[3]) if len(sys.argv) > 3 else 0
rows, orders = 64, [0] * 8


def text(b, n):
    return b[:n].ljust(n, b'\0')


song = b'Extended Module: ' + text(b'many channels', 20) + b'\x1a' + text(b'vrede tests', 20)
song += struct.pack('<H', 0x0104)
# Header size, length, restart, channels, patterns, instruments, flags
# (linear frequencies), tempo, BPM, the order table.
song += struct.pack('<IHHHHHHHH', 276, len(orders), 0, channels, 1, 1, 1, 6, 125) + bytes(orders).ljust(256, b'\0')

cells = b''
for row in range(rows):
    for channel in range(channels):
        # A note and instrument 1, or an empty packed cell; the pattern
        # delay as effect E, parameter 0xE0 + rows.
        effect = bytes([0x0E, 0xE0 | delay]) if delay and channel == 0 else bytes(2)
        if row % 8 == 0:
            cells += bytes([49 + channel % 12, 1, 0]) + effect
        else:
            cells += b'\x98' + effect if effect != bytes(2) else b'\x80'
song += struct.pack('<IBHH', 9, 0, rows, len(cells)) + cells

length = 2000
tone = [int(60 * math.sin(2 * math.pi * i / 50)) & 0xFF for i in range(length)]
deltas = bytes((b - a) & 0xFF for a, b in zip([0] + tone, tone))  # samples are stored as differences
# Name, type, one sample; its header size, the key map, the envelopes
# (none), vibrato, fadeout and reserved bytes.
instrument = text(b'tone', 22) + b'\0' + struct.pack('<HI', 1, 40) + bytes(96 + 48 + 48 + 10 + 4)
instrument += struct.pack('<H', 0) + bytes(2)
song += struct.pack('<I', 4 + len(instrument)) + instrument
# Length, loop start, loop length, volume, finetune, forward loop, panning,
# relative note, reserved, name.
song += struct.pack('<IIIBbBBbB', length, 0, length, 64, 0, 1, 128, 0, 0) + text(b'tone', 22) + deltas

with open(out, 'wb') as f:
    f.write(song)
