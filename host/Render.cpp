/*
 * Turns the command-line arguments into Options, reads the main and optional key audio, runs them
 * offline through a HostStandIn and writes the result as a 32-bit float WAV with a short report.
 * The render path is run → parseArguments → renderFiles → readAudioFile → processAudio → writeWav;
 * with no arguments, run renders the built-in demo instead. processAudio applies the preset before
 * the --set values, so settings override the preset. It lines the output up with the input by
 * feeding the latency's worth of extra silence and dropping that many leading samples. Every
 * failure is reported through the shared Failure message and ends in exitBadInput.
 */
#include "Render.h"

#include "DemoSignal.h"
#include "HostStandIn.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace sorvil::render
{
namespace
{
constexpr int maxBlockSize = 65536;
constexpr int maxChannels = 2;
constexpr int outputBitDepth = 32; // 32-bit float WAV
// A fresh processor ramps its input and output gains up from 0 over 20 ms; the
// render lets that happen on silence before the audio starts.
constexpr double startupFadeSeconds = 0.02;

// Linear search over limits::all by exact, case-sensitive ID; nullptr when no parameter matches.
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
    // Surrounding spaces are allowed, so " -30 " reads as -30; an empty or all-space value is
    // rejected rather than read as 0.
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    // strtod must consume every character, so "12dB" stops at 'd' and fails. The float check also
    // rejects values that are finite as a double but overflow a float, such as 1e39.
    if (end != utf8.c_str() + utf8.size() || ! std::isfinite (value) || ! std::isfinite ((float) value))
        return std::nullopt;
    return (float) value;
}

bool isSwitch (const ParameterLimits& limits)
{
    // Compares addresses, not IDs, so only these three limit objects count as switches.
    return &limits == &limits::bypass || &limits == &limits::autoGain || &limits == &limits::listen;
}

// Words a user may type instead of a number: the character by name, switches as on/off.
std::optional<float> parseWord (const ParameterLimits& limits, const juce::String& text)
{
    const auto word = text.trim();
    if (&limits == &limits::character)
    {
        // The second argument makes the match case-insensitive, so "fet" finds the same character
        // as "FET"; the character's index becomes the value.
        const int index = characterNames.indexOf (word, true);
        if (index >= 0)
            return (float) index;
    }
    // A word that fits neither case, such as "on" for a non-switch parameter, falls through to
    // nullopt, and parseSetting reports it as not a number.
    if (isSwitch (limits))
    {
        if (word.equalsIgnoreCase ("on"))
            return 1.0f;
        if (word.equalsIgnoreCase ("off"))
            return 0.0f;
    }
    return std::nullopt;
}

bool sameFile (const juce::File& a, const juce::File& b)
{
    // Identical paths match at once; the filesystem checks below catch the same file under another
    // spelling.
    if (a == b)
        return true;
    std::error_code ec;
    const std::filesystem::path pa (a.getFullPathName().toStdString()), pb (b.getFullPathName().toStdString());
    // Equivalent compares the actual files, so a link to an input counts as that input; this needs
    // both paths to exist.
    if (std::filesystem::exists (pa, ec) && std::filesystem::exists (pb, ec))
        return std::filesystem::equivalent (pa, pb, ec);
    // The usual case, because the output does not exist yet: both paths are normalised and
    // compared, so "./in.wav" and "dir/../in.wav" match. Errors are ignored through ec.
    return std::filesystem::weakly_canonical (pa, ec) == std::filesystem::weakly_canonical (pb, ec);
}

struct LoadedAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

std::optional<LoadedAudio> readAudioFile (const juce::File& file, const char* role, Failure& failure)
{
    if (! file.existsAsFile())
    {
        failure.message = juce::String (role) + " file not found: " + file.getFullPathName();
        return std::nullopt;
    }
    juce::AudioFormatManager formats;
    // WAV is the manager's default format; AIFF is accepted as a second format.
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        failure.message = juce::String (role) + " file is not a readable WAV or AIFF file: " + file.getFullPathName();
        return std::nullopt;
    }
    const auto channels = (int) reader->numChannels;
    if (channels < 1 || channels > maxChannels)
    {
        failure.message = juce::String (role) + " file has " + juce::String (channels)
                          + " channels; mono or stereo is needed: " + file.getFullPathName();
        return std::nullopt;
    }
    // The length is cast to int below, and processAudio adds the latency and fade to it, so the
    // count must stay well inside int. Written as !(rate > 0), the test also rejects a NaN sample
    // rate.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() - 1024 * 1024 || ! (reader->sampleRate > 0.0))
    {
        failure.message = juce::String (role) + " file is too long or has no sample rate: " + file.getFullPathName();
        return std::nullopt;
    }

    LoadedAudio audio;
    audio.sampleRate = reader->sampleRate;
    audio.samples.setSize (channels, (int) reader->lengthInSamples);
    // The two trailing flags take the reader's left and right channels; a short read leaves the
    // file rejected, never half-loaded.
    if (! reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        failure.message = juce::String (role) + " file could not be read to the end: " + file.getFullPathName();
        return std::nullopt;
    }
    return audio;
}

