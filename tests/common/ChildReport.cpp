/*
 * Carries a string made in a forked child back to its parent over a pipe. The child applies the
 * limits, gives up root if asked, calls the body, writes one text and leaves through _exit. The
 * parent reads to end of file, reaps the child, and lets its exit status decide between that text
 * and a "!" reason.
 */
#include "ChildReport.h"

#include <csignal>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qtest {

namespace {

constexpr uid_t kNobody = 65534;

// The child's side: the setup, then the body; the text goes to fd.
void RunChild(const SChildSetup& setup, const std::function<std::string()>& body, int fd) {
    std::string text;
    if (setup.m_nAlarmSeconds != 0) {
        ::alarm(setup.m_nAlarmSeconds);
    }
    std::signal(SIGXFSZ, setup.m_bIgnoreFileSizeSignal ? SIG_IGN : SIG_DFL);
    const struct rlimit fileSize = {setup.m_nFileSizeLimit, setup.m_nFileSizeLimit};
#if !defined(__SANITIZE_ADDRESS__)
    const struct rlimit addressSpace = {setup.m_nAddressSpace, setup.m_nAddressSpace};
    const bool addressSpaceSet =
        setup.m_nAddressSpace == RLIM_INFINITY || ::setrlimit(RLIMIT_AS, &addressSpace) == 0;
#else
    const bool addressSpaceSet = true;
#endif
    if (setup.m_nFileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) {
        // A failed setup is sent like a body's text with exit status 0, so the parent returns this
        // reason unchanged.
        text = "!setrlimit";
    } else if (!addressSpaceSet) {
        // The groups and gid change before the uid, because setuid takes away the privilege the
        // other two need.
        text = "!setrlimit";
    } else if (setup.m_bAsNobody && ::geteuid() == 0 &&
               (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                ::setuid(kNobody) != 0)) {
        text = "!setuid";
    } else {
        text = body();
    }
    const ssize_t n = ::write(fd, text.data(), text.size());
    ::_exit(n == static_cast<ssize_t>(text.size()) ? 0 : 3);
}

} // namespace

std::string ReportFromChild(const SChildSetup& setup, const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return "!pipe";
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "!fork";
    }
    if (pid == 0) {
        ::close(fds[0]);
        RunChild(setup, body, fds[1]);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    // Reading comes before waitpid: a text larger than the pipe's buffer would otherwise block the
    // child's write while the parent waited for its exit.
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        return "!killed by signal " + std::to_string(WTERMSIG(status));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "!child failed";
}

} // namespace qtest
