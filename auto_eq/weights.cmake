# Compiles the spectral-correction networks' weights into target (see
# cmake/EmbedModel.cmake): the recurrent network's 32 tensors followed by the
# band-parameter estimator's 6; the trained assets/models/eq_weights.f32 once it
# exists, else the seeded test model.
function(orvalis2_embed_eq_weights target)
    orvalis2_embed_model(TARGET ${target}
        PREFIX EQ NAME eq DESCRIPTION "spectral-correction"
        FUNCTION eqWeightTexts INCLUDE auto_eq/EQWeightTexts.h
        SOURCE SpectralCorrectionWeights.cpp)
endfunction()
