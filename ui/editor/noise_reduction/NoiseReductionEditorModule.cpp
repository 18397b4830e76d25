/*
 * Wraps the noise-reduction content in the shared module frame, passing setModule the panel title,
 * the parameter that switches the module on and off, its tooltip and the embedded icon with its
 * byte size.
 */
#include "ui/editor/noise_reduction/NoiseReductionEditorModule.h"

#include "engine/ParameterIDs.h"
#include "ui/editor/noise_reduction/NoiseReductionEditor.h"

#include <BinaryData.h>

NoiseReductionEditorModule::NoiseReductionEditorModule(NoiseReductionUIContext& context)
{
    setModule(std::make_unique<NoiseReductionEditor>(context), *context.valueTreeState,
              { "Noise Reduction", ParameterIDs::noiseReductionEnabled, "Enable/disable Noise Reduction module.",
                BinaryData::noise_reduction_icon_png, BinaryData::noise_reduction_icon_pngSize });
}

NoiseReductionEditorModule::~NoiseReductionEditorModule() = default;
