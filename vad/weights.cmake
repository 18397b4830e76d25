# Compiles the voice-activity network's weights into target (see
# cmake/EmbedModel.cmake): the trained assets/models/vad_weights.f32 once it
# exists, else the seeded test model.
function(orvalis2_embed_vad_weights target)
    orvalis2_embed_model(TARGET ${target}
        PREFIX VAD NAME vad DESCRIPTION "voice-activity"
        FUNCTION VAD::tcnWeightTexts INCLUDE vad/TCNWeightTexts.h
        SOURCE VoiceActivityWeights.cpp)
endfunction()
