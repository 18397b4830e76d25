"""Model files: a network's weights in the form the plug-in embeds.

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
  python3 -m training.export nr --test-model --out /tmp/nr_test_model.f32
  python3 -m training.export nr --state checkpoint.pt --out assets/models/nr_weights.f32
  python3 -m training.export vad --state best.pt --bias-offset -1 --out assets/models/vad_weights.f32
"""

import argparse
import base64
import importlib
import pathlib

import numpy as np
import torch

# Family -> (module, network class): each module has test_model(seed).
FAMILIES = {"nr": ("training.nr.model", "TCN"), "vad": ("training.vad.model", "TCN"),
            "eq": ("training.eq.model", "EQModel")}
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


def write_model(model, blob_path):
    """Writes the model file (.f32 + .layout) of a network; returns its value count."""
    arrays = exported_arrays(model)
    write_blob(arrays, blob_path)
    return sum(values.size for _, values in arrays)


def load_model(family, state_path=None, test_model=False, seed=TEST_MODEL_SEED):
    """A family's network from a saved state, or its seeded test model."""
    module_name, network = FAMILIES[family]
    module = importlib.import_module(module_name)
    if test_model:
        return module.test_model(seed)
    model = getattr(module, network)()
    state = torch.load(state_path, map_location="cpu")
    model.load_state_dict(state.get("model", state))
    return model


def add_bias_offset(model, offset):
    """Moves a decision threshold of sigmoid(-offset) into the voice-activity network's output bias."""
    with torch.no_grad():
        model.outputProjection.bias += offset


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("family", choices=sorted(FAMILIES))
    source = parser.add_mutually_exclusive_group(required=True)
    source.add_argument("--state", help="state dict saved by torch.save (a bare state dict or {'model': ...})")
    source.add_argument("--test-model", action="store_true", help="the seeded, untrained test model")
    parser.add_argument("--seed", type=int, default=TEST_MODEL_SEED, help="seed of the test model")
    parser.add_argument("--out", required=True, help="path of the .f32 file; the .layout file goes beside it")
    parser.add_argument("--texts", help="also write the base64 texts, one per line, to this file")
    parser.add_argument("--bias-offset", type=float, default=0.0,
                        help="vad: added to the output bias, a decision threshold of sigmoid(-offset) moved into "
                             "the model (training.vad.evaluate --offsets shows the trade)")
    args = parser.parse_args()
    if args.bias_offset and args.family != "vad":
        parser.error("--bias-offset is for the voice-activity network")

    torch.set_num_threads(1)
    model = load_model(args.family, args.state, args.test_model, args.seed)
    if args.bias_offset:
        add_bias_offset(model, args.bias_offset)
    arrays = exported_arrays(model)
    write_blob(arrays, args.out)
    if args.texts:
        write_texts(arrays, args.texts)
    total = sum(values.size for _, values in arrays)
    print(f"{len(arrays)} tensors, {total} values -> {args.out}")


if __name__ == "__main__":
    main()
