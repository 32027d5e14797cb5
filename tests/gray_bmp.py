"""A grey 24-bit BMP written from a function of column and row (row 0 at the top): the small
pictures the shell tests carve."""

import struct


def write_gray_bmp(path, width, height, level):
    pad = (4 - (width * 3) % 4) % 4
    data = b''.join(b''.join(bytes((level(c, r),) * 3) for c in range(width)) + b'\0' * pad
                    for r in reversed(range(height)))
    header = b'BM' + struct.pack('<IHHI', 54 + len(data), 0, 0, 54) + struct.pack(
        '<iiiHHIIiiII', 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + data)
