// SPDX-License-Identifier: Zlib
// The ends that a program meets itself part-way through a save: a file-size limit fails the write
// with its line instead of ending the program; a signal that it raises, another file's fatal line
// and an exit remove the new file beside the target, but not in a child forked meanwhile; a signal
// that it handles lets the save finish.
#include <zorv/CFile.h>

#include "TestSupport.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using CFileSignalsDeathTest = ::testing::Test;

TEST_F(CFileSignalsDeathTest, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProgram)
{
    // The limit alone, as `ulimit -f` sets it, where SIGXFSZ keeps its default action, which would
    // end the program with no line, and where the program ignores it. A write that outgrows the
    // buffer meets the limit part-way, one that stays in it meets it at the close; over an old
    // file, which stays whole, and where none is, where none is left.
    const struct
    {
        size_t size;
        const char* message;
    } cases[] = {{1 << 20, "Error while writing file"}, {1618, "Error while closing file"}};
    for (const auto& [folder, named] : SaveFolders())
        for (const auto& c : cases)
            for (bool old : {true, false})
                for (bool ignored : {false, true})
                {
                    const std::string path = folder + "limited.bin";
                    SCOPED_TRACE(path + " " + std::to_string(c.size) + (old ? " over an old file" : "") +
                                 (ignored ? ", SIGXFSZ ignored" : ""));
                    std::remove(path.c_str());
                    if (old)
                        std::ofstream(path, std::ios::binary) << "old";
                    EXPECT_FATAL(
                        {
                            if (ignored)
                                std::signal(SIGXFSZ, SIG_IGN);
                            rlimit limit;
                            limit.rlim_cur = limit.rlim_max = 1000;
                            setrlimit(RLIMIT_FSIZE, &limit);
                            SaveInPieces(path, Pattern(c.size, 3));
                        },
                        path + " : " + c.message + "\n");
                    EXPECT_EQ(ReadWhole(path), old ? Bytes({'o', 'l', 'd'}) : Bytes());
                    EXPECT_EQ(access(path.c_str(), F_OK) == 0, old);
                    EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
                }
}

// Runs a save in a child that a signal ends part-way; returns how the child ended.
int SaveEndedBy(const std::string& path, int signal)
{
    const pid_t child = fork();
    if (child == 0)
    {
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        FileHandle* file = gFile.Open(path.c_str(), "wb");
        const Bytes part = Pattern(1 << 20, 12);
        gFile.Write(file, part.data(), int(part.size()));
        std::raise(signal);
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(CFileSignals, ASignalThatEndsTheProgramLeavesNothingBeside)
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGKILL})
    {
        SCOPED_TRACE(strsignal(signal));
        const std::string path = WriteScratch("signalled.bin", {1, 2, 3});
        const int status = SaveEndedBy(path, signal);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(ReadWhole(path), (Bytes{1, 2, 3}));
        EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
    }
}

TEST_F(CFileSignalsDeathTest, AnEndOfTheProgramPartWayLeavesNothingBeside)
{
    // Another file's failure ends the program while a save is pending, and so does a program that
    // calls exit without closing its save: the new file goes, the old one stays as it was.
    for (const auto& [folder, named] : SaveFolders())
    {
        const std::string path = folder + "ended.bin";
        SCOPED_TRACE(path);
        std::ofstream(path, std::ios::binary) << "old";
        const std::string missing = ScratchPath("missing.bin");
        EXPECT_FATAL(
            {
                FileHandle* file = gFile.Open(path.c_str(), "wb");
                gFile.WriteU8(file, 1);
                gFile.Open(missing.c_str(), "rb");
            },
            missing + " : Error while opening file\n");
        EXPECT_EXIT(
            {
                // Held where the leak checker finds it as the program ends with it open.
                static FileHandle* volatile file;
                file = gFile.Open(path.c_str(), "wb");
                gFile.WriteU8(file, 1);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(ReadWhole(path), (Bytes{'o', 'l', 'd'}));
        EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
        std::remove(path.c_str());
    }
}

TEST_F(CFileSignalsDeathTest, AChildThatEndsLeavesTheParentsSaveAlone)
{
    // A process forked while a save is pending shares its list of new files, not the files: a
    // signal or an exit that ends the child removes none of the parent's, whose save then closes.
    for (const auto& [folder, named] : SaveFolders())
        for (bool signalled : {true, false})
        {
            const std::string path = folder + "parent.bin";
            SCOPED_TRACE(path + (signalled ? ", the child ended by SIGTERM" : ", the child ended by exit"));
            const Bytes content = Pattern(5000, 14);
            EXPECT_EXIT(
                {
                    RouteStdoutToStderr();
                    FileHandle* file = gFile.Open(path.c_str(), "wb");
                    gFile.Write(file, content.data(), int(content.size()));
                    const pid_t child = fork();
                    if (child == 0)
                    {
                        if (signalled)
                            std::raise(SIGTERM);
                        std::exit(0);
                    }
                    waitpid(child, nullptr, 0);
                    gFile.Close(file);
                    std::exit(0);
                },
                ::testing::ExitedWithCode(0), "");
            EXPECT_EQ(ReadWhole(path), content);
            EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
            std::remove(path.c_str());
        }
}

// A handler that lets the program go on: set by a program that handles the signal itself.
volatile sig_atomic_t gInterrupted = 0;

TEST(CFileSignals, ASignalTheProgramHandlesLetsTheSaveFinish)
{
    const std::string path = WriteScratch("handled.bin", {1, 2, 3});
    const auto previous = std::signal(SIGINT, [](int) { gInterrupted = 1; });
    FileHandle* file = gFile.Open(path.c_str(), "wb");
    const Bytes content = Pattern(1 << 20, 13);
    gFile.Write(file, content.data(), int(content.size()));
    std::raise(SIGINT);
    gFile.Close(file);
    std::signal(SIGINT, previous);
    EXPECT_EQ(gInterrupted, 1);
    EXPECT_EQ(ReadWhole(path), content);
}

} // namespace
