#!/usr/bin/env bash
# Fetches the Debian packages the training corpus is built from and unpacks
# their audio (plus copyright files) into the cache folder.
#
#   training/data/fetch.sh [--no-install]
#
# Cache folder: $ORVALIS2_DATA_CACHE, or training/cache/ (git-ignored).
# Without --no-install the decoding and speech-synthesis tools are installed
# with apt-get (needs root).  Re-running skips packages already unpacked.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cache="${ORVALIS2_DATA_CACHE:-$here/../cache}"
mkdir -p "$cache/debs" "$cache/pkgs"
cache="$(cd "$cache" && pwd)"

speech_packages=(
    tuxpaint-stamps-default
    fillets-ng-data-cs
    klettres-data
    ktuberling-data
    hedgewars-data
    asterisk-core-sounds-es-g722
    asterisk-core-sounds-fr-g722
    asterisk-core-sounds-it-g722
    asterisk-core-sounds-ru-g722
    asterisk-prompt-fr-armelle
    asterisk-prompt-es-co
    fillets-ng-data-nl
    flight-of-the-amazon-queen
)
noise_packages=(
    0ad-data
    megaglest-data
    btanks-data
    flightgear-data-base
    lugaru-data
)
# Decoders, the numeric stack, the spectrum plots and the synthetic voices.
tool_packages=(
    python3-numpy python3-scipy python3-soundfile
    sox libsox-fmt-all unzip
    python3-matplotlib ffmpeg festival festvox-us-slt-hts flite espeak-ng wamerican
    festvox-czech-dita festvox-czech-krb festvox-czech-machac festvox-czech-ph
    festvox-suopuhe-lj festvox-suopuhe-mv festvox-ca-ona-hts festvox-italp16k festvox-itapc16k
    festival-hi festvox-hi-nsk festival-mr festvox-mr-nsk festival-te festvox-te-nsk
)
# Kept for independent evaluation: never part of training data (every
# asterisk-core-sounds-en* variant is the same voice).
reserved_patterns=(nexuiz-data 'asterisk-core-sounds-en*' redeclipse-data supertuxkart-data)

install_tools=1
[[ "${1:-}" == "--no-install" ]] && install_tools=0

if (( install_tools )); then
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y \
        --no-install-recommends "${tool_packages[@]}"
fi

missing=()
for pkg in "${speech_packages[@]}" "${noise_packages[@]}"; do
    for reserved in "${reserved_patterns[@]}"; do
        # shellcheck disable=SC2053  # the pattern is meant to match
        [[ "$pkg" == $reserved ]] && { echo "refusing reserved package $pkg" >&2; exit 1; }
    done
    dest="$cache/pkgs/$pkg"
    if [[ -f "$dest/.unpacked" ]]; then
        echo "have $pkg"
        continue
    fi
    policy="$(apt-cache policy "$pkg")"
    if [[ "$policy" != *"Candidate: "[0-9]* ]]; then
        echo "package $pkg is not available, skipped" >&2
        missing+=("$pkg")
        continue
    fi
    echo "fetching $pkg"
    (cd "$cache/debs" && apt-get download "$pkg")
    deb="$(ls -t "$cache/debs/${pkg}"_*.deb | head -n1)"
    rm -rf "$dest" && mkdir -p "$dest"
    dpkg-deb -x "$deb" "$dest"
    # Some games keep their sounds inside zip archives.
    while IFS= read -r -d '' zip; do
        unzip -qq -o "$zip" '*.ogg' '*.wav' -d "${zip%.zip}" || [[ $? == 11 ]]
    done < <(find "$dest" -type f -name '*.zip' -print0)
    # Only audio, the telephone prompts (G.722, GSM), the games' speech
    # containers and the licence texts are needed; drop the game data around them.
    find "$dest" -type f ! \( -iname '*.ogg' -o -iname '*.wav' -o -iname '*.flac' \
        -o -iname '*.mp3' -o -iname '*.opus' -o -iname '*.g722' -o -iname '*.gsm' \
        -o -name queen.1c -o -name copyright \) -delete
    find "$dest" -type l -delete
    find "$dest" -depth -type d -empty -delete
    mkdir -p "$dest"
    dpkg-deb -f "$deb" Package Version > "$dest/.unpacked"
    rm -f "$deb"
done

if (( ${#missing[@]} )); then
    echo "not available: ${missing[*]}" >&2
fi
echo "cache: $cache"
