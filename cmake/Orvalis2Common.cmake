# Settings shared by the main build (the root CMakeLists.txt) and the sanitizer
# builds of tests/asan and tests/tsan: the language standard, the packages the
# code is built on, the framework's configuration, the list of the plug-in's
# own sources and how a target is given them.
include_guard(GLOBAL)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

find_package(JUCE 7.0.5 REQUIRED CONFIG)
find_package(Eigen3 3.4 REQUIRED NO_MODULE)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFTW3F REQUIRED IMPORTED_TARGET fftw3f)

get_filename_component(ORVALIS2_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

# The framework's configuration: no features the plug-in does not use.
set(ORVALIS2_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_MODAL_LOOPS_PERMITTED=1)

# The plug-in's own code: every source of the subsystem folders.
set(ORVALIS2_SOURCE_GLOBS)
foreach(folder plugin engine neural noise_reduction vad auto_eq ui/kit ui/editor)
    list(APPEND ORVALIS2_SOURCE_GLOBS "${ORVALIS2_ROOT}/${folder}/*.cpp" "${ORVALIS2_ROOT}/${folder}/*.h")
endforeach()
file(GLOB_RECURSE ORVALIS2_SOURCES CONFIGURE_DEPENDS ${ORVALIS2_SOURCE_GLOBS})

# Adds the given sources of the plug-in's own code to target, with the
# framework's configuration and the source root as include directory (PUBLIC,
# for the programs that use the target's code). The networks' AVX2 kernels are
# built for AVX2 and FMA and called only on processors that have them;
# everything else keeps the baseline instruction set. Call it from the folder
# that creates target, where the kernels' options apply.
function(orvalis2_add_own_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    target_include_directories(${target} PUBLIC "${ORVALIS2_ROOT}")
    target_compile_definitions(${target} PUBLIC ${ORVALIS2_JUCE_DEFINITIONS})
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
        set_source_files_properties("${ORVALIS2_ROOT}/neural/kernels/ProductKernelAvx2.cpp"
            PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma")
    endif()
endfunction()

# Programs other than the plug-in (tools, tests, benchmarks) link the static
# library of shared code (the plug-in's, Orvalis2, unless another is named), so
# the framework's modules compile once and only the objects a program uses are
# linked.
function(orvalis2_use_shared_code target)
    set(code Orvalis2)
    if(ARGC GREATER 1)
        set(code ${ARGV1})
    endif()
    target_link_libraries(${target} PRIVATE ${code})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${code},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${code},COMPILE_DEFINITIONS>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${code},COMPILE_OPTIONS>)
endfunction()
