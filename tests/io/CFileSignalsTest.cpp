// SPDX-License-Identifier: Zlib
// Signals that another process sends while files are written: every signal whose default action
// ends the program removes the new files beside their targets first, however many saves are
// pending and whenever it comes; a handler of the program's own is left to it, and the default
// actions are back once the last file is closed. CFileEndsTest.cpp has the ends that the program
// meets itself.
#include <zorv/CFile.h>

#include "TestSupport.h"
#include "io/FileSystemPosix.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every signal whose default action ends the program, as a user, the system or the program itself
// may send one. Under qemu-user, the host's last real-time signal is the emulator's own, and never
// reaches the program from another process.
std::vector<int> EndingSignals()
{
    std::vector<int> signals = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,   SIGUSR1,  SIGUSR2,     SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGABRT, SIGBUS,    SIGFPE,   SIGILL,      SIGSEGV,
                                SIGSYS,    SIGTRAP, SIGPOLL, SIGPWR,  SIGSTKFLT, SIGRTMIN, SIGRTMIN + 1};
#ifndef ZORV_EMULATED
    signals.push_back(SIGRTMAX);
#endif
    return signals;
}

struct sigaction Action(int signal)
{
    struct sigaction current;
    sigaction(signal, nullptr, &current);
    return current;
}

