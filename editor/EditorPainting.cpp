// The editor's own drawing and its 33 ms refresh.
#include "PluginEditor.h"
#include "ui/FittedText.h"

namespace
{
namespace colours
{
const juce::Colour background { 0xFF0C0E13 };
const juce::Colour presetName { 0xFF4A4A4A };
const juce::Colour characterName { 0xFF3A3A3A };
const juce::Colour learnBanner { 0xEB37C8FF };
const juce::Colour confirmBanner { 0xEB46D38A };
const juce::Colour bannerText { 0xD9000000 };
const juce::Colour autoGainDisc { 0x80000000 };
} // namespace colours

float rawValue (const juce::AudioProcessorValueTreeState& apvts, const char* paramId, float fallback)
{
    // Reads the live value from the parameter's atomic; an id not in the tree gives the fallback
    // instead.
    const auto* raw = apvts.getRawParameterValue (paramId);
    return raw != nullptr ? raw->load() : fallback;
}

void drawWholeImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> target)
{
    // An invalid image, such as an unloaded skin part, draws nothing.
    if (image.isValid())
        g.drawImage (image, target.toFloat());
}

// The rectangle narrowed by `inset` on the left and on the right, never below 0 wide.
juce::Rectangle<float> insetHorizontally (juce::Rectangle<int> r, int inset)
{
    // For example a 142-wide box with inset 8 gives 126; a 10-wide box gives 0.
    return juce::Rectangle<int> (r.getX() + inset, r.getY(), juce::jmax (0, r.getWidth() - 2 * inset), r.getHeight())
        .toFloat();
}

float textHeight (int editorHeight, float factor, float minimum)
{
    // Text grows with the window but never below the minimum: at 820 high, 0.016 gives 13.12; at
    // 500 high it would give 8, raised to 10.
    return juce::jmax ((float) editorHeight * factor, minimum);
}
} // namespace

bool SorvilAudioProcessorEditor::isPowerOn() const
{
    // A missing bypass parameter reads as 0, so the power shows on.
    return rawValue (processor.apvts, sorvil::ids::bypass, 0.0f) < 0.5f;
}

bool SorvilAudioProcessorEditor::isAutoGainOn() const
{
    return rawValue (processor.apvts, sorvil::ids::autoGain, 0.0f) > 0.5f;
}

// The cached image is rebuilt only when its pixel size changes: a 700 by 980 window at scale 2
// needs 1400 by 1960.
const juce::Image& SorvilAudioProcessorEditor::artAtSize (float pixelScale)
{
    const auto width = juce::roundToInt ((float) getWidth() * pixelScale);
    const auto height = juce::roundToInt ((float) getHeight() * pixelScale);

    if (scaledArt.isValid() && scaledArt.getWidth() == width && scaledArt.getHeight() == height)
        return scaledArt;

    // Cleared first, so a zero size returns an invalid image and paint falls back to a plain fill.
    scaledArt = {};
    if (width <= 0 || height <= 0)
        return scaledArt;

    juce::Image art (juce::Image::RGB, width, height, false);
    juce::Graphics g (art);
    // Drawing stays in window coordinates; the transform maps them onto the image's physical
    // pixels.
    g.addTransform (juce::AffineTransform::scale (pixelScale));
    const auto fullArt = toScreen ({ 0, 0, designWidth, designHeight });
    g.fillAll (colours::background);
    drawWholeImage (g, processor.skin.base, fullArt);
    drawWholeImage (g, processor.skin.shadow, fullArt);
    scaledArt = art;
    return scaledArt;
}

void SorvilAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto& skin = processor.skin;

    // The visualizer repaints its area many times a second: rescaling the artwork
    // each time would cost more than everything else, so it is scaled once per size
    // (at the screen's own pixel density) and only copied here.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The image already holds the physical pixels, so it is drawn straight over the local bounds.
    if (const auto& art = artAtSize (pixelScale); art.isValid())
        g.drawImage (art, getLocalBounds().toFloat());
    else
        g.fillAll (colours::background);

    // The LED is not part of the cached image because it follows the bypass value.
    if (isPowerOn())
        drawWholeImage (g, skin.powerOn, toScreen (powerLedRect));

    paintPresetName (g);
    paintCharacterBox (g);
    // Last, so the banner lies over the preset name and the character box.
    paintBanner (g);
}

