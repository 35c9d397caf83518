#!/usr/bin/env python3
"""Synthesises the project's click sound and encodes it as MP3.

    tools/make-click.py [OUTPUT]

A 40 ms mono click at 44.1 kHz: two short decaying tones and a little noise (from a fixed seed,
so every run gives the same samples). The samples go to a temporary WAV file, which the `lame`
encoder turns into assets/Pernwick/Morvishware-Logo/main/button_click.mp3 by default.

Needs `lame` (Debian package "lame": apt-get install lame). Only for making the asset: the MP3
is committed, and neither the build nor the tests need the encoder.
"""

import math
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import wave
from pathlib import Path

RATE = 44100
LENGTH_SECONDS = 0.040
DEFAULT_OUTPUT = (Path(__file__).resolve().parent.parent / "assets" / "Pernwick" /
                  "Morvishware-Logo" / "main" / "button_click.mp3")


def samples():
    noise = random.Random(20240601)
    count = int(RATE * LENGTH_SECONDS)
    for i in range(count):
        t = i / RATE
        attack = min(1.0, t / 0.0005)
        tone = (0.55 * math.sin(2 * math.pi * 1900 * t) * math.exp(-t / 0.006) +
                0.25 * math.sin(2 * math.pi * 4700 * t) * math.exp(-t / 0.003))
        hiss = 0.2 * noise.uniform(-1.0, 1.0) * math.exp(-t / 0.002)
        fade = min(1.0, (count - i) / (0.005 * RATE))  # no step at the end
        yield 0.8 * attack * fade * (tone + hiss)


def write_wav(path):
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", round(32767 * max(-1.0, min(1.0, s))))
                                 for s in samples()))


def main():
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_OUTPUT
    if shutil.which("lame") is None:
        sys.exit("make-click.py needs the lame encoder: apt-get install lame")
    output.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        wav = Path(scratch) / "click.wav"
        write_wav(wav)
        subprocess.run(["lame", "--quiet", "-m", "m", "-b", "96", "--noreplaygain",
                        str(wav), str(output)], check=True)
    print(f"wrote {output}")


if __name__ == "__main__":
    main()
