"""Trains the noise-reduction network on mixtures made on the fly.

Loss: binary cross-entropy of the network's band values against the coded
a-priori SNR targets, computed on the output layer's pre-sigmoid values, plus
(with --gain-weight) that weight times the error of the gains the stage makes
of them (gain_rule.gain_error: removed speech plus passed noise, per
band-frame, mixed by --energy-weight with the same error weighted by power).
Training runs on FusedTCN, the same network with each block's eight branches
side by side in grouped convolutions (several times faster on the CPU); its
weights are copied into training.nr.model.TCN for every checkpoint and
export, and a start-up check refuses to train if the two disagree.

Validation: the loss on fixed validation mixtures (`valid` split).
Training mixtures are numbered: a resumed run continues with the next unseen
one, so no mixture is seen twice.

    python3 -m training.nr.train                  # train / resume
    python3 -m training.nr.train --steps 2 ...    # a short smoke run
    python3 -m training.nr.train --init-weights assets/models/nr_weights.f32
                                     # start from a model file (fresh optimiser)
"""

import torch
from torch import nn
from torch.nn import functional as F
from torch.utils.data import DataLoader

from training import paths, tcn, trainer
from training.nr import gain_rule
from training.nr import model as nr_model
from training.nr.dataset import NoiseReductionDataset


def norm(x, dim):
    """Layer normalisation without parameters over one axis (biased variance)."""
    centred = x - x.mean(dim, keepdim=True)
    return centred * torch.rsqrt(centred.square().mean(dim, keepdim=True) + tcn.NORM_EPS)


class FusedBlock(nn.Module):
    """A multi-branch block with its branches side by side in grouped convolutions."""

    def __init__(self, dilation):
        super().__init__()
        width = nr_model.BRANCHES * nr_model.BRANCH_CHANNELS
        self.inputConv = nn.Conv1d(nr_model.BLOCK_CHANNELS, width, 1)
        self.dilatedConv = tcn.CausalConv(width, width, 3, dilation)
        self.dilatedConv.groups = nr_model.BRANCHES
        self.dilatedConv.weight = nn.Parameter(self.dilatedConv.weight[:, :nr_model.BRANCH_CHANNELS].clone())
        self.outputConv = nn.Conv1d(width, nr_model.BLOCK_CHANNELS, 1)

    def forward(self, x):
        n, _, t = x.shape
        grouped = (nr_model.BRANCHES, nr_model.BRANCH_CHANNELS, t)
        branches = self.inputConv(F.relu(norm(x, 1)))
        branches = F.relu(norm(branches.view(n, *grouped), 2)).view(n, -1, t)
        return self.outputConv(F.relu(norm(self.dilatedConv(branches), 1))) + x

    def pairs(self, block):
        """(own tensor, the matching tensors of an nr_model block) for copying either way."""
        def of(kind, conv):
            return [getattr(getattr(b, conv), kind) for b in block.branches]
        return [(self.inputConv.weight, of("weight", "inputConv")), (self.inputConv.bias, of("bias", "inputConv")),
                (self.dilatedConv.weight, of("weight", "dilatedConv")),
                (self.dilatedConv.bias, of("bias", "dilatedConv")),
                (self.outputConv.weight, [block.outputConv.weight]), (self.outputConv.bias, [block.outputConv.bias])]


