/*
 * Gives tests a scratch directory and byte-exact file helpers. CTempDir makes its directory on
 * construction and clears it on destruction; its Write goes through WriteFileBytes, which throws
 * on a stream error, while the reading helpers report a missing path by their result.
 */
#include "TestFiles.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace qtest {

CTempDir::CTempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/quorlex-test-XXXXXX";
    // mkdtemp replaces the X's inside pattern itself, so the real name is known only after this
    // call.
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

CTempDir::~CTempDir() {
    // Errors go to ec, since an exception leaving a destructor would end the test program.
    std::error_code ec;
    // A test may leave a directory read-only; open everything up before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A directory is opened up before the iterator steps into it. Links are skipped because
        // chmod follows them and could change a directory outside this one.
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            ::chmod(it->path().c_str(), 0700);
        }
    }
    ::chmod(m_path.c_str(), 0700);
    std::filesystem::remove_all(m_path, ec);
}

std::string CTempDir::Write(const std::string& name, const std::string& bytes) const {
    std::string path = *this / name;
    WriteFileBytes(path, bytes);
    return path;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool FileExists(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself, so one with a missing target still counts.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDirectory(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        names.push_back(entry.path().filename().string());
    }
    // The iterator's order is unspecified; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string JoinLines(const std::vector<std::string>& lines, bool finalLf) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        // The lines "a" and "b" give "a\nb\n", or "a\nb" without finalLf; an empty list gives an
        // empty string either way.
        if (finalLf || i + 1 < lines.size()) {
            out += '\n';
        }
    }
    return out;
}

} // namespace qtest
