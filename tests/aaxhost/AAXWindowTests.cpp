#include "AAXHostTestSupport.h"
#include "EditorPixels.h"
#include "OnScreenSupport.h"

#include <X11/Xlib.h>

#include <thread>

// The module's editor view in the host's own X windows, as a host shows it: drawn, answering a
// real pointer, following automation, and moving when the host gives it another window. The
// host only sees the X server: photographs of the screen and the server's window tree.
namespace AAXHost
{
    namespace
    {
        using namespace EditorPixels;

        /** A top-level window of the host's, which the view is opened into. */
        class HostWindow final
        {
        public:
            HostWindow (Display& displayToUse, juce::Point<int> topLeft)
                : display (displayToUse),
                  origin (topLeft),
                  window (XCreateSimpleWindow (&display, DefaultRootWindow (&display), topLeft.x, topLeft.y, 800, 500, 0,
                                               BlackPixel (&display, DefaultScreen (&display)),
                                               BlackPixel (&display, DefaultScreen (&display))))
            {
                XMapRaised (&display, window);
                XSync (&display, False);
            }

            ~HostWindow() { destroy(); }

            void destroy()
            {
                if (window != 0)
                    XDestroyWindow (&display, window);

                XSync (&display, False);
                window = 0;
            }

            void* nativeHandle() const { return reinterpret_cast<void*> (static_cast<juce::pointer_sized_int> (window)); }

            /** The windows that the X server has inside this one. */
            std::vector<Window> children() const
            {
                XSync (&display, False);
                Window root = 0, parent = 0;
                Window* list = nullptr;
                unsigned int count = 0;
                std::vector<Window> result;

                if (XQueryTree (&display, window, &root, &parent, &list, &count) != 0)
                    result.assign (list, list + count);

                if (list != nullptr)
                    XFree (list);

                return result;
            }

            juce::Rectangle<int> getScreenBounds() const { return { origin.x, origin.y, 800, 500 }; }

        private:
            Display& display;
            juce::Point<int> origin;
            Window window;

            JUCE_DECLARE_NON_COPYABLE (HostWindow)
        };

        struct AAXViewOnScreen : AAXModule
        {
            Display* display = nullptr;
            std::unique_ptr<HostWindow> window;
            EffectPointer effect;
            OrvaneAAXEffectGUI* gui = nullptr;

            // Where each test's pointer comes from: on the screen, outside the host's windows.
            const juce::Point<int> pointerStart { 10, 10 };

            // A place on the editor's wall, away from every control.
            const juce::Point<int> wall { 300, 150 };

            void SetUp() override
            {
                ASSERT_TRUE (OnScreenSupport::movePointer (pointerStart));

                display = XOpenDisplay (nullptr);
                ASSERT_NE (display, nullptr) << "no X server; run under scripts/with-xvfb";
                window = std::make_unique<HostWindow> (*display, juce::Point<int> (40, 30));

                effect = createEffect();
                ASSERT_EQ (factory->createGUI (factory, effect.get(), &gui), kOrvaneAAX_Success);
                ASSERT_EQ (factory->openView (gui, window->nativeHandle()), kOrvaneAAX_Success);
            }

            void TearDown() override
            {
                if (gui != nullptr)
                {
                    factory->closeView (gui);
                    factory->destroyGUI (gui);
                }

                effect.reset();
                window.reset();

                if (display != nullptr)
                    XCloseDisplay (display);
            }

            /** The host window's area of a photograph of the whole screen, kept under the test's
                name: the tests run side by side, each on its own X server. */
            juce::Image photograph (const HostWindow& host, const juce::String& what) const
            {
                const auto name = juce::String (::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + what;
                const auto folder = OnScreenSupport::artefactFolder();
                const auto screen = OnScreenSupport::screenshot (folder.getChildFile (name + "-screen.png"));

                if (! screen.isValid())
                    return {};

                auto picture = screen.getClippedImage (host.getScreenBounds()).createCopy();
                const auto file = folder.getChildFile (name + ".png");
                file.deleteFile();
                juce::FileOutputStream stream (file);
                juce::PNGImageFormat().writeImageToStream (picture, stream);
                return picture;
            }

            /** Photographs the host window until the picture passes the check or the time is up,
                and returns the last picture's failure, if any.

                Each round also changes a property of the editor's own window, which the editor
                ignores: the X events that JUCE's round trips to the server have already pulled
                into Xlib's queue wait there until the next event arrives on its connection, and a
                hand on a real mouse always sends that next event. */
            ::testing::AssertionResult photographUntil (const HostWindow& host, const juce::String& name,
                                                        const std::function<::testing::AssertionResult (const juce::Image&)>& check)
            {
                auto result = ::testing::AssertionFailure() << "no photograph";

                for (int attempt = 0; attempt < 25; ++attempt)
                {
                    for (auto child : host.children())
                        OnScreenSupport::runTool ({ "xprop", "-id", juce::String (static_cast<juce::int64> (child)),
                                                    "-f", "_ORVANE_POKE", "8s", "-set", "_ORVANE_POKE", "1" });

                    const auto picture = photograph (host, name);

                    if (picture.isValid())
                        result = check (picture);

                    if (result)
                        return result;

                    juce::Thread::sleep (200);
                }

                return result;
            }

            bool pointAt (juce::Point<int> inEditor)
            {
                return OnScreenSupport::movePointer (window->getScreenBounds().getPosition() + inEditor);
            }
        };

