#include "SourceFile.h"

#include "MessageSink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kReadChunk = 1 << 20;
constexpr char kCtrlZ = 26;

class CFileHandle {
public:
    explicit CFileHandle(int fd) : m_fd(fd) {}
    ~CFileHandle() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    CFileHandle(const CFileHandle&) = delete;
    CFileHandle& operator=(const CFileHandle&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Reads up to n bytes, retrying after signals; returns the count, 0 at end, -1 on error.
ssize_t ReadSome(int fd, char* buf, std::size_t n) {
    for (;;) {
        ssize_t got = ::read(fd, buf, n);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Turns each CR LF into LF in place; returns the new length. A CR at the very end is
// left for the caller, who knows whether an LF follows in the next chunk.
std::size_t FoldCrLf(char* p, std::size_t n) {
    char* cr = static_cast<char*>(std::memchr(p, '\r', n));
    if (!cr) {
        return n;
    }
    char* out = cr;
    char* in = cr;
    char* end = p + n;
    while (in < end) {
        if (*in == '\r' && in + 1 < end && in[1] == '\n') {
            ++in;
        }
        *out++ = *in++;
    }
    return static_cast<std::size_t>(out - p);
}

} // namespace

std::string NulByteMessage(const std::string& name) {
    return "File " + name + " contains a NUL byte and cannot be compared as text";
}

void CSourceFile::AddLine(const char* text, std::size_t n, bool terminated) {
    // The line and its LF go into the store as one string, so they share a block; the
    // LF then becomes the line's NUL terminator.
    m_pStore->AppendString(text, n + (terminated ? 1 : 0));
    int last = m_pStore->BlockCount() - 1;
    char* end = m_pStore->BlockEnd(last);
    char* start = end - n - (terminated ? 1 : 0);
    if (terminated) {
        end[-1] = '\0';
    }
    m_pLineIndex.push_back(start);
    m_nLineLength.push_back(static_cast<std::uint32_t>(n));
}

int CSourceFile::Load(const std::string& name, CMessageSink* sink) {
    auto fail = [&](const std::string& text) {
        if (sink) {
            sink->ShowMessage(text);
        }
        m_pStore.reset();
        m_pLineIndex.clear();
        m_nLineLength.clear();
        m_nLines = 0;
        m_nCurLine = 0;
        m_pCurLine = nullptr;
        return 0;
    };
    const std::string cannotOpen = "Unable to open file " + name;

    CFileHandle file(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        return fail(cannotOpen);
    }
    struct stat st {};
    if (::fstat(file.Get(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return fail(cannotOpen);
    }

    m_pStore = std::make_unique<CTextStore>();
    m_pLineIndex.clear();
    m_nLineLength.clear();
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        // A guess from the size keeps the index from reallocating many times.
        std::size_t guess = static_cast<std::size_t>(st.st_size) / 32 + 16;
        m_pLineIndex.reserve(guess);
        m_nLineLength.reserve(guess);
    }

    std::vector<char> buffer(kReadChunk + 1);
    std::string partial; // a line that runs on past the end of a chunk
    bool pendingCr = false;
    bool ended = false;
    while (!ended) {
        char* buf = buffer.data();
        std::size_t have = 0;
        if (pendingCr) {
            buf[have++] = '\r';
            pendingCr = false;
        }
        ssize_t got = ReadSome(file.Get(), buf + have, kReadChunk - have);
        if (got < 0) {
            return fail(cannotOpen);
        }
        bool atEof = got == 0;
        have += static_cast<std::size_t>(got);

        if (auto* z = static_cast<char*>(std::memchr(buf, kCtrlZ, have))) {
            have = static_cast<std::size_t>(z - buf);
            ended = true;
        }
        if (std::memchr(buf, '\0', have)) {
            return fail(NulByteMessage(name));
        }
        if (atEof) {
            ended = true;
        }
        // Hold back a final CR until we know whether an LF follows it.
        if (!ended && have > 0 && buf[have - 1] == '\r') {
            pendingCr = true;
            --have;
        }
        have = FoldCrLf(buf, have);

        const char* p = buf;
        const char* end = buf + have;
        while (p < end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
            if (!lf) {
                partial.append(p, end);
                break;
            }
            std::size_t n = static_cast<std::size_t>(lf - p);
            if (partial.empty()) {
                AddLine(p, n, true);
            } else {
                partial.append(p, n + 1);
                AddLine(partial.data(), partial.size() - 1, true);
                partial.clear();
            }
            p = lf + 1;
        }
    }
    if (!partial.empty()) {
        AddLine(partial.data(), partial.size(), false);
    }

    m_nLines = static_cast<int>(m_pLineIndex.size());
    m_pLineIndex.push_back(nullptr); // room for one entry past the last line
    RewindLines();
    return 1;
}

void CSourceFile::RewindLines() {
    m_nCurLine = 0;
    m_pCurLine = m_nLines > 0 ? m_pLineIndex[0] : (m_pStore ? m_pStore->Rewind() : nullptr);
}

int CSourceFile::MoveNext() {
    if (m_nCurLine == m_nLines) {
        return 0;
    }
    ++m_nCurLine;
    m_pCurLine = m_pLineIndex[static_cast<std::size_t>(m_nCurLine)];
    return 1;
}

std::string_view CSourceFile::TrimView(std::string_view line) {
    std::size_t b = 0;
    while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) {
        ++b;
    }
    std::size_t e = line.size();
    while (e > b && (line[e - 1] == ' ' || line[e - 1] == '\t')) {
        --e;
    }
    return line.substr(b, e - b);
}

const char* CSourceFile::TrimWhiteSpace(const char* line) {
    static std::string s_trim;
    s_trim.assign(TrimView(line));
    return s_trim.c_str();
}
