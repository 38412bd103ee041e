#pragma once

#include "EditorTestSupport.h"
#include "XTools.h"

#include <optional>

// The editor in a real window on an X server (the tests run under scripts/with-xvfb), driven
// by a real pointer and keyboard through xdotool and photographed with ImageMagick's import.
// Every wait is bounded: each step polls the message loop until JUCE sees the expected state
// or its time is up.
namespace OnScreenSupport
{
    using namespace EditorTestSupport;

    /** The X tools, run while JUCE's message loop keeps running. */
    inline const XTools& xTools()
    {
        static const XTools tools ([] (const std::function<bool()>& condition, int timeoutMilliseconds)
                                   { return runMessageLoopUntil (condition, timeoutMilliseconds); });
        return tools;
    }

    inline bool runTool (const juce::StringArray& arguments, int timeoutMilliseconds = 10000, juce::String* output = nullptr)
    {
        return xTools().runTool (arguments, timeoutMilliseconds, output);
    }

    inline bool xdotool (const juce::StringArray& arguments, juce::String* output = nullptr)
    {
        return xTools().xdotool (arguments, output);
    }

    inline std::optional<juce::Point<int>> pointerPosition() { return xTools().pointerPosition(); }
    inline bool movePointer (juce::Point<int> screen)         { return xTools().movePointer (screen); }

    /** The whole X screen as the server shows it. */
    inline juce::Image screenshot (const juce::File& file)
    {
        file.deleteFile();

        if (! runTool ({ "import", "-window", "root", "-depth", "8", "png24:" + file.getFullPathName() }))
            return {};

        return juce::ImageFileFormat::loadFrom (file);
    }

    /** Where the tests keep what they photograph (the build folder's "artefacts"). */
    inline juce::File artefactFolder()
    {
        const juce::File folder (ORVANE_ARTEFACT_FOLDER);
        folder.createDirectory();
        return folder;
    }

    inline juce::Component* componentUnderMouse()
    {
        return juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    }

    //==============================================================================
    struct OnScreenEditor : EditorFixture
    {
        // Away from the screen's corner, so that the screen position is really used.
        const juce::Point<int> origin { 40, 30 };

        // Where each test's pointer comes from: on the screen, outside the editor's window.
        const juce::Point<int> pointerStart { 10, 10 };

        // A place on the wall, away from every control.
        const juce::Point<int> wall { 300, 150 };

        void SetUp() override
        {
            // Every test starts with the same pointer, whatever the one before did with it: off
            // the window that is about to open, then moved onto it as a hand would.
            ASSERT_TRUE (movePointer (pointerStart));

            openEditor();
            editor->addToDesktop (0);
            editor->setTopLeftPosition (origin);
            editor->setVisible (true);

            ASSERT_TRUE (runMessageLoopUntil ([this] { return editor->isShowing() && editor->getPeer() != nullptr; }));

            ASSERT_TRUE (moveTo (*editor, wall));
        }

        void TearDown() override
        {
            // A test that stopped between press and release must not leave the button held.
            if (buttonHeld)
                xdotool ({ "mouseup", "1" });

            EditorFixture::TearDown();
        }

        juce::Point<int> onScreen (juce::Component& component, juce::Point<int> local) const
        {
            return component.localPointToGlobal (local);
        }

        /** Moves the real pointer to a point of a component and waits until JUCE has seen it
            arrive: the component under JUCE's mouse is then the one that JUCE finds there, or
            another child there that was topmost when the move arrived (a hover area whose label
            its arrival has just brought to the front). While a button is held, the pressed
            component keeps the mouse. */
        bool moveTo (juce::Component& component, juce::Point<int> local)
        {
            const auto screen = onScreen (component, local);

            if (! movePointer (screen))
                return false;

            if (juce::Desktop::getInstance().getMainMouseSource().isDragging())
                return settle();

            const auto inEditor = editor->getLocalPoint (nullptr, screen);
            const auto arrived = waitFor ([this, inEditor, screen]
            {
                auto* under = componentUnderMouse();
                return under == editor->getComponentAt (inEditor)
                    || (under != nullptr && under != editor.get() && under->isShowing() && under->getScreenBounds().contains (screen));
            });
            EXPECT_TRUE (arrived) << "JUCE did not see the pointer arrive at " << inEditor.toString() << ": under the mouse is "
                                  << describe (componentUnderMouse()) << ", expected " << describe (editor->getComponentAt (inEditor));
            return arrived && settle();
        }