// Whether the program does the default on signal now: not where a handler takes the signal's
// details (a sanitizer's).
bool IsDefault(int signal)
{
    const struct sigaction current = Action(signal);
    return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

void (*Handler(int signal))(int) { return Action(signal).sa_handler; }

// How many saves a child keeps pending at once: more than a table of 16 would hold.
constexpr int kPending = 20;

std::string PendingTarget(const std::string& folder, int k) { return folder + "pending" + std::to_string(k) + ".bin"; }

// Gives every other target an old file, and removes the others.
void MakeOldTargets(const std::string& folder)
{
    for (int k = 0; k < kPending; ++k)
    {
        std::remove(PendingTarget(folder, k).c_str());
        if (k % 2 == 0)
            std::ofstream(PendingTarget(folder, k), std::ios::binary) << "old";
    }
}

// Expects every target as MakeOldTargets left it, and nothing beside any.
void ExpectOldTargets(const std::string& folder)
{
    for (int k = 0; k < kPending; ++k)
    {
        const std::string target = PendingTarget(folder, k);
        if (k % 2 == 0)
            EXPECT_EQ(ReadWhole(target), (Bytes{'o', 'l', 'd'})) << target;
        else
            EXPECT_NE(access(target.c_str(), F_OK), 0) << target;
        EXPECT_THAT(LeftBeside(target), ::testing::IsEmpty());
    }
}

size_t CountBeside(const std::string& folder)
{
    size_t count = 0;
    for (int k = 0; k < kPending; ++k)
        count += LeftBeside(PendingTarget(folder, k)).size();
    return count;
}

// Starts a child that opens kPending saves over the targets in folder, writes part of each and
// waits to be ended; returns once they are all open.
pid_t StartPendingSaves(const std::string& folder)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0)
    {
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const Bytes part = Pattern(300000, 12);
        for (int k = 0; k < kPending; ++k)
        {
            FileHandle* file = gFile.Open(PendingTarget(folder, k).c_str(), "wb");
            gFile.Write(file, part.data(), int(part.size()));
        }
        (void)!write(ready[1], "", 1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char byte;
    (void)!read(ready[0], &byte, 1);
    close(ready[0]);
    return child;
}

// How the child ended; a child still there after a minute fails the test and is killed.
int Wait(pid_t child)
{
    int status = 0;
    for (int hundredths = 0; hundredths < 6000; ++hundredths)
    {
        if (waitpid(child, &status, WNOHANG) == child)
            return status;
        usleep(10000);
    }
    ADD_FAILURE() << "the child did not end";
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return status;
}

TEST(CFileSignals, EverySignalThatEndsTheProgramRemovesTheNewFiles)
{
    // Sent by another process while twenty saves are pending in one: where the new files have a
    // name beside their targets, they go before the program ends; the old files stay as they were.
    for (const auto& [folder, named] : SaveFolders())
        for (int signal : EndingSignals())
        {
            SCOPED_TRACE(folder + " " + strsignal(signal));
            // A signal that a sanitizer handles is the sanitizer's.
            if (!IsDefault(signal))
                continue;
            MakeOldTargets(folder);
            const pid_t child = StartPendingSaves(folder);
            ASSERT_GT(child, 0);
            EXPECT_EQ(CountBeside(folder), named ? size_t(kPending) : 0u);
            kill(child, signal);
            const int status = Wait(child);
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            ExpectOldTargets(folder);
        }
}

// Who takes a signal sent to a program that saves over and over on its main thread.
enum class Taker
{
    Saver,  // the saving thread, the program's only one
    Either, // a second thread, which takes it while the saving thread holds it back
    // Only a second thread, as programs that keep one for the signals have it, on the saving
    // thread's processor at the least priority: it may stop for long in the middle of a handler
    // while the saving thread goes on.
    IdleThread,
};

void SaveUntilEnded(const std::string& path, Taker taker, int ready)
{
    if (taker != Taker::Saver)
    {
        if (taker == Taker::IdleThread)
        {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(sched_getcpu(), &one);
            sched_setaffinity(0, sizeof one, &one);
        }
        std::thread([taker] {
            const sched_param none = {};
            if (taker == Taker::IdleThread)
                pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
            for (;;)
                pause();
        }).detach();
        if (taker == Taker::IdleThread)
        {
            sigset_t ending;
            sigemptyset(&ending);
            sigaddset(&ending, SIGTERM);
            pthread_sigmask(SIG_BLOCK, &ending, nullptr);
        }
    }
    (void)!write(ready, "", 1);
    for (uint8_t k = 0;; ++k)
        SaveInPieces(path, {k, k, k});
}

TEST(CFileSignals, ASignalAtAnyMomentOfASaveLeavesNothingBeside)
{
    // A program saves over and over until a signal ends it: whenever it comes, on whichever thread,
    // the new file is not left beside the target, whether it has a name all along or only from its
    // link to its rename.
    // On tmpfs a save asks nothing of a disk: there its new file spends most of it with a name.
    std::vector<SaveFolder> folders = SaveFolders();
    const std::string memory = "/dev/shm/zorv." + std::to_string(getpid()) + "/";
    if (mkdir(memory.c_str(), 0700) == 0)
        folders.push_back({memory, false});
    std::vector<std::pair<Taker, const char*>> takers = {{Taker::Saver, "alone"}};
#ifndef ZORV_EMULATED
    // qemu-user 7.2 does not take signals reliably in a program of many threads under load: the
    // emulator itself faults or exits 127 now and then.
    takers.insert(takers.end(),
                  {{Taker::Either, "with another thread"}, {Taker::IdleThread, "taken on an idle thread"}});
#endif
    for (const auto& [folder, named] : folders)
        for (const auto& [taker, how] : takers)
            for (int round = 0; round < 20; ++round)
            {
                const std::string path = folder + "any-moment.bin";
                SCOPED_TRACE(path + " " + how + ", round " + std::to_string(round));
                int ready[2];
                ASSERT_EQ(pipe(ready), 0);
                const pid_t child = fork();
                ASSERT_GE(child, 0);
                if (child == 0)
                    SaveUntilEnded(path, taker, ready[1]);
                close(ready[1]);
                char byte;
                (void)!read(ready[0], &byte, 1);
                close(ready[0]);
                usleep(useconds_t(1000 + 1777 * round % 9000));
                kill(child, SIGTERM);
                const int status = Wait(child);
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
                EXPECT_THAT(LeftBeside(path), ::testing::IsEmpty());
                for (const std::string& left : LeftBeside(path))
                    std::remove((folder + left).c_str());
                std::remove(path.c_str());
            }
    rmdir(memory.c_str());
}

TEST(CFileSignals, AChildForkedWhileAThreadNamesAFileEndsBySignal)
{
#ifdef ZORV_EMULATED
    GTEST_SKIP() << "qemu-user 7.2 does not fork a program of many threads reliably";
#endif
    // A handler waits for the threads that are naming a file; a child forked meanwhile has none.
    std::promise<void> naming, named;
    std::thread namer([&] {
        const filesystem::NamingFile file;
        naming.set_value();
        named.get_future().wait();
    });
    naming.get_future().wait();
    const pid_t child = fork();
    if (child == 0)
    {
        const filesystem::EndingSignalsHandled handled;
        std::raise(SIGTERM);
        _exit(3);
    }
    named.set_value();
    namer.join();
    ASSERT_GT(child, 0);
    const int status = Wait(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}

TEST(CFileSignals, AKillLeavesNothingOnlyWhereTheNewFilesHaveNoName)
{
    // SIGKILL cannot be caught: an unnamed new file goes with the program, a named one stays.
    for (const auto& [folder, named] : SaveFolders())
    {
        SCOPED_TRACE(folder);
        MakeOldTargets(folder);
        const pid_t child = StartPendingSaves(folder);
        ASSERT_GT(child, 0);
        kill(child, SIGKILL);
        EXPECT_EQ(WTERMSIG(Wait(child)), SIGKILL);
        EXPECT_EQ(CountBeside(folder), named ? size_t(kPending) : 0u);
        for (int k = 0; k < kPending; ++k)
            for (const std::string& left : LeftBeside(PendingTarget(folder, k)))
                std::remove((folder + left).c_str());
        ExpectOldTargets(folder);
    }
}

TEST(CFileSignals, ManySavesAtOnceEachTakeTheirPlace)
{
    // Forty pending in one process, closed in an order of their own: each takes its target's
    // place, none is left beside, and the signals' default actions are back after the last.
    for (const auto& [folder, named] : SaveFolders())
    {
        SCOPED_TRACE(folder);
        std::vector<FileHandle*> files;
        for (int k = 0; k < 2 * kPending; ++k)
        {
            const std::string target = folder + "many" + std::to_string(k) + ".bin";
            if (k % 2 == 0)
                std::ofstream(target, std::ios::binary) << "old";
            files.push_back(gFile.Open(target.c_str(), "wb"));
            const Bytes content = Pattern(1000 + k, uint8_t(k));
            gFile.Write(files.back(), content.data(), int(content.size()));
        }
        for (int k = 0; k < 2 * kPending; ++k)
            gFile.Close(files[size_t(k * 7 % (2 * kPending))]);
        for (int k = 0; k < 2 * kPending; ++k)
        {
            const std::string target = folder + "many" + std::to_string(k) + ".bin";
            EXPECT_EQ(ReadWhole(target), Pattern(1000 + k, uint8_t(k))) << target;
            EXPECT_THAT(LeftBeside(target), ::testing::IsEmpty());
            std::remove(target.c_str());
        }
        EXPECT_TRUE(IsDefault(SIGTERM));
        EXPECT_TRUE(IsDefault(SIGXFSZ));
    }
}

volatile sig_atomic_t gCaught = 0;
void Catch(int) { gCaught = 1; }

TEST(CFileSignals, TheProgramsHandlersStayAndTheDefaultsComeBack)
{
    // While files are written SIGXFSZ is ignored, and while a new file has a name beside its target
    // the ending signals that have their default action are handled; an unnamed one leaves them as
    // they are. A handler that the program set before, or sets meanwhile, is left to it. After the
    // last close the default actions are back.
    for (const auto& [folder, named] : SaveFolders())
    {
        SCOPED_TRACE(folder);
        ASSERT_TRUE(IsDefault(SIGTERM));
        ASSERT_TRUE(IsDefault(SIGXFSZ));
        std::signal(SIGUSR2, Catch);
        FileHandle* first = gFile.Open((folder + "first.bin").c_str(), "wb");
        FileHandle* second = gFile.Open((folder + "second.bin").c_str(), "wb");
        for (int signal : {SIGTERM, SIGUSR1, SIGALRM, SIGRTMIN, SIGRTMAX})
            EXPECT_EQ(IsDefault(signal), !named) << strsignal(signal);
        EXPECT_EQ(Handler(SIGXFSZ), SIG_IGN);
        EXPECT_EQ(Handler(SIGUSR2), Catch);
        std::signal(SIGHUP, Catch);
        gFile.Close(first);
        EXPECT_EQ(IsDefault(SIGTERM), !named) << "the second file is still open";
        EXPECT_EQ(Handler(SIGXFSZ), SIG_IGN) << "the second file is still open";
        gFile.Close(second);
        for (int signal : {SIGTERM, SIGUSR1, SIGALRM, SIGRTMIN, SIGRTMAX, SIGXFSZ})
            EXPECT_TRUE(IsDefault(signal)) << strsignal(signal);
        EXPECT_EQ(Handler(SIGUSR2), Catch);
        EXPECT_EQ(Handler(SIGHUP), Catch);
        std::signal(SIGUSR2, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
    }
}

} // namespace
