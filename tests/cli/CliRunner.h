#pragma once

// quorlex-cli run as a separate process, for every test of the command line: its
// standard output byte for byte, its standard error and its exit status.

#include <sys/resource.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#ifndef QUORLEX_CLI_PATH
#error "QUORLEX_CLI_PATH must name the quorlex-cli executable"
#endif

namespace qtest {

struct SCliRun {
    std::string m_out;
    std::string m_err;
    // The exit status, or 128 plus the signal that ended the process, as a shell gives it.
    int m_nStatus = -1;
};

struct SCliRunOptions {
    // XDG_CONFIG_HOME and HOME of the run, so that only the test's profile is read.
    std::string m_strConfigHome;
    // The working directory, when not the test's.
    std::string m_strCwd;
    // Standard output goes to this file (/dev/full, say) instead of being captured.
    std::string m_strOutFile;
    // The file is added to at its end (as >> does) rather than replaced.
    bool m_bAppendOut = false;
    // Standard output on a pseudo-terminal instead of a pipe.
    bool m_bTerminal = false;
    // A limit of the address space in KiB (as ulimit -v), 0 for none.
    long m_nMemoryKb = 0;
    // A limit of the file size (as ulimit -f), with SIGXFSZ ignored so that the write
    // fails with EFBIG instead of ending the process.
    rlim_t m_nFileSizeLimit = RLIM_INFINITY;
    // With the limit, SIGXFSZ left at its default action, as a shell's ulimit -f leaves it.
    bool m_bFileSizeSignal = false;
    // Standard output a pipe whose reader takes this many bytes and goes away (as head
    // does); -1 reads all. m_out holds what was read.
    long m_nReadOnly = -1;
    // Standard output closed before the program starts.
    bool m_bOutputClosed = false;
    // When set, HOME and XDG_CONFIG_HOME are unset, and the run sees this file as
    // /etc/passwd (bound over it in a mount namespace of the run's own), so that the
    // profile is found through the user's entry. Exit status 124 when the namespace or
    // the mount cannot be had.
    std::string m_strPasswdFile;
    // Variables set in the run's environment.
    std::vector<std::pair<std::string, std::string>> m_env;
    // When the program stops itself (SIGSTOP) before it has written anything, this is
    // called, and the program is continued.
    std::function<void()> m_onStopped;
    // Run as nobody (uid and gid 65534).
    bool m_bAsNobody = false;
};

// Runs quorlex-cli with the arguments; standard input is /dev/null.
SCliRun RunCli(const std::vector<std::string>& args, const SCliRunOptions& options);

} // namespace qtest
