"""Noise-reduction network: model, features and targets, gain rule, training, evaluation."""