// Writes through a temporary file beside the target, renamed into place at the
// end; on any failure the temporary file is removed and the target left alone.
bool writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, Failure& failure)
{
    if (! target.getParentDirectory().isDirectory())
    {
        failure.message = "output folder does not exist: " + target.getParentDirectory().getFullPathName();
        return false;
    }
    if (target.isDirectory())
    {
        failure.message = "output path is a folder: " + target.getFullPathName();
        return false;
    }

    // The hidden temporary file sits in the target's folder, so the final replacement stays on one
    // file system.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    bool written = false;
    {
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (stream->openedOk())
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), outputBitDepth, {}, 0));
            if (writer != nullptr)
            {
                // Released only after createWriterFor succeeds. If it fails, stream still owns the
                // file stream and deletes it; releasing earlier would leak it.
                stream.release(); // the writer owns it now
                written = writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
            }
        }
    }
    // Neither a failed write nor a failed overwrite touches the target; the TemporaryFile deletes
    // its file when it goes out of scope.
    if (! written || ! temp.overwriteTargetFileWithTemporary())
    {
        failure.message = "could not write the output file: " + target.getFullPathName();
        return false;
    }
    return true;
}

juce::String describeReport (const Report& r)
{
    // For example, 480 samples at 48000 Hz give 10.00 ms; a zero rate shows 0 ms instead of
    // dividing by zero.
    const double latencyMs = r.sampleRate > 0.0 ? 1000.0 * r.latencySamples / r.sampleRate : 0.0;
    juce::String text;
    text << "latency: " << r.latencySamples << " samples (" << juce::String (latencyMs, 2) << " ms), compensated\n";
    text << "duration: " << juce::String (r.durationSeconds, 3) << " s at " << juce::String (r.sampleRate, 0) << " Hz\n";
    text << "largest gain reduction: " << juce::String (r.maxGainReductionDb, 1) << " dB\n";
    text << "real-time factor: " << juce::String (r.realTimeFactor, 4);
    // The factor is elapsed time over audio duration, so 0.01 prints as 100.0x faster; a zero
    // factor skips the inversion.
    if (r.realTimeFactor > 0.0)
        text << " (" << juce::String (1.0 / r.realTimeFactor, 1) << "x faster than real time)";
    text << "\n";
    return text;
}

std::optional<int> parseBlockSize (const juce::String& text)
{
    // At most six digits, so getIntValue cannot overflow; leading zeros pass ("000512" is 512),
    // and "0" or a sign fails.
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
           "  MAIN, KEY   WAV or AIFF files, mono or stereo, at the same sample rate;\n"
           "              a key shorter than MAIN is padded with silence\n"
           "  -o OUT      32-bit float WAV, lined up with MAIN (the lookahead is compensated)\n"
           "  --set       a parameter by ID in its own unit, e.g. focus=120 threshold=-30\n"
           "              character=FET bypass=on; repeat for more\n"
           "  --block N   block size in samples, 1 to 65536 (default 512)\n"
           "  --preset NAME       a factory preset by name, or by its index 0 to 249\n"
           "  --preset-file FILE  a user preset file (.sorvil)\n"
           "              one preset at most; it is applied before any --set\n";
}

