// The loader against the plain reading of a text file: the same lines, byte for byte,
// or a refusal exactly when the text holds a NUL. The first byte picks the way the file
// is read: a file in memory, a pipe, or bytes handed over; 0x0b repeats the text past
// the loader's read size through a pipe, so that lines and CR LF pairs cross the edges
// of its blocks.
#include "FuzzSupport.h"
#include "MessageSink.h"
#include "SourceFile.h"

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <string_view>
#include <vector>

namespace {

class CCountingSink : public CMessageSink {
public:
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    std::vector<std::string> m_messages;
};

constexpr std::size_t kPastOneRead = (1u << 20) + 4096;
constexpr std::uint8_t kRepeatThroughPipe = 0x0b;

} // namespace

// The loader may stop reading a pipe early (at a NUL byte); the writer then gets EPIPE,
// not the signal.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::signal(SIGPIPE, SIG_IGN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qfuzz::CInput in(data, size);
    const std::uint8_t how = in.Byte();
    std::string bytes(in.Rest());
    // Only a pipe is read in pieces of one read's size; a text past one is slow to load
    // under the fuzzer's instrumentation, so only the one mode byte asks for it.
    if (how == kRepeatThroughPipe && !bytes.empty()) {
        std::string unit = bytes;
        while (bytes.size() < kPastOneRead) {
            bytes += unit;
        }
    }
    const std::string_view text = qfuzz::TextOfFile(bytes);
    const bool usable = text.find('\0') == std::string_view::npos;

    CCountingSink sink;
    CSourceFile file;
    int loaded = 0;
    if (how & 4) {
        loaded = file.LoadBytes(bytes.data(), bytes.size(), "bytes", &sink);
    } else if (how & 1) {
        int fds[2];
        FUZZ_CHECK(::pipe2(fds, O_CLOEXEC) == 0, "pipe");
        std::thread writer([&] {
            std::size_t done = 0;
            while (done < bytes.size()) {
                // Small and uneven pieces, so that reads end anywhere.
                const std::size_t piece =
                    std::min<std::size_t>(bytes.size() - done, 1 + (done * 7919) % 30011);
                const ssize_t n = ::write(fds[1], bytes.data() + done, piece);
                if (n <= 0) {
                    break; // the loader stopped reading (a NUL)
                }
                done += static_cast<std::size_t>(n);
            }
            ::close(fds[1]);
        });
        loaded = file.Load("/proc/self/fd/" + std::to_string(fds[0]), &sink);
        ::close(fds[0]);
        writer.join();
    } else {
        qfuzz::CMemoryFile memory(bytes);
        loaded = file.Load(memory.Path(), &sink);
    }

    const std::string detail = "input: " + qfuzz::Escape(bytes.substr(0, 200));
    FUZZ_CHECK(loaded == (usable ? 1 : 0), detail);
    if (!usable) {
        FUZZ_CHECK(sink.m_messages.size() == 1, detail);
        FUZZ_CHECK(file.m_nLines == 0, detail);
        return 0;
    }
    FUZZ_CHECK(sink.m_messages.empty(), detail);
    // Line by line against the plain reading, through the walk and the index together.
    std::string_view rest = text;
    std::string_view want;
    file.RewindLines();
    int n = 0;
    for (; qfuzz::NextLineOfFile(rest, want); ++n) {
        // Made only for a report: a long text has many lines.
        const auto where = [&] {
            return detail + "\nline " + std::to_string(n) + ": want " + qfuzz::Escape(want);
        };
        FUZZ_CHECK(n < file.m_nLines, where() + ", the file has " + std::to_string(file.m_nLines));
        // Each line whole and ended by its LF, as the walk reaches it (a last line
        // without one by a NUL).
        const char end = file.m_pCurLine[want.size()];
        FUZZ_CHECK(std::memcmp(file.m_pCurLine, want.data(), want.size()) == 0 &&
                       (end == '\n' || (end == '\0' && n + 1 == file.m_nLines)),
                   where() + ", got " +
                       qfuzz::Escape(std::string_view(file.m_pCurLine, want.size() + 1)));
        // The index where blocks can end: near the edge of a read, and at both ends. In a
        // short text that is every line; a long one repeats itself in between.
        const std::size_t at = text.size() - rest.size();
        const std::size_t fromEdge = at % (1u << 20);
        if (n < 2000 || rest.size() < 65536 || fromEdge < 65536 || fromEdge > (1u << 20) - 65536) {
            FUZZ_CHECK(file.m_pCurLine == file.GetLine(n), where());
            FUZZ_CHECK(file.GetLineLength(n) == want.size(), where());
        }
        file.MoveNext();
    }
    FUZZ_CHECK(n == file.m_nLines,
               detail + "\nlines: " + std::to_string(file.m_nLines) + " want " + std::to_string(n));
    FUZZ_CHECK(file.AtEnd(), detail);
    return 0;
}
