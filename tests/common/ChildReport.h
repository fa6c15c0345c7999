#pragma once

#include <functional>
#include <string>
#include <sys/resource.h>

namespace qtest {

// How a child process is set up before it runs the body.
struct SChildSetup {
    // Run as nobody (uid and gid 65534) when we are root: root ignores file modes, so the
    // permission cases only show in a child that gave root up.
    bool m_bAsNobody = false;
    // A file-size limit, with SIGXFSZ at its default action (it ends the process) unless
    // m_bIgnoreFileSizeSignal is set.
    rlim_t m_nFileSizeLimit = RLIM_INFINITY;
    bool m_bIgnoreFileSizeSignal = false;
    // An address-space limit, so that a body that would eat all memory fails instead; left
    // out under AddressSanitizer, whose shadow does not fit in any sane limit.
    rlim_t m_nAddressSpace = RLIM_INFINITY;
    // Seconds before SIGALRM ends a body that hangs; 0 for none.
    unsigned m_nAlarmSeconds = 0;
};

// Runs body in a forked child set up as asked, and gives back the text it returned
// through a pipe. A child that could not be set up, was ended by a signal or failed to
// report gives "!" and the reason instead, so no body's text can be mistaken for it as
// long as bodies never begin with "!".
std::string ReportFromChild(const SChildSetup& setup, const std::function<std::string()>& body);

} // namespace qtest
