"""Voice-activity network: model, features, labelled items, training, evaluation."""
