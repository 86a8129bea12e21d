/*
 * Implements the command-line render. run either renders the built-in demo to a fixed file name,
 * or parses the arguments into Options and passes them to renderFiles, which opens the inputs.
 * renderTo then checks the output and streams into a pending output, which takes OUT's place only
 * after the render, the writer's finish and the commit have all succeeded. Each step that fails
 * fills the one Failure message and returns nothing, and run turns that into the bad-input exit
 * code. Values, presets and the block size are checked while parsing, and a user preset file is
 * read then, so bad input stops before any audio file is opened.
 */
#include "Render.h"

#include "DemoSignal.h"
#include "processor/Parameters.h"
#include "processor/PresetManager.h"
#include "render/input/AudioFileInput.h"
#include "render/output/OutputTarget.h"
#include "render/output/PendingOutput.h"
#include "render/output/WavFileWriter.h"

#include <cmath>
#include <cstdlib>

namespace sorvil::render
{
namespace
{
// Upper bound shared by parseBlockSize and its error message.
constexpr int maxBlockSize = 65536;
// Below this the time taken is mostly setting up, and says nothing about speed.
constexpr double shortestTimedSeconds = 1.0;

// Exact, case-sensitive match against each ID in limits::all; null for an unknown ID.
const ParameterLimits* findParameter (const juce::String& id)
{
    for (const auto* limits : limits::all)
        if (id == limits->id)
            return limits;
    return nullptr;
}

// The whole text must be one finite number.
std::optional<float> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    // strtod must consume the whole text, so "12dB" is refused. "inf" and "nan" parse but fail the
    // finiteness test. The float test refuses values finite as double but not as float, such as
    // 1e39.
    const double value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value) || ! std::isfinite ((float) value))
        return std::nullopt;
    return (float) value;
}

bool isSwitch (const ParameterLimits& limits)
{
    // Compared by address, so only these three limits objects count as switches.
    return &limits == &limits::bypass || &limits == &limits::autoGain || &limits == &limits::listen;
}

// Words a user may type instead of a number: the character by name, switches as on/off.
std::optional<float> parseWord (const ParameterLimits& limits, const juce::String& text)
{
    const auto word = text.trim();
    if (&limits == &limits::character)
    {
        // The second argument asks for a case-insensitive match, so "fet" finds the same index as
        // "FET"; that index becomes the value.
        const int index = characterNames.indexOf (word, true);
        if (index >= 0)
            return (float) index;
    }
    // Switches accept only "on" and "off" here, in any case; other words fall through to nothing.
    if (isSwitch (limits))
    {
        if (word.equalsIgnoreCase ("on"))
            return 1.0f;
        if (word.equalsIgnoreCase ("off"))
            return 0.0f;
    }
    return std::nullopt;
}

// The demo's audio, already in memory.
class BufferSource : public AudioSource
{
public:
    // Holds a reference, so the buffer must outlive the source; renderDemo keeps the demo alive
    // until its render returns.
    explicit BufferSource (const juce::AudioBuffer<float>& audio) : source (audio) {}

    bool read (juce::AudioBuffer<float>& block, int numSamples, Failure&) override
    {
        // Clamped between 0 and numSamples: with 1000 samples, position 900 and a 512-sample
        // block, 100 are copied and 412 cleared; past the end nothing is copied and the whole
        // block is cleared.
        const int available = juce::jlimit (0, numSamples, source.getNumSamples() - position);
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
        {
            // A channel the source lacks takes its last channel, so a mono source fills both
            // channels of a stereo block.
            block.copyFrom (ch, 0, source, juce::jmin (ch, source.getNumChannels() - 1), position, available);
            block.clear (ch, available, numSamples - available);
        }
        position += available;
        // Reading from memory cannot fail; failure is left untouched.
        return true;
    }

private:
    const juce::AudioBuffer<float>& source;
    int position = 0;
};

