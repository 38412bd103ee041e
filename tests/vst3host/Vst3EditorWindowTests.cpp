#include "RunLoop.h"
#include "Vst3HostTestSupport.h"
#include "XTools.h"

#include <X11/Xlib.h>

#include <regex>

// The module's editor in a real window on an X server (the program runs under
// scripts/with-xvfb), used with a real pointer and keyboard through xdotool, and heard from the
// host's side: the edits that the controller reports to the host's component handler while the
// editor is used and when it closes. The host offers its run loop, so the module's messages run
// on the test's thread whenever a test serves that loop.
namespace Vst3Host
{
    namespace
    {
        // A window of the host's, into which it opens the view, at a fixed place on the screen.
        class HostWindow
        {
        public:
            HostWindow (juce::Point<int> topLeft, int width, int height)
                : display (XOpenDisplay (nullptr))
            {
                if (display == nullptr)
                    return;

                window = XCreateSimpleWindow (display, DefaultRootWindow (display), topLeft.x, topLeft.y,
                                              static_cast<unsigned int> (width), static_cast<unsigned int> (height),
                                              0, 0, BlackPixel (display, DefaultScreen (display)));
                XMapWindow (display, window);
                XSync (display, False);
            }

            ~HostWindow()
            {
                if (display == nullptr)
                    return;

                XDestroyWindow (display, window);
                XCloseDisplay (display);
            }

            bool isOpen() const noexcept { return display != nullptr; }
            void* getHandle() const noexcept { return reinterpret_cast<void*> (window); }

            // True once a window of the plug-in's sits in this one and the server shows it.
            bool holdsAShownWindow() const
            {
                Window root = 0, parent = 0;
                Window* children = nullptr;
                unsigned int numChildren = 0;
                auto shown = false;

                if (XQueryTree (display, window, &root, &parent, &children, &numChildren) != 0)
                {
                    for (unsigned int i = 0; i < numChildren; ++i)
                    {
                        XWindowAttributes attributes {};
                        shown = shown || (XGetWindowAttributes (display, children[i], &attributes) != 0
                                          && attributes.map_state == IsViewable);
                    }

                    if (children != nullptr)
                        XFree (children);
                }

                return shown;
            }

        private:
            Display* display = nullptr;
            Window window = 0;

            JUCE_DECLARE_NON_COPYABLE (HostWindow)
        };

        constexpr auto filterNumber = parameterNumbers[2];
        constexpr auto toyNumber = parameterNumbers[0];
        constexpr auto bitNumber = parameterNumbers[1];

        class Vst3EditorWindow : public ModuleTest
        {
        public:
            static void SetUpTestSuite()
            {
                host.setRunLoop (&runLoop);
                ModuleTest::SetUpTestSuite();
            }

            static void TearDownTestSuite()
            {
                ModuleTest::TearDownTestSuite();
                host.setRunLoop (nullptr);
                EXPECT_EQ (runLoop.getReferencesHeldByPlugIn(), 0);
            }

        protected:
            // Where the host's window sits on the screen; the editor fills it from its corner.
            const juce::Point<int> origin { 40, 30 };
            const XTools tools { [] (const std::function<bool()>& condition, int timeoutMilliseconds)
                                 { return runLoop.runUntil (condition, timeoutMilliseconds); } };

            void SetUp() override
            {
                ModuleTest::SetUp();
                ASSERT_TRUE (tools.movePointer ({ 10, 10 }));

                instance = createInstance();
                ASSERT_NE (instance, nullptr);
                ASSERT_EQ (instance->getController().setComponentHandler (&handler), kResultOk);

                window = std::make_unique<HostWindow> (origin, 800, 500);
                ASSERT_TRUE (window->isOpen());
                openView();
            }

            void TearDown() override
            {
                if (buttonHeld)
                    tools.xdotool ({ "mouseup", "1" });

                closeView();
                window.reset();

                if (instance != nullptr)
                {
                    instance->getController().setComponentHandler (nullptr);
                    EXPECT_TRUE (instance->shutDown());
                }

                EXPECT_EQ (handler.getReferencesHeldByPlugIn(), 0);
                EXPECT_EQ (frame.getReferencesHeldByPlugIn(), 0);
            }

            void openView()
            {
                view = instance->getController().createView (Vst::ViewType::kEditor);
                ASSERT_NE (view, nullptr);
                ASSERT_EQ (view->setFrame (&frame), kResultTrue);
                ASSERT_EQ (view->attached (window->getHandle(), kPlatformTypeX11EmbedWindowID), kResultTrue);

                // Shown, and drawn once the messages that showing it posted have run.
                ASSERT_TRUE (runLoop.runUntil ([this] { return window->holdsAShownWindow(); }));
                runLoop.run (300);
            }

            // The host closes the view as it closes its window: removed, then released.
            void closeView()
            {
                if (view == nullptr)
                    return;

                view->removed();
                view->setFrame (nullptr);
                view->release();
                view = nullptr;
            }