        juce::String describe (juce::Component* c) const
        {
            if (c == nullptr)
                return "nothing";

            if (c == editor.get())
                return "the editor";

            const auto kind = dynamic_cast<juce::Slider*> (c) != nullptr  ? "slider"
                            : dynamic_cast<juce::Label*> (c) != nullptr   ? "label"
                            : dynamic_cast<juce::TextEditor*> (c) != nullptr ? "text editor"
                                                                             : "component";
            return juce::String (kind) + " at " + c->getBounds().toString();
        }

        /** Moves the pointer by one pixel, as a hand always does, and lets JUCE find the
            component under it anew. */
        bool nudge()
        {
            const auto now = pointerPosition();
            return now.has_value() && moveTo (*editor, editor->getLocalPoint (nullptr, *now + juce::Point<int> (1, 0)));
        }

        bool moveToCentreOf (juce::Component& component)
        {
            return moveTo (component, component.getLocalBounds().getCentre());
        }

        bool press()
        {
            buttonHeld = true;
            return xdotool ({ "mousedown", "1" }) && settle();
        }

        bool release()
        {
            buttonHeld = false;
            return xdotool ({ "mouseup", "1" }) && settle();
        }

        bool click()   { return xdotool ({ "click", "1" }) && settle(); }

        bool type (const juce::String& text) { return xdotool ({ "type", "--delay", "30", text }) && settle(); }
        bool key (const juce::String& name)  { return xdotool ({ "key", name }) && settle(); }

        /** Lets JUCE handle what the X server has sent and what that triggered. */
        bool settle()
        {
            runMessageLoop (60);
            pokeWindow();
            runMessageLoop (60);
            return true;
        }

        /** Waits for a condition while JUCE handles what the X server sends.

            JUCE reads X events when the connection's socket has data. When one of its own
            round trips to the server (asking where the pointer is, say) has already pulled an
            event into Xlib's queue, the socket stays quiet and the event waits there for the
            next one to arrive; a hand on a real mouse always sends that next one. Here a
            property change on the editor's window, which JUCE ignores, plays that part. */
        bool waitFor (const std::function<bool()>& condition, int timeoutMilliseconds = 3000)
        {
            const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);

            while (! runMessageLoopUntil (condition, 250))
            {
                if (juce::Time::getMillisecondCounter() > end)
                    return false;

                pokeWindow();
            }

            return true;
        }

        void pokeWindow()
        {
            if (auto* peer = editor->getPeer())
            {
                const auto window = juce::String (static_cast<juce::int64> (reinterpret_cast<juce::pointer_sized_int> (peer->getNativeHandle())));
                runTool ({ "xprop", "-id", window, "-f", "_ORVANE_POKE", "8s", "-set", "_ORVANE_POKE", "1" });
            }
        }

        /** The editor's area of a screenshot of the whole screen. */
        juce::Image photographEditor (const juce::String& name)
        {
            const auto screen = screenshot (artefactFolder().getChildFile (name + "-screen.png"));

            if (! screen.isValid())
                return {};

            const auto area = editor->getScreenBounds();
            auto picture = screen.getClippedImage (area).createCopy();

            const auto file = artefactFolder().getChildFile (name + ".png");
            file.deleteFile();
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat().writeImageToStream (picture, stream);
            return picture;
        }

        bool buttonHeld = false;
    };
} // namespace OnScreenSupport
