// SPDX-License-Identifier: Zlib
// Helpers shared by the tests.
#include "TestSupport.h"

#include <zorv/CFile.h>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifdef __linux__
#include <sys/prctl.h>
#endif

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#ifdef _WIN32
// The POSIX names of the descriptor calls, after the standard headers: std::filebuf has a close of
// its own.
#define dup _dup
#define dup2 _dup2
#define close _close
#define getpid _getpid
#endif

#ifdef __GLIBC__
// Large blocks are always mappings of their own and go back to the system when freed: glibc would
// otherwise raise its threshold after the first large free and keep later ones in its heap, where
// a death test's child could take them despite the address-space cap that it sets.
[[maybe_unused]] static const int gLargeBlocksAreMapped = mallopt(M_MMAP_THRESHOLD, 256 << 10);
#endif

void RouteStdoutToStderr()
{
    std::fflush(stdout);
    std::fflush(stderr);
    // The child's own standard error goes where its standard output went (the test's log), so that
    // a reason line, or a sanitizer's report, stays in view without joining what is compared.
    const int out = dup(1);
    dup2(2, 1);
    if (out >= 0)
    {
        dup2(out, 2);
        close(out);
    }
}

void RouteBothToStderr()
{
    std::fflush(stdout);
    dup2(2, 1);
}

// This run's number, the same in the processes that death tests start where they re-run the
// program (Windows): they inherit it.
static std::string RunId()
{
    static const std::string id = [] {
        if (const char* inherited = std::getenv("ZORV_TEST_RUN"))
            return std::string(inherited);
        const std::string mine = std::to_string(getpid());
#ifdef _WIN32
        _putenv_s("ZORV_TEST_RUN", mine.c_str());
#else
        setenv("ZORV_TEST_RUN", mine.c_str(), 1);
#endif
        return mine;
    }();
    return id;
}

const std::vector<PrintedName>& PrintedNames()
{
    static const std::vector<PrintedName> names = {
        {"two\nlines", "two\\nlines", false},
        {"carriage\rreturn", "carriage\\rreturn", false},
        {"tab\there", "tab\\there", false},
        {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m", false},
        {"bell\a, delete\x7f, unit\x1f", "bell\\x07, delete\\x7f, unit\\x1f", false},
        {"caf\xc3\xa9 \xe5\x9b\xbe\xe7\x89\x87", "caf\xc3\xa9 \xe5\x9b\xbe\xe7\x89\x87", true},
        {"back\\slash", "back\\slash", false},
    };
    return names;
}

std::string AsPrinted(const std::string& path, const PrintedName& name)
{
    return path.substr(0, path.size() - name.name.size()) + name.printed;
}

std::string ScratchFolder()
{
    static const std::string folder = [] {
        const std::string made = testing::TempDir() + "zorv." + RunId();
        std::error_code ignored;
        std::filesystem::create_directories(made, ignored);
        return made + "/";
    }();
    return folder;
}

namespace {

// The process that gave the run its number removes the run's scratch folder when it ends.
class CScratchRemoval : public testing::Environment
{
  public:
    void TearDown() override
    {
        if (RunId() != std::to_string(getpid()))
            return;
        std::error_code ignored;
        std::filesystem::remove_all(ScratchFolder(), ignored);
    }
};

[[maybe_unused]] testing::Environment* const gScratchRemoval = testing::AddGlobalTestEnvironment(new CScratchRemoval);

} // namespace

std::string ScratchPath(const std::string& name)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : stem)
        if (c == '/')
            c = '_';
    const std::string path = ScratchFolder() + stem + "." + name;
    std::remove(path.c_str());
    return path;
}

