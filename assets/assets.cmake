# Compiles the editor's fonts, pictures and icons into the static library
# Orvalis2Assets, which the code that draws them links.
#
# Every file below becomes a byte array and its length in the namespace
# BinaryData (header BinaryData.h), named after the file: Roboto-Regular.ttf is
# BinaryData::RobotoRegular_ttf with BinaryData::RobotoRegular_ttfSize.
# The pictures in images/ are rendered from the sources in art/ by
# tools/assets/render_assets.sh; the build uses the committed results.

set(ORVALIS2_ASSET_FILES
    ${CMAKE_CURRENT_LIST_DIR}/fonts/Roboto-Regular.ttf
    ${CMAKE_CURRENT_LIST_DIR}/fonts/Montserrat-Bold.ttf
    ${CMAKE_CURRENT_LIST_DIR}/images/background.jpg
    ${CMAKE_CURRENT_LIST_DIR}/images/quarvel_logo.png
    ${CMAKE_CURRENT_LIST_DIR}/images/noise_reduction_icon.png
    ${CMAKE_CURRENT_LIST_DIR}/images/dynamics_icon.png
    ${CMAKE_CURRENT_LIST_DIR}/images/spectral_correction_icon.png
    ${CMAKE_CURRENT_LIST_DIR}/images/loudness_icon.png
    ${CMAKE_CURRENT_LIST_DIR}/icons/freeze.svg
    ${CMAKE_CURRENT_LIST_DIR}/icons/automatic_mode.svg
    ${CMAKE_CURRENT_LIST_DIR}/icons/bypass_off.svg
    ${CMAKE_CURRENT_LIST_DIR}/icons/bypass_on.svg
    ${CMAKE_CURRENT_LIST_DIR}/icons/reset_normal.svg
    ${CMAKE_CURRENT_LIST_DIR}/icons/reset_over.svg
    ${CMAKE_CURRENT_LIST_DIR}/icons/reset_down.svg)

juce_add_binary_data(Orvalis2Assets SOURCES ${ORVALIS2_ASSET_FILES})

# The framework's rule depends on the list of files only; regenerate the data
# when one of the files changes too.
add_custom_command(OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_Orvalis2Assets/JuceLibraryCode/BinaryData.h"
    APPEND DEPENDS ${ORVALIS2_ASSET_FILES})