// Reads a user preset file, the one time it is read: the render applies what it held.
bool readUserPreset (const SystemPath& path, PresetChoice& preset, Failure& failure)
{
    const auto read = PresetManager::readPresetFile (path);
    // An invalid tree means the file was refused; read.problem holds the reason, which becomes
    // part of the message.
    if (! read.tree.isValid())
    {
        failure.message = "preset file " + read.problem + ": " + path.describe();
        return false;
    }
    preset.file = path;
    preset.fileContents = read.tree;
    // renderFiles later adds this identity to the inputs passed to checkOutputTarget, under the
    // name "the preset file".
    preset.fileIdentity = read.identity;
    return true;
}

// Checks OUT, then streams into a pending output that replaces it once complete.
std::optional<Report> renderTo (const SystemPath& output, const std::vector<NamedInput>& inputs,
                                const StreamLayout& layout, const PresetChoice& preset,
                                const std::vector<ParameterSetting>& settings, AudioSource& main, AudioSource* key,
                                Failure& failure)
{
    const auto target = checkOutputTarget (output, inputs, failure);
    if (! target)
        return std::nullopt;
    const auto pending = PendingOutput::create (*target, failure);
    if (pending == nullptr)
        return std::nullopt;

    // The writer writes to the pending file's descriptor, not to OUT, and is given OUT's described
    // name.
    WavFileWriter writer (pending->getDescriptor(), output.describe(), layout.sampleRate, layout.mainChannels);
    const auto report = renderStream (layout, preset, settings, main, key, writer, failure);
    // Short-circuit order: finish runs only after a complete render, and commit only after finish.
    // On any failure nothing is committed, so an existing OUT is not replaced.
    if (! report || ! writer.finish (failure) || ! pending->commit (failure))
        return std::nullopt;
    return report;
}

// An argument that is text (an option, a value, a preset's name) as it is; one
// that is not UTF-8 as visibleText shows it, which no option, number or name
// matches, so that messages show its bytes.
juce::String textOf (const std::string& arg)
{
    return isWellFormedUtf8 (arg) ? juce::String::fromUTF8 (arg.data(), (int) arg.size()) : visibleText (arg);
}

// Options followed by a value: the next argument, whatever it looks like.
bool takesValue (const std::string& arg)
{
    // asksForHelp and parseArguments both use this list, so both skip the same values.
    return arg == "--key" || arg == "-o" || arg == "--output" || arg == "--set" || arg == "--block"
           || arg == "--preset" || arg == "--preset-file";
}

// -h or --help where an option may stand, never as an option's value (-o -h names a file).
bool asksForHelp (const Arguments& args)
{
    // In "-o -h" the -h is skipped as the value of -o; in "--bogus -h" it still asks for help.
    for (size_t i = 0; i < args.size(); ++i)
    {
        if (takesValue (args[i]))
            ++i;
        else if (args[i] == "-h" || args[i] == "--help")
            return true;
    }
    return false;
}

// "out/", "out/." or "..": a folder, whatever is or is not there yet.
bool namesFolder (const std::string& path)
{
    // "out/" has an empty last name, "out/." has "." and ".." itself has ".."; "out" is taken as a
    // file.
    const auto last = SystemPath (path).name();
    return last.empty() || last == "." || last == "..";
}

std::optional<int> parseBlockSize (const juce::String& text)
{
    // Digits only, at most six of them, so getIntValue cannot overflow; a sign is refused, "0"
    // fails the range test, and "065536" is accepted as 65536.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 6)
        return std::nullopt;
    const int value = text.getIntValue();
    if (value < 1 || value > maxBlockSize)
        return std::nullopt;
    return value;
}
} // namespace

//==============================================================================
juce::String usage()
{
    return "usage: sorvil-render MAIN [--key KEY] -o OUT [--preset NAME | --preset-file FILE]\n"
           "                    [--set id=value ...] [--block N]\n"
           "       sorvil-render            (renders the built-in demo to ./sorvil-demo.wav)\n"
           "  MAIN, KEY   WAV or AIFF files, mono or stereo, at the same sample rate (up to\n"
           "              768 kHz), with 8, 16, 24 or 32-bit integer or 32-bit float samples;\n"
           "              a key shorter than MAIN is padded with silence\n"
           "  -o OUT      32-bit float WAV (RF64 past 4 GiB), lined up with MAIN (the lookahead\n"
           "              is compensated); an existing OUT is replaced once the render is\n"
           "              complete, keeping its permissions (a link at OUT: the file it leads to)\n"
           "  --set       a parameter by ID in its own unit, e.g. focus=120 threshold=-30\n"
           "              character=FET bypass=on; repeat for more\n"
           "  --block N   block size in samples, 1 to 65536 (default 512)\n"
           "  --preset NAME       a factory preset by name, or by its index 0 to 249\n"
           "  --preset-file FILE  a user preset file (.sorvil)\n"
           "              one preset at most; it is applied before any --set\n";
}