std::string WriteScratch(const std::string& name, const Bytes& bytes)
{
    const std::string path = ScratchPath(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

Bytes ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SaveInPieces(const std::string& path, const Bytes& bytes)
{
    FileHandle* file = gFile.Open(path.c_str(), "wb");
    size_t at = 0;
    for (; at < bytes.size() && at < 7; ++at)
        gFile.WriteU8(file, bytes[at]);
    gFile.Write(file, bytes.data() + at, int(bytes.size() - at));
    gFile.Close(file);
}

Bytes Pattern(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 31 + seed + i / 253);
    return bytes;
}

#ifndef _WIN32
std::vector<std::string> LeftBeside(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string prefix = "." + path.substr(slash + 1) + ".";
    std::vector<std::string> names;
    DIR* folder = opendir(path.substr(0, slash).c_str());
    for (dirent* entry = readdir(folder); entry != nullptr; entry = readdir(folder))
    {
        const std::string name = entry->d_name;
        if (name.rfind(prefix, 0) == 0 || name.rfind(".zorv.", 0) == 0)
            names.push_back(name);
    }
    closedir(folder);
    return names;
}

void LimitFileSize(unsigned long bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit = {rlim_t(bytes), rlim_t(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
}

namespace {

// Runs a program with its arguments, no shell between (a path may hold any character); its exit
// status, or -1 where it did not run.
int RunProgram(const std::vector<std::string>& arguments)
{
    const pid_t child = fork();
    if (child == 0)
    {
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Whether the child ends within the seconds given; it is waited for if so.
bool WaitFor(pid_t child, int seconds)
{
    for (int tenths = 0; tenths < 10 * seconds; ++tenths)
    {
        if (waitpid(child, nullptr, WNOHANG) == child)
            return true;
        usleep(100000);
    }
    return false;
}

// The bindfs mount of NamedTemporaryFolder, unmounted and removed by the process that made it.
class CNamedTemporaryMount : public testing::Environment
{
  public:
    std::string Folder(std::string* why)
    {
        if (!tried)
        {
            tried = true;
            Mount();
        }
        *why = reason;
        return daemon > 0 ? top + "mount" : std::string();
    }

    void TearDown() override
    {
        if (owner != getpid())
            return;
        if (daemon > 0)
        {
            // Unmounted, bindfs ends by itself, however slow the machine; a mount still busy is
            // detached, and a bindfs that does not end after a while is ended.
            if (RunProgram({"fusermount", "-u", top + "mount"}) != 0)
                RunProgram({"fusermount", "-u", "-z", top + "mount"});
            for (int signal : {0, SIGTERM, SIGKILL})
            {
                if (signal != 0)
                    kill(daemon, signal);
                if (WaitFor(daemon, 120))
                    break;
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(top, ignored);
    }

  private:
    void Mount()
    {
        if (std::system("command -v bindfs >/dev/null") != 0)
        {
            reason = "bindfs is not installed (Debian's bindfs mounts a file system without unnamed files)";
            return;
        }
        if (access("/dev/fuse", R_OK | W_OK) != 0)
        {
            reason = "this machine gives no FUSE (/dev/fuse), which bindfs needs";
            return;
        }
        owner = getpid();
        top = testing::TempDir() + "zorv." + std::to_string(getpid()) + ".bindfs/";
        const std::string under = top + "under", mount = top + "mount";
        std::filesystem::create_directories(under);
        std::filesystem::create_directories(mount);
        daemon = fork();
        if (daemon == 0)
        {
            // bindfs ends with the tests, however they end, and FUSE's auto_unmount then takes
            // the mount away: a run that crashes leaves none.
#ifdef __linux__
            prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
            if (getppid() == owner)
                execlp("bindfs", "bindfs", "-f", "-o", "auto_unmount", under.c_str(), mount.c_str(), nullptr);
            _exit(127);
        }
        struct stat above, mounted;
        // A loaded machine may take long to start bindfs.
        for (int tenths = 0; daemon > 0 && tenths < 1200; ++tenths)
        {
            if (stat(top.c_str(), &above) == 0 && stat(mount.c_str(), &mounted) == 0 && mounted.st_dev != above.st_dev)
                return;
            if (waitpid(daemon, nullptr, WNOHANG) == daemon)
                break;
            usleep(100000);
        }
        if (daemon > 0 && waitpid(daemon, nullptr, WNOHANG) == 0)
        {
            kill(daemon, SIGTERM);
            waitpid(daemon, nullptr, 0);
        }
        daemon = -1;
        reason = "bindfs could not mount a folder here (FUSE is not allowed)";
    }

  private:
    bool tried = false;
    pid_t daemon = -1; // bindfs, which serves the mount while it runs
    pid_t owner = -1;
    std::string top;
    std::string reason;
};

CNamedTemporaryMount* const gNamedTemporaryMount =
    static_cast<CNamedTemporaryMount*>(testing::AddGlobalTestEnvironment(new CNamedTemporaryMount));

} // namespace

std::string NamedTemporaryFolder(std::string* why) { return gNamedTemporaryMount->Folder(why); }

std::vector<SaveFolder> SaveFolders()
{
    // The scratch folder's file system may lack unnamed files too (overlayfs before Linux 6.6,
    // NFS): the service then names its new files there as well.
    bool named = true;
#ifdef O_TMPFILE
    const int unnamed = open(ScratchFolder().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    named = unnamed < 0 || access("/proc/self/fd", X_OK) != 0;
    if (unnamed >= 0)
        close(unnamed);
#endif
    std::vector<SaveFolder> folders = {{ScratchFolder(), named}};
    std::string why;
    const std::string mount = NamedTemporaryFolder(&why);
    if (mount.empty())
        std::printf("No file system without unnamed temporary files: %s\n", why.c_str());
    else
        folders.push_back({mount + "/", true});
    return folders;
}

CFifoWriter::CFifoWriter(const std::string& path, const Bytes& bytes) : path(path), writer(-1)
{
    if (mkfifo(path.c_str(), 0600) != 0)
    {
        ADD_FAILURE() << "cannot make the FIFO " << path;
        return;
    }
    writer = fork();
    if (writer != 0)
        return;
    // Blocks until a reader opens the FIFO; a write after the reader has gone ends the child.
    const int fd = open(path.c_str(), O_WRONLY);
    for (size_t done = 0; fd >= 0 && done < bytes.size();)
    {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0)
            break;
        done += size_t(wrote);
    }
    _exit(0);
}

CFifoWriter::~CFifoWriter()
{
    if (writer <= 0)
        return;
    // The test is done with the FIFO. A child that no reader came to may not even wait at it yet,
    // and would wait for ever once it does: it is ended, wherever it is.
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    std::remove(path.c_str());
}
#endif

bool LimitMemoryTo(size_t extra)
{
#if defined(__SANITIZE_ADDRESS__) || defined(_WIN32)
    (void)extra;
    return false;
#else
    size_t pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%zu", &pages) != 1)
        return false;
    std::fclose(statm);
    const rlim_t bytes = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + extra;
    const rlimit limit = {bytes, bytes};
    return setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}
