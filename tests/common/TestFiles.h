#pragma once

// Files for the tests: a directory of its own per test, whole files written and read
// byte for byte, and the file form of a list of lines.

#include <filesystem>
#include <string>
#include <vector>

namespace qtest {

// A fresh directory under the system's temporary directory, removed with everything in
// it when the object goes (also when a test left parts of it read-only).
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The full name of an entry in the directory.
    std::string operator/(const std::string& name) const { return m_path.string() + "/" + name; }
    // Writes the bytes exactly as given; returns the file's full name.
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path m_path;
};

// Throws when the file cannot be written, so that a test never goes on with a fixture
// that is not there.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The bytes of the file; "<missing>" when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// An entry of that name exists (a dangling link counts).
bool FileExists(const std::string& path);
// The names in the directory, sorted, without "." and "..".
std::vector<std::string> ListDirectory(const std::string& dir);

// Lines joined with an LF after each one (after all but the last when finalLf is false).
std::string JoinLines(const std::vector<std::string>& lines, bool finalLf = true);

} // namespace qtest
