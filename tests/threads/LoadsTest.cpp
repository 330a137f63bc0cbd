// SPDX-License-Identifier: Zlib
// Loads of many files on many threads at once, each checked against the same call on one thread:
// TGA, PNG, JPEG and BMP, good files and bad ones mixed, from paths, memory and readers of the
// caller's, the recoverable calls and the fatal ones where they succeed, fits, and saves of
// different files among them. Under ThreadSanitizer (the tsan preset) a race fails the run too.
#include "ThreadLoads.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <random>
#include <thread>

namespace {

constexpr int kThreads = 8;
// Each call on each file, this many times over, in an order of its own.
constexpr int kRounds = 2;

struct Job
{
    size_t file;
    Call call;
};

// Every call that the file takes: the loads of its kind, and where it loads, the fatal ones, a fit
// and saves of its image.
std::vector<Job> JobsOf(size_t index, const Outcome& loaded)
{
    const LoadedFile& file = LoadedFiles()[index];
    std::vector<Call> calls = {Call::kCodecsPath};
    if (!file.bytes.empty())
        calls.insert(calls.end(), {Call::kCodecsMemory, Call::kCodecsReader});
    if (file.tga)
    {
        calls.push_back(Call::kTgaPath);
        if (!file.bytes.empty())
            calls.insert(calls.end(), {Call::kTgaMemory, Call::kTgaReader});
    }
    if (loaded.line.empty())
    {
        calls.insert(calls.end(),
                     {Call::kCodecsFatal, Call::kFit, Call::kSaveTga, Call::kSaveTgaRunLength, Call::kSaveRefused});
        if (file.tga)
            calls.push_back(Call::kTgaFatal);
        // zlib takes ten times a TGA save's time: the smaller images alone.
        if (uint64_t(loaded.image.width) * loaded.image.height <= 310000)
            calls.push_back(Call::kSavePng);
    }
    std::vector<Job> jobs;
    for (Call call : calls)
        jobs.push_back({index, call});
    return jobs;
}

std::string Label(const Job& job) { return LoadedFiles()[job.file].name + " by " + NameOf(job.call); }

TEST(ThreadLoads, ManyFilesOnManyThreadsAtOnceLoadAsOnOneThread)
{
    const std::vector<LoadedFile>& files = LoadedFiles();
    // One thread first: every call's outcome, which each thread's must equal.
    std::vector<Job> jobs;
    for (size_t k = 0; k < files.size(); ++k)
    {
        const std::vector<Job> of = JobsOf(k, RunCall(files[k], Call::kCodecsPath, ""));
        jobs.insert(jobs.end(), of.begin(), of.end());
    }
    std::vector<Outcome> expected;
    size_t failures = 0;
    for (size_t k = 0; k < jobs.size(); ++k)
    {
        expected.push_back(RunCall(files[jobs[k].file], jobs[k].call, "alone-" + std::to_string(k)));
        failures += expected.back().line.empty() ? 0 : 1;
        // Every good file has pixels: an empty image would compare equal to any other empty one.
        if (expected.back().line.empty())
        {
            EXPECT_GT(expected.back().image.width, 0) << Label(jobs[k]);
        }
    }
    // Both kinds are there in numbers: the good files' images, and the bad ones' lines.
    EXPECT_GE(failures, 25u);
    EXPECT_GE(jobs.size() - failures, 90u);

    // Then every call kRounds times, shuffled, on kThreads threads that start together.
    std::vector<size_t> order;
    for (int round = 0; round < kRounds; ++round)
        for (size_t k = 0; k < jobs.size(); ++k)
            order.push_back(k);
    std::shuffle(order.begin(), order.end(), std::mt19937(36));
    std::atomic<size_t> next{0};
    std::promise<void> start;
    const std::shared_future<void> started = start.get_future().share();
    std::vector<std::vector<std::string>> differences(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            started.wait();
            for (size_t n; (n = next.fetch_add(1)) < order.size();)
            {
                const size_t k = order[n];
                const Outcome got = RunCall(files[jobs[k].file], jobs[k].call, "thread-" + std::to_string(n));
                std::string why;
                if (!SameOutcome(expected[k], got, &why))
                    differences[size_t(t)].push_back(Label(jobs[k]) + ": " + why);
            }
        });
    start.set_value();
    for (std::thread& thread : threads)
        thread.join();
    size_t differing = 0;
    for (const std::vector<std::string>& of : differences)
        for (const std::string& difference : of)
        {
            ADD_FAILURE() << difference;
            ++differing;
        }
    EXPECT_EQ(differing, 0u) << "of " << order.size() << " calls";
}

TEST(ThreadLoads, TheFilesAreWhatTheirNamesSay)
{
    // The mix holds what it claims: each good file loads, and each bad one fails with its kind's
    // line, of every kind of failure.
    const std::vector<std::pair<std::string, std::string>> failing = {
        {"cut-raw.tga", " : Error while reading file"},
        {"cut-run-length.tga", " : Error while reading file"},
        {"wrong.tga", " : Wrong format"},
        {"cut.png", " : Error while reading file"},
        {"claims-huge.png", " : Error while reading file"},
        {"cut.jpg", " : Error while reading file"},
        {"broken.jpg", " : Wrong format"},
        {"wrong.bmp", " : Wrong format"},
        {"few-pixels.jpg", " : Wrong size"},
        {"few-bytes.tga", " : Out of memory"},
        {"few-bytes.png", " : Out of memory"},
        {"missing.tga", " : Error while opening file"},
    };
    for (const LoadedFile& file : LoadedFiles())
    {
        const Outcome loaded = RunCall(file, Call::kCodecsPath, "");
        const auto bad =
            std::find_if(failing.begin(), failing.end(), [&](const auto& f) { return f.first == file.name; });
        if (bad == failing.end())
            EXPECT_EQ(loaded.line, "") << file.name;
        else
            EXPECT_THAT(loaded.line, ::testing::EndsWith(bad->second)) << file.name;
    }
}

} // namespace
