#!/usr/bin/python3
"""Writes the seeded test models of the three network families.

A test model is the untrained network as PyTorch initialises it by default
after torch.manual_seed(seed) (training/*_model.py, `test_model`): the tests
use it as their reference model, so its values must not change. This script
reproduces those values bit for bit with the standard library alone, so the
build needs no PyTorch:

- the generator is a 32-bit Mersenne twister seeded with init_genrand(seed);
- every float parameter takes one 32-bit draw, in construction order of the
  modules and element order of each tensor: x = (draw & (2^24 - 1)) * 2^-24
  and the value x * (to - from) + from, rounded once to float32, with from
  and to the bounds rounded to float32;
- the bounds: a convolution's or dense layer's weight +-sqrt(3) * sqrt(1/3) /
  sqrt(fan_in) (Kaiming uniform with a = sqrt(5)), its bias +-1 / sqrt(fan_in);
  every tensor of a recurrent layer +-1 / sqrt(hidden);
- the spectral-correction model's values are then scaled by 3 in float32.

Each model is written as NAME_test_model.f32 (little-endian float32 in the
order the plug-in loads the weight texts) with NAME_test_model.layout beside
it (value count and name per tensor), the form tools/embed_weights.py reads.

Usage: make_test_models.py --out-dir DIR [--seed 5]
"""

import argparse
import array
import math
import pathlib
import random
import sys

TEST_MODEL_SEED = 5
EQ_TEST_MODEL_SCALE = 3.0


class TorchGenerator:
    """The draws of PyTorch's CPU generator and its float uniform fill."""

    def __init__(self, seed):
        state = [seed & 0xFFFFFFFF]
        for i in range(1, 624):
            previous = state[-1]
            state.append((1812433253 * (previous ^ (previous >> 30)) + i) & 0xFFFFFFFF)
        self.twister = random.Random()
        self.twister.setstate((3, tuple(state) + (624,), None))

    def uniform(self, count, bound):
        low, high = array.array("f", (-bound, bound))
        span = array.array("f", (high - low,))[0]
        draw = self.twister.getrandbits
        values = array.array("f", bytes(4 * count))
        for i in range(count):
            # Every term is a multiple of 2^-24 ulp(span) below span: the double
            # arithmetic is exact and the float32 store rounds once, as the
            # fused multiply-add of PyTorch's kernel does.
            values[i] = (draw(32) & 0xFFFFFF) * 2.0**-24 * span + low
        return values


class Model:
    """Tensors drawn in construction order, written in loading order."""

    def __init__(self, seed):
        self.generator = TorchGenerator(seed)
        self.tensors = {}

    def dense(self, name, inputs, outputs, kernel=1):
        fan_in = inputs * kernel
        gain = math.sqrt(2.0 / (1 + math.sqrt(5) ** 2))
        self.tensors[f"{name}.weight"] = self.generator.uniform(outputs * fan_in, math.sqrt(3.0) * (gain / math.sqrt(fan_in)))
        self.tensors[f"{name}.bias"] = self.generator.uniform(outputs, 1 / math.sqrt(fan_in))

    def recurrent(self, name, inputs, hidden):
        bound = 1.0 / math.sqrt(hidden)
        for kind, count in (("weight_ih_l0", 3 * hidden * inputs), ("weight_hh_l0", 3 * hidden * hidden),
                            ("bias_ih_l0", 3 * hidden), ("bias_hh_l0", 3 * hidden)):
            self.tensors[f"{name}.{kind}"] = self.generator.uniform(count, bound)

    def scale(self, factor):
        for values in self.tensors.values():
            for i, value in enumerate(values):
                values[i] = value * factor


def branch_blocks(model, dilations, channels, branch_channels, branches):
    for b, _ in enumerate(dilations):
        for r in range(branches):
            model.dense(f"blocks.{b}.branches.{r}.inputConv", channels, branch_channels)
            model.dense(f"blocks.{b}.branches.{r}.dilatedConv", branch_channels, branch_channels, kernel=3)
        model.dense(f"blocks.{b}.outputConv", branches * branch_channels, channels)


def block_order(dilations, branches):
    names = []
    for b, _ in enumerate(dilations):
        for r in range(branches):
            names += [f"blocks.{b}.branches.{r}.inputConv", f"blocks.{b}.branches.{r}.dilatedConv"]
        names.append(f"blocks.{b}.outputConv")
    return names


def convolution_tensors(model, convolutions):
    return [(f"{conv}.{kind}", model.tensors[f"{conv}.{kind}"]) for conv in convolutions for kind in ("weight", "bias")]


