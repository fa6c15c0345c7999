/*
 * Turns the text of a profile into typed settings and back, supplying a default where a key is
 * missing or its value cannot be used. The readers work on a CProfileText, one reading of the
 * file; the overloads taking a CProfile make that reading and pass it on. Numbers kept as text go
 * through one digit parser, whose low bits are then narrowed to signed 32 or 16 bits. Writing runs
 * the other way: the settings become a list of text entries that reach the file in one
 * replacement.
 */
#include "ProfileRules.h"

#include <cctype>
#include <cstdio>
#include <deque>
#include <vector>

namespace {

struct SColorRow {
    std::string_view key;
    std::uint32_t palette256;
    std::uint32_t other;
};

// Red sits in the lowest byte: Rgb(255, 0, 150) is 255 + 150 * 65536 = 9830655. Each part must be
// at most 255, or it carries into the next.
constexpr std::uint32_t Rgb(unsigned r, unsigned g, unsigned b) {
    return r + 256u * g + 65536u * b;
}

// The 256-entry column suits an indexed display's fixed palette; the other column is
// the softer set for displays that show any colour.
constexpr SColorRow kColorRows[CI_COUNT] = {
    {"Background", Rgb(255, 255, 255), Rgb(230, 230, 230)},
    {"Text", Rgb(0, 0, 0), Rgb(0, 0, 0)},
    {"Excluded", Rgb(255, 0, 255), Rgb(255, 0, 150)},
    {"Deleted", Rgb(0, 255, 128), Rgb(170, 255, 170)},
    {"Added", Rgb(0, 255, 255), Rgb(120, 230, 255)},
    {"ChangeFrom", Rgb(255, 255, 128), Rgb(255, 255, 150)},
    {"ChangeTo", Rgb(192, 220, 192), Rgb(255, 200, 200)},
    {"Edited", Rgb(164, 200, 240), Rgb(200, 200, 200)},
    {"Selected", Rgb(192, 192, 192), Rgb(255, 255, 255)},
};

// The number's low 32 bits; unsigned arithmetic keeps an overlong text defined.
std::uint32_t ParseLowBits(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    // Just one sign is taken, and parsing ends at the first character that is not a digit, so
    // "12px" gives 12 and "-" or "red" gives 0.
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10u + static_cast<std::uint32_t>(text[i] - '0');
    }
    // Negation wraps modulo 2^32: "-1" gives 4294967295, which ParseSigned32 turns back into -1.
    return negative ? 0u - n : n;
}

std::string Decimal(long long value) {
    // The longest long long, -9223372036854775808, takes 20 characters and the NUL, so 24 bytes
    // hold any value.
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%lld", value);
    return buffer;
}

} // namespace

std::string_view ColorKeyName(int index) {
    return kColorRows[index].key;
}

// Only a palette size of exactly 256 picks the first column; any other number picks the second.
// The index goes straight into the table, so it must lie in [0, CI_COUNT).
std::uint32_t DefaultColor(int index, int paletteSize) {
    return paletteSize == 256 ? kColorRows[index].palette256 : kColorRows[index].other;
}

CColorSet DefaultColors(int paletteSize) {
    CColorSet colors{};
    for (int i = 0; i < CI_COUNT; ++i) {
        colors[static_cast<std::size_t>(i)] = DefaultColor(i, paletteSize);
    }
    return colors;
}

std::int32_t ParseSigned32(std::string_view text) {
    return static_cast<std::int32_t>(ParseLowBits(text));
}

// Keeps the low 16 bits, so 40000 gives -25536 and 65536 gives 0. Unlike CProfileText::GetInt it
// honours a sign: "-5" is -5 here and 0 there.
int ParseSigned16(std::string_view text) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(ParseLowBits(text)));
}

