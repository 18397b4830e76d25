# Compiles the voice-activity network's weights into the plug-in.
#
# The model is a raw little-endian float32 file with a .layout file beside it
# (training/train_vad.py writes both through training/export_weights.py). At
# build time tools/embed_weights.py turns it into a C++ source defining
# VAD::tcnWeightTexts(), which is added to the shared code target Orvalis2.
#
# ORVALIS2_VAD_MODEL selects the model file. By default it is the trained model,
# assets/models/vad_weights.f32, once that exists, and until then the seeded,
# untrained test model assets/models/vad_test_model.f32 (which the tests keep
# using as their reference model either way).

# The generator needs only the standard library; Debian's interpreter is preferred.
find_program(ORVALIS2_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ORVALIS2_PYTHON3)
    find_program(ORVALIS2_PYTHON3 python3 REQUIRED)
endif()

set(ORVALIS2_VAD_TEST_MODEL "${CMAKE_CURRENT_LIST_DIR}/../assets/models/vad_test_model.f32")
if(NOT DEFINED ORVALIS2_VAD_MODEL)
    set(ORVALIS2_VAD_MODEL "${CMAKE_CURRENT_LIST_DIR}/../assets/models/vad_weights.f32")
    if(NOT EXISTS "${ORVALIS2_VAD_MODEL}")
        set(ORVALIS2_VAD_MODEL "${ORVALIS2_VAD_TEST_MODEL}")
    endif()
endif()
get_filename_component(ORVALIS2_VAD_MODEL "${ORVALIS2_VAD_MODEL}" ABSOLUTE)
string(REGEX REPLACE "\\.f32$" ".layout" ORVALIS2_VAD_MODEL_LAYOUT "${ORVALIS2_VAD_MODEL}")
message(STATUS "Voice-activity model: ${ORVALIS2_VAD_MODEL}")

set(ORVALIS2_VAD_WEIGHTS_SOURCE "${CMAKE_CURRENT_BINARY_DIR}/generated/VoiceActivityWeights.cpp")
add_custom_command(
    OUTPUT "${ORVALIS2_VAD_WEIGHTS_SOURCE}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
    COMMAND "${ORVALIS2_PYTHON3}" "${CMAKE_CURRENT_LIST_DIR}/../tools/embed_weights.py"
            --model "${ORVALIS2_VAD_MODEL}"
            --function VAD::tcnWeightTexts
            --include vad/TCNWeightTexts.h
            --output "${ORVALIS2_VAD_WEIGHTS_SOURCE}"
    DEPENDS "${ORVALIS2_VAD_MODEL}" "${ORVALIS2_VAD_MODEL_LAYOUT}" "${CMAKE_CURRENT_LIST_DIR}/../tools/embed_weights.py"
    COMMENT "Embedding the voice-activity weights"
    VERBATIM)
target_sources(Orvalis2 PRIVATE "${ORVALIS2_VAD_WEIGHTS_SOURCE}")
