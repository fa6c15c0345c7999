#pragma once

// Helpers shared by the document and command-line tests: a scratch directory, files
// written byte for byte, the loader's reading of a file as lines, a host that records
// every call, and the display store read back line by line.

#include "QuorlexDoc.h"
#include "QuorlexHost.h"
#include "TextStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace doctest {

using Lines = std::vector<std::string>;

// A fresh directory under the system's temporary directory, removed with everything in
// it when the object goes.
class CScratchDir {
public:
    CScratchDir() {
        static std::atomic<unsigned> s_counter{0};
        std::random_device rd;
        for (;;) {
            std::string name = "quorlex-doc-" + std::to_string(::getpid()) + "-" +
                               std::to_string(s_counter++) + "-" + std::to_string(rd());
            m_path = std::filesystem::temp_directory_path() / name;
            if (std::filesystem::create_directory(m_path)) {
                break;
            }
        }
    }
    ~CScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    CScratchDir(const CScratchDir&) = delete;
    CScratchDir& operator=(const CScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // Writes the bytes exactly as given; returns the file's full name.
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

// Lines joined with an LF after each one (after all but the last when finalLf is false).
inline std::string JoinLines(const Lines& lines, bool finalLf = true) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (finalLf || i + 1 < lines.size()) {
            out += '\n';
        }
    }
    return out;
}

// The lines the loader makes of a file's bytes: CR LF reads as LF, a line ends at LF,
// and a last line without LF is a line all the same. (Inputs of these tests hold no NUL
// and no Ctrl-Z.)
inline Lines LinesOfFile(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            continue;
        }
        text += bytes[i];
    }
    Lines out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t lf = text.find('\n', start);
        if (lf == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, lf - start));
        start = lf + 1;
    }
    return out;
}

// One call the document made on its host, in a form that prints well when a test fails.
struct SHostCall {
    std::string m_kind; // "message", "busy", "bar", "views", or a service of the later parts
    std::vector<std::string> m_args;

    bool operator==(const SHostCall& other) const = default;
};

inline void PrintTo(const SHostCall& call, std::ostream* os) {
    *os << call.m_kind << '(';
    for (std::size_t i = 0; i < call.m_args.size(); ++i) {
        *os << (i ? ", " : "") << '"' << call.m_args[i] << '"';
    }
    *os << ')';
}

inline SHostCall Message(const std::string& text) {
    return {"message", {text}};
}
inline SHostCall Busy(bool on) {
    return {"busy", {on ? "on" : "off"}};
}
inline SHostCall Bar(const std::string& predecessor, const std::string& first,
                     const std::string& second, const std::string& differences,
                     const std::string& conflicts) {
    return {"bar", {predecessor, first, second, differences, conflicts}};
}
inline SHostCall Views(int hint) {
    return {"views", {std::to_string(hint)}};
}

// A host that records every call in order. The services a Diff or Merge never needs
// answer "no" (the existence test answers truly), so that a stray call shows up in the
// record instead of doing anything.
class CRecordingHost : public CQuorlexHost {
public:
    void ShowMessage(const std::string& text) override { m_calls.push_back(Message(text)); }
    void SetBusyCursor(bool on) override { m_calls.push_back(Busy(on)); }
    void UpdateFileInfoBar(const std::string& predecessor, const std::string& first,
                           const std::string& second, const std::string& differences,
                           const std::string& conflicts) override {
        m_calls.push_back(Bar(predecessor, first, second, differences, conflicts));
    }
    void UpdateAllViews(int hint) override { m_calls.push_back(Views(hint)); }
    // Services a Diff or Merge must not use; recorded so that a stray call shows.
    bool CreateDisplayFont(const std::string& name, int size) override {
        m_calls.push_back({"font", {name, std::to_string(size)}});
        return false;
    }
    bool ChooseSaveFile(const std::string& proposed, std::string&) override {
        m_calls.push_back({"save-as", {proposed}});
        return false;
    }
    void EnterEditMode(const std::string& text) override { m_calls.push_back({"edit", {text}}); }
    bool FileExists(const std::string& name) override {
        m_calls.push_back({"exists", {name}});
        return CQuorlexHost::FileExists(name);
    }
    bool RunDiffFilesDialog(CDiffFilesFields&) override {
        m_calls.push_back({"diff-dialog", {}});
        return false;
    }
    bool RunMergeFilesDialog(CMergeFilesFields&) override {
        m_calls.push_back({"merge-dialog", {}});
        return false;
    }
    void RunSetupDialog(CQuorlexDoc&) override { m_calls.push_back({"setup-dialog", {}}); }

    std::vector<SHostCall> m_calls;
};

// One display line as stored: its code byte and its text without the LF.
struct SDisplayLine {
    unsigned m_nCode;
    std::string m_strText;

    bool operator==(const SDisplayLine& other) const = default;
};

inline void PrintTo(const SDisplayLine& line, std::ostream* os) {
    char code[8];
    std::snprintf(code, sizeof code, "%02X", line.m_nCode);
    *os << code << " \"";
    for (unsigned char c : line.m_strText) {
        if (c < 0x20 || c >= 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", c);
            *os << esc;
        } else {
            *os << c;
        }
    }
    *os << '"';
}

// Reads the display store as the view does: from Rewind, stepping over each code byte
// with NextLine(true), because a code may be LF or CR. Every line must end with LF
// inside its block; otherwise error says what is wrong and the walk stops there.
inline std::vector<SDisplayLine> ReadDisplay(CTextStore& store, std::string& error) {
    std::vector<SDisplayLine> out;
    error.clear();
    char* line = store.Rewind();
    for (;;) {
        int block = store.CurrentBlock();
        char* end = store.BlockEnd(block);
        if (line == end) {
            if (block + 1 < store.BlockCount()) {
                error = "an empty block in the middle of the display store";
            }
            break;
        }
        if (*line == '\0') {
            error = "a display line with code 0";
            break;
        }
        char* text = line + 1;
        char* lf = text;
        while (lf < end && *lf != '\n' && *lf != '\0') {
            ++lf;
        }
        if (lf == end || *lf != '\n') {
            error = "a display line that does not end with LF in its block";
            break;
        }
        out.push_back({static_cast<unsigned char>(*line), std::string(text, lf)});
        line = store.NextLine(true);
        if (line != lf + 1 && line != store.BlockStart(store.CurrentBlock())) {
            error = "NextLine(true) did not step to the byte after the LF";
            break;
        }
    }
    return out;
}

inline std::vector<SDisplayLine> ReadDisplay(CTextStore& store) {
    std::string error;
    std::vector<SDisplayLine> out = ReadDisplay(store, error);
    if (!error.empty()) {
        ADD_FAILURE() << error;
    }
    return out;
}

// The raw text of every block, in order.
inline std::string StoreBytes(const CTextStore& store) {
    std::string out;
    for (int b = 0; b < store.BlockCount(); ++b) {
        out.append(store.BlockStart(b), store.BlockEnd(b));
    }
    return out;
}

inline std::string Hex(unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X", code);
    return buf;
}

} // namespace doctest