std::optional<ParameterSetting> parseSetting (const juce::String& text, Failure& failure)
{
    // An '=' at position 0 ("=5") counts as a missing ID, just like a text with no '='.
    const int equals = text.indexOfChar ('=');
    if (equals <= 0)
    {
        failure.message = "--set needs id=value, got '" + text + "'";
        return std::nullopt;
    }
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

    // A number is tried first, so "character=2" selects by index and "character=FET" by name. No
    // range check happens here; run only prints a note.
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
    const auto& presets = factoryPresets();
    const auto text = nameOrIndex.trim();
    // An exact name wins over an index, so a preset whose name is a number is found by name.
    for (size_t i = 0; i < presets.size(); ++i)
        if (text == presets[i].name)
            return (int) i;

    // Up to three digits with the value below the preset count, e.g. "7" when there are at least 8
    // presets; "-1" or "1000" go on to the name search.
    if (text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 3
        && text.getIntValue() < (int) presets.size())
        return text.getIntValue();

    // A case-insensitive name match comes last, so it only applies when no exact name or index
    // fits.
    for (size_t i = 0; i < presets.size(); ++i)
        if (text.equalsIgnoreCase (presets[i].name))
            return (int) i;

    failure.message = "unknown factory preset '" + nameOrIndex + "'; give a name such as \"Init\" or an index from 0 to "
                      + juce::String ((int) presets.size() - 1);
    return std::nullopt;
}

std::optional<Options> parseArguments (const juce::StringArray& args, Failure& failure)
{
    Options options;
    bool haveMain = false;
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        // Consumes the next argument by advancing the loop index, so the value is never read again
        // as an option or main file.
        const auto needValue = [&] () -> std::optional<juce::String>
        {
            if (i + 1 >= args.size())
            {
                failure.message = arg + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };

        if (arg == "--key" || arg == "-o" || arg == "--output" || arg == "--set" || arg == "--block"
            || arg == "--preset" || arg == "--preset-file")
        {
            const auto value = needValue();
            if (! value)
                return std::nullopt;
            if (arg == "--key")
                options.key = juce::File::getCurrentWorkingDirectory().getChildFile (*value);
            else if (arg == "--set")
            {
                auto setting = parseSetting (*value, failure);
                if (! setting)
                    return std::nullopt;
                options.settings.push_back (*setting);
            }
            else if (arg == "--preset" || arg == "--preset-file")
            {
                // Refuses a second preset of either kind, since only one factoryIndex or file can
                // be held.
                if (options.preset.factoryIndex >= 0 || options.preset.file != juce::File())
                {
                    failure.message = "give one preset at most (--preset or --preset-file)";
                    return std::nullopt;
                }
                if (arg == "--preset")
                {
                    const auto index = findFactoryPreset (*value, failure);
                    if (! index)
                        return std::nullopt;
                    options.preset.factoryIndex = *index;
                }
                else
                {
                    options.preset.file = juce::File::getCurrentWorkingDirectory().getChildFile (*value);
                    // The file is read here once only to validate it; processAudio loads it again
                    // when rendering.
                    if (! PresetManager::readPresetFile (options.preset.file).isValid())
                    {
                        failure.message = "not a readable preset file (XML with a PARAMS root): "
                                          + options.preset.file.getFullPathName();
                        return std::nullopt;
                    }
                }
            }
            else if (arg == "--block")
            {
                const auto block = parseBlockSize (*value);
                if (! block)
                {
                    failure.message = "--block needs a whole number of samples from 1 to " + juce::String (maxBlockSize)
                                      + ", got '" + *value + "'";
                    return std::nullopt;
                }
                options.blockSize = *block;
            }
            else
                options.output = juce::File::getCurrentWorkingDirectory().getChildFile (*value);
        }
        else if (arg.startsWith ("-") && arg.length() > 1)
        {
            failure.message = "unknown option '" + arg + "'";
            return std::nullopt;
        }
        else if (! haveMain)
        {
            options.main = juce::File::getCurrentWorkingDirectory().getChildFile (arg);
            haveMain = true;
        }
        else
        {
            // Only one positional argument is allowed; a second one is an error, not a
            // replacement.
            failure.message = "more than one main file given ('" + options.main.getFileName() + "' and '" + arg + "')";
            return std::nullopt;
        }
    }

    if (! haveMain)
    {
        failure.message = "no main audio file given";
        return std::nullopt;
    }
    if (options.output == juce::File())
    {
        failure.message = "no output file given (-o OUT)";
        return std::nullopt;
    }
    return options;
}

