#!/usr/bin/python3
"""Quality benchmark: the plug-in's noise reduction next to other denoisers.

Makes test mixtures (mixtures.py) at a few input SNRs, runs every method over
each of them, lines every output up with the clean speech (at its
cross-correlation peak), and reports the mean SI-SDR
improvement and STOI per input SNR, and each method's processing cost on one
long file. run.sh builds what this needs and calls it; the table goes to
results.md, every mixture's scores to the work folder's results.json.
"""

import argparse
import concurrent.futures
import datetime
import json
import os
import resource
import shutil
import subprocess
import time

import numpy as np
from scipy import fft
from scipy.io import wavfile

import mixtures
from training import metrics

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = mixtures.RATE
MAX_DELAY = RATE // 10


# --- the methods ---------------------------------------------------------------
# Each takes a float32 WAV file and writes its output to another; the raw
# sample files of some drivers are made and read here.

def write_wav(path, x):
    wavfile.write(path, RATE, np.asarray(x, np.float32))


def read_wav(path):
    rate, x = wavfile.read(path)
    if rate != RATE:
        raise RuntimeError(f"{path}: {rate} Hz")
    if x.dtype == np.int16:
        return x.astype(np.float32) / 32768.0
    return x.astype(np.float32)


def run(command):
    subprocess.run(command, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)


def ffmpeg_filter(spec):
    def method(tools, source, target):
        run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-i", source, "-af", spec, "-c:a", "pcm_f32le", target])
    return method


def speexdsp(tools, source, target):
    x = np.clip(np.round(read_wav(source) * 32768.0), -32768, 32767).astype("<i2")
    raw_in, raw_out = target + ".in.s16", target + ".out.s16"
    x.tofile(raw_in)
    run([tools["speex_driver"], str(RATE), raw_in, raw_out])
    write_wav(target, np.fromfile(raw_out, "<i2").astype(np.float32) / 32768.0)
    os.remove(raw_in)
    os.remove(raw_out)


WEBRTC_SETTINGS = ["echo-cancel=false", "gain-control=false", "high-pass-filter=false",
                   "noise-suppression=true", "noise-suppression-level=moderate"]


def webrtcdsp(tools, source, target):
    run(["gst-launch-1.0", "-q", "filesrc", f"location={source}", "!", "wavparse", "!", "audioconvert", "!",
         f"audio/x-raw,format=S16LE,layout=interleaved,rate={RATE},channels=1", "!",
         "webrtcdsp", *WEBRTC_SETTINGS, "!", "audioconvert", "!", "audio/x-raw,format=F32LE", "!",
         "wavenc", "!", "filesink", f"location={target}"])


def rnnoise(tools, source, target):
    raw_in, raw_out = target + ".in.f32", target + ".out.f32"
    read_wav(source).astype("<f4").tofile(raw_in)
    subprocess.run(["node", os.path.join(HERE, "rnnoise_driver.mjs"), raw_in, raw_out], check=True,
                   stdin=subprocess.DEVNULL, env=dict(os.environ, RNNOISE_MODULE_DIR=tools["rnnoise_dir"]))
    write_wav(target, np.fromfile(raw_out, "<f4"))
    os.remove(raw_in)
    os.remove(raw_out)


# The plug-in with only its noise reduction on: compressor, equaliser and
# loudness boost switched off.
PLUGIN_SETTINGS = ["compression_enabled=off", "eq_enabled=off", "limiter_enabled=off"]


def plugin(amount_db):
    def method(tools, source, target):
        settings = [f"noise_reduction={amount_db}"] + PLUGIN_SETTINGS
        run([tools["render"], source, target, "--quiet"] + [a for s in settings for a in ("--set", s)])
    return method


METHODS = {
    "ffmpeg afftdn": ffmpeg_filter("afftdn=tn=1"),
    "ffmpeg anlmdn": ffmpeg_filter("anlmdn"),
    "speexdsp": speexdsp,
    "webrtcdsp": webrtcdsp,
    "RNNoise": rnnoise,
    "Orvalis2 12 dB": plugin(12),
    "Orvalis2 50 dB": plugin(50),
}
NOISY = "noisy input"
ANCHORS = ["ffmpeg afftdn", "ffmpeg anlmdn", "speexdsp", "webrtcdsp", "RNNoise"]


# --- alignment and scores --------------------------------------------------------