class FusedTCN(nn.Module):
    """nr_model.TCN computed with fewer, larger operations; returns pre-sigmoid values."""

    def __init__(self):
        super().__init__()
        reference = nr_model.TCN()
        self.frequency_layers = reference.frequency_layers
        self.freqConvs = reference.freqConvs
        self.flattened = reference.flattened
        self.projection = reference.projection
        self.outputLayer = reference.outputLayer
        self.blocks = nn.ModuleList(FusedBlock(d) for d in nr_model.BLOCK_DILATIONS)
        self.load_from(reference)

    def forward(self, features):
        x = nr_model.TCN.embed(self, features)  # the same frequency layers and projection
        for block in self.blocks:
            x = block(x)
        return self.outputLayer(x).transpose(1, 2)

    def _shared(self, model):
        return [(getattr(self, name), getattr(model, name)) for name in ("freqConvs", "projection", "outputLayer")]

    def load_from(self, model):
        """Takes the weights of an nr_model.TCN."""
        with torch.no_grad():
            for own, theirs in self._shared(model):
                own.load_state_dict(theirs.state_dict())
            for block, theirs in zip(self.blocks, model.blocks):
                for tensor, parts in block.pairs(theirs):
                    tensor.copy_(torch.cat(parts))

    def store_into(self, model):
        """Writes the weights into an nr_model.TCN."""
        with torch.no_grad():
            for own, theirs in self._shared(model):
                theirs.load_state_dict(own.state_dict())
            for block, theirs in zip(self.blocks, model.blocks):
                for tensor, parts in block.pairs(theirs):
                    for part, chunk in zip(parts, tensor.split(len(tensor) // len(parts))):
                        part.copy_(chunk)


def check_fused(fused):
    """Refuses to train if the fused network and nr_model.TCN disagree on the same weights."""
    reference = nr_model.TCN()
    fused.store_into(reference)
    x = torch.rand(2, 40, nr_model.BANDS, generator=torch.Generator().manual_seed(0)) * 1.3
    with torch.no_grad():
        difference = float((torch.sigmoid(fused(x)) - reference(x)).abs().max())
    if difference > 1e-4:
        raise RuntimeError(f"fused network differs from nr_model.TCN by {difference}")
    return difference


def target_entropy(targets):
    """The least achievable cross-entropy: the targets' own mean binary entropy."""
    t = targets.clamp(1e-7, 1 - 1e-7)
    return float(-(t * t.log() + (1 - t) * (1 - t).log()).mean())


class NoiseReductionTask(trainer.Task):
    __doc__ = __doc__
    name = "nr"
    comparable = ("gain_weight", "energy_weight", "speech_weight", "frames", "valid_items", "valid_seed",
                  "no_band_mask")

    @staticmethod
    def add_arguments(parser):
        parser.add_argument("--corpus", default=str(paths.corpus_dir()))
        parser.add_argument("--frames", type=int, default=300, help="frames per training sequence")
        parser.add_argument("--gain-weight", type=float, default=0.0,
                            help="weight of the stage's gain error beside the cross-entropy")
        parser.add_argument("--energy-weight", type=float, default=0.0,
                            help="share (0..1) of the gain error that is weighted by band-frame power")
        parser.add_argument("--speech-weight", type=float, default=1.0,
                            help="weight of removed speech against passed noise in the gain error")
        parser.add_argument("--augment", action="store_true",
                            help="change the speaker of every training item (training.augment)")
        parser.add_argument("--no-band-mask", action="store_true",
                            help="count the bands above the speech's bandwidth in the loss too")

    def make_model(self):
        self.net = FusedTCN()
        return nr_model.TCN()  # the network as exported; trained through its fused twin

    def parameters(self):
        return self.net.parameters()

    def model_changed(self):
        self.net.load_from(self.model)

    def before_checkpoint(self):
        self.net.store_into(self.model)

    def startup_check(self):
        return f"fused network matches training.nr.model.TCN to {check_fused(self.net):.2e}"

    def _loss(self, x, logits, targets, mask):
        """Cross-entropy plus the weighted gain error, over the bands mask keeps ([batch, 1, 256])."""
        a = self.args
        if a.no_band_mask:
            mask = torch.ones_like(mask)
        full = mask.expand_as(targets)
        loss = (F.binary_cross_entropy_with_logits(logits, targets, reduction="none") * full).sum() / full.sum()
        if a.gain_weight:
            error = gain_rule.gain_error(logits, targets, x, a.energy_weight, a.speech_weight, mask)
            loss = loss + a.gain_weight * error
        return loss

    def prepare_validation(self):
        a = self.args
        ds = NoiseReductionDataset(a.corpus, "valid", frames=a.frames, seed=a.valid_seed, balanced=True)
        loader = DataLoader(ds, batch_size=a.batch, sampler=range(a.valid_items),
                            num_workers=a.workers, worker_init_fn=trainer.worker_init)
        xs, ys, masks = zip(*loader)
        self.valid = torch.cat(xs), torch.cat(ys), torch.cat(masks)[:, None, :]
        return (f"validation: {len(self.valid[0])} mixtures of {a.frames} frames, "
                f"target entropy {target_entropy(self.valid[1]):.4f}")

    def batches(self, progress):
        a = self.args
        train = NoiseReductionDataset(a.corpus, "train", frames=a.frames, seed=a.seed, length=2 ** 62,
                                      augment=a.augment)
        return iter(DataLoader(train, batch_size=a.batch, num_workers=a.workers,
                               worker_init_fn=trainer.worker_init,
                               sampler=trainer.CountingSampler(progress["items"]), prefetch_factor=4))

    def loss(self, batch):
        x, y, mask = batch
        return self._loss(x, self.net(x), y, mask[:, None, :]), {}

    def validate(self):
        x, y, mask = self.valid
        total = 0.0
        with torch.no_grad():
            for i in range(0, len(x), 8):
                part = slice(i, i + 8)
                total += float(self._loss(x[part], self.net(x[part]), y[part], mask[part])) * len(x[part])
        return {"score": total / len(x)}


if __name__ == "__main__":
    trainer.main(NoiseReductionTask)
