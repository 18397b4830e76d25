"""What the checks need beyond NumPy and SciPy, and the skips when it is missing."""

import importlib.util
import unittest

from training import paths

HAVE_TORCH = importlib.util.find_spec("torch") is not None

needs_torch = unittest.skipUnless(HAVE_TORCH, "PyTorch is missing (Debian's python3-torch)")
needs_corpus = unittest.skipUnless((paths.corpus_dir() / "manifest.json").exists(),
                                   f"no corpus at {paths.corpus_dir()} (python3 -m training.data.build_corpus)")
