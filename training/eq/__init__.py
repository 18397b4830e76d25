"""Spectral-correction networks: models, features, filters, coloured speech, training, evaluation."""