def lag(reference, output):
    """Delay of output behind reference (samples, within +-MAX_DELAY) at the cross-correlation peak.

    The correlation is summed over one-second pieces of the reference (short
    transforms are much faster than one of the whole length).
    """
    piece = RATE
    corr = np.zeros(2 * MAX_DELAY + 1)
    padded = np.pad(output, (MAX_DELAY, MAX_DELAY + piece))
    for start in range(0, len(reference), piece):
        ref = reference[start:start + piece]
        around = padded[start:start + len(ref) + 2 * MAX_DELAY]  # output[start - MAX_DELAY ...]
        size = fft.next_fast_len(len(around) + len(ref), real=True)
        full = fft.irfft(fft.rfft(around, size) * np.conj(fft.rfft(ref, size)), size)
        corr += full[:2 * MAX_DELAY + 1]
    return int(np.argmax(corr)) - MAX_DELAY


def aligned(output, delay, length):
    """output advanced by delay samples, cut or zero-padded to length."""
    if delay >= 0:
        out = output[delay:delay + length]
    else:
        out = np.concatenate([np.zeros(-delay, output.dtype), output[:length + delay]])
    return np.pad(out, (0, length - len(out)))


def clip_lag(clean_path, output_path):
    return lag(np.load(clean_path), read_wav(output_path))


def scores(clean_path, output_path, delay):
    clean = np.load(clean_path)
    output = aligned(read_wav(output_path), delay, len(clean))
    return metrics.si_sdr(clean, output), metrics.stoi(clean, output, RATE)


# --- the run ------------------------------------------------------------------

def child_cpu_seconds():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def measure_cost(tools, names, clips, work):
    """CPU seconds per second of audio of each method on all clips end to end, one process each."""
    long_input = os.path.join(work, "cost_input.wav")
    signal = np.concatenate([clip[1] for clip in clips])
    write_wav(long_input, signal)
    seconds = len(signal) / RATE
    cost = {}
    for name in names:
        target = os.path.join(work, "cost_output.wav")
        cpu, wall = child_cpu_seconds(), time.perf_counter()
        METHODS[name](tools, long_input, target)
        cost[name] = {"cpu": (child_cpu_seconds() - cpu) / seconds, "wall": (time.perf_counter() - wall) / seconds}
        print(f"  {name}: {cost[name]['cpu']:.4f} CPU s per s", flush=True)
    return cost, seconds


