"""Builds the speech and noise corpus from the packages unpacked by fetch.sh.

Every usable clip is decoded, mixed down to mono, resampled to 48 kHz, trimmed
and screened, its bandwidth estimated, then speech is split by speaker within
each speaker group (narrators, acted voices, prompts, synthetic) and noise by
file within each package into train, valid and test.  The result, in
<cache>/corpus/:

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
from scipy.signal import resample_poly, welch

from training import paths
from training.data import containers, voices

RATE = 48000
SPLITS = ("train", "valid", "test")
HELD_FRACTION = {"test": 0.10, "valid": 0.10}
# A held-out split of a speaker group gets at least this share of its speakers
# (and of its minutes, HELD_FRACTION), so that the test and validation splits
# hold enough voices to judge by; speakers with less speech than
# MIN_HELD_SECONDS stay in training.
HELD_SPEAKER_FRACTION = 0.15
MIN_HELD_SECONDS = 30.0
AUDIO_SUFFIXES = (".ogg", ".wav", ".flac", ".mp3")
# Raw telephone codecs that libsndfile does not read: decoded by ffmpeg first.
FFMPEG_FORMATS = {".g722": "g722", ".gsm": "gsm"}
STANDARD_RATES = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 128000}
# The bandwidth of a clip: the highest frequency where its long-term spectrum
# (third-octave smoothed) is within BANDWIDTH_RANGE_DB of its level at 200 Hz..4 kHz.
BANDWIDTH_RANGE_DB = 50.0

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


def fillets_speaker_in(language):
    """Dialogue lines of one language, `sound/<level>/<language>/<level>-<speaker>-<line>`."""
    def speaker(rel):
        m = re.match(rf"usr/share/games/fillets-ng/sound/[^/]+/{language}/([^/]+)$", rel)
        if not m:
            return None
        parts = os.path.splitext(m.group(1))[0].split("-")
        return parts[1] if len(parts) >= 3 and parts[1] and not parts[1].isdigit() else "misc"
    return speaker


def asterisk_speaker(rel):
    """Telephone prompts: one voice per sounds folder (named for the voice, or the language)."""
    m = re.match(r"usr/share/asterisk/sounds/([^/]+)/", rel)
    return m.group(1) if m else None


def queen_speaker(rel):
    return containers.queen_speaker(os.path.basename(rel))


def noise_group(prefixes):
    def group(rel):
        if NOISE_EXCLUDE.search(rel):
            return None
        return rel if any(re.match(p, rel) for p in prefixes) else None
    return group


# Package -> (speaker group, speaker of a file or None to skip it).
SPEECH_SOURCES = {
    "tuxpaint-stamps-default": ("narrators", tuxpaint_speaker),
    "klettres-data": ("narrators", klettres_speaker),
    "ktuberling-data": ("narrators", ktuberling_speaker),
    "fillets-ng-data-cs": ("acted", fillets_speaker_in("cs")),
    "fillets-ng-data-nl": ("acted", fillets_speaker_in("nl")),
    "hedgewars-data": ("acted", hedgewars_speaker),
    "flight-of-the-amazon-queen": ("acted", queen_speaker),
    "asterisk-core-sounds-es-g722": ("prompts", asterisk_speaker),
    "asterisk-core-sounds-fr-g722": ("prompts", asterisk_speaker),
    "asterisk-core-sounds-it-g722": ("prompts", asterisk_speaker),
    "asterisk-core-sounds-ru-g722": ("prompts", asterisk_speaker),
    "asterisk-prompt-fr-armelle": ("prompts", asterisk_speaker),
    "asterisk-prompt-es-co": ("prompts", asterisk_speaker),
}
# Containers whose speech is extracted into <cache>/extracted/<package>/ first.
CONTAINERS = {"flight-of-the-amazon-queen": ("usr/share/scummvm/flight-of-the-amazon-queen/queen.1c",
                                             containers.extract_queen)}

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


def ffmpeg_decode(batch):
    """Decodes (source, target) file pairs to WAV with one ffmpeg process (starting one per file
    costs more than the decoding)."""
    command = ["ffmpeg", "-v", "error", "-y"]
    for source, _ in batch:
        command += ["-f", FFMPEG_FORMATS[os.path.splitext(source)[1].lower()], "-i", source]
    for i, (_, target) in enumerate(batch):
        os.makedirs(os.path.dirname(target), exist_ok=True)
        command += ["-map", f"{i}:a", target]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def decoded_root(cache, package, root, workers):
    """For a package of raw telephone-codec files: decodes them (once) into
    <cache>/decoded/<package>/<same path>.wav and returns that folder; else root."""
    pairs = []
    decoded = os.path.join(cache, "decoded", package)
    for dirpath, _, files in os.walk(root):
        for name in files:
            if os.path.splitext(name)[1].lower() in FFMPEG_FORMATS:
                source = os.path.join(dirpath, name)
                target = os.path.join(decoded, os.path.relpath(source, root) + ".wav")
                pairs.append((source, target))
    if not pairs:
        return root
    todo = [pair for pair in sorted(pairs) if not os.path.exists(pair[1])]
    with ProcessPoolExecutor(workers) as pool:
        list(pool.map(ffmpeg_decode, [todo[i:i + 100] for i in range(0, len(todo), 100)]))
    print(f"{package}: {len(pairs)} files decoded by ffmpeg", flush=True)
    return decoded


def bandwidth_hz(x, rate):
    """The highest frequency where x's long-term spectrum stays within BANDWIDTH_RANGE_DB of its
    level at 200 Hz..4 kHz (third-octave smoothed), at most rate / 2."""
    hz, power = welch(x, RATE, nperseg=2048)
    smoothed = np.array([power[(hz >= f * 2 ** (-1 / 6)) & (hz <= f * 2 ** (1 / 6))].mean() if f > 0 else power[0]
                         for f in hz])
    db = 10.0 * np.log10(smoothed + 1e-30)
    reference = db[(hz >= 200) & (hz <= 4000)].max()
    above = np.flatnonzero(db >= reference - BANDWIDTH_RANGE_DB)
    return float(min(hz[above[-1]], rate / 2))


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
        record["bandwidth_hz"] = round(bandwidth_hz(samples.astype(np.float32), rate))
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


def assign_speaker_splits(speaker_seconds, salt):
    """Within a speaker group: speakers in a fixed pseudo-random order fill test, then valid,
    until each holds HELD_SPEAKER_FRACTION of the group's speakers and HELD_FRACTION of its
    minutes (groups of under ten speakers: one speaker each). A held-out speaker may bring at
    most its fair share of the split's minutes (1.5 times the split's share over the speakers it
    needs, or the second-smallest speaker if that is more), so that large speakers do not crowd
    the others out; speakers above that, or with less than MIN_HELD_SECONDS of speech, train."""
    eligible = sorted(v for v in speaker_seconds.values() if v >= MIN_HELD_SECONDS)
    total = sum(speaker_seconds.values())
    needed = int(np.ceil(HELD_SPEAKER_FRACTION * len(eligible))) if len(eligible) >= 10 else 1
    # A group of a few large speakers (the telephone prompts) still gives each held split one.
    cap = max(1.5 * HELD_FRACTION["test"] * total / needed, eligible[min(1, len(eligible) - 1)] if eligible else 0.0)
    filled = {s: 0.0 for s in SPLITS}
    count = {s: 0 for s in SPLITS}
    result = {}
    for speaker in sorted(speaker_seconds, key=lambda k: stable_hash(salt + "/".join(k))):
        seconds = speaker_seconds[speaker]
        split = "train"
        for held in ("test", "valid"):
            target = HELD_FRACTION[held] * total
            if MIN_HELD_SECONDS <= seconds <= cap and (count[held] < needed or filled[held] < target):
                split = held
                break
        result[speaker] = split
        filled[split] += seconds
        count[split] += 1
    return result


# --- main -----------------------------------------------------------------

def package_root(cache, package, workers):
    """Where a package's audio files are: its unpacked folder, the extracted speech of its
    container, or its files decoded from a raw telephone codec."""
    root = os.path.join(cache, "pkgs", package)
    if not os.path.isdir(root):
        return root
    if package in CONTAINERS:
        container, extract = CONTAINERS[package]
        extracted = os.path.join(cache, "extracted", package)
        print(f"{package}: {extract(os.path.join(root, container), extracted)} spoken lines extracted", flush=True)
        return extracted
    return decoded_root(cache, package, root, workers)


def find_jobs(cache, workers):
    jobs = []
    speech = {package: speaker for package, (_, speaker) in SPEECH_SOURCES.items()}
    for kind, sources in (("speech", speech), ("noise", NOISE_SOURCES)):
        for package, group_of in sources.items():
            root = package_root(cache, package, workers)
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
    tasks = [(engine, voice, language, os.path.join(cache, "synth", f"{engine}-{voice}"), clips_per_voice,
              stable_hash(engine + voice) % 2**32) for engine, voice, language in voices.SYNTH_VOICES]
    jobs = []
    with ProcessPoolExecutor(workers) as pool:
        for (engine, voice, *_), wavs in zip(tasks, pool.map(voices.synthesise, tasks)):
            for path in wavs:
                rel = os.path.relpath(path, cache)
                jobs.append(("speech", "synthetic", rel, f"{engine}-{voice}", path))
    return jobs


def screened_clips(cache, clip_dir, workers, synth_clips):
    """Decodes and screens every candidate file: (kept records, rejected records); a kept
    record's "samples" is (file, offset, length) of its int16 samples."""
    jobs = find_jobs(cache, workers)
    if synth_clips > 0:
        jobs += synth_jobs(cache, synth_clips, workers)
    print(f"{len(jobs)} candidate files", flush=True)
    kept, rejected = [], []
    with ProcessPoolExecutor(workers) as pool:
        for i, (record, samples) in enumerate(pool.map(screen, jobs, chunksize=16)):
            if samples is None:
                rejected.append(record)
                continue
            path = os.path.join(clip_dir, f"{len(kept)}.npy")
            np.save(path, samples)
            record["samples"] = (path, 0, len(samples))
            kept.append(record)
            if (i + 1) % 2000 == 0:
                print(f"  {i + 1}/{len(jobs)}", flush=True)
    return kept, rejected


