#pragma once

// Small helpers shared by the core and engine tests: a scratch directory per test,
// files written byte for byte, a message sink that records, and the raw bytes of a store.

#include "MessageSink.h"
#include "TextStore.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace qtest {

// A fresh directory under the system's temporary directory, removed with everything
// in it when the object goes.
class CTempDir {
public:
    CTempDir() {
        static std::atomic<unsigned> s_counter{0};
        std::random_device rd;
        for (;;) {
            std::string name = "quorlex-test-" + std::to_string(::getpid()) + "-" +
                               std::to_string(s_counter++) + "-" + std::to_string(rd());
            m_path = std::filesystem::temp_directory_path() / name;
            if (std::filesystem::create_directory(m_path)) {
                break;
            }
        }
    }
    ~CTempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // Writes bytes exactly as given and returns the file's name.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::filesystem::path p = m_path / name;
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        return p.string();
    }

private:
    std::filesystem::path m_path;
};

class CRecordingSink : public CMessageSink {
public:
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    std::vector<std::string> m_messages;
};

// The text of every block, in order: the bytes a reader of the store sees.
inline std::string StoreBytes(const CTextStore& store) {
    std::string out;
    for (int b = 0; b < store.BlockCount(); ++b) {
        out.append(store.BlockStart(b), store.BlockEnd(b));
    }
    return out;
}

// Lines joined with LF after each one; the file form of a list of lines.
inline std::string JoinLines(const std::vector<std::string>& lines, bool finalLf = true) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (finalLf || i + 1 < lines.size()) {
            out += '\n';
        }
    }
    return out;
}

} // namespace qtest
