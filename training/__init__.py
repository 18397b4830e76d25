"""Training, evaluation and export of the plug-in's three networks.

Shared parts: `paths` (cache and corpus folders), `spectra` (the analysis
framing every network's features start from), `corpus` (the speech and noise
clips), `mixtures` and `noise` (training mixtures made on the fly),
`metrics` (SI-SDR, STOI), `trainer` (the one training loop), `export` (model
files in the layout the plug-in embeds).  One sub-package per network: `nr`
(noise reduction), `vad` (voice activity), `eq` (spectral correction); the
test fixtures are written by `fixtures`, the corpus built by `data`.

Run everything as modules from the repository root with Debian's Python,
e.g. `/usr/bin/python3 -m training.nr.train`.
"""
