#include "RowsTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

CScratchDir::CScratchDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/quorlex-rows-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_strPath = pattern;
}

CScratchDir::~CScratchDir() {
    std::error_code ec;
    // A test may leave a directory read-only; open everything up before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(m_strPath, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            ::chmod(it->path().c_str(), 0700);
        }
    }
    ::chmod(m_strPath.c_str(), 0700);
    std::filesystem::remove_all(m_strPath, ec);
}

namespace {

void Remember(const char* name, std::string& value, bool& had) {
    const char* v = std::getenv(name);
    had = v != nullptr;
    value = v ? v : "";
}

void Restore(const char* name, const std::string& value, bool had) {
    if (had) {
        ::setenv(name, value.c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

} // namespace

CProfileHome::CProfileHome() {
    Remember("XDG_CONFIG_HOME", m_strOldXdg, m_bHadXdg);
    Remember("HOME", m_strOldHome, m_bHadHome);
    ::setenv("XDG_CONFIG_HOME", m_dir.Path().c_str(), 1);
    ::setenv("HOME", m_dir.Path().c_str(), 1);
}

CProfileHome::~CProfileHome() {
    Restore("XDG_CONFIG_HOME", m_strOldXdg, m_bHadXdg);
    Restore("HOME", m_strOldHome, m_bHadHome);
}

void CProfileHome::Write(const std::string& text) const {
    WriteBytes(IniPath(), text);
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListNames(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool CRecordingHost::ChooseSaveFile(const std::string& proposed, std::string& chosen) {
    m_proposed.push_back(proposed);
    if (m_saveAnswers.empty()) {
        return false;
    }
    std::string answer = m_saveAnswers.front();
    m_saveAnswers.pop_front();
    if (answer.empty()) {
        return false;
    }
    chosen = answer;
    return true;
}

std::string DisplayBytes(const CQuorlexDoc& doc) {
    std::string bytes;
    const CTextStore& store = doc.m_display;
    for (int b = 0; b < store.BlockCount(); ++b) {
        bytes.append(store.BlockStart(b), store.BlockEnd(b));
    }
    return bytes;
}

std::vector<SDisplayLine> ParseDisplay(const std::string& bytes) {
    std::vector<SDisplayLine> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\n', at + 1);
        if (end == std::string::npos) {
            ADD_FAILURE() << "display line without LF at byte " << at;
            break;
        }
        lines.push_back(
            {static_cast<unsigned char>(bytes[at]), bytes.substr(at + 1, end - at - 1)});
        at = end + 1;
    }
    return lines;
}

std::vector<SDisplayLine> DisplayLines(const CQuorlexDoc& doc) {
    return ParseDisplay(DisplayBytes(doc));
}

std::string Describe(const std::vector<SDisplayLine>& lines) {
    std::string out;
    for (const SDisplayLine& line : lines) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x ", line.code);
        if (!out.empty()) {
            out += '|';
        }
        out += hex;
        out += line.text;
    }
    return out;
}

void DiffTexts(CQuorlexDoc& doc, const CScratchDir& dir, const std::string& first,
               const std::string& second) {
    WriteBytes(dir / "first", first);
    WriteBytes(dir / "second", second);
    doc.RunDiff(false, dir / "first", dir / "second");
    ASSERT_GT(doc.m_nDisplayLines, 0);
}

void MergeTexts(CQuorlexDoc& doc, const CScratchDir& dir, const std::string& predecessor,
                const std::string& first, const std::string& second) {
    WriteBytes(dir / "pred", predecessor);
    WriteBytes(dir / "first", first);
    WriteBytes(dir / "second", second);
    doc.RunMerge(false, dir / "pred", dir / "first", dir / "second");
    ASSERT_GT(doc.m_nDisplayLines, 0);
}
