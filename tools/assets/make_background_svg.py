#!/usr/bin/python3
"""Writes the editor's background picture as SVG (2000 x 1125).

A dark navy-to-teal ground with scattered cyan particles that are densest and
brightest near the top edge. The particle field is drawn from a fixed seed, so
the output is the same on every run. Standard library only.
"""

import random
import sys

WIDTH, HEIGHT = 2000, 1125
SEED = 20240611


def particle(rng):
    """One particle: position, radius, opacity and whether it is a blurred glow."""
    # Squaring a uniform number crowds the particles towards the top edge.
    y = (rng.random() ** 2.2) * HEIGHT
    x = rng.random() * WIDTH
    nearTop = 1.0 - y / HEIGHT
    glow = rng.random() < 0.18
    radius = rng.uniform(5.0, 16.0) if glow else rng.uniform(0.8, 2.6)
    opacity = (0.12 + 0.6 * nearTop ** 1.5) * rng.uniform(0.5, 1.0)
    if glow:
        opacity *= 0.45
    return x, y, radius, opacity, glow


def main(out):
    rng = random.Random(SEED)
    particles = [particle(rng) for _ in range(900)]

    out.write('<?xml version="1.0" encoding="UTF-8"?>\n')
    out.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{WIDTH}" height="{HEIGHT}" '
              f'viewBox="0 0 {WIDTH} {HEIGHT}">\n')
    out.write('  <defs>\n'
              '    <linearGradient id="ground" x1="0" y1="1" x2="0.35" y2="0">\n'
              '      <stop offset="0" stop-color="#030814"/>\n'
              '      <stop offset="0.55" stop-color="#071a2c"/>\n'
              '      <stop offset="1" stop-color="#0b3a44"/>\n'
              '    </linearGradient>\n'
              '    <radialGradient id="haze" cx="0.55" cy="0" r="0.75">\n'
              '      <stop offset="0" stop-color="#1fb5c4" stop-opacity="0.35"/>\n'
              '      <stop offset="1" stop-color="#1fb5c4" stop-opacity="0"/>\n'
              '    </radialGradient>\n'
              '    <filter id="soft" x="-50%" y="-50%" width="200%" height="200%">\n'
              '      <feGaussianBlur stdDeviation="4"/>\n'
              '    </filter>\n'
              '  </defs>\n')
    out.write(f'  <rect width="{WIDTH}" height="{HEIGHT}" fill="url(#ground)"/>\n')
    out.write(f'  <rect width="{WIDTH}" height="{HEIGHT}" fill="url(#haze)"/>\n')

    out.write('  <g fill="#2fe8ff" filter="url(#soft)">\n')
    for x, y, r, a, glow in particles:
        if glow:
            out.write(f'    <circle cx="{x:.1f}" cy="{y:.1f}" r="{r:.1f}" fill-opacity="{a:.3f}"/>\n')
    out.write('  </g>\n')

    out.write('  <g fill="#8ff6ff">\n')
    for x, y, r, a, glow in particles:
        if not glow:
            out.write(f'    <circle cx="{x:.1f}" cy="{y:.1f}" r="{r:.2f}" fill-opacity="{a:.3f}"/>\n')
    out.write('  </g>\n')
    out.write('</svg>\n')


if __name__ == "__main__":
    main(sys.stdout)
