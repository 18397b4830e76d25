"""Quality of a voice-activity model file on held-out speakers and noises.

  python3 -m training.vad.evaluate [--model assets/models/vad_weights.f32]

Everything comes from the corpus's `test` split (never trained on), made by
vad_dataset.VoiceActivityDataset with fixed seeds, features as the plug-in
computes them and labels by the training's rule (vad_dataset.speech_labels).
Prints a Markdown table:

* per SNR (0, 5, 10, 20 dB; speech at -60..-6 dBFS, 44.1/48 kHz, mono/stereo,
  one to three recorded, generated or babble noises): frame accuracy at 0.5,
  the same with a collar of two frames at each edge of a speech run left out
  (labels cannot place an edge closer than that), the share of speech
  frames missed and of non-speech frames passed;
* noise only (noise at -75..-11 dBFS) and digital silence;
* each condition also split into the items whose noise holds babble and the others;
* the smoothed gate, as the block loop smooths the probability once per
  64-sample chunk: of the non-speech stretches longer than 1 s, how many
  open it above 0.5 (the spectral correction's gate; the other gates sit
  higher) after their first third of a second;
* gate files: speech with short pauses between noise-only stretches of
  1.2 to 5 s (`gate_file`), at 10 and 0 dB SNR: the share of speech frames
  gated above 0.5 and 0.8, and the noise-only stretches that open the gate.
"""

import argparse

import numpy as np
import torch

from training import corpus, export, paths
from training.vad import dataset as vad_dataset
from training.vad import features as vad_features
from training.vad import model as vad_model

FRAMES = 600
SECOND = 94  # analysis frames per second at 48 kHz (hop 512)
HOLD = SECOND // 3  # the start of a pause where the gate may still be closing
CHUNKS_PER_FRAME = 8  # 64-sample chunks per 512-sample hop
GATE_FILE_LAYOUT = (3.0, 3, 2.0, 2, 5.0, 4, 1.2, 2, 1.5, 3, 4.0)  # noise-only seconds and utterance clips, in turn


def smoothed_gate(probabilities):
    """The block loop's smoothing, once per 64-sample chunk, of a probability held for one hop."""
    out = np.empty(len(probabilities))
    value = 0.0
    for j, p in enumerate(probabilities):
        for _ in range(CHUNKS_PER_FRAME):
            value = 0.6 * value + 0.4 * p if p > value else 0.8 * value + 0.2 * p
        out[j] = value
    return out


def pauses(labels, min_frames):
    """(start, stop) of the runs of non-speech frames at least min_frames long."""
    runs, start = [], None
    for j, speech in enumerate(np.append(labels, 1.0)):
        if speech < 0.5 and start is None:
            start = j
        elif speech >= 0.5 and start is not None:
            if j - start >= min_frames:
                runs.append((start, j))
            start = None
    return runs


def false_gating(probabilities, labels, threshold=0.5):
    """(stretches of non-speech over 1 s, how many of them open the smoothed gate above threshold after 1/3 s)."""
    gate = smoothed_gate(probabilities)
    stretches = pauses(labels, SECOND)
    opened = sum(bool(np.any(gate[start + HOLD:stop] > threshold)) for start, stop in stretches)
    return len(stretches), opened


def rate(model, x):
    with torch.no_grad():
        return model(torch.from_numpy(np.ascontiguousarray(x))[None])[0].numpy()


COLLAR = 2  # frames on each side of a speech run's edge left out of the collared accuracy


def scored_frames(labels, collar=COLLAR):
    """True for the frames the collared accuracy counts: all but those within `collar` frames of a
    change between speech and non-speech in the labels (rows of [items, frames] or one item)."""
    labels = np.atleast_2d(labels) > 0.5
    keep = np.ones(labels.shape, bool)
    for row, item in zip(keep, labels):
        for edge in np.flatnonzero(item[1:] != item[:-1]) + 1:  # the first frame of the new run
            row[max(0, edge - collar):edge + collar] = False
    return keep


def frame_figures(decided, labels):
    """Frame accuracy, accuracy with the two-frame collar at every speech-run edge, and the shares of
    speech missed and non-speech passed, of decisions and labels ([items, frames] or one item)."""
    decided = np.atleast_2d(np.asarray(decided, bool))
    speech = np.atleast_2d(np.asarray(labels) > 0.5)
    right = decided == speech
    accuracy = float(np.mean(right))
    collared = float(np.mean(right[scored_frames(speech)]))
    missed = np.sum(~decided & speech) / max(1, np.sum(speech))
    passed = np.sum(decided & ~speech) / max(1, np.sum(~speech))
    return accuracy, collared, missed, passed


