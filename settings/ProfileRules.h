#pragma once

#include "Profile.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The settings keys of QUORLEX.INI and the rules by which each is read and written.
// Colours are 0x00BBGGRR: red + 256 * green + 65536 * blue.

inline constexpr std::string_view kSectionFont = "Font";
inline constexpr std::string_view kSectionColors = "Colors";
inline constexpr std::string_view kSectionMain = "Main";
inline constexpr std::string_view kSectionWindow = "Window";
inline constexpr std::string_view kSectionDiff = "Diff";

inline constexpr std::string_view kKeyFontName = "Name";
inline constexpr std::string_view kKeyFontSize = "Size";
inline constexpr std::string_view kKeyTabSpace = "Tabspace";
inline constexpr std::string_view kKeyTempDir = "TempDir";
inline constexpr std::string_view kKeyHeight = "Height";
inline constexpr std::string_view kKeyWidth = "Width";
inline constexpr std::string_view kKeyWorkHarder = "WorkHarder";
inline constexpr std::string_view kKeyLineWindow = "LineWindow";
inline constexpr std::string_view kKeyRefine = "Refine";
inline constexpr std::string_view kKeyLineEnds = "LineEnds";

inline constexpr int kDefaultFontSize = 10;
inline constexpr int kDefaultTabSpace = 8;
inline constexpr std::string_view kDefaultTempDir = "c:\\tmp";
inline constexpr int kDefaultLineWindow = 250;
inline constexpr int kMinLineWindow = 100;

// The colour set, in the one order every part of the program uses.
enum EColorIndex {
    CI_BACKGROUND,
    CI_TEXT,
    CI_EXCLUDED,
    CI_DELETED,
    CI_ADDED,
    CI_CHANGEFROM,
    CI_CHANGETO,
    CI_EDITED,
    CI_SELECTED,
    CI_COUNT
};

using CColorSet = std::array<std::uint32_t, CI_COUNT>;

// The key of the colour in section Colors: "Background", "Text", ... "Selected".
std::string_view ColorKeyName(int index);
// The default colour: one column for a display with a palette of exactly 256 entries,
// the other for any other answer (0 included).
std::uint32_t DefaultColor(int index, int paletteSize);
CColorSet DefaultColors(int paletteSize);

// A whole-number text: blanks and tabs skipped, one optional sign, then decimal digits up
// to the first other character; no digits gives 0. The result is the low 32 (or 16) bits
// read as signed, so no text is out of range.
std::int32_t ParseSigned32(std::string_view text);
int ParseSigned16(std::string_view text);

// The readers below take the text of one reading, or read the profile once themselves.

// Colors/<key> read as a string: empty or missing gives def, anything else its number.
std::uint32_t ReadProfileColor(const CProfileText& profile, std::string_view key,
                               std::uint32_t def);
std::uint32_t ReadProfileColor(const CProfile& profile, std::string_view key, std::uint32_t def);
// The nine colours in the order of the set, each with its default for the palette size.
CColorSet ReadProfileColors(const CProfileText& profile, int paletteSize);
CColorSet ReadProfileColors(const CProfile& profile, int paletteSize);
// Diff/WorkHarder: on only for exactly "true", "True", "yes" or "Yes".
bool ReadWorkHarder(const CProfileText& profile);
bool ReadWorkHarder(const CProfile& profile);
// Diff/Refine: on by the rule of Diff/WorkHarder; off when missing.
bool ReadRefine(const CProfileText& profile);
bool ReadRefine(const CProfile& profile);
// Diff/LineWindow: default 250, anything below 100 (a wrapped number too) becomes 100.
int ReadLineWindow(const CProfileText& profile);
int ReadLineWindow(const CProfile& profile);

// The line end the merge result is written with. CrLf is the program's own; Lf suits the
// files of a Unix tree; Source takes what most lines of the compared files end with.
enum class ELineEnds { CrLf, Lf, Source };
// "crlf", "lf" or "source", in any case; false for anything else.
bool ParseLineEnds(std::string_view text, ELineEnds& lineEnds);
// The profile's text of a value: "CRLF", "LF" or "Source".
const char* LineEndsProfileText(ELineEnds lineEnds);
// Main/LineEnds: CRLF, LF or Source in any case; anything else, or no entry, is CrLf.
ELineEnds ReadLineEnds(const CProfileText& profile);
ELineEnds ReadLineEnds(const CProfile& profile);

// The values of the settings keys: the one settings value of the program, which the
// document holds and quorlex-cli and the Setup dialog read and write.
struct CProfileSettings {
    std::string m_strFontName; // empty: no custom font
    int m_nFontSize = kDefaultFontSize;
    bool m_bFontSet = false; // a custom font is named (and is saved)
    CColorSet m_crColors = DefaultColors(0);
    int m_nTabSpace = kDefaultTabSpace;
    std::string m_strTempDir = std::string(kDefaultTempDir);
    int m_nWindowHeight = 0; // 0 or less: not set
    int m_nWindowWidth = 0;
    bool m_bWorkHarder = false;
    int m_nLineWindow = kDefaultLineWindow;
    bool m_bRefine = false; // search the change sections again past the line window
    ELineEnds m_lineEnds = ELineEnds::CrLf;

    bool operator==(const CProfileSettings&) const = default;
};

// Every key with its rule, in the order start-up reads them (Font/Size only when
// Font/Name is not empty, which also sets m_bFontSet), then the colours.
CProfileSettings ReadProfileSettings(const CProfileText& profile, int paletteSize);
CProfileSettings ReadProfileSettings(const CProfile& profile, int paletteSize);

// Writes the keys in the order of the Setup dialog's Save: Font/Name and Font/Size (only
// when m_bFontSet; without a custom font a stored non-empty Font/Name is emptied, so
// that the system font stays chosen), the nine colours, Main/Tabspace, Main/TempDir, Window/Height,
// Window/Width, Diff/WorkHarder ("true"/"false"), Diff/LineWindow, Diff/Refine
// ("true"/"false") when it is on or the profile already holds it, and Main/LineEnds
// when it is not CRLF or the profile has the key already (a profile that never had
// these keeps its bytes). Values are written as given; limiting them is the caller's
// business. One atomic replacement of the file.
bool WriteProfileSettings(CProfile& profile, const CProfileSettings& settings);
