"""Where the repository, the data cache and the corpus are."""

import os
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
CACHE = pathlib.Path(os.environ.get("ORVALIS2_DATA_CACHE", ROOT / "training" / "cache"))
MODELS = ROOT / "assets" / "models"
FIXTURES = ROOT / "tests" / "fixtures"


def corpus_dir():
    return CACHE / "corpus"