def conditions(args, model):
    rows = []
    cases = [(f"{snr} dB SNR", dict(snr_db=(snr, snr), speech_absent_probability=0.0)) for snr in (0, 5, 10, 20)]
    cases.append(("noise only", dict(speech_absent_probability=1.0)))
    for name, options in cases:
        ds = vad_dataset.VoiceActivityDataset(split="test", frames=FRAMES, seed=args.seed,
                                              silence_probability=0.0, **options)
        # All items, then those whose noise holds babble, then the others.
        groups = {name: [], name + ", with babble": [], name + ", without babble": []}
        for i in range(args.items):
            x, y, mix = ds.item(i)
            p = rate(model, x)
            groups[name].append((p, y))
            groups[name + (", with babble" if "babble" in mix["noise_kinds"] else ", without babble")].append((p, y))
        for label, items in groups.items():
            if not items:
                continue
            accuracy, collared, missed, passed = frame_figures(np.stack([p for p, _ in items]) > 0.5,
                                                               np.stack([y for _, y in items]))
            stretches, opened = np.sum([false_gating(p, y) for p, y in items], axis=0)
            rows.append((label if label == name else f"{label} ({len(items)})", f"{accuracy:.3f}", f"{collared:.3f}",
                         f"{missed:.3f}", f"{passed:.3f}", f"{opened} of {stretches}"))
    silent = rate(model, np.zeros((89, vad_model.BANDS), np.float32))
    silent_accuracy = "1.000" if silent.max() <= 0.5 else f"{np.mean(silent <= 0.5):.3f}"
    rows.append(("digital silence", silent_accuracy, silent_accuracy, "–", f"{np.mean(silent > 0.5):.3f}",
                 f"probability {silent.max():.3f} at most, 0 from frame 90"))
    return rows


def gate_file(seed, snr_db, speech_dbfs=-30.0, layout=GATE_FILE_LAYOUT):
    """Mono 48 kHz test-split file: noise-only stretches and utterances of one speaker, in turn.

    Returns the mixture, its features and labels.
    """
    ds = vad_dataset.VoiceActivityDataset(split="test", frames=FRAMES, seed=seed)
    split_clips = ds.corpus
    rng = np.random.default_rng([seed, 7])
    first = split_clips.random_speech(rng)
    speaker = split_clips.speaker_of[first]
    clips = split_clips.speakers[speaker]
    parts = []
    for k, entry in enumerate(layout):
        if k % 2 == 0:
            n = int(entry * corpus.CORPUS_RATE)
        else:
            utterance = []
            for c in range(entry):
                utterance.append(split_clips.samples(split_clips.speech[clips[int(rng.integers(len(clips)))]]))
                if c + 1 < entry:
                    utterance.append(np.zeros(int(rng.uniform(0.1, 0.5) * corpus.CORPUS_RATE), np.float32))
            n = sum(len(u) for u in utterance)
        parts.append(np.concatenate(utterance) if k % 2 else np.zeros(n, np.float32))
    speech = np.concatenate(parts)[None]
    speech *= np.float32(10.0 ** ((speech_dbfs - corpus.active_level_db(speech)) / 20.0))
    noise = ds._noise(rng, speech.shape[1], 1, speaker)
    noise *= np.float32(10.0 ** ((speech_dbfs - snr_db) / 20.0) / np.sqrt(np.mean(np.square(noise, dtype=np.float64))))
    mixture = speech + noise
    rate_hz = corpus.CORPUS_RATE
    x, _ = vad_features.features_of(mixture, rate_hz)
    labels = vad_dataset.speech_labels(vad_dataset.frame_power(speech, rate_hz))
    return mixture, x, labels


def gate_files(args, model):
    rows = []
    for snr in (10, 0):
        speech_frames = gated_05 = gated_08 = 0
        stretches = opened = 0
        worst = 0.0
        for seed in range(args.gate_files):
            _, x, labels = gate_file(args.seed + 100 + seed, snr)
            gate = smoothed_gate(rate(model, x))
            speech = labels > 0.5
            speech_frames += np.sum(speech)
            gated_05 += np.sum(gate[speech] > 0.5)
            gated_08 += np.sum(gate[speech] > 0.8)
            # Pauses within utterances stay under 1 s, so the longer ones are the noise-only stretches.
            for start, stop in pauses(labels, SECOND):
                stretches += 1
                peak = gate[start + HOLD:stop].max()
                worst = max(worst, peak)
                opened += bool(peak > 0.5)
        rows.append((f"{snr} dB SNR, {args.gate_files} files", f"{gated_05 / speech_frames:.3f}",
                     f"{gated_08 / speech_frames:.3f}", f"{opened} of {stretches}", f"{worst:.3f}"))
    return rows


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "|".join("---" if i == 0 else "---:" for i in range(len(header))) + "|"]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--model", default=str(paths.MODELS / "vad_weights.f32"))
    parser.add_argument("--items", type=int, default=80, help="mixtures of 600 frames per condition")
    parser.add_argument("--gate-files", type=int, default=8, help="gate files per SNR")
    parser.add_argument("--seed", type=int, default=1000)
    parser.add_argument("--threads", type=int, default=2)
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    model = vad_model.TCN()
    export.read_blob(model, args.model)
    model.eval()
    print(f"model {args.model}, test split, {args.items} mixtures of {FRAMES} frames per condition\n")
    print(table(("condition", "frame accuracy", f"with a {COLLAR}-frame collar", "speech missed", "non-speech passed",
                 "non-speech stretches > 1 s opening the gate"), conditions(args, model)))
    print()
    print(table(("gate file", "speech gated > 0.5", "speech gated > 0.8",
                 "noise-only stretches > 1 s opening the gate", "highest gate there"), gate_files(args, model)))


if __name__ == "__main__":
    main()
