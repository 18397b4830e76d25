# The voice-activity network's weights (see cmake/EmbedModel.cmake): the
# trained assets/models/vad_weights.f32 once it exists, else the seeded test model.
orvalis2_embed_model(
    PREFIX VAD NAME vad DESCRIPTION "voice-activity"
    FUNCTION VAD::tcnWeightTexts INCLUDE vad/TCNWeightTexts.h
    SOURCE VoiceActivityWeights.cpp)
