#include "HostedEditor.h"

// Xlib's headers define macros (None, Bool, Status, ...) that clash with JUCE's names, so they come
// after every JUCE header.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// A connection of the stand-in's own to the X server, for reading pixels and sending test input;
// the hosted plug-in and JUCE's host side keep their own connections.
struct HostedEditor::ScreenConnection
{
    ~ScreenConnection()
    {
        if (connection != nullptr)
            XCloseDisplay (connection);
    }

    ::Display* connection = nullptr;
};

void HostedEditor::ScreenConnectionDeleter::operator() (ScreenConnection* connection) const noexcept
{
    delete connection;
}

namespace
{
    constexpr const char* noDisplayMessage =
        "there is no X display to open the editor on (run the stand-in under xvfb-run)";

    // Neither JUCE inside the plug-in nor JUCE in a host that is not a JUCE application installs an
    // X error handler, and Xlib's default one ends the process on the first error. Window managers'
    // atoms that a bare X server lacks make JUCE's windows raise such harmless errors, so the
    // stand-in ignores X errors from here on, as desktop hosts do.
    int ignoreXError (::Display*, XErrorEvent*)
    {
        return 0;
    }

    // Where a channel sits in an X pixel value, from the image's mask for it.
    juce::uint8 channelOf (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;

        int shift = 0;

        while (((mask >> shift) & 1) == 0)
            ++shift;

        const auto maximum = mask >> shift;
        return (juce::uint8) (((pixel & mask) >> shift) * 255 / maximum);
    }
} // namespace

std::unique_ptr<HostedEditor> HostedEditor::open (HostedPlugin& plugin, juce::String& error)
{
    if (! plugin.getInstance().hasEditor())
    {
        error = "the plug-in has no editor";
        return nullptr;
    }

    XSetErrorHandler (ignoreXError);

    ScreenConnectionPtr display (new ScreenConnection());
    display->connection = XOpenDisplay (nullptr);

    if (display->connection == nullptr)
    {
        error = noDisplayMessage;
        return nullptr;
    }

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;

    if (! XTestQueryExtension (display->connection, &eventBase, &errorBase, &major, &minor))
    {
        error = "the X server lacks the XTEST extension";
        return nullptr;
    }

    auto window = openWindow (plugin, error);

    if (window == nullptr)
        return nullptr;

    return std::unique_ptr<HostedEditor> (new HostedEditor (std::move (window), std::move (display)));
}

juce::Rectangle<int> HostedEditor::getScreenBounds (juce::String& error)
{
    XSetErrorHandler (ignoreXError);
    ScreenConnection display;
    display.connection = XOpenDisplay (nullptr);

    if (display.connection == nullptr)
    {
        error = noDisplayMessage;
        return {};
    }

    const auto screen = DefaultScreen (display.connection);
    return { DisplayWidth (display.connection, screen), DisplayHeight (display.connection, screen) };
}

juce::Point<int> HostedEditor::getScreenPosition() const
{
    auto* peer = window->getPeer();

    if (peer == nullptr)
        return {};

    const auto windowId = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (display->connection, windowId, DefaultRootWindow (display->connection), 0, 0, &x, &y,
                           &child);
    return { x, y };
}

void HostedEditor::click (juce::Point<int> position)
{
    const auto onScreen = getScreenPosition() + position;
    auto* connection = display->connection;

    XTestFakeMotionEvent (connection, -1, onScreen.x, onScreen.y, CurrentTime);
    XFlush (connection);
    HostedPlugin::pumpMessages (inputSettleMilliseconds);

    XTestFakeButtonEvent (connection, Button1, True, CurrentTime);
    XFlush (connection);
    HostedPlugin::pumpMessages (inputSettleMilliseconds);

    XTestFakeButtonEvent (connection, Button1, False, CurrentTime);
    XFlush (connection);
    HostedPlugin::pumpMessages (inputSettleMilliseconds);
}

juce::Image HostedEditor::capture (int settleMilliseconds)
{
    HostedPlugin::pumpMessages (settleMilliseconds);

    auto* connection = display->connection;
    XSync (connection, False);

    const auto bounds = getBounds();
    const auto origin = getScreenPosition();
    auto* xImage = XGetImage (connection, DefaultRootWindow (connection), origin.x, origin.y,
                              (unsigned int) bounds.getWidth(), (unsigned int) bounds.getHeight(), AllPlanes, ZPixmap);

    if (xImage == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, bounds.getWidth(), bounds.getHeight(), false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < bounds.getHeight(); ++y)
        for (int x = 0; x < bounds.getWidth(); ++x)
        {
            const auto value = XGetPixel (xImage, x, y);
            pixels.setPixelColour (x, y,
                                   juce::Colour (channelOf (value, xImage->red_mask),
                                                 channelOf (value, xImage->green_mask),
                                                 channelOf (value, xImage->blue_mask)));
        }

    XDestroyImage (xImage);
    return image;
}