std::uint32_t ReadProfileColor(const CProfileText& profile, std::string_view key, std::uint32_t def) {
    const std::string value = profile.GetString(kSectionColors, key, "");
    // An empty default makes a missing key and an empty value look alike, and both give def. A
    // value without digits does not: "red" parses to 0, which is black.
    if (value.empty()) {
        return def;
    }
    return static_cast<std::uint32_t>(ParseSigned32(value));
}

CColorSet ReadProfileColors(const CProfileText& profile, int paletteSize) {
    CColorSet colors{};
    for (int i = 0; i < CI_COUNT; ++i) {
        colors[static_cast<std::size_t>(i)] =
            ReadProfileColor(profile, ColorKeyName(i), DefaultColor(i, paletteSize));
    }
    return colors;
}

bool ReadWorkHarder(const CProfileText& profile) {
    const std::string value = profile.GetString(kSectionDiff, kKeyWorkHarder, "");
    // Only these four spellings switch the option on; "TRUE", "1" or a missing key leave it off.
    return value == "true" || value == "True" || value == "yes" || value == "Yes";
}

bool ReadRefine(const CProfileText& profile) {
    const std::string value = profile.GetString(kSectionDiff, kKeyRefine, "");
    return value == "true" || value == "True" || value == "yes" || value == "Yes";
}

int ReadLineWindow(const CProfileText& profile) {
    const int window = profile.GetInt(kSectionDiff, kKeyLineWindow, kDefaultLineWindow);
    // The lower limit also catches numbers that GetInt's 16 bits wrap below it: 40000 arrives here
    // as -25536.
    return window < kMinLineWindow ? kMinLineWindow : window;
}

// Ignores letter case. On an unknown word it returns false and leaves lineEnds untouched.
bool ParseLineEnds(std::string_view text, ELineEnds& lineEnds) {
    std::string lower;
    for (char c : text) {
        // tolower is undefined for negative values other than EOF, which a plain char above 127
        // may be; hence the cast.
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lower == "crlf") {
        lineEnds = ELineEnds::CrLf;
    } else if (lower == "lf") {
        lineEnds = ELineEnds::Lf;
    } else if (lower == "source") {
        lineEnds = ELineEnds::Source;
    } else {
        return false;
    }
    return true;
}

// The words returned are ones ParseLineEnds accepts, so a stored choice reads back as itself.
const char* LineEndsProfileText(ELineEnds lineEnds) {
    switch (lineEnds) {
    case ELineEnds::Lf:
        return "LF";
    case ELineEnds::Source:
        return "Source";
    default:
        return "CRLF";
    }
}

ELineEnds ReadLineEnds(const CProfileText& profile) {
    ELineEnds lineEnds = ELineEnds::CrLf;
    // The default word covers a missing key; an empty or unknown value fails to parse and ends as
    // CrLf too.
    if (!ParseLineEnds(profile.GetString(kSectionMain, kKeyLineEnds, "CRLF"), lineEnds)) {
        lineEnds = ELineEnds::CrLf;
    }
    return lineEnds;
}

CProfileSettings ReadProfileSettings(const CProfileText& profile, int paletteSize) {
    CProfileSettings s;
    s.m_strFontName = profile.GetString(kSectionFont, kKeyFontName, "");
    // The font size counts only together with a name; without one it is not even read.
    if (!s.m_strFontName.empty()) {
        s.m_nFontSize = profile.GetInt(kSectionFont, kKeyFontSize, kDefaultFontSize);
        s.m_bFontSet = true;
    }
    s.m_nTabSpace = profile.GetInt(kSectionMain, kKeyTabSpace, kDefaultTabSpace);
    s.m_strTempDir = profile.GetString(kSectionMain, kKeyTempDir, kDefaultTempDir);
    s.m_nWindowHeight = profile.GetInt(kSectionWindow, kKeyHeight, 0);
    s.m_nWindowWidth = profile.GetInt(kSectionWindow, kKeyWidth, 0);
    s.m_bWorkHarder = ReadWorkHarder(profile);
    s.m_nLineWindow = ReadLineWindow(profile);
    s.m_bRefine = ReadRefine(profile);
    s.m_crColors = ReadProfileColors(profile, paletteSize);
    s.m_lineEnds = ReadLineEnds(profile);
    return s;
}

