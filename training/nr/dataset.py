"""Noise-reduction training items: (features [T, 256], targets [T, 256], band mask [256]).

Features of the mixture as the plug-in computes them, targets the coded
a-priori SNR of speech against noise (training.nr.features), and which bands
the loss counts: those whose bins lie within the speech's bandwidth (a
band-limited recording's clean reference says nothing above it; items
without speech count every band).

    ds = NoiseReductionDataset(paths.corpus_dir(), "train", frames=300, seed=1)
    x, y = ds[0]
"""

import numpy as np

from training.mixtures import MixtureDataset
from training.nr import features
from training.spectra import stft


def band_mask(bandwidth_hz, rate):
    """1.0 for the bands whose highest bin lies at or under bandwidth_hz, else 0.0: [256]."""
    bin_hz = rate / features.fft_size_for_rate(rate)
    top_hz = (features.BAND_FIRST + features.BAND_WIDTH - 1) * bin_hz
    return (top_hz <= bandwidth_hz).astype(np.float32)


class NoiseReductionDataset(MixtureDataset):
    def __getitem__(self, index):
        mix = self.mixture(index)
        size = features.fft_size_for_rate(mix["rate"])
        x = features.features_from_spectra(stft(mix["mixture"], size))
        y = features.targets_from_spectra(stft(mix["speech"], size), stft(mix["noise"], size))
        return x, y, band_mask(mix["bandwidth_hz"], mix["rate"])
