"""Compares a render's two exports: wet.wav (the plug-in on) against dry.wav (off).

The plug-in at its defaults passes its input through; the host delays the wet export by the latency
the plug-in reports and starts it with that many frames of silence (it does not run the plug-in
ahead of the start of its session). So from frame LATENCY on both exports must be equal bit for bit, and
the dry export must carry the recorded noise. Prints one line; exit status 0 when they agree, 1 when
not, 2 when a file cannot be read.

usage: compare.py DRY.wav WET.wav LATENCY
"""
import struct
import sys


def read_float_wav(path):
    with open(path, 'rb') as f:
        data = f.read()
    if len(data) < 12 or data[:4] != b'RIFF' or data[8:12] != b'WAVE':
        raise ValueError(f'{path}: not a RIFF WAVE file')
    pos, fmt, frames = 12, None, None
    while pos + 8 <= len(data):
        tag = data[pos:pos + 4]
        size = struct.unpack_from('<I', data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b'fmt ' and len(body) >= 16:
            fmt = struct.unpack_from('<HHIIHH', body, 0)
            if fmt[0] == 0xFFFE and len(body) >= 26:
                fmt = (struct.unpack_from('<H', body, 24)[0],) + fmt[1:]
        elif tag == b'data':
            frames = body
        pos += 8 + size + (size & 1)
    if fmt is None or frames is None:
        raise ValueError(f'{path}: no format or no data')
    code, channels, rate, _, _, bits = fmt
    if code != 3 or bits != 32 or channels < 1:
        raise ValueError(f'{path}: not 32-bit float samples')
    count = len(frames) // (4 * channels)
    samples = struct.unpack_from('<%df' % (count * channels), frames)
    return rate, [samples[c::channels] for c in range(channels)]


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip().splitlines()[-1])
        return 2
    try:
        _, dry = read_float_wav(sys.argv[1])
        _, wet = read_float_wav(sys.argv[2])
        latency = int(sys.argv[3])
    except (OSError, ValueError) as error:
        print(f'unreadable: {error}')
        return 2
    if len(dry) != len(wet) or len(dry[0]) != len(wet[0]):
        print(f'shapes differ: {len(dry)} x {len(dry[0])} dry, {len(wet)} x {len(wet[0])} wet')
        return 1
    if max(max(abs(v) for v in channel) for channel in dry) == 0.0:
        print('the dry export is silent')
        return 1
    for c, (d, w) in enumerate(zip(dry, wet)):
        for i in range(latency, len(d)):
            if d[i] != w[i]:
                print(f'channel {c + 1} differs from frame {i}: {w[i]!r} wet, {d[i]!r} dry')
                return 1
    print(f'equal from frame {latency} on ({len(dry[0])} frames, {len(dry)} channels)')
    return 0


if __name__ == '__main__':
    sys.exit(main())
