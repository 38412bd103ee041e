/*
 * Checks what a host learns from the edit controller. The seven parameters are compared against a
 * table in host order: number, title, flags, step count, default, and the text shown at the
 * default, at 0 and at 1. Typed text must convert back to the parameter's own reading. The
 * component and the controller must give the same unit and program answers. The editor view must
 * be a fixed 800 by 500 view that supports X11 embedding.
 */
#include "Vst3HostTestSupport.h"

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstunits.h>

// What a host learns from the edit controller: the parameters with their numbers, titles,
// flags, defaults and texts, the unit and program list, and the editor view.
namespace Vst3Host
{
    namespace
    {
        using Vst3Controller = ModuleTest;

        constexpr int32 automatable = Vst::ParameterInfo::kCanAutomate;
        // The bypass is the only parameter that also carries kIsBypass.
        constexpr int32 automatableBypass = Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass;

        // One row per parameter, with the texts expected at its default, at 0 and at 1.
        struct ParameterExpectation
        {
            Vst::ParamID number;
            const char* title;
            int32 flags;
            int32 stepCount;
            double defaultValue;
            const char* textAtDefault;
            const char* textAtZero;
            const char* textAtOne;
        };

        // Host order: the six parameters, then the wrapper's bypass.
        const std::array<ParameterExpectation, 7> expectedParameters {{
            { parameterNumbers[0], "Toy",    automatable,       0, 0.0, "0",     "0",     "100.0" },
            { parameterNumbers[1], "Bit",    automatable,       0, 1.0, "100",   "5.0",   "100" },
            { parameterNumbers[2], "Filter", automatable,       0, 1.0, "18.0k", "100",   "18.0k" },
            { parameterNumbers[3], "Input",  automatable,       0, 0.5, "0.0",   "-24.0", "24.0" },
            { parameterNumbers[4], "Mix",    automatable,       0, 1.0, "100.0", "0",     "100.0" },
            { parameterNumbers[5], "Output", automatable,       0, 0.5, "0.0",   "-24.0", "24.0" },
            { bypassNumber,        "Bypass", automatableBypass, 1, 0.0, "Off",   "Off",   "On" },
        }};

        juce::String textOf (Vst::IEditController& controller, Vst::ParamID id, Vst::ParamValue value)
        {
            Vst::String128 text {};
            // A conversion that fails is reported here, and the text it left is still returned for
            // the caller's comparison.
            EXPECT_EQ (controller.getParamStringByValue (id, value, text), kResultOk);
            return toString (text);
        }

        // The unit and program answers, which a host may ask of the component or the controller.
        void expectRootUnitWithFactoryPresets (Vst::IUnitInfo& units)
        {
            // In a void helper ASSERT returns only from the helper, so the test goes on to check
            // the other object.
            ASSERT_EQ (units.getUnitCount(), 1);

            Vst::UnitInfo unit {};
            ASSERT_EQ (units.getUnitInfo (0, unit), kResultTrue);
            EXPECT_EQ (unit.id, Vst::kRootUnitId);
            EXPECT_EQ (unit.parentUnitId, Vst::kNoParentUnitId);
            EXPECT_EQ (toString (unit.name), "Root Unit");
            // The unit's program list id must equal the id of the list below.
            EXPECT_EQ (unit.programListId, 0x70727374); // "prst"

            ASSERT_EQ (units.getProgramListCount(), 1);

            Vst::ProgramListInfo list {};
            ASSERT_EQ (units.getProgramListInfo (0, list), kResultTrue);
            EXPECT_EQ (list.id, 0x70727374);
            EXPECT_EQ (toString (list.name), "Factory Presets");
            EXPECT_EQ (list.programCount, 1);

            // Pre-filled with 'x', so a call that leaves the name untouched shows up as "x" rather
            // than passing as empty.
            Vst::String128 programName { 'x', 0 };
            EXPECT_EQ (units.getProgramName (list.id, 0, programName), kResultTrue);
            EXPECT_EQ (toString (programName), "");
        }
    } // namespace

    TEST_F (Vst3Controller, SevenParametersWithTheirNumbersTitlesFlagsDefaultsAndTexts)
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);
        auto& controller = instance->getController();

        // Seven parameters: six of the processor's own and the wrapper's bypass.
        ASSERT_EQ (controller.getParameterCount(), 7);

        for (int32 i = 0; i < 7; ++i)
        {
            const auto& expected = expectedParameters[static_cast<size_t> (i)];
            SCOPED_TRACE (expected.title);

            Vst::ParameterInfo info {};
            ASSERT_EQ (controller.getParameterInfo (i, info), kResultOk);

            EXPECT_EQ (info.id, expected.number);
            EXPECT_EQ (toString (info.title), expected.title);
            EXPECT_EQ (toString (info.shortTitle), expected.title);
            EXPECT_EQ (toString (info.units), "");
            EXPECT_EQ (info.flags, expected.flags);
            EXPECT_EQ (info.stepCount, expected.stepCount);
            // Compared exactly, since the table holds exact normalised values.
            EXPECT_EQ (info.defaultNormalizedValue, expected.defaultValue);
            EXPECT_EQ (info.unitId, Vst::kRootUnitId);

            // A fresh instance must report each parameter at its default.
            EXPECT_EQ (controller.getParamNormalized (expected.number), expected.defaultValue);
            EXPECT_EQ (textOf (controller, expected.number, expected.defaultValue), expected.textAtDefault);
            EXPECT_EQ (textOf (controller, expected.number, 0.0), expected.textAtZero);
            EXPECT_EQ (textOf (controller, expected.number, 1.0), expected.textAtOne);
        }

        // Typed text reaches the parameter's own reading: "1.5k" on Filter is 1500 Hz.
        Vst::ParamValue typed = -1.0;
        Vst::String128 text { '1', '.', '5', 'k', 0 };
        ASSERT_EQ (controller.getParamValueByString (parameterNumbers[2], text, typed), kResultOk);
        // Reading the converted value back as text shows the value landed on 1500 Hz, which is
        // displayed as "1.5k".
        EXPECT_EQ (textOf (controller, parameterNumbers[2], typed), "1.5k");
    }

    TEST_F (Vst3Controller, OneRootUnitWithTheFactoryPresetsList)
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);

        // Each pointer queries its object for IUnitInfo, and both objects must answer.
        FUnknownPtr<Vst::IUnitInfo> fromController (&instance->getController());
        FUnknownPtr<Vst::IUnitInfo> fromComponent (&instance->getComponent());
        ASSERT_TRUE (fromController && fromComponent);

        {
            SCOPED_TRACE ("controller");
            expectRootUnitWithFactoryPresets (*fromController);
        }
        {
            SCOPED_TRACE ("component");
            expectRootUnitWithFactoryPresets (*fromComponent);
        }
    }

    TEST_F (Vst3Controller, TheEditorViewIsAFixed800By500Window)
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);

        auto* view = instance->getController().createView (Vst::ViewType::kEditor);

        ASSERT_NE (view, nullptr);

        ViewRect size;
        // EXPECT rather than ASSERT from here on, so the release below is always reached.
        EXPECT_EQ (view->getSize (&size), kResultOk);
        EXPECT_EQ (size.getWidth(), 800);
        EXPECT_EQ (size.getHeight(), 500);
        EXPECT_EQ (view->canResize(), kResultFalse);
        EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);

        // Releases the reference that createView handed over.
        view->release();
    }
} // namespace Vst3Host
