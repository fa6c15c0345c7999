#pragma once

#include <string>
#include <vector>

// A directory of its own for one test, removed with everything in it afterwards.
class CTempDir {
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::string& Path() const { return m_strPath; }
    std::string operator/(const std::string& name) const { return m_strPath + "/" + name; }

private:
    std::string m_strPath;
};

void WriteFileBytes(const std::string& path, const std::string& bytes);
// The bytes of the file; "<missing>" when it cannot be read.
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
// The names in the directory, sorted, without "." and "..".
std::vector<std::string> ListDirectory(const std::string& dir);
