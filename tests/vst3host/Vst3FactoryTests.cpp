/*
 * Checks what a host can learn from the module before making any object: the exported entry
 * points, the factory's vendor data, its three classes in each of the three info forms, how their
 * identifiers are laid out, which classes it can create, the compatibility answer and the bundle's
 * moduleinfo.json. Each test runs against the factory that ModuleTest loads once per suite, so no
 * test depends on another's order. expectedClasses is the single table the class-list, identifier
 * and moduleinfo tests all compare against. Their order must match the factory's, because tests
 * use index i for the class and for its expectation.
 */
#include "Vst3HostTestSupport.h"

#include <pluginterfaces/base/iplugincompatibility.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <cstring>

// What a host reads from the module before it creates anything: the exports, the factory,
// its class list with the class identifiers, the compatibility answer and moduleinfo.json.
namespace Vst3Host
{
    namespace
    {
        using Vst3Factory = ModuleTest;

        constexpr uint32 manufacturerCode = 0x51756665; // "Qufe"
        constexpr uint32 plugInCode = 0x4F727674;       // "Orvt"

        // One expected factory class; words holds the four 32-bit words of its identifier in
        // order, and the last two are the same for every class.
        struct ClassExpectation
        {
            const char* category;
            const char* subCategories;
            std::array<uint32, 4> words;
        };

        // In the factory's order: audio component, edit controller, compatibility class.
        const std::array<ClassExpectation, 3> expectedClasses {{
            { "Audio Module Class",         "Fx", { 0xABCDEF01, 0x9182FAEB, manufacturerCode, plugInCode } },
            { "Component Controller Class", "Fx", { 0xABCDEF01, 0x1234ABCD, manufacturerCode, plugInCode } },
            { "Plugin Compatibility Class", "",   { 0xABCDEF01, 0xC0DEF00D, manufacturerCode, plugInCode } },
        }};

        // Makes a 32-character upper-case hex string from the 16 identifier bytes, with no
        // separator, so identifiers compare as readable text in failure messages.
        juce::String hexOf (const TUID id)
        {
            return juce::String::toHexString (id, 16, 0).toUpperCase();
        }
    } // namespace

