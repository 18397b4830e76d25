"""Measures how well the spectral-correction networks undo a known colouring.

For held-out speakers (`test` split): one speaker's speech (about 40 s with
pauses, at an active level of -26 dBFS, 48 kHz) is coloured by a random
colouring from the training distribution (eq_dataset.random_colouring), with
real filters: the low shelf, peak and high shelf as biquads run over the
samples, then the tilt. The networks run as the plug-in runs them, frame by
frame from a reset state, fed only the speech frames (the frames the training
data keeps, standing in for the voice-activity gate). The equaliser of the
plug-in (50 Hz low cut, three bands, make-up gain limited to 0..12 dB) then
filters the coloured speech:

  * streaming: every estimate applies from the end of its frame on, starting
    from flat bands, as in the plug-in;
  * final: the last estimate applied to the whole recording.

Long-term spectra: mean power of the speech frames (Hann window, 4096 points)
in sixth-octave bands from 100 Hz to 8 kHz, in dB. The figure is the mean
absolute difference from the clean recording's long-term spectrum over those
bands, after removing the mean difference ("balance error": level is the
make-up's and the loudness stage's business). The raw difference, with the
level left in, is given too. The same figures are given against the
reference timbre (the mean long-term spectrum of clean training speakers)
in place of each recording's own clean spectrum.

  python3 -m training.eq.evaluate [--model FILE.f32] [--items 60] [--seed 7]
"""

import argparse
import pathlib

import numpy as np
import torch
from scipy import fft, signal

from training import paths
from training.corpus import Corpus, active_level_db
from training.eq import dataset as eq_dataset
from training.eq import features as eq_features
from training.eq import filters as eq_filters
from training.eq import model as eq_model

RATE = eq_dataset.RATE
FFT_SIZE = eq_dataset.FFT_SIZE
LEVEL_DBFS = -26.0
SECONDS = 40.0
WARM_UP_FRAMES = 2
MAKE_UP_LIMIT_DB = 12.0
OCTAVE_FRACTION = 6


def sixth_octave_bands():
    """(low, high) edges in Hz of the bands whose centres lie in 100 Hz..8 kHz."""
    count = int(np.floor(OCTAVE_FRACTION * np.log2(8000.0 / 100.0))) + 1
    centres = 100.0 * 2.0 ** (np.arange(count) / OCTAVE_FRACTION)
    half = 2.0 ** (0.5 / OCTAVE_FRACTION)
    return centres / half, centres * half