def noise_reduction(seed):
    model = Model(seed)
    frequency = ((1, 16, 3), (16, 16, 3), (16, 32, 3), (32, 32, 3), (32, 64, 3), (64, 16, 1))
    for i, (inputs, outputs, kernel) in enumerate(frequency):
        model.dense(f"freqConvs.{i}", inputs, outputs, kernel)
    model.dense("projection", 512, 256)
    dilations = (1, 2, 4) * 4
    branch_blocks(model, dilations, 256, 32, 8)
    model.dense("outputLayer", 256, 256)
    order = [f"freqConvs.{i}" for i in range(len(frequency))] + ["projection", "outputLayer"]
    return convolution_tensors(model, order + block_order(dilations, 8))


def voice_activity(seed):
    model = Model(seed)
    frequency = ((1, 4, 3), (4, 8, 3), (8, 16, 3), (16, 32, 3), (32, 4, 1))
    for i, (inputs, outputs, kernel) in enumerate(frequency):
        model.dense(f"freqConvs.{i}", inputs, outputs, kernel)
    model.dense("projection", 24, 16)
    dilations = (1, 2, 4, 8, 16, 32)
    branch_blocks(model, dilations, 16, 16, 1)
    model.dense("outputProjection", 16, 1)
    order = [f"freqConvs.{i}" for i in range(len(frequency))] + ["projection", "outputProjection"]
    return convolution_tensors(model, order + block_order(dilations, 1))


def reordered_gates(values):
    """Recurrent gate blocks from reset, update, candidate to update, reset, candidate."""
    third = len(values) // 3
    return values[third:2 * third] + values[:third] + values[2 * third:]


def spectral_correction(seed):
    model = Model(seed)
    for name, inputs, outputs, kernel in (("encoder1", 1, 8, 3), ("encoder2", 8, 16, 3), ("encoder3", 16, 24, 3),
                                          ("encoder4", 24, 4, 1)):
        model.dense(f"network.{name}", inputs, outputs, kernel)
    model.recurrent("network.gru1", 132, 256)
    model.recurrent("network.gru2", 256, 256)
    model.recurrent("network.gru3", 256, 256)
    convolutions = (("bottleneck_conv", 256, 128, 1), ("decoder1", 8, 64, 3), ("decoder2", 64, 32, 3),
                    ("decoder3", 32, 24, 3), ("decoder4", 24, 16, 3), ("final_conv", 16, 1, 1))
    for name, inputs, outputs, kernel in convolutions:
        model.dense(f"network.{name}", inputs, outputs, kernel)
    for name, inputs, outputs in (("dense1", 128, 256), ("dense2", 256, 256), ("dense3", 256, 9)):
        model.dense(f"estimator.{name}", inputs, outputs)
    model.scale(EQ_TEST_MODEL_SCALE)

    order = ["encoder1", "encoder2", "encoder3", "encoder4", "bottleneck_conv",
             "decoder1", "decoder2", "decoder3", "decoder4", "final_conv"]
    tensors = [(name[len("network."):], values)
               for name, values in convolution_tensors(model, [f"network.{conv}" for conv in order])]
    for gru in ("gru1", "gru2", "gru3"):
        for kind in ("weight_ih_l0", "weight_hh_l0", "bias_ih_l0", "bias_hh_l0"):
            tensors.append((f"{gru}.{kind}", reordered_gates(model.tensors[f"network.{gru}.{kind}"])))
    tensors += [(name[len("estimator."):], values)
                for name, values in convolution_tensors(model, ["estimator.dense1", "estimator.dense2",
                                                                "estimator.dense3"])]
    return tensors


FAMILIES = {"nr": noise_reduction, "vad": voice_activity, "eq": spectral_correction}


def write_model(tensors, path):
    if sys.byteorder != "little":
        for _, values in tensors:
            values.byteswap()
    with open(path.with_suffix(".f32"), "wb") as model:
        for _, values in tensors:
            model.write(values.tobytes())
    path.with_suffix(".layout").write_text("".join(f"{len(values)} {name}\n" for name, values in tensors))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out-dir", required=True, type=pathlib.Path)
    parser.add_argument("--seed", type=int, default=TEST_MODEL_SEED)
    args = parser.parse_args()
    args.out_dir.mkdir(parents=True, exist_ok=True)
    for family, build in FAMILIES.items():
        write_model(build(args.seed), args.out_dir / f"{family}_test_model")


if __name__ == "__main__":
    main()
