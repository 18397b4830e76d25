#!/usr/bin/python3
"""Writes a network's weights in the form the plug-in embeds.

Every network family exposes `export_tensors()`: (name, tensor) pairs, one per
weight text, in the order the plug-in's constructor reads them. From those
this script writes

  NAME.f32     all tensors, flattened in their own (row-major) order, as
               consecutive little-endian float32 values;
  NAME.layout  one line per tensor: its value count and its name.

The build turns the pair into the C++ source of the weight texts
(tools/embed_weights.py). `--texts` also writes the texts themselves, one
line of standard base64 per tensor.

Examples:
  export_weights.py nr --test-model --out assets/models/nr_test_model.f32
  export_weights.py nr --state checkpoint.pt --out assets/models/nr_weights.f32
"""

import argparse
import base64
import pathlib
import sys

import numpy as np
import torch

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import eq_model  # noqa: E402
import nr_model  # noqa: E402

FAMILIES = {
    "nr": (nr_model.TCN, nr_model.test_model),
    "eq": (eq_model.EQModel, eq_model.test_model),
}
TEST_MODEL_SEED = 5


def flat_float32(tensor):
    return tensor.detach().cpu().contiguous().numpy().astype("<f4").ravel()


def exported_arrays(model):
    return [(name, flat_float32(tensor)) for name, tensor in model.export_tensors()]


def write_blob(arrays, blob_path):
    blob_path = pathlib.Path(blob_path)
    with open(blob_path, "wb") as blob:
        for _, values in arrays:
            blob.write(values.tobytes())
    layout = "".join(f"{values.size} {name}\n" for name, values in arrays)
    blob_path.with_suffix(".layout").write_text(layout)


def read_blob(model, blob_path):
    """Loads a model file written by write_blob into the model's tensors."""
    blob_path = pathlib.Path(blob_path)
    values = np.fromfile(blob_path, dtype="<f4")
    layout = [line.split() for line in blob_path.with_suffix(".layout").read_text().splitlines()]
    tensors = model.export_tensors()
    if [(int(count), name) for count, name in layout] != [(t.numel(), name) for name, t in tensors]:
        raise ValueError(f"{blob_path}: layout does not match the model")
    if values.size != sum(t.numel() for _, t in tensors):
        raise ValueError(f"{blob_path}: {values.size} values, the layout needs a different count")
    if hasattr(model, "load_values"):  # its exported tensors are reordered copies, not its parameters
        model.load_values(values)
        return
    offset = 0
    with torch.no_grad():
        for _, tensor in tensors:
            tensor.copy_(torch.from_numpy(values[offset:offset + tensor.numel()].copy()).view_as(tensor))
            offset += tensor.numel()


def write_texts(arrays, texts_path):
    with open(texts_path, "w") as texts:
        for _, values in arrays:
            texts.write(base64.b64encode(values.tobytes()).decode("ascii") + "\n")


def load_model(family, state_path, test_model, seed):
    network, make_test_model = FAMILIES[family]
    if test_model:
        return make_test_model(seed)
    model = network()
    state = torch.load(state_path, map_location="cpu")
    model.load_state_dict(state.get("model", state))
    return model


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("family", choices=sorted(FAMILIES))
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--state", help="state dict saved by torch.save (a bare state dict or {'model': ...})")
    source.add_argument("--test-model", action="store_true", help="the seeded, untrained test model")
    parser.add_argument("--seed", type=int, default=TEST_MODEL_SEED, help="seed of the test model")
    parser.add_argument("--out", required=True, help="path of the .f32 file; the .layout file goes beside it")
    parser.add_argument("--texts", help="also write the base64 texts, one per line, to this file")
    args = parser.parse_args()

    torch.set_num_threads(1)
    arrays = exported_arrays(load_model(args.family, args.state, args.test_model, args.seed))
    write_blob(arrays, args.out)
    if args.texts:
        write_texts(arrays, args.texts)
    total = sum(values.size for _, values in arrays)
    print(f"{len(arrays)} tensors, {total} values -> {args.out}")


if __name__ == "__main__":
    main()
