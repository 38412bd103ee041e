#pragma once

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <optional>

// The tools through which the real-window tests drive the X server they run against (under
// scripts/with-xvfb): a real pointer and keyboard through xdotool. Each tool runs to its end
// while the caller's event loop keeps running, so that the window under test goes on handling
// what the X server sends meanwhile. Every wait is bounded.
//
// Thread contract: the thread that runs the event loop.
class XTools
{
public:
    /** Runs the event loop until the condition holds or the time is up; tells which. */
    using RunUntil = std::function<bool (const std::function<bool()>& condition, int timeoutMilliseconds)>;

    explicit XTools (RunUntil eventLoop) : runUntil (std::move (eventLoop)) {}

    /** Runs a tool to its end while the event loop keeps running; true if it exited 0.
        A tool that has not finished in time is killed and fails the test with its command line,
        so that a stuck tool costs a test its time limit and no more. What the tool writes goes
        to output, if given (the tools used here write a few lines at most). */
    bool runTool (const juce::StringArray& arguments, int timeoutMilliseconds = 10000, juce::String* output = nullptr) const
    {
        juce::ChildProcess process;
        const auto streams = output != nullptr ? juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr
                                               : juce::ChildProcess::wantStdErr;

        if (! process.start (arguments, streams))
        {
            ADD_FAILURE() << "could not start " << arguments.joinIntoString (" ");
            return false;
        }

        if (! runUntil ([&process] { return ! process.isRunning(); }, timeoutMilliseconds))
        {
            process.kill();
            ADD_FAILURE() << arguments.joinIntoString (" ") << " did not finish within " << timeoutMilliseconds << " ms";
            return false;
        }

        const auto text = process.readAllProcessOutput();
        const auto exitCode = process.getExitCode();
        EXPECT_EQ (exitCode, 0u) << arguments.joinIntoString (" ") << ": " << text;

        if (output != nullptr)
            *output = text;

        return exitCode == 0;
    }

    /** Each xdotool command here takes milliseconds; a few seconds mean it waits for something
        that will not happen. */
    static constexpr int xdotoolTimeoutMilliseconds = 5000;

    bool xdotool (const juce::StringArray& arguments, juce::String* output = nullptr) const
    {
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        return runTool (command, xdotoolTimeoutMilliseconds, output);
    }

    /** Where the X server has the pointer, in screen coordinates. */
    std::optional<juce::Point<int>> pointerPosition() const
    {
        juce::String output;

        if (! xdotool ({ "getmouselocation", "--shell" }, &output))
            return {};

        // X=340, Y=180, SCREEN=0, WINDOW=..., one to a line.
        juce::StringPairArray values;

        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.containsChar ('='))
                values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));

        if (! values.containsKey ("X") || ! values.containsKey ("Y"))
        {
            ADD_FAILURE() << "xdotool getmouselocation --shell gave no position: " << output;
            return {};
        }

        return juce::Point<int> (values["X"].getIntValue(), values["Y"].getIntValue());
    }

    /** Puts the real pointer at a point of the screen; true once the X server has it there.

        xdotool's --sync waits until the pointer has left the place where it was, which never
        happens when that place is the target already: such a move waits out its time limit.
        So the pointer is asked first, and a pointer that is already there is left alone. */
    bool movePointer (juce::Point<int> screen) const
    {
        const auto now = pointerPosition();

        if (! now.has_value())
            return false;

        if (*now == screen)
            return true;

        return xdotool ({ "mousemove", "--sync", juce::String (screen.x), juce::String (screen.y) });
    }

private:
    RunUntil runUntil;
};