std::optional<ParameterSetting> parseSetting (const juce::String& text, Failure& failure)
{
    // indexOfChar gives -1 when there is no '=', and 0 when the ID is empty ("=5"); both are
    // refused. Only the first '=' splits, so "a=b=c" has the value "b=c".
    const int equals = text.indexOfChar ('=');
    if (equals <= 0)
    {
        failure.message = "--set needs id=value, got '" + text + "'";
        return std::nullopt;
    }
    // Only the ID is trimmed here; parseNumber and parseWord trim the value themselves.
    const auto id = text.substring (0, equals).trim();
    const auto valueText = text.substring (equals + 1);
    const auto* limits = findParameter (id);
    if (limits == nullptr)
    {
        juce::StringArray known;
        for (const auto* l : limits::all)
            known.add (l->id);
        failure.message = "unknown parameter ID '" + id + "'; known IDs: " + known.joinIntoString (", ");
        return std::nullopt;
    }

    // A number is tried first, so character=2 takes index 2 directly. Values outside the
    // parameter's range are kept, and run reports them.
    auto value = parseNumber (valueText);
    if (! value)
        value = parseWord (*limits, valueText);
    if (! value)
    {
        failure.message = "value of '" + id + "' is not a finite number: '" + valueText + "'";
        return std::nullopt;
    }
    return ParameterSetting { id, *value };
}

std::optional<int> findFactoryPreset (const juce::String& nameOrIndex, Failure& failure)
{
    // Three passes: exact name, then a plain index, then a name in any case. A preset whose name
    // is all digits is found by name before its text is read as an index.
    const auto& presets = factoryPresets();
    const auto text = nameOrIndex.trim();
    for (size_t i = 0; i < presets.size(); ++i)
        if (text == presets[i].name)
            return (int) i;

    // At most three digits keeps getIntValue small; "7" gives 7 when there are more than seven
    // presets.
    if (text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 3
        && text.getIntValue() < (int) presets.size())
        return text.getIntValue();

    for (size_t i = 0; i < presets.size(); ++i)
        if (text.equalsIgnoreCase (presets[i].name))
            return (int) i;

    // The message quotes the text as given, untrimmed.
    failure.message = "unknown factory preset '" + nameOrIndex + "'; give a name such as \"Init\" or an index from 0 to "
                      + juce::String ((int) presets.size() - 1);
    return std::nullopt;
}

