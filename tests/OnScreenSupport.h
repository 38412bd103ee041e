#pragma once

#include "EditorTestSupport.h"

// The editor in a real window on an X server (the tests run under scripts/with-xvfb), driven
// by a real pointer and keyboard through xdotool and photographed with ImageMagick's import.
// Every wait is bounded: each step polls the message loop until JUCE sees the expected state
// or its time is up.
namespace OnScreenSupport
{
    using namespace EditorTestSupport;

    /** Runs a tool to its end while JUCE's message loop keeps running; true if it exited 0. */
    inline bool runTool (const juce::StringArray& arguments, int timeoutMilliseconds = 10000)
    {
        juce::ChildProcess process;

        if (! process.start (arguments, juce::ChildProcess::wantStdErr))
        {
            ADD_FAILURE() << "could not start " << arguments.joinIntoString (" ");
            return false;
        }

        if (! runMessageLoopUntil ([&process] { return ! process.isRunning(); }, timeoutMilliseconds))
        {
            process.kill();
            ADD_FAILURE() << "timed out: " << arguments.joinIntoString (" ");
            return false;
        }

        const auto exitCode = process.getExitCode();
        EXPECT_EQ (exitCode, 0u) << arguments.joinIntoString (" ") << ": " << process.readAllProcessOutput();
        return exitCode == 0;
    }

    inline bool xdotool (const juce::StringArray& arguments)
    {
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        return runTool (command);
    }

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

        void SetUp() override
        {
            openEditor();
            editor->addToDesktop (0);
            editor->setTopLeftPosition (origin);
            editor->setVisible (true);

            ASSERT_TRUE (runMessageLoopUntil ([this] { return editor->isShowing() && editor->getPeer() != nullptr; }));

            // Park the pointer on the wall, away from every control.
            moveTo (*editor, { 300, 150 });
        }

        juce::Point<int> onScreen (juce::Component& component, juce::Point<int> local) const
        {
            return component.localPointToGlobal (local);
        }

        /** Moves the real pointer to a point of a component and waits until JUCE has seen it
            arrive: the component under JUCE's mouse is then the one that JUCE finds there. */
        bool moveTo (juce::Component& component, juce::Point<int> local)
        {
            const auto screen = onScreen (component, local);

            if (! xdotool ({ "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y) }))
                return false;

            const auto inEditor = editor->getLocalPoint (nullptr, screen);
            const auto arrived = waitFor ([this, inEditor] { return componentUnderMouse() == editor->getComponentAt (inEditor); });
            EXPECT_TRUE (arrived) << "JUCE did not see the pointer arrive at " << inEditor.toString();
            return arrived && settle();
        }

        bool moveToCentreOf (juce::Component& component)
        {
            return moveTo (component, component.getLocalBounds().getCentre());
        }

        bool press()   { return xdotool ({ "mousedown", "1" }) && settle(); }
        bool release() { return xdotool ({ "mouseup", "1" }) && settle(); }
        bool click()   { return xdotool ({ "click", "1" }) && settle(); }

        bool type (const juce::String& text) { return xdotool ({ "type", "--delay", "30", text }) && settle(); }
        bool key (const juce::String& name)  { return xdotool ({ "key", name }) && settle(); }

        /** Lets JUCE handle what the X server has sent and what that triggered. */
        bool settle()
        {
            runMessageLoop (120);
            return true;
        }

        bool waitFor (const std::function<bool()>& condition, int timeoutMilliseconds = 3000)
        {
            return runMessageLoopUntil (condition, timeoutMilliseconds);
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
    };
} // namespace OnScreenSupport