//==============================================================================
Report processAudio (juce::AudioBuffer<float>& main,
                     const juce::AudioBuffer<float>* key,
                     double sampleRate,
                     const std::vector<ParameterSetting>& settings,
                     int blockSize,
                     const PresetChoice& preset)
{
    // A key buffer with no channels is treated as no key, leaving the sidechain disabled.
    const bool hasKey = key != nullptr && key->getNumChannels() > 0;
    host::Setup setup;
    setup.sampleRate = sampleRate;
    setup.maxBlockSize = blockSize;
    setup.mainChannels = main.getNumChannels();
    // Two or more key channels select the stereo sidechain, one selects mono. The host then sees a
    // disabled, mono or stereo key as a host would connect it.
    setup.sidechain = ! hasKey ? host::Sidechain::disabled
                               : (key->getNumChannels() >= 2 ? host::Sidechain::stereo : host::Sidechain::mono);
    // Offline rendering: no message loop runs, so latency is read below from what the audio path
    // uses rather than from the reported value.
    setup.realtime = false;
    host::HostStandIn host (setup);
    auto& presets = host.processor().presetManager;
    // The preset loads before the settings loop, so --set values override it.
    if (preset.factoryIndex >= 0)
        presets.loadFactoryPreset (preset.factoryIndex);
    if (preset.file != juce::File())
        presets.loadPreset (preset.file);
    for (const auto& s : settings)
        host.setParameter (s.id, s.value);

    const auto started = std::chrono::steady_clock::now();

    // At 48000 Hz this is 960 samples of silence, and never fewer than 1. It is processed and
    // thrown away, so the gain ramp finishes before the real audio.
    juce::AudioBuffer<float> fadeIn (main.getNumChannels(), juce::jmax (1, (int) (startupFadeSeconds * sampleRate)));
    fadeIn.clear();
    host.processSignal (fadeIn, nullptr, blockSize);

    // Run the audio plus the latency's worth of silence, then drop the latency.
    const int length = main.getNumSamples();
    // Read after the fade-in, so this is the latency the already-running audio path applies.
    const int latency = host.getLatencyInUse();
    // Extra silence flushes the delayed tail out: with 48000 samples and latency 480, 48480
    // samples are processed.
    juce::AudioBuffer<float> work (main.getNumChannels(), length + latency);
    work.clear();
    for (int ch = 0; ch < main.getNumChannels(); ++ch)
        work.copyFrom (ch, 0, main, ch, 0, length);

    juce::AudioBuffer<float> keyWork;
    if (hasKey)
    {
        keyWork.setSize (key->getNumChannels(), length + latency);
        keyWork.clear();
        // A key longer than the padded length is cut off; a shorter one is followed by the silence
        // from clear().
        const int keyLength = juce::jmin (key->getNumSamples(), length + latency);
        for (int ch = 0; ch < key->getNumChannels(); ++ch)
            keyWork.copyFrom (ch, 0, *key, ch, 0, keyLength);
    }

    Report report;
    for (int start = 0; start < work.getNumSamples(); start += blockSize)
    {
        const int n = juce::jmin (blockSize, work.getNumSamples() - start);
        // These buffers point into work and keyWork at offset start without copying, so the
        // processor writes its output straight into work.
        juce::AudioBuffer<float> mainBlock (work.getArrayOfWritePointers(), work.getNumChannels(), start, n);
        if (hasKey)
        {
            juce::AudioBuffer<float> keyBlock (keyWork.getArrayOfWritePointers(), keyWork.getNumChannels(), start, n);
            host.processBlock (mainBlock, &keyBlock);
        }
        else
        {
            host.processBlock (mainBlock, nullptr);
        }
        // Sampled once per block, so the report holds the largest reading seen at a block end, not
        // at every sample.
        report.maxGainReductionDb = juce::jmax (report.maxGainReductionDb, host.processor().engine.gainReductionDb.load());
    }

    // The timing covers the fade-in and all blocks, but not file reading or writing.
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

    for (int ch = 0; ch < main.getNumChannels(); ++ch)
        main.copyFrom (ch, 0, work, ch, latency, length);

    report.latencySamples = latency;
    report.sampleRate = sampleRate;
    report.durationSeconds = length / sampleRate;
    report.realTimeFactor = report.durationSeconds > 0.0 ? elapsed / report.durationSeconds : 0.0;
    return report;
}