BAND_LOW, BAND_HIGH = sixth_octave_bands()
BIN_HZ = np.arange(FFT_SIZE // 2 + 1) * RATE / FFT_SIZE


def long_term_db(x, mask):
    """Long-term spectrum (dB) of the frames in mask, in the sixth-octave bands."""
    count = len(x) // FFT_SIZE
    frames = x[:count * FFT_SIZE].reshape(count, FFT_SIZE)[mask[:count]]
    power = np.mean(np.abs(np.fft.rfft(frames * np.hanning(FFT_SIZE), axis=-1)) ** 2, axis=0)
    bands = [power[(BIN_HZ >= lo) & (BIN_HZ < hi)].mean() if np.any((BIN_HZ >= lo) & (BIN_HZ < hi))
             else power[np.argmin(np.abs(BIN_HZ - np.sqrt(lo * hi)))] for lo, hi in zip(BAND_LOW, BAND_HIGH)]
    return 10.0 * np.log10(np.maximum(bands, 1e-30))


def reference_db(corpus_dir, items=100, seed=99):
    """The balanced speech timbre in these bands: mean over clean training sequences of their
    long-term spectra less each spectrum's mean. Cached in the data cache."""
    cache = pathlib.Path(corpus_dir).parent / f"eq_eval_reference_{OCTAVE_FRACTION}.npy"
    if cache.exists():
        return np.load(cache)
    corpus = Corpus(corpus_dir, "train")
    total = 0.0
    for i in range(items):
        clean = eq_dataset.speaker_speech(corpus, np.random.default_rng([seed, i]), SECONDS).astype(np.float64)
        mags = eq_features.mean_magnitudes(eq_features.frame_spectra(clean[None].astype(np.float32), FFT_SIZE))
        mask = np.zeros(len(mags), bool)
        mask[eq_dataset.speech_frames(mags)] = True
        levels = long_term_db(clean, mask)
        total = total + levels - levels.mean()
    np.save(cache, total / items)
    return total / items


def errors(processed_db, clean_db):
    d = processed_db - clean_db
    return float(np.mean(np.abs(d - d.mean()))), float(np.mean(np.abs(d)))


def colour(x, colouring):
    """The colouring as a recording gets it: biquads over the samples, then the tilt."""
    filters, slope = colouring
    if filters:
        sos = eq_dataset.filter_coefficients(filters)
        sos = np.concatenate([sos[:, :3] / sos[:, 3:4], sos[:, 3:] / sos[:, 3:4]], axis=1)
        x = signal.sosfilt(sos, x)
    n = len(x)
    gain = 10.0 ** (eq_dataset.tilt_db(slope, np.fft.rfftfreq(n, 1.0 / RATE)) / 20.0)
    return fft.irfft(fft.rfft(x) * gain, n)


def equaliser_sos(a):
    """The plug-in's low cut and three bands for estimator outputs a (9,), as normalised sections."""
    a = torch.as_tensor(np.asarray(a, np.float64))
    coefficients = torch.cat([eq_filters.low_cut_coefficients(float(RATE))[None],
                              eq_filters.band_coefficients(a, float(RATE))]).numpy()
    return np.concatenate([coefficients[:, :3] / coefficients[:, 3:4], coefficients[:, 3:] / coefficients[:, 3:4]], 1)


def make_up_db(band_outputs):
    return float(np.clip(np.mean(eq_filters.GAIN_RANGE_DB * (1.0 - band_outputs[:80])), 0.0, MAKE_UP_LIMIT_DB))


def run_equaliser(x, estimates):
    """Filters x frame by frame; estimates[j] = (sos, make-up dB) in force during frame j, None for flat."""
    flat = equaliser_sos(np.ones(9))  # unit gain factors: the bands are flat, the low cut stays
    state = np.zeros((4, 2))
    out = np.empty_like(x)
    for j in range(len(x) // FFT_SIZE + 1):
        block = slice(j * FFT_SIZE, (j + 1) * FFT_SIZE)
        sos, gain_db = estimates[j] if j < len(estimates) and estimates[j] is not None else (flat, 0.0)
        y, state = signal.sosfilt(sos, x[block], zi=state)
        out[block] = y * 10.0 ** (gain_db / 20.0)
    return out


def load_model(path):
    model = eq_model.EQModel()
    if str(path).endswith(".pt"):
        state = torch.load(path, map_location="cpu")
        model.load_state_dict(state.get("model", state))
    else:
        eq_model.load_exported(model, np.fromfile(path, dtype="<f4"))
    return model.eval()


def evaluate_item(model, corpus, seed, index, reference):
    rng = np.random.default_rng([seed, index])
    clean = eq_dataset.speaker_speech(corpus, rng, SECONDS).astype(np.float64)
    clean *= 10.0 ** ((LEVEL_DBFS - active_level_db(clean)) / 20.0)
    colouring = eq_dataset.random_colouring(rng)
    coloured = colour(clean, colouring)

    mags = eq_features.mean_magnitudes(eq_features.frame_spectra(coloured[None].astype(np.float32), FFT_SIZE))
    speech = eq_dataset.speech_frames(mags)
    mask = np.zeros(len(mags), bool)
    mask[speech] = True
    x = eq_features.log_features(eq_features.mel_bands(mags[speech]))
    with torch.no_grad():
        band_outputs, _, parameters, _ = model(torch.from_numpy(x)[None])
    band_outputs, parameters = band_outputs[0].numpy(), parameters[0].numpy()

    # The estimate of gated frame k holds from the frame after it until the next one.
    estimates, current = [], None
    for j in range(len(mags) + 1):
        estimates.append(current)
        if j < len(mags) and mask[j]:
            k = int(np.searchsorted(speech, j))
            if k >= WARM_UP_FRAMES:
                current = (equaliser_sos(parameters[k]), make_up_db(band_outputs[k]))
    streaming = run_equaliser(coloured, estimates)
    final = run_equaliser(coloured, [current] * (len(mags) + 1))

    clean_db = long_term_db(clean, mask)
    result = {name: errors(long_term_db(y, mask), clean_db)
              for name, y in (("uncorrected", coloured), ("streaming", streaming), ("final", final))}
    for name, y in (("uncorrected", coloured), ("streaming", streaming), ("final", final)):
        result[name + " to reference"] = errors(long_term_db(y, mask), reference)
    result["coloured"] = bool(colouring[0]) or colouring[1] != 0.0
    result["frames"] = int(mask.sum())
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    default_model = paths.MODELS / "eq_weights.f32"
    parser.add_argument("--model", default=str(default_model), help="model file (.f32 + .layout) or checkpoint (.pt)")
    parser.add_argument("--corpus", default=str(paths.corpus_dir()))
    parser.add_argument("--split", default="test")
    parser.add_argument("--items", type=int, default=60)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--threads", type=int, default=2)
    args = parser.parse_args()
    torch.set_num_threads(args.threads)

    model = load_model(args.model)
    corpus = Corpus(args.corpus, args.split)
    reference = reference_db(args.corpus)
    results = [evaluate_item(model, corpus, args.seed, i, reference) for i in range(args.items)]
    print(f"model {args.model}; {args.items} {args.split} items, "
          f"{np.mean([r['frames'] for r in results]) * FFT_SIZE / RATE:.1f} s of speech frames each")
    for subset, keep in (("all items", lambda r: True), ("coloured items", lambda r: r["coloured"])):
        chosen = [r for r in results if keep(r)]
        for against in ("", " to reference"):
            print(f"{subset} ({len(chosen)}), against the {'reference timbre' if against else 'clean recording'}: "
                  f"balance error{'' if against else ' (raw error)'} in dB, 100 Hz..8 kHz, sixth octaves")
            base = np.mean([r["uncorrected" + against][0] for r in chosen])
            for name in ("uncorrected", "streaming", "final"):
                balance = np.mean([r[name + against][0] for r in chosen])
                raw = np.mean([r[name + against][1] for r in chosen])
                level = f" ({raw:6.3f})" if not against else ""
                print(f"  {name:12s} {balance:6.3f}{level}   {balance / base:.2f} of uncorrected")


if __name__ == "__main__":
    main()
