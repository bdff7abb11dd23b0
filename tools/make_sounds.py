#!/usr/bin/env python3
"""Writes assets/sounds/*.wav: every sound of the game, synthesised here from sine,
square and noise voices with envelopes, a little FM and arpeggios. Nothing is
sampled; the same script always writes the same files.

    python3 tools/make_sounds.py

Effects are short one-shots; the music is a seamless loop per theme (and the soul's),
quiet enough for the effects to sit on top. Mono, 16-bit, 22 050 Hz.
"""
import math
import random
import struct
import wave
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
OUT = ROOT / "assets/sounds"
RATE = 22050
TAU = 2 * math.pi


def hz(note):
    """MIDI note number to frequency."""
    return 440.0 * 2 ** ((note - 69) / 12)


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def env(i, n, attack, release):
    """A linear attack, then an exponential fall to silence at n."""
    t = i / RATE
    a = min(1.0, t / attack) if attack > 0 else 1.0
    left = (n - i) / RATE
    r = min(1.0, left / release) if release > 0 else 1.0
    return a * r


def tone(freq, seconds, wave_="sine", attack=0.005, decay=8.0, gain=1.0, fm_ratio=0.0, fm_depth=0.0,
         glide_to=None, release=0.02):
    """One voice: a waveform with an attack, an exponential decay and an optional
    frequency glide or FM modulator (ratio to the carrier, depth in radians)."""
    n = int(seconds * RATE)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = freq if glide_to is None else freq * (glide_to / freq) ** (i / n)
        mod = fm_depth * math.exp(-t * 4) * math.sin(TAU * f * fm_ratio * t) if fm_depth else 0.0
        phase += TAU * f / RATE
        x = phase + mod
        if wave_ == "sine":
            s = math.sin(x)
        elif wave_ == "square":
            # A softened square (a few odd harmonics), kinder than a hard edge.
            s = math.sin(x) + math.sin(3 * x) / 3 + math.sin(5 * x) / 5
            s *= 0.8
        elif wave_ == "triangle":
            s = 2 / math.pi * math.asin(math.sin(x))
        else:
            raise ValueError(wave_)
        out.append(s * gain * math.exp(-t * decay) * env(i, n, attack, release))
    return out


def noise(seconds, rng, decay=20.0, gain=1.0, smooth=0.0, attack=0.001):
    """White noise through a one-pole low-pass (smooth 0..1: more is darker)."""
    n = int(seconds * RATE)
    out, y = [], 0.0
    for i in range(n):
        y = y * smooth + rng.uniform(-1, 1) * (1 - smooth)
        out.append(y * gain * math.exp(-i / RATE * decay) * env(i, n, attack, 0.01))
    return out


def mix(length, *parts):
    """Sums (offset seconds, samples) parts into a buffer of length seconds."""
    buf = [0.0] * int(length * RATE)
    for at, samples in parts:
        start = int(at * RATE)
        for i, s in enumerate(samples):
            if start + i < len(buf):
                buf[start + i] += s
    return buf


def loop_mix(length, *parts):
    """As mix, but what runs past the end wraps to the start, so the loop is seamless."""
    buf = [0.0] * int(length * RATE)
    n = len(buf)
    for at, samples in parts:
        start = int(at * RATE)
        for i, s in enumerate(samples):
            buf[(start + i) % n] += s
    return buf


def normalise(samples, peak):
    top = max(1e-9, max(abs(s) for s in samples))
    return [s * peak / top for s in samples]


def write(name, samples):
    OUT.mkdir(parents=True, exist_ok=True)
    path = OUT / f"{name}.wav"
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", max(-32767, min(32767, int(round(s * 32767))))) for s in samples))
    return path


# ---- effects

def effects(rng):
    yield "step", normalise(mix(0.09,
        (0, noise(0.08, rng, decay=45, smooth=0.85)),
        (0, tone(95, 0.08, decay=40, gain=0.8))), 0.55)
    yield "pickup", normalise(mix(0.35,
        (0.00, tone(hz(84), 0.18, decay=14, fm_ratio=2.0, fm_depth=1.2)),
        (0.07, tone(hz(91), 0.26, decay=12, fm_ratio=2.0, fm_depth=1.2))), 0.7)
    yield "key", normalise(mix(0.6,
        (0.00, tone(hz(88), 0.5, decay=7, fm_ratio=3.5, fm_depth=2.5)),
        (0.06, tone(hz(95), 0.5, decay=7, fm_ratio=3.5, fm_depth=2.0, gain=0.7)),
        (0.12, tone(hz(100), 0.45, decay=8, fm_ratio=3.5, fm_depth=1.5, gain=0.5))), 0.7)
    yield "wall_hit", normalise(mix(0.45,
        (0, tone(140, 0.42, decay=9, glide_to=45, gain=1.0)),
        (0, noise(0.25, rng, decay=18, smooth=0.6, gain=0.9)),
        (0, tone(70, 0.4, wave_="square", decay=12, gain=0.4))), 0.85)
    yield "finish", normalise(mix(0.7,
        (0, noise(0.45, rng, decay=3, smooth=0.3, gain=0.35, attack=0.25)),
        (0.1, tone(hz(72), 0.5, decay=6, glide_to=hz(84), fm_ratio=2, fm_depth=0.8))), 0.65)
    # The win starts a moment after the finish's chime, which plays at the same time.
    arp = [72, 76, 79, 84]
    yield "win", normalise(mix(1.6,
        *[(0.3 + k * 0.11, tone(hz(n), 0.35, wave_="square", decay=5, gain=0.6)) for k, n in enumerate(arp)],
        (0.3 + 4 * 0.11, tone(hz(84), 0.8, wave_="square", decay=2.5, gain=0.6)),
        (0.3 + 4 * 0.11, tone(hz(88), 0.8, decay=2.5, gain=0.5)),
        (0.3 + 4 * 0.11, tone(hz(60), 0.8, wave_="triangle", decay=2.5, gain=0.7))), 0.75)
    yield "button_tap", normalise(mix(0.06,
        (0, tone(880, 0.05, decay=70, glide_to=620)),
        (0, noise(0.01, rng, decay=300, gain=0.3))), 0.5)
    yield "coin", normalise(mix(0.4,
        (0.00, tone(hz(83), 0.08, wave_="square", decay=4, gain=0.6)),
        (0.07, tone(hz(88), 0.32, wave_="square", decay=9, gain=0.6))), 0.6)
    yield "chest_open", normalise(mix(1.0,
        (0.00, tone(110, 0.35, wave_="triangle", decay=3, glide_to=180, fm_ratio=0.51, fm_depth=3.0)),
        *[(0.3 + k * 0.07, tone(hz(n), 0.4, decay=8, fm_ratio=2, fm_depth=1.0, gain=0.6))
          for k, n in enumerate([79, 83, 86, 91])]), 0.7)
    yield "gift_reveal", normalise(mix(1.4,
        (0.0, noise(0.3, rng, decay=10, smooth=0.2, gain=0.6)),
        *[(0.05 + k * 0.06, tone(hz(n), 0.5, decay=6, fm_ratio=3, fm_depth=1.0, gain=0.5))
          for k, n in enumerate([72, 76, 79, 84, 88, 91, 96])],
        (0.5, tone(hz(84), 0.9, decay=3, gain=0.4)),
        (0.5, tone(hz(79), 0.9, decay=3, gain=0.3))), 0.75)


