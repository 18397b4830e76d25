# Compiles a network's weights into the plug-in.
#
# A model is a raw little-endian float32 file with a .layout file beside it
# (training/export.py writes both). At build time tools/embed_weights.py
# turns it into a C++ source defining the family's weight-text function, which
# is added to the target given (the plug-in's shared code, Orvalis2, or a test
# build's own). Each family's weights.cmake defines the function that embeds
# its weights into a given target.
#
# ORVALIS2_<PREFIX>_MODEL selects the model file. By default it is the trained
# model, assets/models/<name>_weights.f32, and where that is missing the seeded,
# untrained test model.
#
# The test models are generated, not committed: tools/make_test_models.py
# writes <name>_test_model.f32 and .layout into ORVALIS2_TEST_MODEL_DIR, the
# same values PyTorch's default initialisation gives from the fixed seed. The
# tests use them as their reference models (target orvalis2_test_models).

# The generator needs only the standard library; Debian's interpreter is preferred.
find_program(ORVALIS2_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT ORVALIS2_PYTHON3)
    find_program(ORVALIS2_PYTHON3 python3 REQUIRED)
endif()

get_filename_component(ORVALIS2_EMBED_MODEL_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(ORVALIS2_TEST_MODEL_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated/models")
set(test_model_files)
foreach(name nr vad eq)
    list(APPEND test_model_files "${ORVALIS2_TEST_MODEL_DIR}/${name}_test_model.f32"
                                 "${ORVALIS2_TEST_MODEL_DIR}/${name}_test_model.layout")
endforeach()
set(test_model_generator "${ORVALIS2_EMBED_MODEL_ROOT}/tools/make_test_models.py")
add_custom_command(
    OUTPUT ${test_model_files}
    COMMAND "${ORVALIS2_PYTHON3}" "${test_model_generator}" --out-dir "${ORVALIS2_TEST_MODEL_DIR}"
    DEPENDS "${test_model_generator}"
    COMMENT "Generating the seeded test models"
    VERBATIM)
add_custom_target(orvalis2_test_models DEPENDS ${test_model_files})

function(orvalis2_embed_model)
    cmake_parse_arguments(ARG "" "TARGET;PREFIX;NAME;DESCRIPTION;FUNCTION;INCLUDE;SOURCE" "" ${ARGN})
    set(models "${ORVALIS2_EMBED_MODEL_ROOT}/assets/models")
    set(variable ORVALIS2_${ARG_PREFIX}_MODEL)

    if(DEFINED ${variable})
        set(model "${${variable}}")
    else()
        set(model "${models}/${ARG_NAME}_weights.f32")
        if(NOT EXISTS "${model}")
            set(model "${ORVALIS2_TEST_MODEL_DIR}/${ARG_NAME}_test_model.f32")
        endif()
    endif()
    get_filename_component(model "${model}" ABSOLUTE)
    string(REGEX REPLACE "\\.f32$" ".layout" layout "${model}")
    message(STATUS "${ARG_DESCRIPTION} model: ${model}")

    set(source "${CMAKE_CURRENT_BINARY_DIR}/generated/${ARG_SOURCE}")
    set(generator "${ORVALIS2_EMBED_MODEL_ROOT}/tools/embed_weights.py")
    add_custom_command(
        OUTPUT "${source}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/generated"
        COMMAND "${ORVALIS2_PYTHON3}" "${generator}"
                --model "${model}"
                --function ${ARG_FUNCTION}
                --include ${ARG_INCLUDE}
                --output "${source}"
        DEPENDS "${model}" "${layout}" "${generator}"
        COMMENT "Embedding the ${ARG_DESCRIPTION} weights"
        VERBATIM)
    target_sources(${ARG_TARGET} PRIVATE "${source}")
endfunction()