def versions(tools):
    def output(command):
        try:
            return subprocess.run(command, capture_output=True, text=True, check=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            return "?"

    def deb(package):
        return output(["dpkg-query", "-W", "-f=${Version}", package])

    package = os.path.join(tools["rnnoise_dir"], "node_modules", "@shiguredo", "rnnoise-wasm", "package.json")
    with open(package) as f:
        rnnoise_version = json.load(f)["version"]
    return {
        "ffmpeg afftdn": f"ffmpeg {deb('ffmpeg')}, `afftdn=tn=1`",
        "ffmpeg anlmdn": f"ffmpeg {deb('ffmpeg')}, `anlmdn` (defaults)",
        "speexdsp": f"libspeexdsp {deb('libspeexdsp1')}, denoise only, default suppression, 20 ms frames",
        "webrtcdsp": f"gstreamer1.0-plugins-bad {deb('gstreamer1.0-plugins-bad')}, webrtc-audio-processing "
                     f"{deb('libwebrtc-audio-processing1')}, `{' '.join(WEBRTC_SETTINGS)}`",
        "RNNoise": f"@shiguredo/rnnoise-wasm {rnnoise_version} on node {output(['node', '--version'])}",
    }


def table(names, snrs, summary, noisy, cost):
    header = "| method | " + " | ".join(f"{snr} dB in: SI-SDRi / STOI" for snr in snrs) + " | CPU s per s |"
    lines = [header, "|---|" + "---:|" * (len(snrs) + 1)]
    lines.append(f"| {NOISY} (SI-SDR / STOI) | "
                 + " | ".join(f"{noisy[snr]['si_sdr']:.1f} / {noisy[snr]['stoi']:.3f}" for snr in snrs) + " | – |")
    for name in names:
        cells = [f"{summary[name][snr]['si_sdri']:+.1f} / {summary[name][snr]['stoi']:.3f}" for snr in snrs]
        lines.append(f"| {name} | " + " | ".join(cells) + f" | {cost[name]['cpu']:.4f} |")
    return "\n".join(lines)


def group_table(names, snrs, per_clip):
    """SI-SDRi / STOI of every method per speaker group, at each input SNR."""
    groups = sorted({r["group"] for r in per_clip})
    header = "| method | group | " + " | ".join(f"{snr} dB in" for snr in snrs) + " |"
    lines = [header, "|---|---|" + "---:|" * len(snrs)]
    for name in [NOISY] + names:
        for group in groups:
            cells = []
            for snr in snrs:
                rows = [r for r in per_clip if r["snr"] == snr and r["group"] == group]
                gain = np.mean([r[name][0] - (0 if name == NOISY else r[NOISY][0]) for r in rows])
                cells.append(f"{gain:+.1f} / {np.mean([r[name][1] for r in rows]):.3f}")
            lines.append(f"| {name} | {group} ({len(rows)}) | " + " | ".join(cells) + " |")
    return "\n".join(lines)


def speaker_improvements(name, snr, per_clip):
    """{speaker: mean SI-SDR improvement} of a method at one input SNR."""
    by_speaker = {}
    for r in per_clip:
        if r["snr"] == snr:
            by_speaker.setdefault(r["speaker"], []).append(r[name][0] - r[NOISY][0])
    return {speaker: float(np.mean(gains)) for speaker, gains in by_speaker.items()}


def aims(snrs, summary, noisy, per_clip):
    """The plug-in's targets, each with whether it is met."""
    strong, default = summary["Orvalis2 50 dB"], summary["Orvalis2 12 dB"]
    lines = []
    if 5 in snrs:
        value = strong[5]["si_sdri"]
        lines.append(f"- At 50 dB, SI-SDRi at 5 dB input at least +8 dB: {value:+.1f} dB, "
                     + ("met" if value >= 8.0 else "not met"))
    misses = [f"{snr} dB: {', '.join(a for a in ANCHORS if summary[a][snr]['si_sdri'] >= strong[snr]['si_sdri'])}"
              for snr in snrs if snr <= 10 and any(summary[a][snr]["si_sdri"] >= strong[snr]["si_sdri"] for a in ANCHORS)]
    lines.append("- At 50 dB, ahead of every anchor in SI-SDRi at 0-10 dB input: "
                 + ("met" if not misses else "not met; at or above it: " + "; ".join(misses)))
    losses = [f"{snr} dB: {default[snr]['stoi'] - noisy[snr]['stoi']:+.3f}" for snr in snrs
              if default[snr]["stoi"] < noisy[snr]["stoi"]]
    lines.append("- At 12 dB, STOI never below the input's: " + ("met" if not losses else "not met (" + "; ".join(losses) + ")"))
    behind = [f"{snr} dB: {', '.join(a for a in ANCHORS if summary[a][snr]['stoi'] >= default[snr]['stoi'])}"
              for snr in snrs if snr <= 10 and any(summary[a][snr]["stoi"] >= default[snr]["stoi"] for a in ANCHORS)]
    lines.append("- At 12 dB, STOI above every anchor's at 0-10 dB input: "
                 + ("met" if not behind else "not met; at or above it: " + "; ".join(behind)))
    if 5 in snrs:
        gains = speaker_improvements("Orvalis2 50 dB", 5, per_clip)
        worst = min(gains, key=gains.get)
        lines.append(f"- At 50 dB and 5 dB input, the worst speaker's SI-SDRi above 0 dB: {worst} {gains[worst]:+.1f} dB, "
                     + ("met" if gains[worst] > 0 else "not met") + f" ({len(gains)} speakers)")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--render", required=True, help="the offline renderer")
    parser.add_argument("--speex-driver", required=True)
    parser.add_argument("--rnnoise-dir", required=True, help="npm prefix holding @shiguredo/rnnoise-wasm")
    parser.add_argument("--corpus", default=os.path.join(HERE, "..", "..", "training", "cache", "corpus"))
    parser.add_argument("--work", default=os.path.join(HERE, "cache", "run"))
    parser.add_argument("--snrs", default="0,5,10,20")
    parser.add_argument("--clips", type=int, default=32, help="mixtures per input SNR")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--model", default="", help="description of the embedded noise-reduction model")
    parser.add_argument("--results", default=os.path.join(HERE, "results.md"))
    args = parser.parse_args()
    tools = {"render": os.path.abspath(args.render), "speex_driver": os.path.abspath(args.speex_driver),
             "rnnoise_dir": os.path.abspath(args.rnnoise_dir)}
    snrs = [int(s) for s in args.snrs.split(",")]
    names = list(METHODS)
    started = time.perf_counter()

    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    print(f"Making {args.clips} mixtures at each of {snrs} dB SNR", flush=True)
    sets = mixtures.make(args.corpus, snrs, args.clips)
    clips = []  # (snr, index, clean .npy, noisy .wav, speaker, speaker group)
    for snr, items in sets.items():
        for i, (clean, noisy, speaker, group) in enumerate(items):
            stem = os.path.join(args.work, f"snr{snr:02d}_{i:03d}")
            np.save(stem + "_clean.npy", clean)
            # Room at the end for the anchors that delay their output.
            write_wav(stem + "_noisy.wav", np.concatenate([noisy, np.zeros(MAX_DELAY, np.float32)]))
            clips.append((snr, i, stem + "_clean.npy", stem + "_noisy.wav", speaker, group))

    print(f"Running {len(names)} methods over {len(clips)} mixtures, {args.jobs} at a time", flush=True)
    for name in names:
        os.makedirs(os.path.join(args.work, name.replace(" ", "_")))

    def output_path(name, clip):
        return os.path.join(args.work, name.replace(" ", "_"), os.path.basename(clip[3]))

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = [pool.submit(METHODS[name], tools, clip[3], output_path(name, clip)) for name in names for clip in clips]
        for job in jobs:
            job.result()

    print("Aligning and scoring", flush=True)
    with concurrent.futures.ProcessPoolExecutor(args.jobs) as pool:
        lag_jobs = {name: [pool.submit(clip_lag, clip[2], output_path(name, clip)) for clip in clips] for name in names}
        lags, delays = {}, {}
        for name, jobs in lag_jobs.items():
            lags[name] = [job.result() for job in jobs]
            delays[name] = int(np.median(lags[name]))
            print(f"  {name}: delay {delays[name]} samples "
                  f"({np.mean(np.array(lags[name]) == delays[name]):.0%} of the mixtures agree)", flush=True)

        # Each output is aligned by its own delay: the best alignment for a
        # method whose delay varies with the signal.
        noisy_jobs = [pool.submit(scores, clip[2], clip[3], 0) for clip in clips]
        method_jobs = {name: [pool.submit(scores, clip[2], output_path(name, clip), lags[name][k])
                              for k, clip in enumerate(clips)] for name in names}
        noisy_scores = [job.result() for job in noisy_jobs]
        method_scores = {name: [job.result() for job in jobs] for name, jobs in method_jobs.items()}

    per_clip = []
    for k, clip in enumerate(clips):
        row = {"snr": clip[0], "item": clip[1], "speaker": clip[4], "group": clip[5], NOISY: noisy_scores[k]}
        row.update({name: method_scores[name][k] for name in names})
        per_clip.append(row)
    noisy, summary = {}, {name: {} for name in names}
    for snr in snrs:
        rows = [r for r in per_clip if r["snr"] == snr]
        base = np.array([r[NOISY][0] for r in rows])
        noisy[snr] = {"si_sdr": float(base.mean()), "stoi": float(np.mean([r[NOISY][1] for r in rows]))}
        for name in names:
            gain = np.array([r[name][0] for r in rows]) - base
            summary[name][snr] = {"si_sdri": float(gain.mean()),
                                  "si_sdri_stderr": float(gain.std(ddof=1) / np.sqrt(len(gain))),
                                  "stoi": float(np.mean([r[name][1] for r in rows]))}

    print("Measuring the processing cost", flush=True)
    cost_clips = [sets[snrs[0]][i] for i in range(len(sets[snrs[0]]))]
    cost, cost_seconds = measure_cost(tools, names, cost_clips, args.work)

    anchor_versions = versions(tools)
    stderr = max(summary[n][s]["si_sdri_stderr"] for n in names for s in snrs)
    text = f"""# Quality benchmark results

{datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%d %H:%M UTC')}; noise-reduction model: {args.model or 'as configured'}.

{args.clips} test mixtures per input SNR (48 kHz mono, {mixtures.FRAMES * 1024 / RATE:.1f} s each; {len({c[4] for c in clips})} held-out
speakers and recorded noise files of the corpus's test split, taking turns). SI-SDRi: mean SI-SDR improvement over the noisy input in dB
(largest standard error of a mean: {stderr:.2f} dB); STOI: mean. CPU s per s: processor seconds per second of audio
of one process over all {cost_seconds:.0f} s of the {snrs[0]} dB mixtures end to end, start-up included.

{table(names, snrs, summary, noisy, cost)}

Aims:
{aims(snrs, summary, noisy, per_clip)}

By speaker group (mixtures per SNR in brackets), SI-SDRi / STOI (the noisy input: SI-SDR / STOI):

{group_table(names, snrs, per_clip)}

Each output is lined up with the clean speech at its cross-correlation peak (within 100 ms). Median delay in
samples at 48 kHz, and the share of mixtures at exactly that delay: {', '.join(f'{n} {d} ({np.mean(np.array(lags[n]) == d):.0%})' for n, d in delays.items())}.

Anchors:
""" + "\n".join(f"- {name}: {v}" for name, v in anchor_versions.items()) + "\n"
    with open(args.results, "w") as f:
        f.write(text)
    with open(os.path.join(args.work, "results.json"), "w") as f:  # with the score of every mixture
        json.dump({"model": args.model, "clips_per_snr": args.clips, "snrs_db": snrs, "noisy": noisy,
                   "methods": summary, "cost": cost, "delays": delays, "lags": lags, "versions": anchor_versions,
                   "per_clip": per_clip}, f, indent=1)
    print(text)
    print(f"Written {args.results}; {time.perf_counter() - started:.0f} s in all")


if __name__ == "__main__":
    main()
