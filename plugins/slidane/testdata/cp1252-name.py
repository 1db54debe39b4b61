#!/usr/bin/env python3
# Writes the fixtures of a slide show made on a Windows machine, byte by byte and independently of
# our own writers: its texts are in Windows-1252, so "Café.jpg" holds the single byte 0xE9.
#   cp1252-name.params  the plug-in's parameter data (marked block, three slides)
#   cp1252-name.slc     a slide list file with the same slides
import struct

names = ['Café.jpg'.encode('cp1252'), b'Logo.png', b'<Blank>']
bodies = [  # transition, time, schedule, from h:m, to h:m, display time, wait for media
    struct.pack('<BHBBBBBHB', 3, 750, 1, 0, 0, 0, 0, 8, 0),
    struct.pack('<BHBBBBBHB', 5, 1000, 2, 8, 30, 17, 45, 12, 1),
    struct.pack('<BHBBBBBHB', 0, 0, 1, 0, 0, 0, 0, 4, 0),
]
exts = [  # size, start day, end day, use dates, colour, transparent
    struct.pack('<HHHBIB', 12, 8000, 8030, 1, 0x0000FF, 0),
    struct.pack('<HHHBIB', 12, 8001, 8002, 0, 0x00FF00, 0),
    struct.pack('<HHHBIB', 12, 8003, 8004, 0, 0x336699, 1),
]

block = bytearray(290)
struct.pack_into('<HB', block, 0, 2, 2)  # two loops, then end the page
block[3] = 4
block[4:8] = b'NEXT'
struct.pack_into('<ii', block, 24, -1, 266)
params = bytes(block) + struct.pack('<i', len(names))
for n, b in zip(names, bodies):
    params += bytes([len(n)]) + n + b
params += b''.join(exts)
open('cp1252-name.params', 'wb').write(params)

slc = struct.pack('<IHB', 0x511DE501, 2, 2) + bytes([4]) + b'NEXT'.ljust(20, b'\0')
slc += struct.pack('<iB', len(names), 0)
for n, b, e in zip(names, bodies, exts):
    slc += (bytes([len(n)]) + n).ljust(256, b'\0') + b + e
open('cp1252-name.slc', 'wb').write(slc)
