# The noise-reduction network's weights (see cmake/EmbedModel.cmake): the
# trained assets/models/nr_weights.f32 once it exists, else the seeded test model.
orvalis2_embed_model(
    PREFIX NR NAME nr DESCRIPTION "noise-reduction"
    FUNCTION NoiseReduction::tcnWeightTexts INCLUDE noise_reduction/TCNWeightTexts.h
    SOURCE NoiseReductionWeights.cpp)
