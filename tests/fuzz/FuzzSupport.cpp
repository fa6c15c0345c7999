/*
 * Cuts a fuzz input into pieces, offers bytes to the engine as a file with a path, and reads lines
 * in a plain way that the engine's answers are checked against. Each read shortens the one view of
 * the input, so the order of reads decides what each piece means.
 */
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace qfuzz {

void Fail(const std::string& what, const std::string& detail) {
    std::fprintf(stderr, "check failed: %s\n%s\n", what.c_str(), detail.c_str());
    std::abort();
}

std::uint8_t CInput::Byte() {
    if (m_rest.empty()) {
        return 0;
    }
    const auto b = static_cast<std::uint8_t>(m_rest.front());
    m_rest.remove_prefix(1);
    return b;
}

std::string_view CInput::Until(std::string_view separator) {
    // With no separator left, the piece is the whole rest and the input ends up empty.
    const std::size_t at = m_rest.find(separator);
    std::string_view piece = m_rest.substr(0, at);
    m_rest.remove_prefix(at == std::string_view::npos ? m_rest.size() : at + separator.size());
    return piece;
}

CMemoryFile::CMemoryFile(std::string_view bytes) {
    m_fd = ::memfd_create("quorlex-fuzz", MFD_CLOEXEC);
    if (m_fd < 0) {
        Fail("memfd_create");
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from what is done.
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            Fail("writing a memory file");
        }
        done += static_cast<std::size_t>(n);
    }
    // The path works only while the descriptor is open; opening it starts at the first byte,
    // although writing left this descriptor at the end.
    m_strPath = "/proc/self/fd/" + std::to_string(m_fd);
}

CMemoryFile::~CMemoryFile() {
    ::close(m_fd);
}

std::string_view TextOfFile(std::string_view bytes) {
    return bytes.substr(0, bytes.find('\x1a'));
}

bool NextLineOfFile(std::string_view& rest, std::string_view& line) {
    if (rest.empty()) {
        return false;
    }
    const std::size_t lf = rest.find('\n');
    line = rest.substr(0, lf);
    // A last line without LF keeps its CR: "a\r\nb\r" gives "a" and "b\r".
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') {
        line.remove_suffix(1); // CR LF ends the line as LF does
    }
    rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
    return true;
}

bool LinesOfFile(std::string_view bytes, std::vector<std::string>& lines) {
    lines.clear();
    std::string_view rest = TextOfFile(bytes);
    // Looked for after the cut at 0x1a, so a NUL behind that byte refuses nothing.
    if (rest.find('\0') != std::string_view::npos) {
        return false;
    }
    std::string_view line;
    while (NextLineOfFile(rest, line)) {
        lines.emplace_back(line);
    }
    return true;
}

std::string StoreBytes(const CTextStore& store) {
    std::string out;
    for (int b = 0; b < store.BlockCount(); ++b) {
        out.append(store.BlockStart(b), store.BlockEnd(b));
    }
    return out;
}

std::string Escape(std::string_view bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        // The backslash is escaped too, so that a literal "\x41" cannot be mistaken for an escaped
        // byte.
        if (c < 0x20 || c >= 0x7f || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::vector<std::string> ArgumentsOf(CInput& in) {
    std::vector<std::string> args;
    // "a", NUL, NUL, "b" gives three arguments, the middle one empty; a NUL at the very end adds
    // none.
    while (!in.Rest().empty() && args.size() < 16) {
        args.emplace_back(in.Until(std::string_view("\0", 1)));
    }
    return args;
}

std::string DescribeArguments(const std::vector<std::string>& args) {
    std::string detail = "arguments:";
    for (const std::string& a : args) {
        detail += " [" + Escape(a) + "]";
    }
    return detail;
}

} // namespace qfuzz
