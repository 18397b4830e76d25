# Compiles the spectral-correction networks' weights into the plug-in.
#
# The model is a raw little-endian float32 file with a .layout file beside it
# (training/export_weights.py eq writes both): the recurrent network's 32
# tensors followed by the band-parameter estimator's 6. At build time
# tools/embed_weights.py turns it into a C++ source defining eqWeightTexts(),
# which is added to the shared code target Orvalis2.
#
# ORVALIS2_EQ_MODEL selects the model file. By default it is the trained model,
# assets/models/eq_weights.f32, once that exists, and until then the seeded,
# untrained test model assets/models/eq_test_model.f32 (which the tests keep
# using as their reference model either way).

# The generator needs only the standard library; Debian's interpreter is preferred.
find_program(ORVALIS2_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ORVALIS2_PYTHON3)
    find_program(ORVALIS2_PYTHON3 python3 REQUIRED)
endif()

set(ORVALIS2_EQ_TEST_MODEL "${CMAKE_CURRENT_LIST_DIR}/../assets/models/eq_test_model.f32")
if(NOT DEFINED ORVALIS2_EQ_MODEL)
    set(ORVALIS2_EQ_MODEL "${CMAKE_CURRENT_LIST_DIR}/../assets/models/eq_weights.f32")
    if(NOT EXISTS "${ORVALIS2_EQ_MODEL}")
        set(ORVALIS2_EQ_MODEL "${ORVALIS2_EQ_TEST_MODEL}")
    endif()
endif()
get_filename_component(ORVALIS2_EQ_MODEL "${ORVALIS2_EQ_MODEL}" ABSOLUTE)
string(REGEX REPLACE "\\.f32$" ".layout" ORVALIS2_EQ_MODEL_LAYOUT "${ORVALIS2_EQ_MODEL}")
message(STATUS "Spectral-correction model: ${ORVALIS2_EQ_MODEL}")

set(ORVALIS2_EQ_WEIGHTS_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/generated/SpectralCorrectionWeights.cpp")
add_custom_command(
    OUTPUT "${ORVALIS2_EQ_WEIGHTS_SOURCE}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
    COMMAND "${ORVALIS2_PYTHON3}" "${CMAKE_CURRENT_LIST_DIR}/../tools/embed_weights.py"
            --model "${ORVALIS2_EQ_MODEL}"
            --function eqWeightTexts
            --include auto_eq/EQWeightTexts.h
            --output "${ORVALIS2_EQ_WEIGHTS_SOURCE}"
    DEPENDS "${ORVALIS2_EQ_MODEL}" "${ORVALIS2_EQ_MODEL_LAYOUT}" "${CMAKE_CURRENT_LIST_DIR}/../tools/embed_weights.py"
    COMMENT "Embedding the spectral-correction weights"
    VERBATIM)
target_sources(Orvalis2 PRIVATE "${ORVALIS2_EQ_WEIGHTS_SOURCE}")
