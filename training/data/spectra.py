"""A sheet of spectra of the corpus's speech sources, to check each source by eye.

    python3 -m training.data.spectra [--out training/cache/speech_spectra.png]

One row per speech source (package or synthetic): its long-term average
spectrum (the mean over up to 40 clips, 0 dB at its peak, with the 10th and
90th percentiles of the clips' estimated bandwidths marked) and the
spectrogram of two of its clips end to end, so that band limits, hum, hiss,
music or effects under the voice show.
"""

import argparse
from collections import defaultdict

import numpy as np
from scipy.signal import spectrogram, welch

from training import paths
from training.corpus import CORPUS_RATE, Corpus


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", default=str(paths.corpus_dir()))
    parser.add_argument("--out", default=str(paths.CACHE / "speech_spectra.png"))
    parser.add_argument("--clips", type=int, default=40)
    args = parser.parse_args()
    import matplotlib
    matplotlib.use("Agg")
    from matplotlib import pyplot

    sources = defaultdict(list)
    for split in ("train", "valid", "test"):
        corpus = Corpus(args.corpus, split)
        for clip in corpus.speech:
            sources[clip["source"]].append((corpus, clip))
    rng = np.random.default_rng(1)
    figure, axes = pyplot.subplots(len(sources), 2, figsize=(14, 2.2 * len(sources)),
                                   gridspec_kw={"width_ratios": [1, 2]})
    for row, (source, clips) in zip(axes, sorted(sources.items())):
        chosen = [clips[i] for i in rng.choice(len(clips), min(args.clips, len(clips)), replace=False)]
        spectra = []
        for corpus, clip in chosen:
            hz, power = welch(corpus.samples(clip), CORPUS_RATE, nperseg=2048)
            spectra.append(power / max(power.sum(), 1e-30))
        level = 10 * np.log10(np.mean(spectra, axis=0) + 1e-30)
        row[0].semilogx(hz[1:], level[1:] - level.max())
        bandwidths = [clip.get("bandwidth_hz", np.nan) for _, clip in clips]
        for q in np.nanpercentile(bandwidths, [10, 90]):
            row[0].axvline(q, color="r", linewidth=0.8)
        row[0].set_xlim(40, 24000)
        row[0].set_ylim(-90, 5)
        row[0].set_title(f"{source}: {len(clips)} clips, {len({c['group'] for _, c in clips})} speakers", fontsize=9)
        samples = np.concatenate([corpus.samples(clip) for corpus, clip in chosen[:2]])
        f, t, sxx = spectrogram(samples, CORPUS_RATE, nperseg=1024, noverlap=768)
        row[1].pcolormesh(t, f, 10 * np.log10(sxx + 1e-12), vmin=-110, vmax=-20, shading="auto")
        row[1].set_ylim(0, 16000)
    figure.tight_layout()
    figure.savefig(args.out, dpi=60)
    print(f"written {args.out}")


if __name__ == "__main__":
    main()