# ---- music: 16 beats per loop, a chord per 4 beats (the soul's: 8, a chord per 2)

# name, beats per minute, chords (root notes with their triads), lead pattern, voice
THEMES = [
    ("music_day", 144, [(60, [0, 4, 7]), (67, [0, 4, 7]), (69, [0, 3, 7]), (65, [0, 4, 7])],
     [0, 2, 1, 2, 0, 2, 1, 2], "square"),
    ("music_desert", 126, [(64, [0, 1, 4, 7]), (65, [0, 4, 7]), (64, [0, 1, 4, 7]), (62, [0, 3, 7])],
     [0, 1, 2, 3, 2, 1, 0, 2], "triangle"),
    ("music_winter", 112, [(57, [0, 3, 7]), (53, [0, 4, 7]), (60, [0, 4, 7]), (55, [0, 4, 7])],
     [2, 1, 0, 1, 2, 1, 0, 1], "bell"),
    ("music_meadow", 132, [(67, [0, 4, 7]), (64, [0, 3, 7]), (60, [0, 4, 7]), (62, [0, 4, 7])],
     [0, 1, 2, 1, 2, 0, 1, 2], "sine"),
]


def lead(freq, seconds, voice):
    if voice == "bell":
        return tone(freq, seconds, decay=5, fm_ratio=3.5, fm_depth=1.5, gain=0.5)
    return tone(freq, seconds, wave_=voice, decay=6, gain=0.45)


def theme_loop(bpm, chords, pattern, voice):
    beat = 60.0 / bpm
    length = 16 * beat
    parts = []
    for c, (root, triad) in enumerate(chords):
        at = c * 4 * beat
        # Bass on each beat, a pad under the bar, the lead as eighth-note arpeggios.
        for b in range(4):
            parts.append((at + b * beat, tone(hz(root - 24), beat * 0.9, wave_="triangle", decay=3, gain=0.55)))
        for k in triad[:3]:
            parts.append((at, tone(hz(root - 12 + k), 4 * beat, decay=0.4, attack=0.15, gain=0.12, release=0.3)))
        for e, step in enumerate(pattern):
            parts.append((at + e * beat / 2, lead(hz(root + 12 + triad[step % len(triad)]), beat * 0.6, voice)))
    return normalise(loop_mix(length, *parts), 0.4)


def soul_loop():
    """Slow swelling pads with a high shimmer: the soul floats."""
    beat = 60.0 / 80
    length = 8 * beat
    chords = [(62, [0, 4, 7, 11]), (67, [0, 4, 7, 11]), (59, [0, 3, 7, 10]), (64, [0, 3, 7, 10])]
    parts = []
    for c, (root, notes) in enumerate(chords):
        at = c * 2 * beat
        for k in notes:
            parts.append((at, tone(hz(root + k - 12), 2 * beat + 0.5, decay=0.3, attack=0.6, gain=0.2,
                                   release=0.8, fm_ratio=1.0, fm_depth=0.3)))
        for e in range(4):
            parts.append((at + e * beat / 2, tone(hz(root + 24 + notes[e % 4]), beat * 1.2, decay=3,
                                                   fm_ratio=3, fm_depth=0.8, gain=0.12)))
    return normalise(loop_mix(length, *parts), 0.35)


def main():
    rng = random.Random(20261224)
    written = []
    for name, samples in effects(rng):
        written.append(write(name, samples))
    for name, bpm, chords, pattern, voice in THEMES:
        written.append(write(name, theme_loop(bpm, chords, pattern, voice)))
    written.append(write("music_soul", soul_loop()))
    total = sum(p.stat().st_size for p in written)
    print(f"wrote {len(written)} sounds to assets/sounds ({total / 1024:.0f} KiB)")


if __name__ == "__main__":
    main()
