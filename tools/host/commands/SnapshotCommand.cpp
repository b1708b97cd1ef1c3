// snapshot: opens the plug-in's own editor in a window, as a DAW does, and writes a PNG of it.

#include "Commands.h"

#include "AudioFiles.h"

#include "CommandSupport.h"
#include "HostedEditor.h"
#include "LivePlayback.h"

int runSnapshot (const Options& options)
{
    if (options.positional.size() != 1 || options.output.isEmpty())
    {
        complain ("snapshot takes one bundle and --out file.png");
        return 1;
    }

    if (! checkOutputPath ("--out", options.output))
        return 1;

    // A window that reaches past the screen's edge cannot be read back from the X server, so a size
    // that cannot fit is refused before anything is opened.
    juce::String error;
    const auto screen = HostedEditor::getScreenBounds (error);

    if (screen.isEmpty())
    {
        complain ("cannot open the editor: " + error);
        return 2;
    }

    const auto screenText = juce::String (screen.getWidth()) + " x " + juce::String (screen.getHeight());

    if (options.size.x > screen.getWidth() || options.size.y > screen.getHeight())
    {
        complain ("a window of " + juce::String (options.size.x) + " x " + juce::String (options.size.y)
                  + " does not fit the screen of " + screenText + "; ask for a smaller --size, or run under xvfb-run -a"
                  + " -s \"-screen 0 " + juce::String (options.size.x) + "x" + juce::String (options.size.y) + "x24\"");
        return 1;
    }

    // With an input, it plays through the plug-in at a live pace while the window is open, so
    // that the window shows levels and its CALIBRATE and ANALYZE buttons measure it.
    const auto live = options.demo || options.input.isNotEmpty();
    std::unique_ptr<AudioInput> input;
    int exitCode = 0;
    auto plugin = live ? setUpWithInput (options, input, exitCode) : setUpPlugin (options, std::nullopt, exitCode);

    if (plugin == nullptr)
        return exitCode;

    deliverParameterChanges (*plugin);

    std::unique_ptr<LivePlayback> playback;

    if (live)
    {
        auto* hosted = plugin.get();
        auto* source = input.get();
        playback = std::make_unique<LivePlayback> (
            source->getSampleRate(), options.block, plugin->getNumBufferChannels(),
            [source] (juce::AudioBuffer<float>& block) { source->readLooped (block, block.getNumSamples()); },
            [hosted] (juce::AudioBuffer<float>& block) { hosted->process (block); });
        say ("Playing " + input->getDescription() + " through the plug-in at a live pace.");
    }

    auto editor = HostedEditor::open (*plugin, error);

    if (editor == nullptr)
    {
        complain ("cannot open the editor: " + error);
        return 2;
    }

    say ("Opened the editor at " + juce::String (editor->getBounds().getWidth()) + " x "
         + juce::String (editor->getBounds().getHeight()) + ".");

    if (options.size != juce::Point<int>())
    {
        const auto accepted = editor->resize (options.size.x, options.size.y);
        say ("Asked for " + juce::String (options.size.x) + " x " + juce::String (options.size.y) + "; the editor took "
             + juce::String (accepted.getWidth()) + " x " + juce::String (accepted.getHeight()) + ".");
    }

    if (! screen.contains (editor->getBounds()))
    {
        complain ("the editor's window of " + juce::String (editor->getBounds().getWidth()) + " x "
                  + juce::String (editor->getBounds().getHeight()) + " does not fit the screen of " + screenText
                  + "; run under a larger screen (xvfb-run -s \"-screen 0 WIDTHxHEIGHTx24\")");
        return 2;
    }

    const auto window = editor->getBounds().withZeroOrigin();

    for (const auto& point : options.clicks)
    {
        if (! window.contains (point))
        {
            complain ("--click " + juce::String (point.x) + "," + juce::String (point.y)
                      + " lies outside the window of " + juce::String (window.getWidth()) + " x "
                      + juce::String (window.getHeight()) + "; no snapshot written");
            return 1;
        }
    }

    for (const auto& point : options.clicks)
    {
        editor->click (point);
        say ("Clicked at " + point.toString() + ".");
    }

    const auto image = editor->capture (options.waitMilliseconds);
    const auto file = fileFromArgument (options.output);

    // The picture is encoded before the file is touched, so that a failure leaves no empty file.
    juce::MemoryOutputStream encoded;
    juce::PNGImageFormat png;

    if (! image.isValid() || ! png.writeImageToStream (image, encoded))
    {
        complain ("cannot read the editor's window back from the screen; no snapshot written to "
                  + file.getFullPathName());
        return 2;
    }

    if (writeOutputFile (file, encoded.getData(), encoded.getDataSize()).isNotEmpty())
    {
        complain ("cannot write the snapshot to " + file.getFullPathName());
        return 2;
    }

    say ("Wrote " + options.output + " (" + juce::String (image.getWidth()) + " x " + juce::String (image.getHeight())
         + " pixels).");
    return 0;
}
