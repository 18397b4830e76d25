"""The corpus: fetch.sh downloads the packages, build_corpus makes the clips and splits."""
