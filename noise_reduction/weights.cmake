# Compiles the noise-reduction network's weights into target (see
# cmake/EmbedModel.cmake): the trained assets/models/nr_weights.f32 once it
# exists, else the seeded test model.
function(orvalis2_embed_nr_weights target)
    orvalis2_embed_model(TARGET ${target}
        PREFIX NR NAME nr DESCRIPTION "noise-reduction"
        FUNCTION NoiseReduction::tcnWeightTexts INCLUDE noise_reduction/TCNWeightTexts.h
        SOURCE NoiseReductionWeights.cpp)
endfunction()
