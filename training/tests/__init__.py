"""Checks of the training package.

Run from the repository root: /usr/bin/python3 -m unittest discover -s training/tests -t .
Those that need PyTorch or the corpus (training/cache/corpus) skip, saying so,
where it is missing; the rest need NumPy and SciPy only.
"""
