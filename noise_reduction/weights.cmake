# Compiles the noise-reduction network's weights into the plug-in.
#
# The model is a raw little-endian float32 file with a .layout file beside it
# (training/export_weights.py writes both). At build time tools/embed_weights.py
# turns it into a C++ source defining NoiseReduction::tcnWeightTexts(), which is
# added to the shared code target Orvalis2.
#
# ORVALIS2_NR_MODEL selects the model file. By default it is the trained model,
# assets/models/nr_weights.f32, once that exists, and until then the seeded,
# untrained test model assets/models/nr_test_model.f32 (which the tests keep
# using as their reference model either way).

# The generator needs only the standard library; Debian's interpreter is preferred.
find_program(ORVALIS2_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ORVALIS2_PYTHON3)
    find_program(ORVALIS2_PYTHON3 python3 REQUIRED)
endif()

set(ORVALIS2_NR_TEST_MODEL "${CMAKE_CURRENT_LIST_DIR}/../assets/models/nr_test_model.f32")
if(NOT DEFINED ORVALIS2_NR_MODEL)
    set(ORVALIS2_NR_MODEL "${CMAKE_CURRENT_LIST_DIR}/../assets/models/nr_weights.f32")
    if(NOT EXISTS "${ORVALIS2_NR_MODEL}")
        set(ORVALIS2_NR_MODEL "${ORVALIS2_NR_TEST_MODEL}")
    endif()
endif()
get_filename_component(ORVALIS2_NR_MODEL "${ORVALIS2_NR_MODEL}" ABSOLUTE)
string(REGEX REPLACE "\\.f32$" ".layout" ORVALIS2_NR_MODEL_LAYOUT "${ORVALIS2_NR_MODEL}")
message(STATUS "Noise-reduction model: ${ORVALIS2_NR_MODEL}")

set(ORVALIS2_NR_WEIGHTS_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/generated/NoiseReductionWeights.cpp")
add_custom_command(
    OUTPUT "${ORVALIS2_NR_WEIGHTS_SOURCE}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
    COMMAND "${ORVALIS2_PYTHON3}" "${CMAKE_CURRENT_LIST_DIR}/../tools/embed_weights.py"
            --model "${ORVALIS2_NR_MODEL}"
            --function NoiseReduction::tcnWeightTexts
            --include noise_reduction/TCNWeightTexts.h
            --output "${ORVALIS2_NR_WEIGHTS_SOURCE}"
    DEPENDS "${ORVALIS2_NR_MODEL}" "${ORVALIS2_NR_MODEL_LAYOUT}" "${CMAKE_CURRENT_LIST_DIR}/../tools/embed_weights.py"
    COMMENT "Embedding the noise-reduction weights"
    VERBATIM)
target_sources(Orvalis2 PRIVATE "${ORVALIS2_NR_WEIGHTS_SOURCE}")