    TEST_F (Vst3Factory, ExportsTheLinuxEntryPointsAndANewFactoryPerCall)
    {
        // The three symbols a Linux host looks up in the shared object.
        for (const auto* name : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
            EXPECT_NE (loadedModule().findExport (name), nullptr) << name;

        // Every call makes a factory of its own that holds one reference for the caller.
        using FactoryFunction = IPluginFactory* (*)();
        // Calls the export directly, bypassing the factory that the suite's module already holds.
        auto* getFactory = reinterpret_cast<FactoryFunction> (loadedModule().findExport ("GetPluginFactory"));
        auto* second = getFactory();

        ASSERT_NE (second, nullptr);
        // A different address shows this call built a new factory and did not return the suite's
        // shared one.
        EXPECT_NE (second, &factory());
        // Release returning 0 means the caller's reference was the only one, so this factory is
        // destroyed here and never touches the suite's factory.
        EXPECT_EQ (second->release(), 0u);
    }

    TEST_F (Vst3Factory, ReportsVendorAddressesAndUnicodeFlag)
    {
        PFactoryInfo info;
        ASSERT_EQ (factory().getFactoryInfo (&info), kResultOk);

        EXPECT_STREQ (info.vendor, "Quillfen");
        EXPECT_STREQ (info.url, "https://quillfen.example");
        EXPECT_STREQ (info.email, "support@quillfen.example");
        // 16 is the Unicode bit (1 << 4) of PFactoryInfo's flags, and no other flag may be set.
        EXPECT_EQ (info.flags, 16);
    }

    TEST_F (Vst3Factory, ListsThreeClassesInOrderInAllThreeForms)
    {
        // FUnknownPtr queries the interface and stays null when the factory does not support it,
        // so the next assert catches a factory that offers only the first form.
        FUnknownPtr<IPluginFactory2> factory2 (&factory());
        FUnknownPtr<IPluginFactory3> factory3 (&factory());
        ASSERT_TRUE (factory2 && factory3);
        ASSERT_EQ (factory().countClasses(), 3);

        for (int32 i = 0; i < 3; ++i)
        {
            // Labels each failure with the class index it came from.
            SCOPED_TRACE (i);
            const auto& expected = expectedClasses[static_cast<size_t> (i)];

            PClassInfo info;
            PClassInfo2 info2;
            PClassInfoW infoW;
            ASSERT_EQ (factory().getClassInfo (i, &info), kResultOk);
            ASSERT_EQ (factory2->getClassInfo2 (i, &info2), kResultOk);
            ASSERT_EQ (factory3->getClassInfoUnicode (i, &infoW), kResultOk);

            EXPECT_STREQ (info.category, expected.category);
            EXPECT_STREQ (info.name, "Orvane");
            // 0x7FFFFFFF is the SDK's many-instances cardinality.
            EXPECT_EQ (info.cardinality, 0x7FFFFFFF);

            EXPECT_STREQ (info2.category, expected.category);
            EXPECT_STREQ (info2.name, "Orvane");
            EXPECT_EQ (info2.cardinality, 0x7FFFFFFF);
            EXPECT_EQ (info2.classFlags, 0u);
            EXPECT_STREQ (info2.subCategories, expected.subCategories);
            EXPECT_STREQ (info2.vendor, "Quillfen");
            EXPECT_STREQ (info2.version, "2.1.2");
            // The same version and SDK strings must appear in every class and again in
            // moduleinfo.json.
            EXPECT_STREQ (info2.sdkVersion, "VST 3.7.12");

            EXPECT_STREQ (infoW.category, expected.category);
            EXPECT_EQ (toString (infoW.name), "Orvane");
            EXPECT_EQ (infoW.cardinality, 0x7FFFFFFF);
            EXPECT_EQ (infoW.classFlags, 0u);
            EXPECT_STREQ (infoW.subCategories, expected.subCategories);
            EXPECT_EQ (toString (infoW.vendor), "Quillfen");
            EXPECT_EQ (toString (infoW.version), "2.1.2");
            EXPECT_EQ (toString (infoW.sdkVersion), "VST 3.7.12");

            // All three forms name the same class.
            EXPECT_EQ (std::memcmp (info.cid, info2.cid, sizeof (TUID)), 0);
            // The cid is compared by raw bytes, because a form could give the right names and
            // still point at a different class.
            EXPECT_EQ (std::memcmp (info.cid, infoW.cid, sizeof (TUID)), 0);
        }
    }

    TEST_F (Vst3Factory, ClassIdentifiersAreJucesWordsInThisPlatformsByteOrder)
    {
        for (int32 i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (i);
            const auto& words = expectedClasses[static_cast<size_t> (i)].words;

            PClassInfo info;
            ASSERT_EQ (factory().getClassInfo (i, &info), kResultOk);

            // fromTUID reads the bytes in the platform's own layout, so these checks test the
            // logical words, and the hex comparison below tests the raw bytes.
            const auto id = FUID::fromTUID (info.cid);
            EXPECT_EQ (id.getLong1(), words[0]);
            EXPECT_EQ (id.getLong2(), words[1]);
            EXPECT_EQ (id.getLong3(), words[2]);
            EXPECT_EQ (id.getLong4(), words[3]);

            // The SDK's own layout of the four words on this platform.
            const TUID expectedBytes = INLINE_UID (words[0], words[1], words[2], words[3]);
            EXPECT_EQ (hexOf (info.cid), hexOf (expectedBytes));
        }

        // The audio component's 16 bytes, spelled out.
       #if COM_COMPATIBLE
        const char* componentBytes = "01EFCDAB8291EBFA517566654F727674";
       #else
        // Without COM layout the bytes are the four words big-endian in order. With it, as the
        // string above shows, the first word is byte-reversed (ABCDEF01 to 01EFCDAB) and each
        // 16-bit half of the second is byte-swapped (9182 FAEB to 8291 EBFA).
        const char* componentBytes = "ABCDEF019182FAEB517566654F727674";
       #endif

        PClassInfo component;
        ASSERT_EQ (factory().getClassInfo (0, &component), kResultOk);
        // Pins one identifier to literal bytes, so a layout error that INLINE_UID would share with
        // the module still fails.
        EXPECT_EQ (hexOf (component.cid), componentBytes);
    }

    TEST_F (Vst3Factory, CreatesEachClassAndNothingElse)
    {
        // These are indexed like expectedClasses: component, controller, then compatibility class.
        const std::array<const FUID*, 3> interfaces { &Vst::IComponent::iid, &Vst::IEditController::iid,
                                                      &IPluginCompatibility::iid };

        for (int32 i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (i);
            PClassInfo info;
            ASSERT_EQ (factory().getClassInfo (i, &info), kResultOk);

            FUnknown* object = nullptr;
            // Each class is asked for the interface it should implement, found through its own
            // cid.
            ASSERT_EQ (factory().createInstance (info.cid, interfaces[static_cast<size_t> (i)]->toTUID(),
                                                 reinterpret_cast<void**> (&object)), kResultOk);
            ASSERT_NE (object, nullptr);
            // A count of 0 after release shows the new object was held only by the reference
            // createInstance gave out.
            EXPECT_EQ (object->release(), 0u);
        }

        // An unknown class identifier gives nothing.
        const TUID unknown = INLINE_UID (0xABCDEF01, 0x00000000, manufacturerCode, plugInCode);
        void* object = nullptr;
        // The identifier shares the manufacturer and plug-in words with the real classes but has a
        // second word none of them use.
        EXPECT_NE (factory().createInstance (unknown, Vst::IComponent::iid.toTUID(), &object), kResultOk);
        // A failed createInstance must also leave the out-pointer null.
        EXPECT_EQ (object, nullptr);
    }

    TEST_F (Vst3Factory, TheComponentOffersJucesPrivateInterfaceToItsController)
    {
        auto instance = createInstance();
        ASSERT_NE (instance, nullptr);

        // This identifier uses the same third and fourth words as the factory's classes.
        const TUID privateInterface = INLINE_UID (0x0101ABAB, 0xABCDEF01, manufacturerCode, plugInCode);
        FUnknown* object = nullptr;
        ASSERT_EQ (instance->getComponent().queryInterface (privateInterface, reinterpret_cast<void**> (&object)), kResultOk);
        ASSERT_NE (object, nullptr);
        // This balances the reference that a successful queryInterface added.
        object->release();

        // ... and names class 1 as its controller.
        TUID controllerClass {};
        PClassInfo controllerInfo;
        ASSERT_EQ (instance->getComponent().getControllerClassId (controllerClass), kResultOk);
        ASSERT_EQ (factory().getClassInfo (1, &controllerInfo), kResultOk);
        // The component must name the factory's class 1 as its controller, so a host can create it
        // from the factory.
        EXPECT_EQ (hexOf (controllerClass), hexOf (controllerInfo.cid));
    }

    TEST_F (Vst3Factory, TheCompatibilityClassReplacesNothing)
    {
        PClassInfo info;
        ASSERT_EQ (factory().getClassInfo (2, &info), kResultOk);

        IPluginCompatibility* compatibility = nullptr;
        ASSERT_EQ (factory().createInstance (info.cid, IPluginCompatibility::iid.toTUID(),
                                             reinterpret_cast<void**> (&compatibility)), kResultOk);

        MemoryStream stream;
        EXPECT_EQ (compatibility->getCompatibilityJSON (&stream), kResultOk);
        compatibility->release();

        // The stream's bytes end with no terminator, so the size bounds the string.
        const juce::String json (stream.getData().data(), stream.getData().size());
        const auto parsed = juce::JSON::parse (json);
        ASSERT_TRUE (parsed.isArray()) << json;
        // An empty array means the module says it replaces no other class.
        EXPECT_EQ (parsed.size(), 0) << json;
    }

    TEST_F (Vst3Factory, ModuleInfoInTheBundleDescribesTheSameModule)
    {
        const auto file = getBundle().getChildFile ("Contents/Resources/moduleinfo.json");
        ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

        const auto info = juce::JSON::parse (file);
        // On a parse failure the raw file text is printed to show what went wrong.
        ASSERT_TRUE (info.isObject()) << file.loadFileAsString();

        EXPECT_EQ (info["Name"].toString(), "Orvane");
        EXPECT_EQ (info["Version"].toString(), "2.1.2");

        const auto& factoryInfo = info["Factory Info"];
        EXPECT_EQ (factoryInfo["Vendor"].toString(), "Quillfen");
        EXPECT_EQ (factoryInfo["URL"].toString(), "https://quillfen.example");
        EXPECT_EQ (factoryInfo["E-Mail"].toString(), "support@quillfen.example");
        // A missing property reads as a void var, which converts to false. So the two EXPECT_FALSE
        // checks also pass when those flags are left out.
        EXPECT_TRUE ((bool) factoryInfo["Flags"]["Unicode"]);
        EXPECT_FALSE ((bool) factoryInfo["Flags"]["Classes Discardable"]);
        EXPECT_FALSE ((bool) factoryInfo["Flags"]["Component Non Discardable"]);

        // The file leaves the compatibility list out when the module replaces nothing.
        EXPECT_EQ (info["Compatibility"].size(), 0);

        const auto& classes = info["Classes"];
        ASSERT_TRUE (classes.isArray());
        // The file must list exactly the three classes the factory reports, in the same order.
        ASSERT_EQ (classes.size(), 3);

        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (i);
            const auto& expected = expectedClasses[static_cast<size_t> (i)];
            const auto& entry = classes[i];

            // Identifiers are written as the four words in order, the same on every platform.
            juce::String cid;

            for (auto word : expected.words)
                cid << juce::String::toHexString (static_cast<juce::int64> (word)).paddedLeft ('0', 8).toUpperCase();

            EXPECT_EQ (entry["CID"].toString(), cid);
            EXPECT_EQ (entry["Category"].toString(), expected.category);
            EXPECT_EQ (entry["Name"].toString(), "Orvane");
            EXPECT_EQ (entry["Vendor"].toString(), "Quillfen");
            EXPECT_EQ (entry["Version"].toString(), "2.1.2");
            EXPECT_EQ (entry["SDKVersion"].toString(), "VST 3.7.12");
            EXPECT_EQ ((int) entry["Class Flags"], 0);
            EXPECT_EQ ((juce::int64) entry["Cardinality"], 0x7FFFFFFF);

            juce::StringArray subCategories;

            // getArray gives null when the entry is missing or not an array. The list then stays
            // empty and joins to "", which is what the compatibility class expects.
            if (const auto* list = entry["Sub Categories"].getArray())
                for (const auto& s : *list)
                    subCategories.add (s.toString());

            EXPECT_EQ (subCategories.joinIntoString ("|"), expected.subCategories);
        }

        // This is the same spelling as the non-COM byte string above, and it holds here on every
        // platform, unlike the TUID bytes.
        EXPECT_EQ (classes[0]["CID"].toString(), "ABCDEF019182FAEB517566654F727674");
    }
} // namespace Vst3Host
