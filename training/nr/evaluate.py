"""SI-SDR improvement of noise-reduction models on validation mixtures, in Python.

A quick check for picking checkpoints (the real plug-in's figures come from
bench/quality/): the stage's processing is modelled here — band features,
the network, the gain rule (gain_rule.py) with the amount's floor, the
lowest three bins muted, the top bins' shared gain (the square of a
sixteenth of the top 15 bins' gains), overlap-add with the square-root
Hann window — on mono 48 kHz validation mixtures at fixed input SNRs (speakers and noise
files taking turns); on
the benchmark's mixtures it matches the plug-in's output to -60 dB or
better.  "oracle" is the gain rule fed
with the true SNR targets instead of the network: the best the rule can do.
With --stoi it also gives the mean STOI of the outputs (training.metrics,
as the benchmark) next to that of the noisy input.

    python3 -m training.nr.evaluate model.f32 [other.f32 ...] [--stoi]
"""

import argparse

import numpy as np
import torch

from training import export, metrics
from training.mixtures import MixtureDataset
from training.nr import features, gain_rule
from training.nr import model as nr_model
from training.spectra import analysis_window, stft

RATE = 48000
FFT_SIZE = 2048  # at 48 kHz
TOP_FIRST_BIN = 319
MUTED_BINS = 3  # the stage removes everything under 50 Hz


def band_widths():
    return np.diff(np.append(features.BAND_FIRST, features.NUM_BINS))


def bin_gains(band_values, amount_db):
    """Gains [frames, FFT_SIZE/2 + 1] for band values [frames, 256] as the stage forms them."""
    logits = torch.logit(torch.from_numpy(band_values.astype(np.float32)), eps=1e-6)
    gains = gain_rule.gain_from_logits(logits).double().numpy()
    gains = np.maximum(gains, 10.0 ** (-amount_db / 20.0))
    per_bin = np.repeat(gains, band_widths(), axis=-1)
    per_bin[:, :MUTED_BINS] = 0.0
    top = np.square(per_bin[:, TOP_FIRST_BIN:features.NUM_BINS].sum(-1, keepdims=True) * 0.0625)
    return np.concatenate([per_bin, np.repeat(top, FFT_SIZE // 2 + 1 - features.NUM_BINS, axis=1)], axis=1)


def overlap_add(spectra):
    """Inverse of features.stft (aligned with its input) for [channels, frames, bins]."""
    hop = FFT_SIZE // 2
    frames = np.fft.irfft(spectra, FFT_SIZE, axis=-1) * analysis_window(FFT_SIZE)
    out = np.zeros((spectra.shape[0], (spectra.shape[1] + 1) * hop))
    for f in range(spectra.shape[1]):
        out[:, f * hop:f * hop + FFT_SIZE] += frames[:, f]
    return out[:, hop:]


def evaluate(estimators, snrs, items, amounts, stoi=None):
    """{(name, amount, measure): {snr: mean}} of the SI-SDR improvement and, given a STOI function, STOI.

    estimators map name -> f(X, S, N) -> band values; the noisy input's STOI is under ("input", None, "STOI").
    """
    results = {}
    for snr in snrs:
        ds = MixtureDataset(split="valid", seed=1000, rates=(RATE,), stereo_probability=0.0,
                            snr_db=(snr, snr), speech_absent_probability=0.0, frames=400, balanced=True)
        scores = {}
        for i in range(items):
            mix = ds.mixture(i)
            spectra = {k: stft(mix[k], FFT_SIZE) for k in ("mixture", "speech", "noise")}
            length = spectra["mixture"].shape[1] * FFT_SIZE // 2
            reference = mix["speech"][0, :length].astype(np.float64)
            noisy = mix["mixture"][0, :length].astype(np.float64)
            before = metrics.si_sdr(reference, noisy)
            if stoi:
                scores.setdefault(("input", None, "STOI"), []).append(stoi(reference, noisy, RATE))
            for name, estimate in estimators.items():
                values = estimate(spectra)
                for amount in amounts:
                    out = overlap_add(spectra["mixture"] * bin_gains(values, amount)[None])[0, :length]
                    scores.setdefault((name, amount, "SI-SDRi"), []).append(metrics.si_sdr(reference, out) - before)
                    if stoi:
                        scores.setdefault((name, amount, "STOI"), []).append(stoi(reference, out, RATE))
        for key, values in scores.items():
            results.setdefault(key, {})[snr] = float(np.mean(values))
    return results


def network_estimator(path):
    model = nr_model.TCN()
    export.read_blob(model, path)
    model.eval()

    def estimate(spectra):
        x = torch.from_numpy(features.features_from_spectra(spectra["mixture"]))[None]
        with torch.no_grad():
            return model(x)[0].numpy()
    return estimate


def oracle(spectra):
    return features.targets_from_spectra(spectra["speech"], spectra["noise"])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("models", nargs="+", help="model files (.f32 with .layout)")
    parser.add_argument("--snrs", type=float, nargs="+", default=[0.0, 5.0, 10.0, 20.0])
    parser.add_argument("--items", type=int, default=12, help="mixtures per SNR")
    parser.add_argument("--amounts", type=float, nargs="+", default=[12.0, 50.0])
    parser.add_argument("--stoi", action="store_true", help="also the outputs' STOI (slower)")
    args = parser.parse_args()
    torch.set_num_threads(1)

    stoi = metrics.stoi if args.stoi else None
    estimators = {"oracle": oracle}
    estimators.update({path: network_estimator(path) for path in args.models})
    results = evaluate(estimators, args.snrs, args.items, args.amounts, stoi)
    print("SI-SDR improvement (dB)" + (" and STOI" if stoi else ""), "by input SNR;", args.items,
          "validation mixtures each")
    print("| model | amount | measure | " + " | ".join(f"{s:g} dB" for s in args.snrs) + " |")
    print("|---|---:|---|" + "---:|" * len(args.snrs))
    for (name, amount, measure), by_snr in sorted(results.items(), key=lambda item: item[0][2]):
        form = "{:+.2f}" if measure == "SI-SDRi" else "{:.4f}"
        print(f"| {name} | {'' if amount is None else f'{amount:g}'} | {measure} | "
              + " | ".join(form.format(by_snr[s]) for s in args.snrs) + " |")


if __name__ == "__main__":
    main()
