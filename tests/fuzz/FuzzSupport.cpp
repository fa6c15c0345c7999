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
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            Fail("writing a memory file");
        }
        done += static_cast<std::size_t>(n);
    }
    m_strPath = "/proc/self/fd/" + std::to_string(m_fd);
}

CMemoryFile::~CMemoryFile() {
    ::close(m_fd);
}

bool LinesOfFile(std::string_view bytes, std::vector<std::string>& lines) {
    lines.clear();
    bytes = bytes.substr(0, bytes.find('\x1a'));
    if (bytes.find('\0') != std::string_view::npos) {
        return false;
    }
    std::string line;
    bool open = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue; // the LF that follows ends the line
        }
        if (bytes[i] == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
        } else {
            line += bytes[i];
            open = true;
        }
    }
    if (open) {
        lines.push_back(line);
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

} // namespace qfuzz
