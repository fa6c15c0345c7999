#pragma once

#include "MessageSink.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// One key to write; see CProfile::WriteStrings.
struct CProfileEntry {
    std::string_view section;
    std::string_view key;
    std::string_view value;
};

// What a reading of the profile file found.
enum class EProfileState {
    Read,       // a regular file, read whole
    Missing,    // no such file
    Unreadable, // it could not be opened or read
    NotRegular, // a FIFO, a device, a directory: not read
    TooLarge,   // more than CProfile::kMaxFileSize bytes: not read
};

// The profile's text as one reading found it, so that every value a use needs comes
// from one reading of the file. The rules of GetString and GetInt are CProfile's below.
class CProfileText {
public:
    CProfileText() = default;
    CProfileText(std::string text, EProfileState state)
        : m_text(std::move(text)), m_state(state) {}

    EProfileState State() const { return m_state; }
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view def) const;
    int GetInt(std::string_view section, std::string_view key, int def) const;

private:
    std::string m_text;
    EProfileState m_state = EProfileState::Missing;
};

// A profile file of sections and keys, read and written the way the classic private
// profile functions do it.
//
// The format: a line whose first non-blank character is '[' opens a section named by
// the text up to ']'; a line "key=value" gives a key of the current section; a line
// whose first non-blank character is ';' is a comment; any other line is kept but
// means nothing. Lines end at LF, and a CR before the LF belongs to the line end.
//
// Matching: section and key names are compared without regard to ASCII letter case,
// after the blanks and tabs around them are dropped. The first section of a name and
// the first key of a name in it are the ones read and replaced.
//
// Values: the blanks and tabs around a value are dropped; nothing else is interpreted
// (quotes stay part of the value), so what WriteString stores is what GetString gives
// back, unless the value begins or ends with a blank.
//
// Every read looks at the file afresh and never creates or changes it; every write
// replaces the whole file atomically. A file that is not a regular file, or is larger
// than kMaxFileSize, is neither read (every value is its default) nor written.
class CProfile {
public:
    // A profile is a small text file; anything larger is no profile of this program.
    static constexpr std::size_t kMaxFileSize = 1024 * 1024;
    // Strings read are cut to this many bytes, as by a 260-byte buffer.
    static constexpr std::size_t kMaxString = 259;

    explicit CProfile(std::string path) : m_strPath(std::move(path)) {}

    const std::string& Path() const { return m_strPath; }

    // Where a refused file is told about: once, at the first reading that refuses it
    // after a sink is set (and again only after a reading that succeeded).
    void SetMessageSink(CMessageSink* sink) { m_pSink = sink; }

    // Reads the file once, for a use that needs several values.
    CProfileText Read() const;

    // The value of the key, or def when the file, the section or the key is missing;
    // either way at most kMaxString bytes.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view def) const;

    // The leading decimal digits of the value as a 16-bit number, read as signed: 40000
    // gives -25536. A value that does not begin with a digit (a word, a sign) gives 0.
    // A missing key, and a key with an empty value, give def.
    int GetInt(std::string_view section, std::string_view key, int def) const;

    // Replaces the value of the key where it stands, or adds "key=value" after the last
    // non-blank line of its section, or adds the section with the key at the end of the
    // file. Every other line keeps its bytes; added lines take the line end of the
    // file's first line. Returns false, leaving the file as it was, when the file
    // cannot be read or replaced, or when a name or the value would break the format
    // (a line break or NUL anywhere, '=' in a key, ']' in a section, an empty name).
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    // The value as "%d".
    bool WriteInt(std::string_view section, std::string_view key, int value);
    // Applies the writes in order, as that many WriteString calls would, but replaces
    // the file once: all of them reach the file or none does.
    bool WriteStrings(std::span<const CProfileEntry> entries);

private:
    std::string m_strPath;
    CMessageSink* m_pSink = nullptr;
    mutable bool m_bRefusalTold = false;
};

// Where the settings live: $XDG_CONFIG_HOME/QUORLEX.INI, or $HOME/.config/QUORLEX.INI
// when the variable is unset, empty or not an absolute path.
std::string ProfilePath();
