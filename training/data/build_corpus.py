"""Builds the speech and noise corpus from the packages unpacked by fetch.sh.

Every usable clip is decoded, mixed down to mono, resampled to 48 kHz, trimmed
and screened, then the clips are split by source and speaker into train, valid
and test.  The result, in <cache>/corpus/:

    speech_<split>.npy, noise_<split>.npy   int16, all clips of a split end to end
    manifest.json                           one record per clip (offset/length
                                            into the split array, source, speaker,
                                            level) plus the rejected files
    summary.json                            minutes per source and split

Run with Debian's python from the repository root:

    /usr/bin/python3 -m training.data.build_corpus --workers 8
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from collections import defaultdict
from concurrent.futures import ProcessPoolExecutor
from fractions import Fraction

import numpy as np
import soundfile as sf
from scipy.signal import resample_poly

from training import paths

RATE = 48000
SPLITS = ("train", "valid", "test")
HELD_FRACTION = {"test": 0.10, "valid": 0.10}
AUDIO_SUFFIXES = (".ogg", ".wav", ".flac", ".mp3")
STANDARD_RATES = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 128000}
SPEECH_MIN_RATE = 16000  # narrower speech would teach the network that 4-8 kHz is never speech

FRAME = RATE // 50  # 20 ms level frames
FLOOR_FRAMES = 5  # the background level is the quietest 100 ms
TRIM_BELOW_PEAK_DB = 45.0  # edges quieter than this under the loudest frame are cut
TRIM_MARGIN = RATE // 10  # keep 100 ms around the voice
MIN_SPEECH_SECONDS = 0.4
MIN_NOISE_SECONDS = 0.25
# Clean speech keeps its quietest 100 ms well under its active level; music,
# effects or heavy hiss under the voice keep it up.  Clips closer than this are
# dropped; the margin of the others is kept so that mixtures can stay above it.
MIN_SPEECH_FLOOR_MARGIN_DB = 15.0
# A clip counts as clipped when its peak is near full scale and held for this
# many consecutive samples.
CLIP_LEVEL = 0.98
CLIP_RUN = 4

# Words that mark files as music or voices wherever they turn up in the
# noise packages: neither belongs in the noise set.
NOISE_EXCLUDE = re.compile(
    r"music|tunes?/|voice|speech|laugh|scream|cough|checklist|deadman|kamikaze|zombie|"
    r"/tcas/|/mk-viii/", re.IGNORECASE)

TUXPAINT_LANGS = {"be", "bg", "ca", "da", "de", "el", "en_GB", "es", "fr", "it", "ja", "ko",
                  "lt", "ml", "nb", "nl", "nn", "pt", "ro", "ru", "sl", "sv", "tw"}


# --- which files each package gives, and whose voice they are -------------

def tuxpaint_speaker(rel):
    """Stamp descriptions and spoken names; bare stamp names are sound effects."""
    if not rel.startswith("usr/share/tuxpaint/stamps/"):
        return None
    stem = os.path.splitext(os.path.basename(rel))[0]
    if stem.endswith("_desc"):
        return "en"
    m = re.search(r"_([a-z]{2}(?:_[A-Z]{2})?)$", stem)
    return m.group(1) if m and m.group(1) in TUXPAINT_LANGS else None


def fillets_speaker(rel):
    """Dialogue lines are named <level>-<speaker>-<line>."""
    m = re.match(r"usr/share/games/fillets-ng/sound/[^/]+/cs/([^/]+)$", rel)
    if not m:
        return None
    parts = os.path.splitext(m.group(1))[0].split("-")
    return parts[1] if len(parts) >= 3 and parts[1] and not parts[1].isdigit() else "misc"


def klettres_speaker(rel):
    m = re.match(r"usr/share/klettres/([^/]+)/(alpha|syllab)/", rel)
    return m.group(1) if m else None


def ktuberling_speaker(rel):
    m = re.match(r"usr/share/ktuberling/sounds/([^/]+)/", rel)
    return m.group(1) if m else None


def hedgewars_speaker(rel):
    """Voice packs; the robot pack is processed, not a natural voice."""
    m = re.match(r"usr/share/games/hedgewars/Data/Sounds/voices/([^/]+)/", rel)
    return m.group(1) if m and m.group(1) != "Robot" else None


def noise_group(prefixes):
    def group(rel):
        if NOISE_EXCLUDE.search(rel):
            return None
        return rel if any(re.match(p, rel) for p in prefixes) else None
    return group


SPEECH_SOURCES = {
    "tuxpaint-stamps-default": tuxpaint_speaker,
    "fillets-ng-data-cs": fillets_speaker,
    "klettres-data": klettres_speaker,
    "ktuberling-data": ktuberling_speaker,
    "hedgewars-data": hedgewars_speaker,
}

NOISE_SOURCES = {
    "0ad-data": noise_group([
        r"usr/share/games/0ad/mods/public/public/audio/(ambient|attack|resource)/",
        r"usr/share/games/0ad/mods/public/public/audio/actor/(fauna|gate|mounted|ship|singlesteps)/",
    ]),
    "megaglest-data": noise_group([
        r"usr/share/games/megaglest/tilesets/[^/]+/sounds/",
        r"usr/share/games/megaglest/data/core/water_sounds/",
    ]),
    "btanks-data": noise_group([r"usr/share/games/btanks/data/sounds/"]),
    "flightgear-data-base": noise_group([
        r"usr/share/games/flightgear/Sounds/",
        r"usr/share/games/flightgear/Aircraft/[^/]+/Sounds/",
    ]),
    "lugaru-data": noise_group([r"usr/share/games/lugaru/Sounds/"]),
}


# --- synthetic voices ------------------------------------------------------

SYNTH_VOICES = (
    ("festival", "cmu_us_slt_arctic_hts"),
    ("flite", "slt"), ("flite", "rms"), ("flite", "awb"), ("flite", "kal16"),
    ("espeak-ng", "en-us+m1"), ("espeak-ng", "en-us+m3"), ("espeak-ng", "en-us+f2"),
    ("espeak-ng", "en-us+f4"), ("espeak-ng", "en-gb+m2"), ("espeak-ng", "en-gb-scotland+f1"),
    ("espeak-ng", "en-029+m4"), ("espeak-ng", "en-gb-x-rp+f3"),
)


def word_list(path="/usr/share/dict/words"):
    with open(path, encoding="utf-8", errors="ignore") as f:
        return sorted({w.strip().lower() for w in f if re.fullmatch(r"[A-Za-z]{2,10}\n?", w)})


def synthesise(args):
    """Speaks random word strings with one voice; returns the written wav paths."""
    engine, voice, out_dir, count, seed = args
    words = word_list()
    rng = np.random.default_rng(seed)
    os.makedirs(out_dir, exist_ok=True)
    paths = []
    with tempfile.TemporaryDirectory() as tmp:
        text_path = os.path.join(tmp, "line.txt")
        for i in range(count):
            path = os.path.join(out_dir, f"{i:04d}.wav")
            paths.append(path)
            if os.path.exists(path):
                continue
            n = int(rng.integers(6, 19))
            line = " ".join(rng.choice(words, n)) + "."
            with open(text_path, "w") as f:
                f.write(line[0].upper() + line[1:] + "\n")
            if engine == "festival":
                # Festival loads its default voice before anything else, and some installed
                # voices fail as a default: name the voice as the default in a private rc file.
                with open(os.path.join(tmp, ".festivalrc"), "w") as f:
                    f.write(f"(set! voice_default 'voice_{voice})\n")
                cmd = ["text2wave", text_path, "-o", path]
            elif engine == "flite":
                cmd = ["flite", "-voice", voice, "-f", text_path, "-o", path]
            else:
                cmd = ["espeak-ng", "-v", voice, "-s", str(int(rng.integers(135, 195))),
                       "-p", str(int(rng.integers(30, 71))), "-f", text_path, "-w", path]
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                           env=dict(os.environ, HOME=tmp))
    return paths


# --- decoding and screening -------------------------------------------------

def frame_db(x):
    n = len(x) // FRAME
    if n == 0:
        return np.full(1, -200.0)
    power = np.mean(x[: n * FRAME].reshape(n, FRAME).astype(np.float64) ** 2, axis=1)
    return 10.0 * np.log10(power + 1e-20)


def to_48k(x, rate):
    if rate == RATE:
        return x
    ratio = Fraction(RATE, rate)
    return resample_poly(x, ratio.numerator, ratio.denominator).astype(np.float32)


def trim(x, threshold_db):
    """Cuts the edges whose 20 ms frames stay below threshold_db, keeping a margin."""
    db = frame_db(x)
    loud = np.flatnonzero(db > threshold_db)
    if len(loud) == 0:
        return x[:0]
    start = max(0, loud[0] * FRAME - TRIM_MARGIN)
    end = min(len(x), (loud[-1] + 1) * FRAME + TRIM_MARGIN)
    return x[start:end]


def longest_run_at_peak(x):
    at_peak = np.concatenate(([0], (np.abs(x) >= 0.999 * np.max(np.abs(x))).astype(np.int8), [0]))
    edges = np.diff(at_peak)
    return int(np.max(np.flatnonzero(edges == -1) - np.flatnonzero(edges == 1)))


def active_level_db(db):
    """Mean power of the frames within 40 dB of the loudest, in dB."""
    active = db[db > db.max() - 40.0]
    return float(10.0 * np.log10(np.mean(10.0 ** (active / 10.0))))


def floor_level_db(db):
    """Power of the quietest FLOOR_FRAMES consecutive frames, in dB."""
    if len(db) < FLOOR_FRAMES:
        return float(db.min())
    smoothed = np.convolve(10.0 ** (db / 10.0), np.ones(FLOOR_FRAMES) / FLOOR_FRAMES, "valid")
    return float(10.0 * np.log10(smoothed.min() + 1e-20))


def screen(job):
    """Decodes one file; returns (record, int16 samples) or (record with reason, None)."""
    kind, package, rel, group, path = job
    record = {"kind": kind, "source": package, "file": rel, "group": group}
    try:
        data, rate = sf.read(path, dtype="float32", always_2d=True)
    except Exception as error:  # unreadable files are skipped, not fatal
        record["rejected"] = f"decode: {type(error).__name__}"
        return record, None
    record.update(rate=int(rate), channels=int(data.shape[1]))
    mono = data.mean(axis=1)
    if rate not in STANDARD_RATES:
        record["rejected"] = "odd sample rate"
    elif kind == "speech" and rate < SPEECH_MIN_RATE:
        record["rejected"] = "narrow band"
    elif len(mono) == 0 or not np.any(mono):
        record["rejected"] = "silent"
    elif kind == "speech" and np.max(np.abs(data)) >= CLIP_LEVEL and longest_run_at_peak(mono) >= CLIP_RUN:
        record["rejected"] = "clipped"
    if "rejected" in record:
        return record, None

    x = to_48k(mono, rate)
    if kind == "speech":
        x = trim(x, float(frame_db(x).max()) - TRIM_BELOW_PEAK_DB)
    else:
        x = trim(x, -80.0)
    if len(x) < (MIN_SPEECH_SECONDS if kind == "speech" else MIN_NOISE_SECONDS) * RATE:
        record["rejected"] = "too short"
        return record, None

    samples = np.round(x * (0.99 * 32767.0 / float(np.max(np.abs(x))))).astype(np.int16)
    db = frame_db(samples.astype(np.float32) / 32768.0)
    record["active_dbfs"] = round(active_level_db(db), 2)
    if kind == "speech":
        margin = record["active_dbfs"] - floor_level_db(db)
        record["floor_margin_db"] = round(margin, 1)
        if margin < MIN_SPEECH_FLOOR_MARGIN_DB:
            record["rejected"] = "background under the voice"
            return record, None
    record["seconds"] = round(len(samples) / RATE, 3)
    return record, samples


# --- splitting --------------------------------------------------------------

def stable_hash(text):
    return int.from_bytes(hashlib.sha1(text.encode()).digest()[:8], "little")


def assign_splits(group_seconds, salt):
    """Per source: groups (speakers, noise files) in a fixed pseudo-random order
    fill test, then valid, up to their share of the source's minutes; a group
    that would overshoot a share by half goes on to the next split."""
    total = sum(group_seconds.values())
    filled = {s: 0.0 for s in SPLITS}
    result = {}
    for group in sorted(group_seconds, key=lambda g: stable_hash(salt + g)):
        seconds = group_seconds[group]
        split = "train"
        for held in ("test", "valid"):
            target = HELD_FRACTION[held] * total
            if filled[held] < target and filled[held] + seconds <= 1.5 * target:
                split = held
                break
        result[group] = split
        filled[split] += seconds
    return result


# --- main -----------------------------------------------------------------

def find_jobs(cache):
    jobs = []
    for kind, sources in (("speech", SPEECH_SOURCES), ("noise", NOISE_SOURCES)):
        for package, group_of in sources.items():
            root = os.path.join(cache, "pkgs", package)
            if not os.path.isdir(root):
                print(f"missing package folder {root}: run fetch.sh", file=sys.stderr)
                continue
            for dirpath, _, files in os.walk(root):
                for name in sorted(files):
                    if not name.lower().endswith(AUDIO_SUFFIXES):
                        continue
                    path = os.path.join(dirpath, name)
                    rel = os.path.relpath(path, root)
                    group = group_of(rel)
                    if group is not None:
                        jobs.append((kind, package, rel, group, path))
    return sorted(jobs)


def synth_jobs(cache, clips_per_voice, workers):
    tasks = [(engine, voice, os.path.join(cache, "synth", f"{engine}-{voice}"), clips_per_voice,
              stable_hash(engine + voice) % 2**32) for engine, voice in SYNTH_VOICES]
    jobs = []
    with ProcessPoolExecutor(workers) as pool:
        for (engine, voice, *_), wavs in zip(tasks, pool.map(synthesise, tasks)):
            for path in wavs:
                rel = os.path.relpath(path, cache)
                jobs.append(("speech", "synthetic", rel, f"{engine}-{voice}", path))
    return jobs


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cache", default=str(paths.CACHE))
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--synth-clips", type=int, default=30,
                        help="utterances per synthetic voice (0: none)")
    args = parser.parse_args()
    cache = os.path.abspath(args.cache)
    out = os.path.join(cache, "corpus")
    os.makedirs(out, exist_ok=True)

    jobs = find_jobs(cache)
    if args.synth_clips > 0:
        jobs += synth_jobs(cache, args.synth_clips, args.workers)
    print(f"{len(jobs)} candidate files", flush=True)

    clip_dir = tempfile.mkdtemp(dir=out, prefix="clips-")
    kept, rejected = [], []
    with ProcessPoolExecutor(args.workers) as pool:
        for i, (record, samples) in enumerate(pool.map(screen, jobs, chunksize=16)):
            if samples is None:
                rejected.append(record)
                continue
            record["tmp"] = os.path.join(clip_dir, f"{len(kept)}.npy")
            np.save(record["tmp"], samples)
            kept.append(record)
            if (i + 1) % 2000 == 0:
                print(f"  {i + 1}/{len(jobs)}", flush=True)

    # Speakers split per source; synthetic voices train only, so that valid and
    # test measure real voices.
    seconds = defaultdict(lambda: defaultdict(float))
    for r in kept:
        seconds[(r["kind"], r["source"])][r["group"]] += r["seconds"]
    split_of = {}
    for (kind, source), groups in seconds.items():
        if source == "synthetic":
            split_of.update({(kind, source, g): "train" for g in groups})
            continue
        for group, split in assign_splits(groups, source).items():
            split_of[(kind, source, group)] = split

    summary = {"rate": RATE, "minutes": {}, "rejected": defaultdict(int)}
    manifest = {"rate": RATE, "clips": [], "rejected": rejected}
    for kind in ("speech", "noise"):
        for split in SPLITS:
            members = [r for r in kept if r["kind"] == kind
                       and split_of[(kind, r["source"], r["group"])] == split]
            lengths = [int(np.load(r["tmp"], mmap_mode="r").shape[0]) for r in members]
            array = np.lib.format.open_memmap(os.path.join(out, f"{kind}_{split}.npy"), mode="w+",
                                              dtype=np.int16, shape=(max(1, sum(lengths)),))
            offset = 0
            for r, n in zip(members, lengths):
                array[offset:offset + n] = np.load(r.pop("tmp"))
                r.update(split=split, offset=offset, length=n)
                offset += n
                manifest["clips"].append(r)
                key = f"{kind}/{r['source']}/{split}"
                summary["minutes"][key] = summary["minutes"].get(key, 0.0) + n / RATE / 60.0
            array.flush()
            del array
    for r in rejected:
        summary["rejected"][f"{r['kind']}/{r['source']}/{r['rejected']}"] += 1
    summary["minutes"] = {k: round(v, 1) for k, v in sorted(summary["minutes"].items())}
    summary["speakers"] = {}
    for (kind, source, group), split in sorted(split_of.items()):
        if kind == "speech":
            summary["speakers"].setdefault(f"{source}/{split}", []).append(group)
    shutil.rmtree(clip_dir)
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=0)
    with open(os.path.join(out, "summary.json"), "w") as f:
        json.dump(summary, f, indent=1)
    for key, minutes in summary["minutes"].items():
        print(f"{minutes:8.1f} min  {key}")


if __name__ == "__main__":
    main()
