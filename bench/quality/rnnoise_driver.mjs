// Runs RNNoise (WebAssembly build from npm) over a raw mono 48 kHz float32
// file and writes the result as raw float32: rnnoise_driver.mjs in.f32 out.f32
// The module is looked up in the package cache given by RNNOISE_MODULE_DIR.
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [input, output] = process.argv.slice(2);
const moduleDir = process.env.RNNOISE_MODULE_DIR;
// The package is built for browsers only and checks for a window object; its
// WebAssembly is embedded in the script, so nothing else of a browser is used.
globalThis.window ??= globalThis;
const { Rnnoise } = await import(
  pathToFileURL(join(moduleDir, "node_modules/@shiguredo/rnnoise-wasm/dist/rnnoise.js")).href);

const bytes = readFileSync(input);
const samples = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
const rnnoise = await Rnnoise.load();
const state = rnnoise.createDenoiseState();
const size = rnnoise.frameSize;
const out = new Float32Array(samples.length);
const frame = new Float32Array(size);
// RNNoise expects samples on the 16-bit scale.
for (let start = 0; start < samples.length; start += size) {
  frame.fill(0);
  const n = Math.min(size, samples.length - start);
  for (let i = 0; i < n; ++i) frame[i] = samples[start + i] * 32768;
  state.processFrame(frame);
  for (let i = 0; i < n; ++i) out[start + i] = frame[i] / 32768;
}
state.destroy();
writeFileSync(output, Buffer.from(out.buffer));
