#!/usr/bin/env python3
"""Synthesises the game's sound clips into data/Resources/Audio (mono 16-bit WAV, small and loopable).

Run from anywhere: python3 scripts/make_sounds.py. The output is deterministic (fixed random seed), so the
checked-in files only change when this script does.
"""
import math
import os
import random
import struct
import wave

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "Resources", "Audio")
SFX_RATE = 16000
MUSIC_RATE = 11025


def write(path, samples, rate):
    full = os.path.join(ROOT, path + ".wav")
    os.makedirs(os.path.dirname(full), exist_ok=True)
    peak = max(1e-9, max(abs(s) for s in samples))
    scale = 0.9 / peak if peak > 0.9 else 1.0
    with wave.open(full, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<h", int(round(s * scale * 32767))) for s in samples))


def engine_loop(fundamental, seconds, roughness, rng):
    """Harmonics of one fundamental whose period divides the clip, so the loop has no seam."""
    n = int(SFX_RATE * seconds)
    out = []
    for i in range(n):
        t = i / SFX_RATE
        s = 0.0
        for h, a in ((1, 0.6), (2, 0.3), (3, 0.15), (4, 0.08)):
            s += a * math.sin(2 * math.pi * fundamental * h * t)
        out.append(0.7 * s + roughness * (rng.random() * 2 - 1))
    return out


def noise(seconds, rng, decay, colour=0.0, rate=SFX_RATE):
    """White noise (low-passed by `colour` 0..1) under an exponential decay (per second)."""
    n = int(rate * seconds)
    out, last = [], 0.0
    for i in range(n):
        last = colour * last + (1 - colour) * (rng.random() * 2 - 1)
        out.append(last * math.exp(-decay * i / rate))
    return out


def thump(seconds, freq, decay, rng, grit):
    n = int(SFX_RATE * seconds)
    out = []
    for i in range(n):
        t = i / SFX_RATE
        f = freq * (1 - 0.5 * t / seconds)
        env = math.exp(-decay * t)
        out.append(env * (math.sin(2 * math.pi * f * t) + grit * (rng.random() * 2 - 1)))
    return out


def ring(seconds, freqs, decay, rng, grit):
    n = int(SFX_RATE * seconds)
    out = []
    for i in range(n):
        t = i / SFX_RATE
        env = math.exp(-decay * t)
        s = sum(math.sin(2 * math.pi * f * t) for f in freqs) / len(freqs)
        out.append(env * (s + grit * (rng.random() * 2 - 1)))
    return out


def music(notes, beat, rate=MUSIC_RATE):
    out = []
    per = int(rate * beat)
    for note in notes:
        f = 440.0 * 2 ** ((note - 69) / 12)
        for i in range(per):
            t = i / rate
            env = min(1.0, t * 40) * math.exp(-3 * t)
            out.append(0.4 * env * (math.sin(2 * math.pi * f * t) + 0.3 * math.sin(4 * math.pi * f * t)))
    return out


def main():
    rng = random.Random(12)
    # Engine loops: 100 Hz and 125 Hz fundamentals divide 16 kHz evenly (160 and 128 samples a period).
    write("Engine/throttle", engine_loop(125, 0.5, 0.05, rng), SFX_RATE)
    write("Engine/idle", engine_loop(100, 0.5, 0.03, rng), SFX_RATE)
    write("Engine/brake", noise(0.5, rng, 0, 0.6), SFX_RATE)
    write("Engine/pressure", noise(0.4, rng, 6, 0.1), SFX_RATE)
    write("Engine/shift", thump(0.12, 300, 40, rng, 0.4), SFX_RATE)
    write("Engine/stop", thump(0.5, 90, 6, rng, 0.1), SFX_RATE)
    write("Crash/big", thump(0.6, 70, 5, rng, 0.8), SFX_RATE)
    write("Crash/medium", thump(0.4, 110, 8, rng, 0.7), SFX_RATE)
    write("Crash/small", thump(0.25, 160, 14, rng, 0.6), SFX_RATE)
    write("Crash/cactus", thump(0.3, 220, 12, rng, 0.3), SFX_RATE)
    write("Crash/stone_big", ring(0.5, [90, 143, 211], 7, rng, 0.5), SFX_RATE)
    write("Crash/stone_small", ring(0.3, [180, 287], 12, rng, 0.4), SFX_RATE)
    write("Crash/glass", ring(0.4, [2100, 3170, 4400], 9, rng, 0.6), SFX_RATE)
    write("Crash/scrape", noise(0.5, rng, 3, 0.3), SFX_RATE)
    write("UI/click", ring(0.05, [1800], 60, rng, 0.1), SFX_RATE)
    write("Music/menu", music([60, 64, 67, 72, 67, 64, 60, 55] * 2, 0.25), MUSIC_RATE)
    write("Music/game", music([57, 57, 64, 62, 60, 60, 67, 64, 62, 62, 69, 67, 65, 64, 62, 59], 0.2), MUSIC_RATE)


if __name__ == "__main__":
    main()
