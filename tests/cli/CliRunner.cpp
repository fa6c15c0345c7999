/*
 * Starts the command-line program in a child process and collects what it printed and how it
 * ended. The parent prepares a temporary file for standard error and a pipe or pseudo-terminal for
 * standard output, then forks. The child applies the options to itself and replaces itself with
 * the program, while the parent drains standard output, waits for the end and reads the error file
 * last. That order matters, because a child with more output than a pipe holds can only finish
 * while someone reads.
 */
#include "CliRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qtest {

namespace {

// Stops at most bytes or at the end of input, whichever comes first. Each read is capped at what
// is still wanted, so with most = 1 a single byte is taken and the rest stays in the pipe.
std::string ReadAll(int fd, std::size_t most = std::string::npos) {
    std::string text;
    char buffer[65536];
    while (text.size() < most) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, most - text.size()));
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break; // end of file, or EIO once a terminal's other side is closed
        }
    }
    return text;
}

std::string ReadFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text = ReadAll(fd);
    ::close(fd);
    return text;
}

} // namespace

SCliRun RunCli(const std::vector<std::string>& args, const SCliRunOptions& options) {
    SCliRun run;
    // Standard error goes to a file, so the parent need not read two streams at once.
    char errTemplate[] = "/tmp/quorlex-cli-stderr-XXXXXX";
    const int err = ::mkstemp(errTemplate);
    if (err < 0) {
        ADD_FAILURE() << "no file for standard error";
        return run;
    }
    const std::string errPath = errTemplate;
    int outRead = -1;
    int outWrite = -1;
    std::string terminalName;
    if (options.m_bTerminal) {
        outRead = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (outRead < 0 || ::grantpt(outRead) != 0 || ::unlockpt(outRead) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            ::close(err);
            return run;
        }
        // ptsname returns a buffer that a later call may overwrite, so the name is copied.
        terminalName = ::ptsname(outRead);
    } else if (options.m_strOutFile.empty()) {
        int fds[2];
        if (::pipe(fds) != 0) {
            ADD_FAILURE() << "pipe failed";
            ::close(err);
            return run;
        }
        outRead = fds[0];
        outWrite = fds[1];
    }
    std::vector<std::string> argv = {QUORLEX_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    // These pointers refer to the strings in argv, which must not be changed or resized before
    // execv.
    std::vector<char*> cargv;
    for (std::string& a : argv) {
        cargv.push_back(a.data());
    }
    cargv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (options.m_bTerminal) {
            ::setsid();
            outWrite = ::open(terminalName.c_str(), O_RDWR);
        } else if (!options.m_strOutFile.empty()) {
            outWrite = ::open(options.m_strOutFile.c_str(),
                              O_WRONLY | O_CREAT | (options.m_bAppendOut ? O_APPEND : O_TRUNC), 0600);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        // Statuses 123 to 126 mark a setup step that failed in the child, before the program
        // itself ran.
        if (outWrite < 0 || in < 0 || (!options.m_strCwd.empty() && ::chdir(options.m_strCwd.c_str()) != 0)) {
            ::_exit(125);
        }
        ::dup2(in, STDIN_FILENO);
        ::dup2(outWrite, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (options.m_bOutputClosed) {
            ::close(STDOUT_FILENO);
        }
        // A reader that goes away must be felt as a shell's pipe makes it felt.
        std::signal(SIGPIPE, SIG_DFL);
        // If the child kept its copy of the read end, the pipe would still have a reader after the
        // parent closes its own, and a write would never report a broken pipe.
        if (outRead >= 0) {
            ::close(outRead);
        }
        if (options.m_strPasswdFile.empty()) {
            ::setenv("XDG_CONFIG_HOME", options.m_strConfigHome.c_str(), 1);
            ::setenv("HOME", options.m_strConfigHome.c_str(), 1);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
            ::unsetenv("HOME");
            // The mounts are made private first so that the bind over /etc/passwd does not spread
            // outside this namespace.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(options.m_strPasswdFile.c_str(), "/etc/passwd", nullptr, MS_BIND,
                        nullptr) != 0) {
                ::_exit(124);
            }
        }
        if (options.m_nFileSizeLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, options.m_bFileSizeSignal ? SIG_DFL : SIG_IGN); // kept across exec
            const struct rlimit rl = {options.m_nFileSizeLimit, options.m_nFileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &rl);
        }
        if (options.m_nMemoryKb > 0) {
            const rlim_t bytes = static_cast<rlim_t>(options.m_nMemoryKb) * 1024;
            const struct rlimit rl = {bytes, bytes};
            ::setrlimit(RLIMIT_AS, &rl);
        }
        // Applied after the home variables, so an entry here can replace them.
        for (const auto& [name, value] : options.m_env) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        // Identity is dropped last, since the mounts above need privileges; the groups go first
        // because they can't be changed after setuid.
        if (options.m_bAsNobody && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 ||
                                    ::setuid(65534) != 0)) {
            ::_exit(123);
        }
        ::execv(cargv[0], cargv.data());
        ::_exit(126);
    }
    ::close(err);
    // Only the pipe case has a descriptor here. Left open, it would keep ReadAll from ever seeing
    // end of file.
    if (outWrite >= 0) {
        ::close(outWrite);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
    } else {
        int status = 0;
        bool ended = false;
        if (options.m_onStopped) {
            // WUNTRACED makes the wait return on a stop as well as on an end. In the latter case
            // the child is already reaped, and ended skips the second wait.
            while (::waitpid(pid, &status, WUNTRACED) < 0 && errno == EINTR) {
            }
            if (WIFSTOPPED(status)) {
                options.m_onStopped();
                ::kill(pid, SIGCONT);
            } else {
                ended = true;
            }
        }
        if (outRead >= 0) {
            run.m_out = ReadAll(outRead, options.m_nReadOnly < 0
                                             ? std::string::npos
                                             : static_cast<std::size_t>(options.m_nReadOnly));
            // Closed before the wait, so that a child still writing gets the broken pipe instead
            // of blocking forever.
            if (options.m_nReadOnly >= 0) {
                ::close(outRead);
                outRead = -1;
            }
        }
        while (!ended && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A child killed by signal 9 gives 137.
        run.m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (outRead >= 0) {
        ::close(outRead);
    }
    run.m_err = ReadFile(errPath);
    ::unlink(errPath.c_str());
    return run;
}

} // namespace qtest