// One entry that WriteStrings refuses, such as a font name holding a line break, makes the whole
// call return false with nothing written.
bool WriteProfileSettings(CProfile& profile, const CProfileSettings& s) {
    // The texts must outlive the entries that point into them; a deque never moves them.
    std::deque<std::string> texts;
    std::vector<CProfileEntry> entries;
    const auto add = [&](std::string_view section, std::string_view key, std::string text) {
        texts.push_back(std::move(text));
        // The view must be taken from the stored string, after the move: a short string may keep
        // its characters inside the object itself, so a view of the parameter would dangle.
        entries.push_back({section, key, texts.back()});
    };
    if (s.m_bFontSet) {
        add(kSectionFont, kKeyFontName, s.m_strFontName);
        add(kSectionFont, kKeyFontSize, Decimal(s.m_nFontSize));
    }
    // With the system font chosen the Font keys are left as they are: the choice of the
    // system font is not stored, as the Setup dialog has always done.
    for (int i = 0; i < CI_COUNT; ++i) {
        // Signed, as the 32-bit value reads back through the colour rule.
        add(kSectionColors, ColorKeyName(i),
            Decimal(static_cast<std::int32_t>(s.m_crColors[static_cast<std::size_t>(i)])));
    }
    add(kSectionMain, kKeyTabSpace, Decimal(s.m_nTabSpace));
    add(kSectionMain, kKeyTempDir, s.m_strTempDir);
    add(kSectionWindow, kKeyHeight, Decimal(s.m_nWindowHeight));
    add(kSectionWindow, kKeyWidth, Decimal(s.m_nWindowWidth));
    add(kSectionDiff, kKeyWorkHarder, s.m_bWorkHarder ? "true" : "false");
    add(kSectionDiff, kKeyLineWindow, Decimal(s.m_nLineWindow));
    // A profile that never had the option stays as it was while it is off.
    if (s.m_bRefine || !profile.GetString(kSectionDiff, kKeyRefine, "").empty()) {
        // Once the key has a value, "false" must be written as well, or a stored "true" would
        // survive switching the option off.
        add(kSectionDiff, kKeyRefine, s.m_bRefine ? "true" : "false");
    }
    // CrLf is what a missing key means, so it is written only over an existing value: going from
    // LF back to CRLF has to replace the stored "LF".
    if (s.m_lineEnds != ELineEnds::CrLf || !profile.GetString(kSectionMain, kKeyLineEnds, "").empty()) {
        add(kSectionMain, kKeyLineEnds, LineEndsProfileText(s.m_lineEnds));
    }
    return profile.WriteStrings(entries);
}

// A whole use of the profile reads the file once.
std::uint32_t ReadProfileColor(const CProfile& profile, std::string_view key, std::uint32_t def) {
    return ReadProfileColor(profile.Read(), key, def);
}

CColorSet ReadProfileColors(const CProfile& profile, int paletteSize) {
    return ReadProfileColors(profile.Read(), paletteSize);
}

bool ReadWorkHarder(const CProfile& profile) {
    return ReadWorkHarder(profile.Read());
}

bool ReadRefine(const CProfile& profile) {
    return ReadRefine(profile.Read());
}

int ReadLineWindow(const CProfile& profile) {
    return ReadLineWindow(profile.Read());
}

ELineEnds ReadLineEnds(const CProfile& profile) {
    return ReadLineEnds(profile.Read());
}

CProfileSettings ReadProfileSettings(const CProfile& profile, int paletteSize) {
    // All values come from the same state of the file, even if it is replaced meanwhile. A missing
    // or refused file reads as empty text, which gives the defaults.
    return ReadProfileSettings(profile.Read(), paletteSize);
}