def previous_clips(out, clip_dir):
    """The clips of the corpus in `out` whose source is still taken, read from its arrays (moved
    into clip_dir first)."""
    with open(os.path.join(out, "manifest.json")) as f:
        manifest = json.load(f)
    for kind in ("speech", "noise"):
        for split in SPLITS:
            os.replace(os.path.join(out, f"{kind}_{split}.npy"), os.path.join(clip_dir, f"{kind}_{split}.npy"))
    kept = []
    for r in manifest["clips"]:
        r["samples"] = (os.path.join(clip_dir, f"{r['kind']}_{r.pop('split')}.npy"), r.pop("offset"), r.pop("length"))
        if r["source"] in SPEECH_SOURCES or r["source"] in NOISE_SOURCES or r["source"] == "synthetic":
            kept.append(r)
    return kept, manifest["rejected"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cache", default=str(paths.CACHE))
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--synth-clips", type=int, default=30,
                        help="utterances per synthetic voice (0: none)")
    parser.add_argument("--resplit", action="store_true",
                        help="only split the clips of the existing corpus again (after a change of the split rule)")
    args = parser.parse_args()
    cache = os.path.abspath(args.cache)
    out = os.path.join(cache, "corpus")
    os.makedirs(out, exist_ok=True)
    clip_dir = tempfile.mkdtemp(dir=out, prefix="clips-")
    kept, rejected = (previous_clips(out, clip_dir) if args.resplit
                      else screened_clips(cache, clip_dir, args.workers, args.synth_clips))

    # Speech split by speaker within each speaker group, noise by file within each package.
    speaker_group = {package: group for package, (group, _) in SPEECH_SOURCES.items()}
    speaker_group["synthetic"] = "synthetic"
    speaker_seconds = defaultdict(lambda: defaultdict(float))
    noise_seconds = defaultdict(lambda: defaultdict(float))
    for r in kept:
        if r["kind"] == "speech":
            r["speaker_group"] = speaker_group[r["source"]]
            speaker_seconds[r["speaker_group"]][(r["source"], r["group"])] += r["seconds"]
        else:
            noise_seconds[r["source"]][r["group"]] += r["seconds"]
    split_of = {}
    for group, speakers in speaker_seconds.items():
        for (source, speaker), split in assign_speaker_splits(speakers, group).items():
            split_of[("speech", source, speaker)] = split
    for source, files in noise_seconds.items():
        for name, split in assign_splits(files, source).items():
            split_of[("noise", source, name)] = split

    summary = {"rate": RATE, "minutes": {}, "rejected": defaultdict(int)}
    manifest = {"rate": RATE, "clips": [], "rejected": rejected}
    for kind in ("speech", "noise"):
        for split in SPLITS:
            members = [r for r in kept if r["kind"] == kind
                       and split_of[(kind, r["source"], r["group"])] == split]
            lengths = [r["samples"][2] for r in members]
            array = np.lib.format.open_memmap(os.path.join(out, f"{kind}_{split}.npy"), mode="w+",
                                              dtype=np.int16, shape=(max(1, sum(lengths)),))
            offset = 0
            for r, n in zip(members, lengths):
                path, start, _ = r.pop("samples")
                array[offset:offset + n] = np.load(path, mmap_mode="r")[start:start + n]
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
    summary["speaker_counts"] = defaultdict(int)
    summary["group_minutes"] = defaultdict(float)
    for r in manifest["clips"]:
        if r["kind"] == "speech":
            summary["group_minutes"][f"{r['speaker_group']}/{r['split']}"] += r["length"] / RATE / 60.0
    for (kind, source, speaker), split in split_of.items():
        if kind == "speech":
            summary["speaker_counts"][f"{speaker_group[source]}/{split}"] += 1
    summary["group_minutes"] = {k: round(v, 1) for k, v in sorted(summary["group_minutes"].items())}
    summary["speaker_counts"] = dict(sorted(summary["speaker_counts"].items()))
    shutil.rmtree(clip_dir)
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=0)
    with open(os.path.join(out, "summary.json"), "w") as f:
        json.dump(summary, f, indent=1)
    for key, minutes in summary["minutes"].items():
        print(f"{minutes:8.1f} min  {key}")
    for key, minutes in summary["group_minutes"].items():
        print(f"{minutes:8.1f} min  {summary['speaker_counts'].get(key, 0):4d} speakers  {key}")


if __name__ == "__main__":
    main()