        ::testing::AssertionResult looksLikeDefaults (const juce::Image& picture)
        {
            const auto failed = failedChecks (picture, defaultLook());

            if (failed.empty())
                return ::testing::AssertionSuccess();

            auto result = ::testing::AssertionFailure() << failed.size() << " of " << defaultLook().size() << " checks failed:";

            for (const auto& f : failed)
                result << "\n  " << f;

            return result;
        }
    } // namespace

    TEST_F (AAXViewOnScreen, IsDrawnInTheHostsWindow)
    {
        EXPECT_EQ (window->children().size(), 1u);
        EXPECT_TRUE (photographUntil (*window, "drawn", looksLikeDefaults));
    }

    TEST_F (AAXViewOnScreen, ShowsAValueLabelUnderTheRealPointer)
    {
        ASSERT_TRUE (photographUntil (*window, "drawn", looksLikeDefaults));

        // The Filter slider's middle, then the wall.
        ASSERT_TRUE (pointAt ({ 517 + 96, 410 }));
        EXPECT_TRUE (photographUntil (*window, "filter-label-shown", [] (const juce::Image& picture)
        {
            return looksShown (picture, filterLabelBounds);
        }));

        ASSERT_TRUE (pointAt (wall));
        EXPECT_TRUE (photographUntil (*window, "filter-label-hidden", [] (const juce::Image& picture)
        {
            return looksHidden (picture, filterLabelBounds);
        }));
    }

    // A host's automation, set on a thread of its own: the Toy slider's thumb runs to the end of
    // its track, which fills.
    TEST_F (AAXViewOnScreen, FollowsAParameterChangeFromAnotherThread)
    {
        ASSERT_TRUE (photographUntil (*window, "drawn", looksLikeDefaults));

        std::thread automation ([this] { EXPECT_EQ (factory->setParameterValue (effect.get(), "param_toy", 1.0), kOrvaneAAX_Success); });
        automation.join();

        EXPECT_TRUE (photographUntil (*window, "toy-at-maximum", [] (const juce::Image& picture)
        {
            return failedChecks (picture, { { "Toy track filled", 90 + 100, 410, isBlack },
                                            { "Toy thumb at the track's end", 90 + 180, 410, isBlack } }).empty()
                       ? ::testing::AssertionSuccess()
                       : ::testing::AssertionFailure() << "the Toy slider has not moved";
        }));
    }

    // A second window for an open view: the editor moves there and leaves nothing in the first,
    // which the host can then destroy. Opening it again in the same window changes nothing.
    TEST_F (AAXViewOnScreen, MovesToASecondWindowThatTheHostOpensItIn)
    {
        ASSERT_TRUE (photographUntil (*window, "drawn", looksLikeDefaults));

        HostWindow second (*display, { 200, 250 });
        ASSERT_EQ (factory->openView (gui, second.nativeHandle()), kOrvaneAAX_Success);

        ASSERT_TRUE (waitUntil ([&] { return window->children().empty() && second.children().size() == 1; }))
            << window->children().size() << " windows left in the first, " << second.children().size() << " in the second";

        const auto editorWindow = second.children();
        ASSERT_EQ (factory->openView (gui, second.nativeHandle()), kOrvaneAAX_Success);

        window->destroy();
        EXPECT_TRUE (photographUntil (second, "moved", looksLikeDefaults));
        EXPECT_EQ (second.children(), editorWindow) << "the editor's window was made anew";

        factory->closeView (gui);
        EXPECT_TRUE (waitUntil ([&] { return second.children().empty(); }));
    }
} // namespace AAXHost
