#include <benchmark/benchmark.h>

#include "ReferenceProcessor.h"
#include "TestSignals.h"

#include <cmath>
#include <iomanip>
#include <map>
#include <memory>
#include <string>
#include <vector>

// processBlock of one stereo instance at 48 kHz, beside the floor of the work that the toy stage
// cannot avoid: JUCE's 16x oversampler with the same settings running up, the shaper and down,
// once per channel, on the same blocks. The input gain stays at 0 dB so that the shaper sees the
// same samples in the chain as in the floor (the cost of tanh depends on its argument). The
// counter time_per_sample is the time per sample of one channel; at the end a table sets every
// configuration against the floor of its block size.
//
// On a busy machine single runs vary by tens of percent, so unless told otherwise the program
// repeats every benchmark, interleaves the repetitions at random, and the table takes the
// fastest repetition's CPU time as each one's cost.

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int numChannels = 2;
    const int blockSizes[] { 64, 512, 2048 };

    struct Configuration
    {
        const char* name;
        OrvaneTest::Settings settings;   // toy, bit, filter, input, mix, output
    };

    const Configuration configurations[] {
        { "defaults",    { 0.0f,   100.0f, 18000.0f, 0.0f, 100.0f, 0.0f } },
        { "toy100",      { 100.0f, 100.0f, 18000.0f, 0.0f, 100.0f, 0.0f } },
        { "every_stage", { 100.0f, 40.0f,  5000.0f,  0.0f, 70.0f,  -3.0f } },
    };

    void setCounters (benchmark::State& state, int blockSize)
    {
        state.counters["time_per_sample"] = benchmark::Counter (static_cast<double> (blockSize * numChannels),
                                                                benchmark::Counter::kIsIterationInvariantRate
                                                                    | benchmark::Counter::kInvert);
    }

    void processBlockOf (benchmark::State& state, Configuration configuration, int blockSize)
    {
        QFOrvaneToyEffectAudioProcessor processor;
        OrvaneTest::setParameters (processor, configuration.settings);
        processor.prepareToPlay (sampleRate, blockSize);

        const auto input = OrvaneTest::noise (numChannels, blockSize);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            for (auto c = 0; c < numChannels; ++c)
                buffer.copyFrom (c, 0, input, c, 0, blockSize);

            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        setCounters (state, blockSize);
    }

    // The mandatory work of the toy stage, with the toy offset of Toy 100.
    void floorOf (benchmark::State& state, int blockSize)
    {
        std::unique_ptr<juce::dsp::Oversampling<float>> oversamplers[numChannels];

        for (auto& oversampler : oversamplers)
        {
            oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
                1, 4, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
            oversampler->initProcessing (static_cast<size_t> (blockSize));
        }

        const auto input = OrvaneTest::noise (numChannels, blockSize);
        juce::AudioBuffer<float> buffer (numChannels, blockSize);
        constexpr auto toyOffset = 0.2f;

        for (auto _ : state)
        {
            const juce::ScopedNoDenormals noDenormals;

            for (auto c = 0; c < numChannels; ++c)
            {
                buffer.copyFrom (c, 0, input, c, 0, blockSize);
                auto* channel = buffer.getWritePointer (c);
                juce::dsp::AudioBlock<float> block (&channel, 1, static_cast<size_t> (blockSize));

                auto up = oversamplers[c]->processSamplesUp (block);
                auto* samples = up.getChannelPointer (0);

                for (size_t i = 0; i < up.getNumSamples(); ++i)
                {
                    const auto z = samples[i] + toyOffset;
                    samples[i] = (z > 0.1f || z < -0.1f) ? 0.8f * std::tanh (2.0f * z) : 3.0f * z;
                }

                oversamplers[c]->processSamplesDown (block);
            }

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        setCounters (state, blockSize);
    }

    juce::String nameOf (const juce::String& what, int blockSize) { return what + "/" + juce::String (blockSize); }

    // The console output, followed by each configuration's time per sample and channel and its
    // ratio to the floor of the same block size (the fastest repetition's CPU time, or the median when only aggregates are reported).
    class ReporterWithRatios final : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);

            for (const auto& run : runs)
            {
                if (run.iterations == 0)
                    continue;

                const auto seconds = run.cpu_accumulated_time / static_cast<double> (run.iterations);
                const auto& name = run.run_name.function_name;

                if (run.run_type == Run::RT_Iteration)
                {
                    const auto found = fastest.find (name);

                    if (found == fastest.end() || seconds < found->second)
                        fastest[name] = seconds;
                }
                else if (run.aggregate_name == "median")
                {
                    medians[name] = seconds;   // all there is with --benchmark_report_aggregates_only
                }
            }
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();

            auto& out = GetOutputStream();
            out << "\nns per sample and channel (ratio to the floor of the same block size)\n"
                << std::fixed << std::setprecision (2);

            for (const auto blockSize : blockSizes)
            {
                const auto floorTime = nanosecondsPerSample (nameOf ("floor", blockSize), blockSize);

                if (floorTime <= 0.0)
                    continue;

                out << "block " << std::setw (4) << blockSize << ":  floor " << floorTime;

                for (const auto& configuration : configurations)
                {
                    const auto time = nanosecondsPerSample (nameOf (juce::String ("chain/") + configuration.name, blockSize),
                                                            blockSize);
                    if (time > 0.0)
                        out << "   " << configuration.name << " " << time << " (" << std::setprecision (3)
                            << time / floorTime << std::setprecision (2) << ")";
                }

                out << "\n";
            }
        }

    private:
        double nanosecondsPerSample (const juce::String& name, int blockSize) const
        {
            for (const auto* times : { &fastest, &medians })
            {
                const auto found = times->find (name.toStdString());

                if (found != times->end())
                    return found->second * 1.0e9 / (blockSize * numChannels);
            }

            return 0.0;
        }

        std::map<std::string, double> fastest, medians;   // seconds per iteration
    };
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    // Each block size's floor first, then the chain in its configurations, so that the runs
    // that are compared follow each other closely.
    for (const auto blockSize : blockSizes)
    {
        benchmark::RegisterBenchmark (nameOf ("floor", blockSize).toRawUTF8(), floorOf, blockSize);

        for (const auto& configuration : configurations)
            benchmark::RegisterBenchmark (nameOf (juce::String ("chain/") + configuration.name, blockSize).toRawUTF8(),
                                          processBlockOf, configuration, blockSize);
    }

    // Defaults first, so that the caller's own flags override them.
    std::vector<char*> arguments { argv[0] };
    std::string defaults[] { "--benchmark_repetitions=12", "--benchmark_min_time=0.05",
                             "--benchmark_enable_random_interleaving=true" };

    for (auto& flag : defaults)
        arguments.push_back (flag.data());

    arguments.insert (arguments.end(), argv + 1, argv + argc);
    auto numArguments = static_cast<int> (arguments.size());

    benchmark::Initialize (&numArguments, arguments.data());

    if (benchmark::ReportUnrecognizedArguments (numArguments, arguments.data()))
        return 1;

    ReporterWithRatios reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
