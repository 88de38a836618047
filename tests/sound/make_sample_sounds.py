#!/usr/bin/env python3
"""Makes the sample game's sounds and the fuzz seeds: plain tones and chords written as WAV and
encoded with oggenc (vorbis-tools). Run from the repository root; the output is committed."""
import math
import os
import struct
import subprocess
import tempfile
import wave

AUDIO = "data/game_field/audio"


def tone(path, seconds, rate, channels, parts, envelope="pluck", amp=0.5):
    """parts: list of (frequency, start second, length seconds)."""
    frames = int(seconds * rate)
    out = bytearray()
    for i in range(frames):
        t = i / rate
        v = 0.0
        for freq, start, length in parts:
            if start <= t < start + length:
                u = (t - start) / length
                if envelope == "pluck":
                    g = math.exp(-5 * u) * min(1.0, (t - start) * 200)
                else:  # a loop: smooth at both ends so the seam does not click
                    g = 1.0
                v += g * math.sin(2 * math.pi * freq * t)
        v = max(-1.0, min(1.0, v * amp / max(1, len(parts) ** 0.5)))
        s = int(round(v * 32767))
        for c in range(channels):
            out += struct.pack("<h", s)
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(out))


def to_ogg(wav, ogg, serial):
    subprocess.run(["oggenc", "--quiet", "-q", "0", "-s", str(serial), "-o", ogg, wav], check=True)


def main():
    os.makedirs(AUDIO, exist_ok=True)
    tmp = tempfile.mkdtemp()
    serial = 1
    # Music: whole periods of 110 Hz and 220 Hz over four seconds, so the loop is seamless.
    music = [(110.0, 0, 4), (220.0, 0, 4), (330.0, 0, 4)]
    for name in ("bgm_city", "bgm_title"):
        w = os.path.join(tmp, name + ".wav")
        tone(w, 4.0, 44100, 2, music if name == "bgm_city" else music[:2], envelope="loop", amp=0.4)
        to_ogg(w, os.path.join(AUDIO, name + ".ogg"), serial)
        serial += 1
    effects = {
        "click": [(1760, 0, 0.08)],
        "click_invalid": [(220, 0, 0.15)],
        "cry_low": [(330, 0, 0.4), (247, 0.2, 0.4)],
        "cry_high": [(660, 0, 0.4), (494, 0.2, 0.4)],
        "ghost": [(523, 0, 0.3), (659, 0.1, 0.3), (784, 0.2, 0.3)],
        "jingle_win": [(523, 0, 0.3), (659, 0.15, 0.3), (784, 0.3, 0.5)],
        "jingle_fail": [(392, 0, 0.3), (330, 0.2, 0.3), (262, 0.4, 0.5)],
        "voice_low": [(150, 0, 0.8), (180, 0.3, 0.6)],
    }
    for name, parts in effects.items():
        w = os.path.join(tmp, name + ".wav")
        length = max(s + l for _, s, l in parts)
        tone(w, length, 22050, 1, parts)
        to_ogg(w, os.path.join(AUDIO, name + ".ogg"), serial)
        serial += 1
    # The sample stages' music and the rake's knock, with serials of their own so that the sounds
    # above keep their bytes: the prologue a fifth on 110 Hz, the meadow a major chord on 220 Hz.
    stage_music = {"bgm_prologue": [(110.0, 0, 4), (165.0, 0, 4)],
                   "bgm_meadow": [(220.0, 0, 4), (275.0, 0, 4), (330.0, 0, 4)]}
    for i, (name, parts) in enumerate(stage_music.items()):
        w = os.path.join(tmp, name + ".wav")
        tone(w, 4.0, 44100, 2, parts, envelope="loop", amp=0.4)
        to_ogg(w, os.path.join(AUDIO, name + ".ogg"), 50 + i)
    w = os.path.join(tmp, "rake_hit.wav")
    tone(w, 0.35, 22050, 1, [(196, 0, 0.12), (880, 0.05, 0.3)])
    to_ogg(w, os.path.join(AUDIO, "rake_hit.ogg"), 60)

    # One sound stays a WAV (8-bit mono) so both decoders run in the sample game.
    w = os.path.join(AUDIO, "button.wav")
    tone(w, 0.06, 22050, 1, [(1200, 0, 0.06)])
    with wave.open(w, "rb") as r:
        pcm = r.readframes(r.getnframes())
    eight = bytes((max(-32768, min(32767, s)) >> 8) + 128 for (s,) in struct.iter_unpack("<h", pcm))
    with wave.open(w, "wb") as o:
        o.setnchannels(1)
        o.setsampwidth(1)
        o.setframerate(22050)
        o.writeframes(eight)

    # Fuzz seeds.
    os.makedirs("fuzz/wav/corpus", exist_ok=True)
    os.makedirs("fuzz/ogg/corpus", exist_ok=True)
    tone("fuzz/wav/corpus/mono16.wav", 0.01, 22050, 1, [(440, 0, 0.01)])
    tone("fuzz/wav/corpus/stereo16.wav", 0.01, 44100, 2, [(440, 0, 0.01)])
    with open(w, "rb") as f:
        open("fuzz/wav/corpus/mono8.wav", "wb").write(f.read())
    small = os.path.join(tmp, "small.wav")
    tone(small, 0.05, 8000, 1, [(440, 0, 0.05)])
    to_ogg(small, "fuzz/ogg/corpus/mono8k.ogg", 99)
    tone(small, 0.05, 11025, 2, [(440, 0, 0.05)])
    to_ogg(small, "fuzz/ogg/corpus/stereo11k.ogg", 98)
    data = open("fuzz/ogg/corpus/stereo11k.ogg", "rb").read()
    open("fuzz/ogg/corpus/stereo11k_cut.ogg", "wb").write(data[: len(data) * 2 // 3])


if __name__ == "__main__":
    main()
