"""What the training scripts share: resumable sampling, atomic checkpoint files,
the learning-rate warm-up, logging, and stopping cleanly on a signal."""

import logging
import os
import signal

import torch
from torch.utils.data import Sampler


class CountingSampler(Sampler):
    """Item indices start, start + 1, ...: a resumed run sees only new items."""

    def __init__(self, start, end):
        self.start, self.end = start, end

    def __iter__(self):
        return iter(range(self.start, self.end))

    def __len__(self):
        return self.end - self.start


def worker_init(_):
    """Data workers compute with one thread each, leaving the cores to the training thread pool."""
    torch.set_num_threads(1)


def save_atomically(obj, path):
    """torch.save through a temporary file, so a checkpoint is never half written."""
    tmp = path.with_suffix(".tmp")
    torch.save(obj, tmp)
    os.replace(tmp, path)


def resume(latest, model, optimiser):
    """Loads a run's latest checkpoint into model and optimiser; returns the whole
    checkpoint (progress, arguments), or None when the run has none yet."""
    if not latest.exists():
        return None
    state = torch.load(latest, map_location="cpu")
    model.load_state_dict(state["model"])
    optimiser.load_state_dict(state["optimiser"])
    return state


def warmed_up_rate(lr, warmup_steps, step):
    """The learning rate after a linear warm-up over warmup_steps."""
    return lr * min(1.0, (step + 1) / warmup_steps)


def start_log(path):
    """Logs with time stamps to the file and to the console; returns the logging function."""
    logging.basicConfig(level=logging.INFO, format="%(asctime)s %(message)s",
                        handlers=[logging.FileHandler(path), logging.StreamHandler()])
    return logging.info


class StopRequest:
    """Set by SIGTERM or Ctrl-C; the training loop checks it after each step and
    writes a checkpoint before it stops."""

    def __init__(self, log):
        self.now = False
        self._log = log
        signal.signal(signal.SIGTERM, self._request)
        signal.signal(signal.SIGINT, self._request)

    def _request(self, signum, _frame):
        self._log(f"signal {signum}: stopping after this step")
        self.now = True
