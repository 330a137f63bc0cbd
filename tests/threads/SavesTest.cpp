// SPDX-License-Identifier: Zlib
// Saves on many threads: of one file from several threads while others load it, which always finds
// one whole save; and a fatal failure on one thread while others load and save, which ends the
// program with its one line and leaves no new file beside a target.
#include "PhotoFiles.h"
#include "ThreadLoads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

bool SameImage(const Image& a, const Image& b)
{
    return a.width == b.width && a.height == b.height &&
           std::equal(a.pixels.get(), a.pixels.get() + size_t(a.width) * size_t(a.height), b.pixels.get());
}

// The folders to save in, and whether each is on FUSE, where a file's name may lead nowhere for a
// moment while another thread's rename replaces it.
std::vector<std::pair<std::string, bool>> SaveFolderPaths()
{
#ifdef _WIN32
    return {{ScratchFolder(), false}};
#else
    std::string why;
    const std::string fuse = NamedTemporaryFolder(&why);
    std::vector<std::pair<std::string, bool>> paths;
    for (const SaveFolder& folder : SaveFolders())
        paths.push_back({folder.path, !fuse.empty() && folder.path == fuse + "/"});
    return paths;
#endif
}

TEST(ThreadSaves, SavesOfOneFileOnManyThreadsLeaveOneWholeSave)
{
    // Four threads save four pictures over one file, raw and run-length in turn, while three load
    // it: each load finds one of the pictures whole, and so does the end. Each save writes a new
    // file of its own and renames it over the target, so the last rename wins. On FUSE (bindfs),
    // where the new files have names while they are written, the saves alone: FUSE looks a name
    // up apart from the open that follows, and keeps a file's size for a while, so that a load or
    // a save there may miss a rename or read a size of before it. A local file system's rename is
    // atomic.
    constexpr int kSavers = 4, kLoaders = 3, kSaves = 24;
    std::vector<Image> pictures;
    for (int k = 0; k < kSavers; ++k)
        pictures.push_back(MakePhoto(211, 157, uint32_t(40 + k), k % 2 == 1));
    auto isOne = [&](const Image& image) {
        return std::any_of(pictures.begin(), pictures.end(), [&](const Image& p) { return SameImage(p, image); });
    };
    for (const auto& [folder, fuse] : SaveFolderPaths())
    {
        SCOPED_TRACE(folder);
        auto missedTheRename = [fuse = fuse](const Error& error) {
            return fuse && error.kind == ErrorKind::kOpen && error.reason == ENOENT;
        };
        const std::string path = folder + "one-file.tga";
        gTga.Save(path.c_str(), 211, 157, pictures[0].pixels.get(), kTgaRunLength);
        std::atomic<int> saving{kSavers};
        std::vector<std::vector<std::string>> wrong(kSavers + kLoaders);
        std::vector<std::thread> threads;
        for (int k = 0; k < kSavers; ++k)
            threads.emplace_back([&, k] {
                for (int n = 0; n < kSaves; ++n)
                {
                    const Error error = gTga.TrySave(path.c_str(), 211, 157, pictures[size_t(k)].pixels.get(),
                                                     n % 2 == 0 ? kTgaUncompressed : kTgaRunLength);
#ifdef _WIN32
                    // A file that another thread has open is not replaced there: the save gives up.
                    if (error && error.line == path + " : Error while closing file")
                        continue;
#endif
                    if (error && !missedTheRename(error))
                        wrong[size_t(k)].push_back(error.line + " " + error.Reason());
                }
                --saving;
            });
        for (int k = 0; k < (fuse ? 0 : kLoaders); ++k)
            threads.emplace_back([&, k] {
                for (int loads = 0; saving > 0 || loads == 0; ++loads)
                {
                    Image image;
                    const Error error = gTga.TryLoad(path.c_str(), &image);
#ifdef _WIN32
                    if (error && error.line == path + " : Error while opening file")
                        continue;
#endif
                    if (error)
                        wrong[size_t(kSavers + k)].push_back(error.line + " " + error.Reason());
                    else if (!isOne(image))
                        wrong[size_t(kSavers + k)].push_back("a load found no whole picture");
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        for (const std::vector<std::string>& of : wrong)
            EXPECT_THAT(of, ::testing::IsEmpty());
        Image last;
        EXPECT_FALSE(gTga.TryLoad(path.c_str(), &last));
        EXPECT_TRUE(isOne(last));
#ifndef _WIN32
        EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
#endif
        std::remove(path.c_str());
    }
}

#ifndef _WIN32

// How a child process ended, and what it printed on standard output.
struct Ended
{
    int status;
    std::string output;
};

// Runs body in a child process, which ends with status 0 should body return.
Ended InChild(const std::function<void()>& body)
{
    int out[2];
    if (pipe(out) != 0)
        return {-1, "no pipe"};
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
    {
        close(out[0]);
        dup2(out[1], STDOUT_FILENO);
        close(out[1]);
        body();
        std::fflush(stdout);
        _exit(0);
    }
    close(out[1]);
    Ended ended{-1, ""};
    char buffer[4096];
    for (ssize_t count; (count = read(out[0], buffer, sizeof buffer)) > 0;)
        ended.output.append(buffer, size_t(count));
    close(out[0]);
    waitpid(child, &ended.status, 0);
    return ended;
}

TEST(ThreadFailures, AFatalLoadThatFailsOnOneThreadEndsTheProgramWithItsLineAlone)
{
    // While four threads save over and over, and load, the fatal load of a file cut short fails on
    // another: the program ends with that one line and status 1, and a save that was under way
    // leaves no temporary file in the target's folder, named or not (O_TMPFILE).
    const LoadedFile* cut = nullptr;
    const LoadedFile* good = nullptr;
    for (const LoadedFile& file : LoadedFiles())
    {
        if (file.name == "cut-raw.tga")
            cut = &file;
        if (file.name == "photo.jpg")
            good = &file;
    }
    ASSERT_TRUE(cut != nullptr && good != nullptr);
    const Image picture = MakePhoto(301, 203, 50);
    for (const auto& [folder, fuse] : SaveFolderPaths())
        for (int round = 0; round < 8; ++round)
        {
            SCOPED_TRACE(folder + ", round " + std::to_string(round));
            constexpr int kSavers = 4;
            const Ended ended = InChild([&] {
                std::atomic<int> saved{0};
                for (int k = 0; k < kSavers; ++k)
                    // What the threads read is theirs: the program's static objects go as it ends.
                    std::thread([&saved, &picture, k, path = folder + "busy-" + std::to_string(k) + ".tga",
                                 good = good->path] {
                        for (int n = 0;; ++n)
                        {
                            gTga.Save(path.c_str(), picture.width, picture.height, picture.pixels.get(),
                                      n % 2 == 0 ? kTgaUncompressed : kTgaRunLength);
                            if (n == 0)
                                ++saved;
                            gCodecs.Load(good.c_str());
                        }
                    }).detach();
                while (saved < kSavers)
                    std::this_thread::yield();
                int width, height;
                gTga.Load(cut->path.c_str(), &width, &height);
            });
            EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 1) << ended.status;
            EXPECT_EQ(ended.output, cut->path + " : Error while reading file\n");
            for (int k = 0; k < kSavers; ++k)
            {
                const std::string path = folder + "busy-" + std::to_string(k) + ".tga";
                EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
                Image image;
                EXPECT_FALSE(gTga.TryLoad(path.c_str(), &image));
                EXPECT_TRUE(SameImage(image, picture));
                std::remove(path.c_str());
            }
        }
}

TEST(ThreadFailures, FatalFailuresOnManyThreadsAtOnceEndTheProgramWithOneLine)
{
    // Six threads meet a fatal failure at once, each of its own file: one line is printed, one of
    // theirs, and the program ends with status 1.
    constexpr int kFailing = 6;
    const Bytes cut = Bytes(LoadedFiles()[0].bytes.begin(), LoadedFiles()[0].bytes.begin() + 1000);
    std::vector<std::string> paths, lines;
    for (int k = 0; k < kFailing; ++k)
    {
        paths.push_back(WriteScratch("cut-" + std::to_string(k) + ".jpg", cut));
        lines.push_back(paths.back() + " : Error while reading file\n");
    }
    for (int round = 0; round < 10; ++round)
    {
        const Ended ended = InChild([&] {
            std::atomic<bool> go{false};
            std::vector<std::thread> threads;
            for (int k = 0; k < kFailing; ++k)
                threads.emplace_back([&, k] {
                    while (!go)
                        std::this_thread::yield();
                    gCodecs.Load(paths[size_t(k)].c_str());
                });
            go = true;
            for (std::thread& thread : threads)
                thread.join();
        });
        EXPECT_TRUE(WIFEXITED(ended.status) && WEXITSTATUS(ended.status) == 1) << ended.status;
        EXPECT_THAT(ended.output, ::testing::AnyOfArray(lines)) << "round " << round;
    }
}

#endif

} // namespace
