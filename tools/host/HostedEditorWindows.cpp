/*
 * Implements the Windows side of HostedEditor: opening the plug-in's editor window, reporting the
 * screen size, finding where the window's client area sits on the desktop, sending a left click
 * with SendInput, and copying the window's pixels from the desktop with GDI. open checks that the
 * plug-in has an editor, leaves window creation to openWindow and passes an empty
 * ScreenConnection. click and capture both add getScreenPosition to editor-relative coordinates,
 * and both pump the message loop between steps so that the plug-in handles each event before the
 * next one.
 */
#include "HostedEditor.h"

// windows.h defines macros (min, max, ...) that clash with JUCE's names, so it comes after every
// JUCE header.
#include <windows.h>

// On Windows the screen is read through the desktop's device context, which needs no connection of
// the stand-in's own; the type only keeps the class's layout the same on both systems.
struct HostedEditor::ScreenConnection
{
};

void HostedEditor::ScreenConnectionDeleter::operator() (ScreenConnection* connection) const noexcept
{
    delete connection;
}

namespace
{

    // Sends one mouse event with only its flags set and no coordinates, so it acts wherever the
    // cursor already is; click therefore moves the cursor first.
    void sendMouseInput (DWORD flags)
    {
        INPUT input {};
        input.type = INPUT_MOUSE;
        input.mi.dwFlags = flags;
        SendInput (1, &input, sizeof (input));
    }
} // namespace

std::unique_ptr<HostedEditor> HostedEditor::open (HostedPlugin& plugin, juce::String& error)
{
    if (! plugin.getInstance().hasEditor())
    {
        error = "the plug-in has no editor";
        return nullptr;
    }

    auto window = openWindow (plugin, error);

    if (window == nullptr)
        return nullptr;

    return std::unique_ptr<HostedEditor> (
        new HostedEditor (std::move (window), ScreenConnectionPtr (new ScreenConnection())));
}

juce::Rectangle<int> HostedEditor::getScreenBounds (juce::String& error)
{
    const auto width = GetSystemMetrics (SM_CXSCREEN);
    const auto height = GetSystemMetrics (SM_CYSCREEN);

    if (width <= 0 || height <= 0)
    {
        error = "there is no screen to open the editor on";
        return {};
    }

    // A rectangle built from a width and height alone starts at (0, 0), so the result covers the
    // whole primary screen.
    return { width, height };
}

juce::Point<int> HostedEditor::getScreenPosition() const
{
    auto* peer = window->getPeer();

    // A window with no peer is not on the desktop, and (0, 0) is returned.
    if (peer == nullptr)
        return {};

    // Mapping (0, 0) of the client area leaves out the title bar and borders, so positions line up
    // with the editor's own coordinates.
    POINT origin { 0, 0 };
    ClientToScreen (static_cast<HWND> (peer->getNativeHandle()), &origin);
    return { (int) origin.x, (int) origin.y };
}

void HostedEditor::click (juce::Point<int> position)
{
    // For example, a client origin at (100, 200) and a position of (10, 5) put the cursor at (110,
    // 205).
    const auto onScreen = getScreenPosition() + position;

    SetCursorPos (onScreen.x, onScreen.y);
    HostedPlugin::pumpMessages (inputSettleMilliseconds);

    sendMouseInput (MOUSEEVENTF_LEFTDOWN);
    HostedPlugin::pumpMessages (inputSettleMilliseconds);

    sendMouseInput (MOUSEEVENTF_LEFTUP);
    HostedPlugin::pumpMessages (inputSettleMilliseconds);
}

juce::Image HostedEditor::capture (int settleMilliseconds)
{
    // Pumping first lets the editor finish painting before the screen is read.
    HostedPlugin::pumpMessages (settleMilliseconds);

    const auto bounds = getBounds();
    const auto origin = getScreenPosition();
    const auto width = bounds.getWidth();
    const auto height = bounds.getHeight();

    if (width <= 0 || height <= 0)
        return {};

    // The screen's pixels are copied into a 32-bit top-down bitmap of the stand-in's own.
    auto* screen = GetDC (nullptr);
    auto* memory = CreateCompatibleDC (screen);

    BITMAPINFO format {};
    format.bmiHeader.biSize = sizeof (format.bmiHeader);
    format.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row 0 is the top row and pixel (x, y) starts
    // at byte (y * width + x) * 4.
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    // With 32 bits and BI_RGB, each pixel is 4 bytes in blue, green, red, unused order, and rows
    // need no padding.
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    auto* bitmap = CreateDIBSection (screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    juce::Image image;

    if (bitmap != nullptr && bits != nullptr)
    {
        auto* previous = SelectObject (memory, bitmap);

        if (BitBlt (memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY) != 0)
        {
            // Makes sure GDI has finished writing into the bitmap before its bytes are read.
            GdiFlush();
            image = juce::Image (juce::Image::RGB, width, height, false);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
            const auto* source = static_cast<const juce::uint8*> (bits);

            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    // For example, with a width of 3, pixel (1, 2) starts at byte (2 * 3 + 1) * 4
                    // = 28.
                    const auto* bgra = source + ((size_t) y * (size_t) width + (size_t) x) * 4;
                    // The bytes are reversed into red, green, blue, and the fourth byte is
                    // dropped.
                    pixels.setPixelColour (x, y, juce::Colour (bgra[2], bgra[1], bgra[0]));
                }
        }

        // The original bitmap is put back first so that the bitmap is no longer selected into the
        // context when it is deleted.
        SelectObject (memory, previous);
    }

    if (bitmap != nullptr)
        DeleteObject (bitmap);

    DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return image;
}
