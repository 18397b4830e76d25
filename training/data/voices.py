"""Synthetic voices: random lines spoken by festival, flite and espeak-ng voices.

English voices read random dictionary words; the other languages' festival
voices read random pseudo-words built from their own letters (the sound of
the language matters here, not the meaning).
"""

import os
import re
import subprocess
import tempfile

import numpy as np

# (engine, voice, language); language "en" reads dictionary words.
SYNTH_VOICES = (
    ("festival", "cmu_us_slt_arctic_hts", "en"),
    ("flite", "slt", "en"), ("flite", "rms", "en"), ("flite", "awb", "en"), ("flite", "kal16", "en"),
    ("espeak-ng", "en-us+m1", "en"), ("espeak-ng", "en-us+m3", "en"), ("espeak-ng", "en-us+f2", "en"),
    ("espeak-ng", "en-us+f4", "en"), ("espeak-ng", "en-gb+m2", "en"), ("espeak-ng", "en-gb-scotland+f1", "en"),
    ("espeak-ng", "en-029+m4", "en"), ("espeak-ng", "en-gb-x-rp+f3", "en"),
    ("festival", "czech_dita", "cs"), ("festival", "czech_krb", "cs"), ("festival", "czech_machac", "cs"),
    ("festival", "czech_ph", "cs"), ("festival", "suo_fi_lj_diphone", "fi"), ("festival", "hy_fi_mv_diphone", "fi"),
    ("festival", "upc_ca_ona_hts", "ca"), ("festival", "lp_diphone", "it"), ("festival", "pc_diphone", "it"),
    ("festival", "hindi_NSK_diphone", "hi"), ("festival", "marathi_NSK_diphone", "mr"),
    ("festival", "telugu_NSK_diphone", "te"),
)

# Onsets and vowels (or vowel signs) per language: a syllable is one of each.
_DEVANAGARI_CONSONANTS = list("कखगघचछजझटठडढतथदधनपफबभमयरलवशसह")
_DEVANAGARI_SIGNS = ["", "\u093e", "\u093f", "\u0940", "\u0941", "\u0942", "\u0947", "\u0948", "\u094b", "\u094c"]
SYLLABLES = {
    "cs": ("b c č d ď f h ch j k l m n ň p r ř s š t ť v z ž st pr kl".split(),
           "a á e é ě i í o u ú ů y".split()),
    "fi": ("h j k l m n p r s t v".split(), "a e i o u y ä ö aa ee ii uu ää ai ei oi".split()),
    "ca": ("b c d f g l m n p r s t v x ll ny".split(), "a e i o u à è é í ò ó ú".split()),
    "it": ("b c d f g l m n p r s t v z gn gl ch tr st".split(), "a e i o u".split()),
    "hi": (_DEVANAGARI_CONSONANTS, _DEVANAGARI_SIGNS),
    "mr": (_DEVANAGARI_CONSONANTS, _DEVANAGARI_SIGNS),
    "te": (list("కఖగఘచజటడణతథదధనపఫబభమయరలవశషసహ"),
           ["", "\u0c3e", "\u0c3f", "\u0c40", "\u0c41", "\u0c42", "\u0c46", "\u0c47", "\u0c48", "\u0c4a", "\u0c4b"]),
}


def word_list(path="/usr/share/dict/words"):
    with open(path, encoding="utf-8", errors="ignore") as f:
        return sorted({w.strip().lower() for w in f if re.fullmatch(r"[A-Za-z]{2,10}\n?", w)})


def line(language, rng, words):
    """A random line of 6-18 words in the language."""
    n = int(rng.integers(6, 19))
    if language == "en":
        text = " ".join(rng.choice(words, n))
    else:
        onsets, vowels = SYLLABLES[language]
        text = " ".join("".join(str(rng.choice(onsets)) + str(rng.choice(vowels))
                                for _ in range(int(rng.integers(1, 4)))) for _ in range(n))
    return text[0].upper() + text[1:] + "."


def synthesise(args):
    """Speaks count random lines with one voice into out_dir; returns the wav paths."""
    engine, voice, language, out_dir, count, seed = args
    words = word_list() if language == "en" else None
    rng = np.random.default_rng(seed)
    os.makedirs(out_dir, exist_ok=True)
    paths = []
    with tempfile.TemporaryDirectory() as tmp:
        # Festival loads its default voice first, and some installed voices fail as a
        # default: a private rc file names a dependable one before the wanted voice.
        with open(os.path.join(tmp, ".festivalrc"), "w") as f:
            f.write("(set! voice_default 'voice_cmu_us_slt_arctic_hts)\n")
        text_path = os.path.join(tmp, "line.txt")
        for i in range(count):
            path = os.path.join(out_dir, f"{i:04d}.wav")
            paths.append(path)
            text = line(language, rng, words)
            if os.path.exists(path):
                continue
            with open(text_path, "w", encoding="utf-8") as f:
                f.write(text + "\n")
            if engine == "festival":
                cmd = ["text2wave", "-eval", f"(voice_{voice})", text_path, "-o", path]
            elif engine == "flite":
                cmd = ["flite", "-voice", voice, "-f", text_path, "-o", path]
            else:
                cmd = ["espeak-ng", "-v", voice, "-s", str(int(rng.integers(135, 195))),
                       "-p", str(int(rng.integers(30, 71))), "-f", text_path, "-w", path]
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=dict(os.environ, HOME=tmp))
    return paths
