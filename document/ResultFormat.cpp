/*
 * Decides which line end a saved result gets and turns a listing into the bytes of that result.
 * ResolveLineEnds settles a Source setting by counting the line ends of the compared files, and
 * its answer belongs in the SResultFormat given to FormatMergeResult. That function walks the
 * listing once and passes text to a callback, so it knows nothing of the file being written.
 */
#include "ResultFormat.h"

#include "LineCode.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr char kCtrlZ = 26;

// Adds the file's CR LF and bare LF line ends to the counts.
void CountLineEnds(const std::string& name, long long& crlf, long long& lf) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(name.c_str(), "rb"),
                                                         std::fclose);
    if (!file) {
        return;
    }
    static constexpr std::size_t kSize = 1 << 16;
    std::unique_ptr<char[]> buffer(new char[kSize]);
    // Remembers a CR at the end of one block for an LF that opens the next: a CR LF split after
    // byte 65536 still counts as one CR LF.
    bool lastWasCr = false;
    for (;;) {
        std::size_t n = std::fread(buffer.get(), 1, kSize, file.get());
        if (n == 0) {
            return;
        }
        const char* p = buffer.get();
        bool stop = false;
        // A Ctrl-Z as the block's first byte makes n 0; the search below then finds nothing, and
        // the n > 0 test keeps p[n - 1] from reading before the buffer.
        if (const void* z = std::memchr(p, kCtrlZ, n)) {
            n = static_cast<std::size_t>(static_cast<const char*>(z) - p);
            stop = true;
        }
        const char* end = p + n;
        const char* at = p;
        while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
            const char* nl = static_cast<const char*>(found);
            // nl[-1] is in the buffer only when the LF is not the block's first byte.
            const bool cr = nl > p ? nl[-1] == '\r' : lastWasCr;
            ++(cr ? crlf : lf);
            at = nl + 1;
        }
        if (n > 0) {
            lastWasCr = p[n - 1] == '\r';
        }
        if (stop) {
            return;
        }
    }
}

} // namespace

ELineEnds ResolveLineEnds(ELineEnds lineEnds, const std::vector<std::string>& files) {
    if (lineEnds != ELineEnds::Source) {
        return lineEnds;
    }
    // Summed over the files, not voted per file: 10 CR LF in one outweigh 4 and 5 bare LF in two
    // others.
    long long crlf = 0;
    long long lf = 0;
    for (const std::string& name : files) {
        CountLineEnds(name, crlf, lf);
    }
    return crlf > lf ? ELineEnds::CrLf : ELineEnds::Lf;
}

bool FormatMergeResult(const CListing& listing, const SResultFormat& format,
                       const std::function<bool(std::string_view bytes)>& put) {
    const std::string_view end = format.m_lineEnds == ELineEnds::CrLf ? "\r\n" : "\n";
    // A conflict's second side is kept aside until the run ends.
    std::string second;
    bool inConflict = false;
    // Writes the separator and closing marker even when the second side is empty, and clears that
    // side for the next run.
    auto closeConflict = [&]() {
        inConflict = false;
        const bool ok = put("=======") && put(end) && put(second) && put(">>>>>>> ") &&
                        put(format.m_strSecondName) && put(end);
        second.clear();
        return ok;
    };
    for (int line = 0; line < listing.LineCount(); ++line) {
        const unsigned code = listing.Code(line);
        const std::string_view text = listing.Text(line);
        if (format.m_bConflictMarkers) {
            const bool conflict = (code & LC_CONFLICT) != 0;
            // The open run is closed before the current ordinary line is written, or that line
            // would land inside the conflict.
            if (inConflict && !conflict && !closeConflict()) {
                return false;
            }
            if (conflict && !inConflict) {
                inConflict = true;
                if (!put("<<<<<<< ") || !put(format.m_strFirstName) || !put(end)) {
                    return false;
                }
            }
            if (conflict) {
                // Tested after the run was opened, so a run whose lines are all excluded still
                // leaves its markers, with nothing between them.
                if (code & LC_EXCLUDED) {
                    continue;
                }
                const unsigned source = code & LC_SOURCEMASK;
                // A line of neither file goes to both sides, so that it is not lost.
                if (source != LC_SECOND && (!put(text) || !put(end))) {
                    return false;
                }
                // For a run with "a" from the first file and "b" from the second, "a" has gone
                // straight out and "b" waits here until closeConflict puts it after "=======".
                if (source != LC_FIRST) {
                    second.append(text);
                    second.append(end);
                }
                continue;
            }
        }
        // With markers off, conflict lines come here too and are written in listing order like the
        // rest.
        if (!(code & LC_EXCLUDED) && (!put(text) || !put(end))) {
            return false;
        }
    }
    // A run that reaches the last line has no following line to close it, so it is closed here.
    return !inConflict || closeConflict();
}
