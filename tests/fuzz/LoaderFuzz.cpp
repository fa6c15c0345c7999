// The loader against the plain reading of a text file: the same lines, byte for byte,
// or a refusal exactly when the text holds a NUL. The first byte picks the way the file
// is read: a file in memory, a pipe, or bytes handed over, and as it is or repeated past
// the loader's read size, so that lines and CR LF pairs cross the edges of its blocks.
#include "FuzzSupport.h"
#include "MessageSink.h"
#include "SourceFile.h"

#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class CCountingSink : public CMessageSink {
public:
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    std::vector<std::string> m_messages;
};

constexpr std::size_t kPastOneRead = (1u << 20) + 4096;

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
    if ((how & 2) && !bytes.empty()) {
        std::string unit = bytes;
        while (bytes.size() < kPastOneRead) {
            bytes += unit;
        }
    }
    std::vector<std::string> want;
    const bool usable = qfuzz::LinesOfFile(bytes, want);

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
                const std::size_t piece = std::min<std::size_t>(bytes.size() - done, 1 + (done * 7919) % 3001);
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
    FUZZ_CHECK(file.m_nLines == static_cast<int>(want.size()),
               detail + "\nlines: " + std::to_string(file.m_nLines) + " want " +
                   std::to_string(want.size()));
    for (int n = 0; n < file.m_nLines; ++n) {
        FUZZ_CHECK(file.GetLineView(n) == want[static_cast<std::size_t>(n)],
                   detail + "\nline " + std::to_string(n) + ": " + qfuzz::Escape(file.GetLineView(n)) +
                       " want " + qfuzz::Escape(want[static_cast<std::size_t>(n)]));
    }
    // The walk over the lines sees the same lines as the index.
    file.RewindLines();
    for (int n = 0; n < file.m_nLines; ++n) {
        FUZZ_CHECK(file.m_pCurLine == file.GetLine(n), detail + "\nwalk at line " + std::to_string(n));
        file.MoveNext();
    }
    FUZZ_CHECK(file.AtEnd(), detail);
    return 0;
}
