/*
 * Each store call sets the field first and then writes the same choice to the settings store: Auto
 * is 0 in memory and empty text in the store.
 */
#include "ScalingManager.h"

#include "ui/context/EditorScale.h"

#include "core/SettingsManager.h"

ScalingManager::ScalingManager()
    : storedScalePercent (EditorScale::parseStoredScale (SettingsManager::getValue (SettingsKeys::editorScale)))
{
}

void ScalingManager::storeChoice (int percent)
{
    storedScalePercent = EditorScale::roundToStep (percent);
    SettingsManager::setValue (SettingsKeys::editorScale, juce::String (storedScalePercent));
}

void ScalingManager::storeAuto()
{
    storedScalePercent = 0;
    SettingsManager::setValue (SettingsKeys::editorScale, {});
}