std::optional<Options> parseArguments (const Arguments& args, Failure& failure)
{
    Options options;
    bool haveMain = false;
    // Each argument is either an option that takes the next one as its value, an unknown dash
    // option, or the main file. A lone "-" is too short for the option test and is taken as a file
    // name.
    for (size_t i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        if (takesValue (arg))
        {
            // An option that takes a value cannot come last.
            if (i + 1 >= args.size())
            {
                failure.message = textOf (arg) + " needs a value";
                return std::nullopt;
            }
            const auto& value = args[++i];
            if (arg == "--key")
            {
                // --key, -o and the preset may each be given once; each --set adds a setting in
                // the order given.
                if (options.key)
                {
                    failure.message = "--key given twice; give one key file";
                    return std::nullopt;
                }
                options.key = SystemPath (value);
            }
            else if (arg == "-o" || arg == "--output")
            {
                if (! options.output.isEmpty())
                {
                    failure.message = "-o given twice; give one output file";
                    return std::nullopt;
                }
                if (namesFolder (value))
                {
                    failure.message = "output path names a folder, not a file: " + visibleText (value);
                    return std::nullopt;
                }
                options.output = SystemPath (value);
            }
            else if (arg == "--set")
            {
                // A value that is not UTF-8 arrives as its visibleText, which matches no ID or
                // word, so the error shows its bytes.
                auto setting = parseSetting (textOf (value), failure);
                if (! setting)
                    return std::nullopt;
                options.settings.push_back (*setting);
            }
            else if (arg == "--preset" || arg == "--preset-file")
            {
                // The two preset options share one slot: either a factory index already chosen or
                // a file already read refuses the second.
                if (options.preset.factoryIndex >= 0 || ! options.preset.file.isEmpty())
                {
                    failure.message = "give one preset at most (--preset or --preset-file)";
                    return std::nullopt;
                }
                if (arg == "--preset")
                {
                    const auto index = findFactoryPreset (textOf (value), failure);
                    if (! index)
                        return std::nullopt;
                    options.preset.factoryIndex = *index;
                }
                else if (! readUserPreset (SystemPath (value), options.preset, failure))
                {
                    return std::nullopt;
                }
            }
            else if (arg == "--block")
            {
                const auto block = parseBlockSize (textOf (value));
                if (! block)
                {
                    failure.message = "--block needs a whole number of samples from 1 to " + juce::String (maxBlockSize)
                                      + ", got '" + textOf (value) + "'";
                    return std::nullopt;
                }
                options.blockSize = *block;
            }
        }
        else if (arg.size() > 1 && arg.front() == '-')
        {
            failure.message = "unknown option '" + textOf (arg) + "'";
            return std::nullopt;
        }
        else if (! haveMain)
        {
            options.main = SystemPath (arg);
            haveMain = true;
        }
        else
        {
            // The message shows only the last name of the first main file.
            failure.message = "more than one main file given ('" + visibleText (options.main.name()) + "' and '"
                              + visibleText (arg) + "')";
            return std::nullopt;
        }
    }

    // Checked after the loop, so the options may come in any order.
    if (! haveMain)
    {
        failure.message = "no main audio file given";
        return std::nullopt;
    }
    if (options.output.isEmpty())
    {
        failure.message = "no output file given (-o OUT)";
        return std::nullopt;
    }
    return options;
}

//==============================================================================
std::optional<Report> renderFiles (const Options& options, Failure& failure)
{
    // The main file is opened first; its rate, channels and length set the layout.
    const auto main = AudioFileInput::open (options.main, "main audio", failure);
    if (main == nullptr)
        return std::nullopt;

    std::vector<NamedInput> inputs { { main->getIdentity(), "the main audio file" } };
    std::unique_ptr<AudioFileInput> key;
    if (options.key)
    {
        key = AudioFileInput::open (*options.key, "key audio", failure);
        if (key == nullptr)
            return std::nullopt;
        // The rates must match exactly; the key's channel count may differ from the main file's.
        if (key->getSampleRate() != main->getSampleRate())
        {
            failure.message = "sample rates differ: main " + describeSampleRate (main->getSampleRate()) + " ("
                              + options.main.describe() + "), key " + describeSampleRate (key->getSampleRate())
                              + " (" + options.key->describe() + ")";
            return std::nullopt;
        }
        inputs.push_back ({ key->getIdentity(), "the key audio file" });
    }
    // Added only when a user preset file was read.
    if (options.preset.fileContents.isValid())
        inputs.push_back ({ options.preset.fileIdentity, "the preset file" });

    StreamLayout layout;
    layout.sampleRate = main->getSampleRate();
    layout.mainChannels = main->getNumChannels();
    layout.keyChannels = key != nullptr ? key->getNumChannels() : 0;
    layout.length = main->getLengthInSamples();
    layout.blockSize = options.blockSize;
    // key.get() is null when no key was given.
    auto report = renderTo (options.output, inputs, layout, options.preset, options.settings, *main, key.get(), failure);
    // Notes are added only to a successful report, the main file's first and then the key's.
    for (const auto* input : { main.get(), key.get() })
        if (report && input != nullptr && input->getNote().isNotEmpty())
            report->notes.add (input->getNote());
    return report;
}

