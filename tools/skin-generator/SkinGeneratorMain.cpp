// Renders the plug-in's skin: the panel, its shadow, the power light and every filmstrip,
// as PNG files in the layout the skin cache reads. A file whose image has not changed
// is left as it was, so that the build has nothing to copy or redo for it.
//
//   sorvil-skin-generator OUTPUT_FOLDER [--preview PREVIEW.png]

#include "ControlArt.h"
#include "Filmstrips.h"
#include "PanelArt.h"
#include "PngFile.h"
#include "Preview.h"
#include "SkinPalette.h"

#include "processor/SkinCache.h"

#include <iostream>

namespace sorvil::skingen
{
namespace
{
constexpr int quarterCount = 4;
constexpr int stripFrames = 128;
constexpr int framesPerQuarter = stripFrames / quarterCount;

class SkinWriter
{
public:
    explicit SkinWriter (juce::File folder) : root (std::move (folder)) {}

    void write (const juce::Image& image, const juce::String& relativePath)
    {
        const auto file = root.getChildFile (relativePath);
        if (! writePngIfChanged (image, file))
        {
            std::cerr << "could not write " << file.getFullPathName() << '\n';
            failed = true;
        }
    }

    // A 128-frame strip in four files of 32 frames.
    void writeQuarters (const juce::String& stripName, juce::Rectangle<int> control, const FrameDrawer& draw)
    {
        for (int part = 0; part < quarterCount; ++part)
            write (renderFrames (control.getWidth(), control.getHeight(), part * framesPerQuarter, framesPerQuarter, draw),
                   strips() + skin::partFileName (stripName, part));
    }

    // A two-frame strip in one file: off, then on.
    void writePair (const juce::String& fileName, juce::Rectangle<int> control, const FrameDrawer& draw)
    {
        write (renderFrames (control.getWidth(), control.getHeight(), 0, 2, draw), strips() + fileName);
    }

    bool ok() const { return ! failed; }

private:
    static juce::String strips() { return juce::String (skin::filmstripFolderName) + "/"; }

    juce::File root;
    bool failed = false;
};

float proportionOf (int frame) { return (float) frame / (float) (stripFrames - 1); }

bool renderSkin (const juce::File& folder)
{
    const auto knobs = knobArt();
    if (knobs.empty())
    {
        std::cerr << "a knob of the editor's layout has no style\n";
        return false;
    }

    SkinWriter writer (folder);

    writer.write (renderBase(), skin::baseFileName);
    writer.write (renderShadow(), skin::shadowFileName);
    writer.write (renderPowerOn(), skin::powerOnFileName);

    for (const auto& knob : knobs)
        writer.writeQuarters (knob.stripName, knob.bounds, [&knob] (juce::Graphics& g, Area frame, int index) {
            drawKnob (g, frame, proportionOf (index), knob);
        });

    writer.writeQuarters (skin::sliderStripName, lookaheadRect, [] (juce::Graphics& g, Area frame, int index) {
        drawSliderFrame (g, frame, proportionOf (index));
    });

    writer.writePair (skin::toggleBypassFileName, autoGainRect, [] (juce::Graphics& g, Area frame, int index) {
        drawSwitch (g, frame, index == 1, palette::duck);
    });
    writer.writePair (skin::toggleListenFileName, listenRect, [] (juce::Graphics& g, Area frame, int index) {
        drawSwitch (g, frame, index == 1, palette::key);
    });
    writer.writePair (skin::selectorFileName, characterRect, [] (juce::Graphics& g, Area frame, int index) {
        drawSelector (g, frame, index == 1);
    });

    return writer.ok();
}
} // namespace
} // namespace sorvil::skingen

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    const auto previewAt = args.indexOf ("--preview");
    const auto preview = previewAt >= 0 && previewAt + 1 < args.size() ? args[previewAt + 1] : juce::String();
    if (previewAt >= 0)
        args.removeRange (previewAt, 2);

    if (args.size() != 1 || (previewAt >= 0 && preview.isEmpty()))
    {
        std::cerr << "usage: sorvil-skin-generator OUTPUT_FOLDER [--preview PREVIEW.png]\n";
        return 2;
    }

    // Text needs the framework's font machinery, which needs no display.
    juce::ScopedJuceInitialiser_GUI framework;

    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    if (! folder.createDirectory() || ! sorvil::skingen::renderSkin (folder))
        return 1;

    if (preview.isNotEmpty()
        && ! sorvil::skingen::writePreview (folder, juce::File::getCurrentWorkingDirectory().getChildFile (preview)))
    {
        std::cerr << "could not write the preview\n";
        return 1;
    }

    return 0;
}
