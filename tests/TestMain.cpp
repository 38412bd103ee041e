#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

// JUCE's message manager exists for the whole run: the parameter tree runs a timer on it,
// and the editor tests need the GUI side of JUCE.
namespace
{
    class JuceEnvironment final : public ::testing::Environment
    {
    public:
        void SetUp() override    { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
        void TearDown() override { juce.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    };
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