std::optional<Report> renderDemo (const SystemPath& output, Failure& failure)
{
    // demo lives until this function returns, as the two BufferSources refer to its buffers.
    const auto demo = makeDemoSignal();
    BufferSource bass (demo.bass), kick (demo.kick);
    StreamLayout layout;
    layout.sampleRate = demoSampleRate;
    layout.mainChannels = demo.bass.getNumChannels();
    layout.keyChannels = demo.kick.getNumChannels();
    layout.length = demo.bass.getNumSamples();
    layout.blockSize = defaultBlockSize;
    // No inputs to check against, the default preset choice and no settings.
    return renderTo (output, {}, layout, {}, {}, bass, &kick, failure);
}

juce::String describeReport (const Report& r)
{
    // A zero rate gives a latency of 0 ms rather than a division by zero.
    const double latencyMs = r.sampleRate > 0.0 ? 1000.0 * r.latencySamples / r.sampleRate : 0.0;
    juce::String text;
    text << "latency: " << r.latencySamples << " samples (" << juce::String (latencyMs, 2) << " ms), compensated\n";
    text << "duration: " << juce::String (r.durationSeconds, 3) << " s at " << describeSampleRate (r.sampleRate) << "\n";
    text << "largest gain reduction: " << juce::String (r.maxGainReductionDb, 1) << " dB\n";
    // Below a second nothing is measured. A factor of 0.05 prints as 20.0x faster; jmax keeps a
    // factor of 0 from dividing by zero.
    if (r.durationSeconds < shortestTimedSeconds)
        text << "real-time factor: not measured for less than a second of audio\n";
    else if (r.realTimeFactor < 1.0)
        text << "real-time factor: " << juce::String (r.realTimeFactor, 4) << " ("
             << juce::String (1.0 / juce::jmax (r.realTimeFactor, 1.0e-9), 1) << "x faster than real time)\n";
    else
        text << "real-time factor: " << juce::String (r.realTimeFactor, 2) << " (slower than real time)\n";
    return text;
}

int run (const Arguments& args, std::ostream& out, std::ostream& err)
{
    // Help wins over every other argument, including bad ones.
    if (asksForHelp (args))
    {
        out << usage();
        return exitOk;
    }

    Failure failure;
    if (args.empty())
    {
        // The demo file is a relative name, so it goes to the current folder, and describe shows
        // that folder in front of it.
        const SystemPath target (demoFileName);
        out << "rendering the built-in demo (synthesised bass line keyed by a four-on-the-floor kick)\n";
        const auto report = renderDemo (target, failure);
        if (! report)
        {
            err << "sorvil-render: " << failure.message << "\n";
            return exitBadInput;
        }
        out << describeReport (*report) << "wrote " << target.describe() << "\n";
        return exitOk;
    }

    const auto options = parseArguments (args, failure);
    if (! options)
    {
        // A parse failure prints the usage after the message; a failed render prints only the
        // message.
        err << "sorvil-render: " << failure.message << "\n" << usage();
        return exitBadInput;
    }

    if (options->preset.factoryIndex >= 0)
        out << "preset: " << factoryPresets()[(size_t) options->preset.factoryIndex].name << "\n";
    if (! options->preset.file.isEmpty())
        out << "preset file: " << options->preset.file.describe() << "\n";

    // Out-of-range values are only noted, not refused; the null test guards the lookup, though
    // parseSetting already refused unknown IDs.
    for (const auto& s : options->settings)
        if (const auto* l = findParameter (s.id); l != nullptr && (s.value < l->start || s.value > l->end))
            out << "note: " << s.id << "=" << s.value << " is outside " << l->start << " to " << l->end
                << "; the parameter limits it\n";

    const auto report = renderFiles (*options, failure);
    if (! report)
    {
        err << "sorvil-render: " << failure.message << "\n";
        return exitBadInput;
    }
    // Notes go to the error stream, and only after a successful render.
    for (const auto& note : report->notes)
        err << "sorvil-render: note: " << note << "\n";
    out << describeReport (*report) << "wrote " << options->output.describe() << "\n";
    return exitOk;
}
} // namespace sorvil::render