void SorvilAudioProcessorEditor::paintPresetName (juce::Graphics& g) const
{
    // Long names are squeezed, then drawn smaller, before they lose any letters.
    g.setColour (colours::presetName);
    sorvil::ui::drawFittedLine (g, processor.presetManager.currentName, presetNameFont(), presetNameArea(),
                                juce::Justification::centredLeft);
}

juce::Font SorvilAudioProcessorEditor::presetNameFont() const
{
    return juce::Font (textHeight (getHeight(), 0.016f, 10.0f));
}

juce::Rectangle<float> SorvilAudioProcessorEditor::presetNameArea() const
{
    return insetHorizontally (toScreen (presetBoxRect), 8);
}

void SorvilAudioProcessorEditor::paintCharacterBox (juce::Graphics& g) const
{
    const auto box = toScreen (characterRect);
    sorvil::skin::drawFrame (g, &processor.skin.selector, 0, box);

    // Truncated, not rounded: 1.9 is still "Opto".
    const auto last = sorvil::characterNames.size() - 1;
    // A value past the list shows the last name; a negative one shows the first.
    const auto index = juce::jlimit (0, last, (int) rawValue (processor.apvts, sorvil::ids::character, 0.0f));

    g.setColour (colours::characterName);
    g.setFont (juce::Font (textHeight (getHeight(), 0.017f, 10.0f), juce::Font::bold));
    g.drawText (sorvil::characterNames[index], insetHorizontally (box, 12), juce::Justification::centredLeft, true);
}

void SorvilAudioProcessorEditor::paintBanner (juce::Graphics& g) const
{
    if (statusText.isEmpty())
        return;

    // 5.2% of the window height: 820 high gives 42.64, rounded to 43.
    const auto bannerArea = juce::Rectangle<int> (0, 0, getWidth(),
                                                  juce::jmin (getHeight(), juce::roundToInt ((float) getHeight() * 0.052f)));

    // Counting ticks mean the confirmation; zero ticks mean the learn prompt.
    g.setColour (statusTicks > 0 ? colours::confirmBanner : colours::learnBanner);
    g.fillRect (bannerArea);
    g.setColour (colours::bannerText);
    g.setFont (juce::Font (textHeight (getHeight(), 0.02f, 12.0f), juce::Font::bold));
    g.drawText (statusText, bannerArea, juce::Justification::centred, true);
}

void SorvilAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    if (! isAutoGainOn())
        return;

    // Automatic makeup overrides the makeup knob: dim it.
    for (const auto& ctl : knobCtls)
    {
        if (ctl->knob.paramId != sorvil::ids::makeup)
            continue;

        const auto& b = ctl->bounds;
        // For makeup's bounds {700, 902, 58, 51} the centre is (729, 927) and the 48-unit disc
        // starts at (706, 907).
        const auto centreX = b.getX() + b.getWidth() / 2;
        const auto centreY = b.getY() + b.getHeight() / 2;

        g.setColour (colours::autoGainDisc);
        g.fillEllipse (toScreen ({ centreX - 23, centreY - 20, 48, 48 }).toFloat());
    }
}

void SorvilAudioProcessorEditor::timerCallback()
{
    for (auto& ctl : knobCtls)
        refreshValueLabel (ctl->valueLabel, ctl->knob.paramId);

    refreshValueLabel (lookaheadLabel, sorvil::ids::lookahead);

    const auto powerOn = isPowerOn();
    const auto autoGainOn = isAutoGainOn();

    // The whole editor repaints only when power or auto gain has changed, not on every tick.
    if (powerOn != lastPowerOn || autoGainOn != lastAutoGain)
    {
        lastPowerOn = powerOn;
        lastAutoGain = autoGainOn;
        repaint();
    }

    countBannerDown();
}

void SorvilAudioProcessorEditor::countBannerDown()
{
    // Zero ticks never count down; from 2 a tick leaves 1 and returns, and from 1 it reaches 0 and
    // clears.
    if (statusTicks <= 0 || --statusTicks > 0)
        return;

    statusText.clear();
    processor.midiLearn.cancelLearn();
    repaint();
}
