#include "PluginProcessorEditor.h"

PluginProcessorEditor::PluginProcessorEditor (juce::AudioProcessor& p, EditorContext editorContext)
    : juce::AudioProcessorEditor (p),
      context (editorContext)
{
    setSize (742, 446);
}

PluginProcessorEditor::~PluginProcessorEditor() = default;

void PluginProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15161a));
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.setFont (22.0f);
    g.drawText (processor.getName(), getLocalBounds(), juce::Justification::centred);
}
