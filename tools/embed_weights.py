#!/usr/bin/env python3
"""Generates the C++ source of a network's weight texts.

Reads a model file NAME.f32 (consecutive little-endian float32 values) and its
NAME.layout (one line per tensor: value count, then a name), as written by
training/export.py or tools/make_test_models.py, and writes a C++ source that
defines

    std::span<const std::string_view> FUNCTION();

returning one standard base64 text per tensor, in layout order. Standard
library only, so that any Python 3 can run it at build time.

  embed_weights.py --model assets/models/nr_weights.f32 \
      --function NoiseReduction::tcnWeightTexts \
      --include noise_reduction/TCNWeightTexts.h --output NoiseReductionWeights.cpp
"""

import argparse
import base64
import pathlib
import sys

# Long texts are written as adjacent literals of this many characters, one per source line.
CHUNK_CHARACTERS = 16000


def read_layout(layout_path):
    tensors = []
    for number, line in enumerate(pathlib.Path(layout_path).read_text().splitlines(), 1):
        fields = line.split(maxsplit=1)
        if not fields:
            continue
        if not fields[0].isdigit() or int(fields[0]) == 0:
            sys.exit(f"{layout_path}:{number}: expected a positive value count, got {line!r}")
        tensors.append((int(fields[0]), fields[1] if len(fields) > 1 else f"tensor {len(tensors)}"))
    return tensors


def split_model(model_path, tensors):
    data = pathlib.Path(model_path).read_bytes()
    expected = 4 * sum(count for count, _ in tensors)
    if len(data) != expected:
        sys.exit(f"{model_path}: {len(data)} bytes, its layout needs {expected}")
    offset = 0
    for count, name in tensors:
        yield name, count, data[offset:offset + 4 * count]
        offset += 4 * count


def literal_lines(text):
    for start in range(0, len(text), CHUNK_CHARACTERS):
        yield f'    "{text[start:start + CHUNK_CHARACTERS]}"'


def generate(model_path, layout_path, function, include):
    *namespaces, name = function.split("::")
    pieces = [f"// Generated from {pathlib.Path(model_path).name} by tools/embed_weights.py. Do not edit.\n"]
    if include:
        pieces.append(f'#include "{include}"\n')
    pieces.append("#include <span>\n#include <string_view>\n")
    pieces += [f"namespace {ns}\n{{" for ns in namespaces]
    pieces.append("namespace\n{")

    entries = []
    for index, (tensor, count, data) in enumerate(split_model(model_path, read_layout(layout_path))):
        text = base64.b64encode(data).decode("ascii")
        pieces.append(f"// {tensor}: {count} values\nconstexpr char text{index}[] =")
        pieces.append("\n".join(literal_lines(text)) + ";")
        entries.append(f"    std::string_view(text{index}, sizeof(text{index}) - 1),")

    pieces.append("constexpr std::string_view texts[] = {\n" + "\n".join(entries) + "\n};")
    pieces.append("} // namespace\n")
    pieces.append(f"std::span<const std::string_view> {name}()\n{{\n    return texts;\n}}")
    pieces += [f"}} // namespace {ns}" for ns in reversed(namespaces)]
    return "\n".join(pieces) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--model", required=True, help="NAME.f32; NAME.layout must lie beside it")
    parser.add_argument("--function", required=True, help="qualified name of the function to define")
    parser.add_argument("--include", help="header that declares the function")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    model = pathlib.Path(args.model)
    source = generate(model, model.with_suffix(".layout"), args.function, args.include)
    pathlib.Path(args.output).write_text(source)


if __name__ == "__main__":
    main()
