#include "Profile.h"

#include "SafeFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
    const std::size_t first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

char FoldCase(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// ASCII only: profile names are plain words, and the locale must not change a match.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) {
            return false;
        }
    }
    return true;
}

// Reads the whole file, when it is a regular file of at most CProfile::kMaxFileSize bytes.
// The open does not wait: a FIFO without a writer opens at once and is refused by its
// type, as is a device, whatever it would give.
EProfileState LoadFile(const std::string& path, std::string& out) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR ? EProfileState::Missing
                                                   : EProfileState::Unreadable;
    }
    struct stat st;
    EProfileState state = EProfileState::Read;
    if (::fstat(fd, &st) != 0) {
        state = EProfileState::Unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        state = EProfileState::NotRegular;
    } else if (static_cast<std::uintmax_t>(st.st_size) > CProfile::kMaxFileSize) {
        state = EProfileState::TooLarge;
    }
    char buffer[8192];
    while (state == EProfileState::Read) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno != EINTR) {
                state = EProfileState::Unreadable;
            }
            continue;
        }
        if (n == 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > CProfile::kMaxFileSize) {
            state = EProfileState::TooLarge; // it grew while it was read
        }
    }
    ::close(fd);
    if (state != EProfileState::Read) {
        out.clear();
    }
    return state;
}

// One line of the text: [begin, end) is its content without the line end, next is
// where the following line starts.
struct SLine {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
};

SLine LineAt(std::string_view text, std::size_t begin) {
    std::size_t lf = text.find('\n', begin);
    const std::size_t next = (lf == std::string_view::npos) ? text.size() : lf + 1;
    std::size_t end = (lf == std::string_view::npos) ? text.size() : lf;
    if (end > begin && text[end - 1] == '\r') {
        --end;
    }
    return {begin, end, next};
}

// False only for a last line without LF; a CR alone does not end it, since the next line
// added after it would join it.
bool EndsWithLineFeed(std::string_view text, const SLine& line) {
    return line.next > line.begin && text[line.next - 1] == '\n';
}

// What ends the file's last line before a line is added after it: a lone CR is taken as
// the line end when the file is read, so an LF after it makes a CR LF of it (another CR
// first would become part of the line and of its value).
std::string_view LineEndToAdd(std::string_view text, const SLine& last, std::string_view eol) {
    if (EndsWithLineFeed(text, last)) {
        return {};
    }
    return last.next > last.begin && text[last.next - 1] == '\r' ? std::string_view("\n") : eol;
}

enum class ELineKind { Other, Section, Key };

struct SParsedLine {
    ELineKind kind = ELineKind::Other;
    std::string_view name;      // section or key name, trimmed
    std::size_t valueBegin = 0; // for a key: offset in the text past '=' and its blanks
};

SParsedLine ParseLine(std::string_view text, const SLine& line) {
    SParsedLine parsed;
    const std::string_view content = text.substr(line.begin, line.end - line.begin);
    const std::string_view trimmed = Trim(content);
    if (trimmed.empty() || trimmed.front() == ';') {
        return parsed;
    }
    if (trimmed.front() == '[') {
        const std::string_view inner = trimmed.substr(1);
        parsed.kind = ELineKind::Section;
        parsed.name = Trim(inner.substr(0, inner.find(']')));
        return parsed;
    }
    const std::size_t eq = content.find('=');
    if (eq == std::string_view::npos) {
        return parsed;
    }
    parsed.kind = ELineKind::Key;
    parsed.name = Trim(content.substr(0, eq));
    std::size_t value = eq + 1;
    while (value < content.size() && (content[value] == ' ' || content[value] == '\t')) {
        ++value;
    }
    parsed.valueBegin = line.begin + value;
    return parsed;
}

// Where a key stands in the text, or where it would go.
struct SKeyPlace {
    bool bSectionFound = false;
    bool bKeyFound = false;
    SLine keyLine{};            // when found
    std::size_t valueBegin = 0; // when found
    SLine lastLine{};           // when only the section is found: its last non-blank line
};

SKeyPlace FindKey(std::string_view text, std::string_view section, std::string_view key) {
    SKeyPlace place;
    bool inSection = false;
    for (std::size_t pos = 0; pos < text.size();) {
        const SLine line = LineAt(text, pos);
        pos = line.next;
        const SParsedLine parsed = ParseLine(text, line);
        if (parsed.kind == ELineKind::Section) {
            if (inSection) {
                break; // only the first section of the name counts
            }
            if (SameName(parsed.name, section)) {
                inSection = true;
                place.bSectionFound = true;
                place.lastLine = line;
            }
            continue;
        }
        if (!inSection) {
            continue;
        }
        if (!Trim(text.substr(line.begin, line.end - line.begin)).empty()) {
            place.lastLine = line;
        }
        if (parsed.kind == ELineKind::Key && SameName(parsed.name, key)) {
            place.bKeyFound = true;
            place.keyLine = line;
            place.valueBegin = parsed.valueBegin;
            return place;
        }
    }
    return place;
}

std::string_view LineEndOf(std::string_view text) {
    const std::size_t lf = text.find('\n');
    if (lf != std::string_view::npos && lf > 0 && text[lf - 1] == '\r') {
        return "\r\n";
    }
    return "\n";
}

bool HasBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

bool ValidEntry(const CProfileEntry& e) {
    const std::string_view section = Trim(e.section);
    const std::string_view key = Trim(e.key);
    if (section.empty() || key.empty() || HasBreakOrNul(e.section) || HasBreakOrNul(e.key) ||
        HasBreakOrNul(e.value)) {
        return false;
    }
    // A key that starts like a section or a comment would not read back as a key.
    return section.find(']') == section.npos && key.find('=') == key.npos && key.front() != '[' &&
           key.front() != ';';
}