std::optional<Report> renderFiles (const Options& options, Failure& failure)
{
    const bool hasKey = options.key != juce::File();
    // Checked before reading anything, so a render can never replace one of its own inputs.
    if (sameFile (options.output, options.main) || (hasKey && sameFile (options.output, options.key)))
    {
        failure.message = "output path is the same as an input: " + options.output.getFullPathName();
        return std::nullopt;
    }

    auto main = readAudioFile (options.main, "main audio", failure);
    if (! main)
        return std::nullopt;

    std::optional<LoadedAudio> key;
    if (hasKey)
    {
        key = readAudioFile (options.key, "key audio", failure);
        if (! key)
            return std::nullopt;
        // The rates must match exactly because no resampling is done; the key channels are then
        // passed on as loaded.
        if (key->sampleRate != main->sampleRate)
        {
            failure.message = "sample rates differ: main " + juce::String (main->sampleRate, 0) + " Hz, key "
                              + juce::String (key->sampleRate, 0) + " Hz";
            return std::nullopt;
        }
    }

    auto report = processAudio (main->samples, key ? &key->samples : nullptr, main->sampleRate, options.settings,
                                options.blockSize, options.preset);
    if (! writeWav (options.output, main->samples, main->sampleRate, failure))
        return std::nullopt;
    return report;
}

std::optional<Report> renderDemo (const juce::File& output, Failure& failure)
{
    auto demo = makeDemoSignal();
    // The demo's kick is the key for the bass, using the default block size with no preset and no
    // settings.
    auto report = processAudio (demo.bass, &demo.kick, demoSampleRate, {}, defaultBlockSize);
    if (! writeWav (output, demo.bass, demoSampleRate, failure))
        return std::nullopt;
    return report;
}

int run (const juce::StringArray& args, std::ostream& out, std::ostream& err)
{
    // Help anywhere in the arguments wins over every other argument and renders nothing.
    if (args.contains ("-h") || args.contains ("--help"))
    {
        out << usage();
        return exitOk;
    }

    Failure failure;
    // With no arguments the demo is written to the working folder.
    if (args.isEmpty())
    {
        const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (demoFileName);
        out << "rendering the built-in demo (synthesised bass line keyed by a four-on-the-floor kick)\n";
        const auto report = renderDemo (target, failure);
        if (! report)
        {
            err << "sorvil-render: " << failure.message << "\n";
            return exitBadInput;
        }
        out << describeReport (*report) << "wrote " << target.getFullPathName() << "\n";
        return exitOk;
    }

    const auto options = parseArguments (args, failure);
    if (! options)
    {
        // Argument errors print the usage too; render errors below print only the message.
        err << "sorvil-render: " << failure.message << "\n" << usage();
        return exitBadInput;
    }

    if (options->preset.factoryIndex >= 0)
        out << "preset: " << factoryPresets()[(size_t) options->preset.factoryIndex].name << "\n";
    if (options->preset.file != juce::File())
        out << "preset file: " << options->preset.file.getFullPathName() << "\n";

    // Out-of-range values still go to the processor unchanged; this only prints a note, using the
    // same limits table as parsing.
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
    out << describeReport (*report) << "wrote " << options->output.getFullPathName() << "\n";
    return exitOk;
}
} // namespace sorvil::render
