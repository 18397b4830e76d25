/* Runs speexdsp's noise suppressor over a raw mono 16-bit little-endian file
 * and writes the result in the same format:
 *   speex_driver RATE in.s16 out.s16
 * Frames of 20 ms; denoising only (no gain control or dereverberation; voice
 * detection is off by default), the suppressor's default maximum attenuation. */
#include <speex/speex_preprocess.h>

#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: %s RATE in.s16 out.s16\n", argv[0]);
        return 2;
    }
    const int rate = atoi(argv[1]);
    const int frame = rate / 50;
    if (frame <= 0)
    {
        fprintf(stderr, "bad rate %s\n", argv[1]);
        return 2;
    }
    FILE* in = fopen(argv[2], "rb");
    FILE* out = fopen(argv[3], "wb");
    if (in == NULL || out == NULL)
    {
        perror("speex_driver");
        return 1;
    }

    SpeexPreprocessState* state = speex_preprocess_state_init(frame, rate);
    int on = 1, off = 0;
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl(state, SPEEX_PREPROCESS_SET_DEREVERB, &off);

    spx_int16_t* buffer = calloc((size_t) frame, sizeof *buffer);
    size_t n;
    while ((n = fread(buffer, sizeof *buffer, (size_t) frame, in)) > 0)
    {
        for (size_t i = n; i < (size_t) frame; ++i)
            buffer[i] = 0;
        speex_preprocess_run(state, buffer);
        fwrite(buffer, sizeof *buffer, n, out);
    }

    free(buffer);
    speex_preprocess_state_destroy(state);
    fclose(in);
    return fclose(out) == 0 ? 0 : 1;
}