            /** Moves the real pointer to a point of the editor and lets the editor see it. */
            bool moveTo (juce::Point<int> inEditor)
            {
                const auto moved = tools.movePointer (origin + inEditor);
                runLoop.run (80);
                return moved;
            }

            bool press()   { buttonHeld = true;  return xdotool ({ "mousedown", "1" }); }
            bool release() { buttonHeld = false; return xdotool ({ "mouseup", "1" }); }

            bool xdotool (const juce::StringArray& arguments)
            {
                const auto done = tools.xdotool (arguments);
                runLoop.run (80);
                return done;
            }

            // Waits until the host has heard the end of a parameter's edits.
            bool waitForEndOfEdits (Vst::ParamID id)
            {
                return runLoop.runUntil ([this, id]
                {
                    const auto edits = handler.editsOf (id);
                    return edits.size() >= 3 && edits.compare (edits.size() - 3, 3, "end") == 0;
                }, 3000);
            }

            static bool isOneGesture (const std::string& edits)
            {
                return std::regex_match (edits, std::regex ("begin( perform)+ end"));
            }

            static inline RunLoop runLoop;

            std::unique_ptr<PluginInstance> instance;
            ComponentHandler handler;
            PlugFrame frame { runLoop };
            std::unique_ptr<HostWindow> window;
            IPlugView* view = nullptr;
            bool buttonHeld = false;
        };
    } // namespace

    TEST_F (Vst3EditorWindow, ATypedValueReachesTheHostAsOneGesture)
    {
        // Onto the Filter slider, up onto its label, a click on it, and a value typed in.
        ASSERT_TRUE (moveTo ({ 613, 410 }));
        ASSERT_TRUE (moveTo ({ 613, 388 }));
        ASSERT_TRUE (moveTo ({ 614, 388 }));
        ASSERT_TRUE (xdotool ({ "click", "1" }));
        ASSERT_TRUE (xdotool ({ "type", "--delay", "30", "440" }));
        ASSERT_TRUE (xdotool ({ "key", "Return" }));

        EXPECT_TRUE (waitForEndOfEdits (filterNumber));
        EXPECT_EQ (handler.editsOf (filterNumber), "begin perform end");

        Vst::ParamValue expected = -1.0;
        Vst::String128 text { '4', '4', '0', 0 };
        ASSERT_EQ (instance->getController().getParamValueByString (filterNumber, text, expected), kResultOk);
        EXPECT_NEAR (handler.lastValueOf (filterNumber), expected, 1.0e-6);
        EXPECT_NEAR (instance->getController().getParamNormalized (filterNumber), expected, 1.0e-6);
    }

    TEST_F (Vst3EditorWindow, ADragReachesTheHostAsOneGesture)
    {
        ASSERT_TRUE (moveTo ({ 120, 410 }));
        ASSERT_TRUE (press());
        ASSERT_TRUE (moveTo ({ 180, 410 }));
        ASSERT_TRUE (moveTo ({ 240, 412 }));
        ASSERT_TRUE (release());

        EXPECT_TRUE (waitForEndOfEdits (toyNumber));
        EXPECT_TRUE (isOneGesture (handler.editsOf (toyNumber))) << handler.editsOf (toyNumber);
        EXPECT_GT (handler.lastValueOf (toyNumber), 0.5);
    }

    TEST_F (Vst3EditorWindow, ClosingTheEditorDuringADragEndsTheHostsEdit)
    {
        ASSERT_TRUE (moveTo ({ 440, 410 }));
        ASSERT_TRUE (press());
        ASSERT_TRUE (moveTo ({ 360, 410 }));
        ASSERT_TRUE (runLoop.runUntil ([this] { return handler.editsOf (bitNumber).find ("perform") != std::string::npos; }));

        // The button is still held as the host closes the window.
        closeView();
        const auto edits = handler.editsOf (bitNumber);
        EXPECT_TRUE (isOneGesture (edits)) << edits;

        // The release reaches no editor any more and tells the host nothing more.
        ASSERT_TRUE (release());
        EXPECT_EQ (handler.editsOf (bitNumber), edits);

        // A new editor's drag is a gesture of its own. (JUCE's own record of the mouse in the
        // module still has the button held, since the window that saw the press went before
        // the release; the first click there only sets that record right and reaches nothing.)
        openView();
        ASSERT_TRUE (moveTo ({ 440, 410 }));
        ASSERT_TRUE (xdotool ({ "click", "1" }));
        ASSERT_TRUE (press());
        ASSERT_TRUE (moveTo ({ 330, 412 }));
        ASSERT_TRUE (release());
        EXPECT_TRUE (waitForEndOfEdits (bitNumber));
        EXPECT_TRUE (isOneGesture (handler.editsOf (bitNumber).substr (edits.size() + 1))) << handler.editsOf (bitNumber);
    }
} // namespace Vst3Host