void ApplyWrite(std::string& text, const CProfileEntry& e) {
    const std::string_view section = Trim(e.section);
    const std::string_view key = Trim(e.key);
    const std::string eol(LineEndOf(text));
    const SKeyPlace place = FindKey(text, section, key);
    if (place.bKeyFound) {
        text.replace(place.valueBegin, place.keyLine.end - place.valueBegin, e.value);
        return;
    }
    std::string added;
    if (place.bSectionFound) {
        const std::size_t at = place.lastLine.next;
        added += LineEndToAdd(text, place.lastLine, eol); // when it is the file's last line
        added.append(key).append("=").append(e.value).append(eol);
        text.insert(at, added);
        return;
    }
    if (!text.empty()) {
        SLine last = LineAt(text, 0);
        while (last.next < text.size()) {
            last = LineAt(text, last.next);
        }
        added += LineEndToAdd(text, last, eol);
        if (!Trim(std::string_view(text).substr(last.begin, last.end - last.begin)).empty()) {
            added += eol; // a blank line between sections, for the reader's eye
        }
    }
    added.append("[").append(section).append("]").append(eol);
    added.append(key).append("=").append(e.value).append(eol);
    text += added;
}

// Creates the directory and its missing parents, private to the user as a
// configuration directory should be.
bool MakeDirectories(const std::string& dir) {
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    if (errno != ENOENT) {
        return false;
    }
    const std::string parent = DirectoryOf(dir);
    if (parent != dir && !MakeDirectories(parent)) {
        return false;
    }
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Writes the text into a new file beside target and renames it over target, so that
// target holds either the old or the new text, never a part.
bool ReplaceFile(const std::string& target, std::string_view text) {
    CAtomicFile file;
    return file.Open(target) && file.Write(text) && file.Commit();
}

// The trimmed value of the key; false when the section or the key is missing.
bool ReadValue(std::string_view text, std::string_view section, std::string_view key,
               std::string& value) {
    const SKeyPlace place = FindKey(text, Trim(section), Trim(key));
    if (!place.bKeyFound) {
        return false;
    }
    value =
        Trim(std::string_view(text).substr(place.valueBegin, place.keyLine.end - place.valueBegin));
    return true;
}

} // namespace

std::string CProfileText::GetString(std::string_view section, std::string_view key,
                                    std::string_view def) const {
    std::string value;
    if (!ReadValue(m_text, section, key, value)) {
        value = def;
    }
    if (value.size() > CProfile::kMaxString) {
        value.resize(CProfile::kMaxString);
    }
    return value;
}

int CProfileText::GetInt(std::string_view section, std::string_view key, int def) const {
    std::string value;
    // An empty value falls back to the default as well, as the platform functions did.
    if (!ReadValue(m_text, section, key, value) || value.empty()) {
        return def;
    }
    std::uint16_t n = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') {
            break;
        }
        n = static_cast<std::uint16_t>(n * 10u + static_cast<unsigned>(c - '0'));
    }
    return static_cast<std::int16_t>(n);
}

CProfileText CProfile::Read() const {
    std::string text;
    const EProfileState state = LoadFile(m_strPath, text);
    if (state == EProfileState::NotRegular || state == EProfileState::TooLarge) {
        if (m_pSink && !m_bRefusalTold) {
            m_bRefusalTold = true;
            m_pSink->ShowMessage(state == EProfileState::NotRegular
                                     ? "The settings file " + m_strPath +
                                           " is not a regular file; the default settings are used"
                                     : "The settings file " + m_strPath +
                                           " is larger than 1 MiB; the default settings are used");
        }
    } else if (state == EProfileState::Read) {
        m_bRefusalTold = false; // a later refusal is news again
    }
    return CProfileText(std::move(text), state);
}

std::string CProfile::GetString(std::string_view section, std::string_view key,
                                std::string_view def) const {
    return Read().GetString(section, key, def);
}

int CProfile::GetInt(std::string_view section, std::string_view key, int def) const {
    return Read().GetInt(section, key, def);
}

bool CProfile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    const CProfileEntry entry{section, key, value};
    return WriteStrings(std::span<const CProfileEntry>(&entry, 1));
}

bool CProfile::WriteInt(std::string_view section, std::string_view key, int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return WriteString(section, key, buffer);
}

bool CProfile::WriteStrings(std::span<const CProfileEntry> entries) {
    for (const CProfileEntry& e : entries) {
        if (!ValidEntry(e)) {
            return false;
        }
    }
    std::string target;
    if (!ResolveLinks(m_strPath, target)) {
        return false;
    }
    std::string text;
    const EProfileState state = LoadFile(target, text);
    const bool exists = state != EProfileState::Missing;
    if (exists && state != EProfileState::Read) {
        return false; // never replace what could not be read
    }
    if (!exists && !MakeDirectories(DirectoryOf(target))) {
        return false;
    }
    const std::string before = text;
    for (const CProfileEntry& e : entries) {
        ApplyWrite(text, e);
    }
    if (exists && text == before) {
        return true;
    }
    return ReplaceFile(target, text);
}

std::string ProfilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        return std::string(config) + "/QUORLEX.INI";
    }
    const char* home = std::getenv("HOME");
    std::string dir;
    if (home && home[0] != '\0') {
        dir = home;
    } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
        dir = pw->pw_dir;
    }
    return dir + "/.config/QUORLEX.INI";
}
