/*
 * Helpers behind the AAX host tests: the suite fixture loads the module, starts it with the log's
 * services, registers the plugin and fetches the class factory, in that order, and every other
 * helper then goes through that shared static factory. The helpers turn the factory's result codes
 * into test failures on the spot, so that tests can read values and chunks directly.
 */
#include "AAXHostTestSupport.h"

namespace AAXHost
{
    std::string fourCharacters (int32_t code)
    {
        std::string text;

        // Shifts 24, 16, 8 and 0 take the top byte first: 0x6A756365 gives "juce".
        for (int shift = 24; shift >= 0; shift -= 8)
            text += static_cast<char> ((static_cast<uint32_t> (code) >> shift) & 0xff);

        return text;
    }

    //==============================================================================
    void AAXModule::SetUpTestSuite()
    {
        // Held as a raw static pointer, since the fixture's members are static and outlive any one
        // test.
        module = new LoadedModule (ORVANE_AAX_MODULE_PATH);
        ASSERT_TRUE (module->hasAllEntryPoints());
        startAndRegister();
    }

    void AAXModule::TearDownTestSuite()
    {
        // Shut down before it is closed, and only then deleted.
        EXPECT_EQ (module->shutdown(), kOrvaneAAX_Success);
        module->close();
        delete module;
        module = nullptr;
    }

    void AAXModule::startAndRegister()
    {
        // Startup, registration and the factory lookup by identifier must come in this order; a
        // failed ASSERT returns at once and skips the later steps.
        auto services = log.services();
        ASSERT_EQ (module->startup (&services), kOrvaneAAX_Success);
        ASSERT_EQ (module->registerPlugin (&definition), kOrvaneAAX_Success);
        ASSERT_NE (definition, nullptr);
        ASSERT_EQ (module->getClassFactory (identifier, &factory), kOrvaneAAX_Success);
        ASSERT_NE (factory, nullptr);
    }

    //==============================================================================
    EffectPointer createEffect()
    {
        OrvaneAAXEffect* effect = nullptr;
        // EXPECT rather than ASSERT, since the function returns a value; on failure the pointer is
        // null, and unique_ptr calls no deleter for null.
        EXPECT_EQ (AAXModule::factory->createEffect (AAXModule::factory, &effect), kOrvaneAAX_Success);
        return EffectPointer (effect);
    }

    OrvaneAAXEffectSetup setupFor (int32_t stemFormat)
    {
        return { stemFormat, stemFormat, sampleRate, maximumBlockSize };
    }

    std::vector<std::string> parameterIDsOf (const OrvaneAAXEffect* effect)
    {
        std::vector<std::string> ids;

        for (int32_t i = 0; i < AAXModule::factory->getNumParameters (effect); ++i)
            ids.emplace_back (AAXModule::factory->getParameterID (effect, i));

        return ids;
    }

    double parameterValue (const OrvaneAAXEffect* effect, const char* id)
    {
        // Outside 0..1, so a failed read cannot pass for any parameter's value.
        double value = -1.0;
        EXPECT_EQ (AAXModule::factory->getParameterValue (effect, id, &value), kOrvaneAAX_Success) << id;
        return value;
    }

    juce::MemoryBlock chunkOf (OrvaneAAXEffect* effect)
    {
        uint32_t size = 0;
        // Asks for the size first, then reads into a block of exactly that size and expects the
        // same size back.
        EXPECT_EQ (AAXModule::factory->getChunkSize (effect, juceChunkType, &size), kOrvaneAAX_Success);

        juce::MemoryBlock chunk (size);
        EXPECT_EQ (AAXModule::factory->getChunk (effect, juceChunkType, chunk.getData(), size, &size), kOrvaneAAX_Success);
        EXPECT_EQ (size, chunk.getSize());
        return chunk;
    }

    ::testing::AssertionResult initialiseInStereo (OrvaneAAXEffect* effect, ReferenceProcessor& reference)
    {
        const auto setup = setupFor (kOrvaneAAX_StemFormat_Stereo);

        if (const auto result = AAXModule::factory->initialise (effect, &setup); result != kOrvaneAAX_Success)
            return ::testing::AssertionFailure() << "initialise answered " << result;

        if (! reference.prepare (sampleRate, maximumBlockSize, 2))
            return ::testing::AssertionFailure() << "the reference could not be prepared";

        return ::testing::AssertionSuccess();
    }

    void setParameter (OrvaneAAXEffect* effect, ReferenceProcessor& reference, const char* id, float value)
    {
        // A failed ASSERT returns before the reference is touched.
        ASSERT_EQ (AAXModule::factory->setParameterValue (effect, id, value), kOrvaneAAX_Success) << id;
        reference.setNormalised (id, value);
    }

    int threadsNamed (const juce::String& name)
    {
        int count = 0;

        // Each entry of /proc/self/task is a thread; its comm file holds the name with a trailing
        // newline, which trimEnd removes.
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/task"), false, "*", juce::File::findDirectories))
            if (entry.getFile().getChildFile ("comm").loadFileAsString().trimEnd() == name)
                ++count;

        return count;
    }

    bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMilliseconds);

        // The condition is tried before the clock, so one that already holds answers true even
        // with no time; between tries it sleeps 10 ms.
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (10);
        }

        return true;
    }
} // namespace AAXHost
