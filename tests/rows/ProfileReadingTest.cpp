// The settings as the document reads them from QUORLEX.INI when it is constructed.
#include "RowsTestUtil.h"

#include "Profile.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

namespace {

// Entries follow the order Colors() returns: background, text, excluded, deleted, added, change
// from, change to, edited, selected. The index in SProfileCase::colors counts in this order too,
// so a new colour must be added to both tables and to Colors() at the same position.
constexpr std::array<std::uint32_t, 9> kOtherDisplay = {
    15132390, 0, 9830655, 11206570, 16770680, 9895935, 13158655, 13158600, 16777215};
// Expected when ReadColors is given exactly 256; the other palette sizes tried here, 0 and 255,
// expect kOtherDisplay.
constexpr std::array<std::uint32_t, 9> kPalette256 = {
    16777215, 0, 16711935, 8453888, 16776960, 8454143, 12639424, 15780004, 12632256};

std::array<std::uint32_t, 9> Colors(const CQuorlexDoc& d) {
    return {d.Settings().m_crColors[CI_BACKGROUND], d.Settings().m_crColors[CI_TEXT],     d.Settings().m_crColors[CI_EXCLUDED], d.Settings().m_crColors[CI_DELETED], d.Settings().m_crColors[CI_ADDED],
            d.Settings().m_crColors[CI_CHANGEFROM], d.Settings().m_crColors[CI_CHANGETO], d.Settings().m_crColors[CI_EDITED],   d.Settings().m_crColors[CI_SELECTED]};
}

// What the document holds after construction (and ReadColors) for one profile text.
struct SProfileCase {
    // Becomes part of the gtest name, so it must stay unique once other characters are turned into
    // underscores.
    std::string name;
    std::optional<std::string> ini; // nullopt: no profile file at all
    // Handed to ReadColors, and expected back from PaletteSize() unchanged.
    int palette = 0;
    std::string fontName;
    int fontSize = 10;
    bool fontSet = false;
    int tabSpace = 8;
    std::string tempDir = "c:\\tmp";
    int height = 0;
    int width = 0;
    bool workHarder = false;
    int lineWindow = 250;
    // Colours differing from the column of the palette: index and value.
    std::vector<std::pair<int, std::uint32_t>> colors;
};

// Sets just the name and the profile text. The remaining members keep the defaults a document
// holds without a profile, so a case spells out only what its text changes.
SProfileCase Case(const char* name, std::optional<std::string> ini) {
    SProfileCase c;
    // Building a std::string from a null pointer is undefined. The loops below pass nullptr
    // because they set the name afterwards.
    c.name = name ? name : "";
    c.ini = std::move(ini);
    return c;
}

std::vector<SProfileCase> ProfileCases() {
    std::vector<SProfileCase> cases;
    cases.push_back(Case("missing_file", std::nullopt));
    {
        auto c = Case("missing_file_palette_256", std::nullopt);
        c.palette = 256;
        cases.push_back(c);
    }
    {
        // One below 256 still expects the other column, which pins the choice to an exact match
        // rather than a threshold.
        auto c = Case("palette_255_is_other", std::nullopt);
        c.palette = 255;
        cases.push_back(c);
    }
    // An engaged but empty string, so a file of zero bytes is written, unlike nullopt, where no
    // file exists. Both must give the defaults.
    cases.push_back(Case("empty_file", std::string()));
    {
        // Section and key names are matched without regard to case, and values are taken as
        // written: the font name keeps its capitals.
        auto c = Case("names_in_other_case",
                      "[font]\nNAME=Mono Sans\nsIzE=14\n[colors]\nbackground=255\n"
                      "[MAIN]\ntabSPACE=12\ntempdir=/var/tmp\n[window]\nheight=480\n"
                      "WIDTH=640\n[diff]\nworkharder=Yes\nlinewindow=500\n");
        c.fontName = "Mono Sans";
        c.fontSize = 14;
        c.fontSet = true;
        c.tabSpace = 12;
        c.tempDir = "/var/tmp";
        c.height = 480;
        c.width = 640;
        c.workHarder = true;
        c.lineWindow = 500;
        c.colors = {{0, 255}};
        cases.push_back(c);
    }
    // Just these four spellings switch the setting on. Unlike key names, the value is compared
    // with case, so YES and TRUE belong to the loop below.
    for (const char* on : {"Yes", "True", "yes", "true"}) {
        auto c = Case(on, std::string("[Diff]\nWorkHarder=") + on + "\n");
        c.name = std::string("WorkHarder_") + on;
        c.workHarder = true;
        cases.push_back(c);
    }
    for (const char* off : {"YES", "on", "1", "TRUE", "false", "Yess", ""}) {
        auto c = Case(off, std::string("[Diff]\nWorkHarder=") + off + "\n");
        c.name = std::string("WorkHarder_off_") + (*off ? off : "empty");
        cases.push_back(c);
    }
    // Expected values follow from keeping the low 16 bits as a signed number and then replacing
    // anything below 100 by 100. So 40000 becomes -25536 and ends as 100, while 65736 - 65536 =
    // 200 stands. Text without digits counts as 0 and also ends as 100, but an empty value gives
    // the default 250.
    const std::pair<const char*, int> windows[] = {
        {"40", 100}, {"40000", 100}, {"10000", 10000}, {"99", 100}, {"100", 100},  {"101", 101},
        {"0", 100},  {"-5", 100},    {"abc", 100},     {"", 250},   {"300x", 300}, {"65736", 200}};
    for (auto [text, expect] : windows) {
        auto c = Case(nullptr, std::string("[Diff]\nLineWindow=") + text + "\n");
        c.name = std::string("LineWindow_") + (*text ? text : "empty");
        c.lineWindow = expect;
        cases.push_back(c);
    }
    {
        auto c = Case("colour_numbers",
                      "[Colors]\nBackground=16711680\nText=255abc\nExcluded=word\nDeleted=\n"
                      "Added=  -1\nChangeFrom=+70000\nChangeTo=\t42\nEdited=0\n"
                      "Selected=12 34\n");
        // Index 3 (Deleted) is absent because an empty value keeps the palette colour, whereas
        // "word" has no digits and gives 0. Leading blanks, a tab and a sign are accepted, and
        // reading stops at the first character that is not a digit, so "12 34" gives 12. Colours
        // keep 32 bits: 70000 stays whole and -1 becomes 0xFFFFFFFF.
        c.colors = {{0, 16711680}, {1, 255}, {2, 0}, {4, 0xFFFFFFFFu},
                    {5, 70000},    {6, 42},  {7, 0}, {8, 12}};
        cases.push_back(c);
    }
    {
        // Empty values fall back to the column of the display, here the 256-entry one.
        auto c = Case("empty_colours_palette_256",
                      "[Colors]\nBackground=\nText=\nExcluded=\nSelected=7\n");
        c.palette = 256;
        c.colors = {{8, 7}};
        cases.push_back(c);
    }
    // There is no lower limit as for LineWindow. Negative text reads as 0, yet 40000 wraps to
    // 40000 - 65536 = -25536, so the check for a minus sign comes before the cut to 16 bits.
    const std::pair<const char*, int> tabs[] = {{"0", 0}, {"12", 12}, {"-3", 0},
                                                {"", 8},  {"x", 0},   {"40000", -25536}};
    for (auto [text, expect] : tabs) {
        auto c = Case(nullptr, std::string("[Main]\nTabspace=") + text + "\n");
        c.name = std::string("Tabspace_") + (*text ? text : "empty");
        c.tabSpace = expect;
        cases.push_back(c);
    }
    // Same number rule as Tabspace, with 0 as the default: 70000 - 65536 = 4464.
    const std::pair<const char*, int> heights[] = {
        {"-1", 0}, {"0", 0}, {"50", 50}, {"", 0}, {"70000", 4464}};
    for (auto [text, expect] : heights) {
        auto c = Case(nullptr, std::string("[Window]\nHeight=") + text + "\nWidth=" + text + "\n");
        c.name = std::string("Height_Width_") + (*text ? text : "empty");
        c.height = expect;
        c.width = expect;
        cases.push_back(c);
    }
    {
        // A key that is present but empty replaces the default directory with an empty string,
        // unlike the numeric keys, where an empty value means the default.
        auto c = Case("temp_dir_empty_value", "[Main]\nTempDir=\n");
        c.tempDir = "";
        cases.push_back(c);
    }
    {
        // The size is read only with a name.
        auto c = Case("size_without_name", "[Font]\nName=\nSize=20\n");
        cases.push_back(c);
    }
    {
        auto c = Case("name_without_size", "[Font]\nName=Courier New\n");
        c.fontName = "Courier New";
        c.fontSet = true;
        cases.push_back(c);
    }
    {
        // A font setting that asks for the system font reads as no custom font.
        auto c = Case("name_default", "[Font]\nName=(default)\nSize=20\n");
        // The name is stored as read, but the size stays 10 although the text says 20, and the
        // host is not asked for a font.
        c.fontName = "(default)";
        cases.push_back(c);
    }
    {
        // Each key counts only under its own section, so the defaults 250, false and 8 are
        // expected.
        auto c = Case("keys_in_wrong_section",
                      "[Main]\nLineWindow=1000\nWorkHarder=Yes\n[Diff]\nTabspace=3\n");
        cases.push_back(c);
    }
    return cases;
}

class ProfileReading : public ::testing::TestWithParam<SProfileCase> {};

TEST_P(ProfileReading, DocumentTakesEverySettingByItsRule) {
    const SProfileCase& c = GetParam();
    CProfileHome home;
    // Checked before anything is written or read, so the test stops if the program would look at a
    // profile other than the one in the temporary home.
    ASSERT_EQ(ProfilePath(), home.IniPath());
    if (c.ini) {
        home.Write(*c.ini);
    }
    SCOPED_TRACE(c.ini ? *c.ini : std::string("<no file>"));
    const CProfile profile(ProfilePath());
    CRecordingHost host;
    CQuorlexDoc doc(host, &profile);
    // Colours and palette size are compared after this call because the palette is an argument
    // here and is not known to the constructor.
    doc.ReadColors(c.palette);

    EXPECT_EQ(doc.Settings().m_strFontName, c.fontName);
    EXPECT_EQ(doc.Settings().m_nFontSize, c.fontSize);
    EXPECT_EQ(doc.Settings().m_bFontSet, c.fontSet);
    EXPECT_EQ(doc.Settings().m_nTabSpace, c.tabSpace);
    EXPECT_EQ(doc.Settings().m_strTempDir, c.tempDir);
    EXPECT_EQ(doc.Settings().m_nWindowHeight, c.height);
    EXPECT_EQ(doc.Settings().m_nWindowWidth, c.width);
    EXPECT_EQ(doc.Settings().m_bWorkHarder, c.workHarder);
    EXPECT_EQ(doc.Settings().m_nLineWindow, c.lineWindow);
    EXPECT_EQ(doc.PaletteSize(), c.palette);

    // Start from the full column, then overlay the colours the profile text changes.
    std::array<std::uint32_t, 9> expect = c.palette == 256 ? kPalette256 : kOtherDisplay;
    for (auto [index, value] : c.colors) {
        expect[static_cast<std::size_t>(index)] = value;
    }
    EXPECT_EQ(Colors(doc), expect);

    // A custom font is made once, through the host, from the name and size read; a
    // profile without one never asks.
    if (c.fontSet) {
        // ASSERT rather than EXPECT, since the next line indexes the first element.
        ASSERT_EQ(host.m_fonts.size(), 1u);
        EXPECT_EQ(host.m_fonts[0], std::make_pair(c.fontName, c.fontSize));
    } else {
        EXPECT_TRUE(host.m_fonts.empty());
    }
    EXPECT_TRUE(host.m_messages.empty());
    // Reading never creates or changes the profile.
    EXPECT_EQ(ReadFileBytes(home.IniPath()), c.ini ? *c.ini : std::string("<missing>"));
}

// These run as the suite Cases/ProfileReading, apart from the plain TEST(ProfileReading, ...)
// tests below.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileReading, ::testing::ValuesIn(ProfileCases()),
                         [](const auto& info) {
                             // gtest accepts only letters, digits and underscores in a parameter
                             // name, so "Tabspace_-3" becomes "Tabspace__3".
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 // The cast matters because std::isalnum is undefined for negative
                                 // char values.
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) {
                                     ch = '_';
                                 }
                             }
                             return name.empty() ? "empty" : name;
                         });

TEST(ProfileReading, NoProfileGivenKeepsTheDefaults) {
    CProfileHome home;
    // The file exists with other values, which shows that a document given a null profile does not
    // look for it by itself.
    home.Write("[Main]\nTabspace=3\n[Diff]\nLineWindow=900\n");
    CRecordingHost host;
    CQuorlexDoc doc(host, nullptr);
    doc.ReadColors(256);
    EXPECT_EQ(doc.Settings().m_nTabSpace, 8);
    EXPECT_EQ(doc.Settings().m_nLineWindow, 250);
    EXPECT_EQ(Colors(doc), kPalette256);
    // Without a profile the caller's fallback comes back unchanged.
    EXPECT_EQ(doc.ReadProfileColor("Text", 4242), 4242u);
}

TEST(ProfileReading, ReadColorsReadsTheProfileAfreshAndRecordsThePalette) {
    CProfileHome home;
    const CProfile profile(ProfilePath());
    CRecordingHost host;
    CQuorlexDoc doc(host, &profile);
    doc.ReadColors(256);
    EXPECT_EQ(doc.PaletteSize(), 256);
    EXPECT_EQ(Colors(doc), kPalette256);
    // Colours set by hand (an unsaved Setup) are replaced by the next reading.
    CColorSet handSet = doc.GetColors();
    handSet[CI_TEXT] = 77;
    doc.SetColors(handSet);
    // Written after both the profile object and the document were built. The new value must still
    // appear, so the profile may not cache its contents at construction.
    home.Write("[Colors]\nEdited=123\n");
    doc.ReadColors(0);
    EXPECT_EQ(doc.PaletteSize(), 0);
    auto expect = kOtherDisplay;
    // Position 7 is the edited colour in Colors() order. Text is expected back at 0, not the 77
    // set by hand.
    expect[7] = 123;
    EXPECT_EQ(Colors(doc), expect);
}

TEST(ProfileReading, ReadProfileColorOneKey) {
    CProfileHome home;
    home.Write("[colors]\nBACKGROUND=255 red\nText=\nAdded=blue\n");
    const CProfile profile(ProfilePath());
    CRecordingHost host;
    CQuorlexDoc doc(host, &profile);
    EXPECT_EQ(doc.ReadProfileColor("Background", 9), 255u);
    EXPECT_EQ(doc.ReadProfileColor("Text", 9), 9u);    // empty value
    EXPECT_EQ(doc.ReadProfileColor("Deleted", 9), 9u); // missing key
    EXPECT_EQ(doc.ReadProfileColor("Added", 9), 0u);   // no digits: black
}

TEST(DisplayFont, ProfileFontThatCannotBeMadeShowsTheMessageAndStartsWithoutIt) {
    CProfileHome home;
    home.Write("[Font]\nName=No Such Face\nSize=13\n");
    const CProfile profile(ProfilePath());
    CRecordingHost host;
    // Must be set before the document is constructed, because the constructor already asks the
    // host for the font.
    host.m_bFontWorks = false;
    CQuorlexDoc doc(host, &profile);
    EXPECT_EQ(host.m_messages, std::vector<std::string>{"Unable to set selected font"});
    ASSERT_EQ(host.m_fonts.size(), 1u);
    EXPECT_EQ(host.m_fonts[0], std::make_pair(std::string("No Such Face"), 13));
    // The flag stays clear although name and size were read, so the flag, not the name, tells
    // whether a custom font is in use.
    EXPECT_FALSE(doc.Settings().m_bFontSet);
    EXPECT_EQ(doc.Settings().m_strFontName, "No Such Face");
    // Marker values show that GetDisplayFont leaves both outputs alone when it returns false.
    std::string name = "untouched";
    int size = -7;
    EXPECT_FALSE(doc.GetDisplayFont(name, size));
    EXPECT_EQ(name, "untouched");
    EXPECT_EQ(size, -7);
}

// One step of a sequence of font settings and what the document holds after it.
struct SFontStep {
    std::string name;
    int size;
    bool hostWorks;
    bool fontSet;         // m_bFontSet after the step
    std::string heldName; // m_strFontName after the step
    int heldSize;         // m_nFontSize after the step
    bool asksHost;        // the step calls CreateDisplayFont(name, size)
    bool message;         // the step shows "Unable to set selected font"
};

TEST(DisplayFont, SetAndGetFollowEachStep) {
    // One document runs through the steps in order, so each expectation depends on the steps
    // before it. A failed font replaces the held name and size but leaves the flag as it was: set
    // after step 1, clear after step 3. "(default)" clears the flag, keeps the held name and size
    // and ignores the size passed, so "Other", 9 survives step 2.
    const std::vector<SFontStep> steps = {
        {"Mono", 12, true, true, "Mono", 12, true, false},
        {"Other", 9, false, true, "Other", 9, true, true}, // failure keeps the flag
        {"(default)", 30, true, false, "Other", 9, false, false},
        {"Bad", 11, false, false, "Bad", 11, true, true}, // still clear
        {"(default)", 5, false, false, "Bad", 11, false, false},
        {"Mono", 16, true, true, "Mono", 16, true, false},
        {"(Default)", 8, true, true, "(Default)", 8, true, false}, // only the exact text
    };
    CRecordingHost host;
    CQuorlexDoc doc(host, nullptr);
    for (std::size_t n = 0; n < steps.size(); ++n) {
        const SFontStep& s = steps[n];
        SCOPED_TRACE("step " + std::to_string(n) + ": " + s.name);
        // Set before the call. In step 4 the host would fail, but "(default)" does not ask it, so
        // no message is expected.
        host.m_bFontWorks = s.hostWorks;
        // Cleared for each step so that the recorded requests and messages belong to this step
        // alone.
        host.m_fonts.clear();
        host.m_messages.clear();
        doc.SetDisplayFont(s.name, s.size);
        EXPECT_EQ(doc.Settings().m_bFontSet, s.fontSet);
        EXPECT_EQ(doc.Settings().m_strFontName, s.heldName);
        EXPECT_EQ(doc.Settings().m_nFontSize, s.heldSize);
        if (s.asksHost) {
            EXPECT_EQ(host.m_fonts, (std::vector<std::pair<std::string, int>>{{s.name, s.size}}));
        } else {
            EXPECT_TRUE(host.m_fonts.empty());
        }
        EXPECT_EQ(host.m_messages, s.message
                                       ? std::vector<std::string>{"Unable to set selected font"}
                                       : std::vector<std::string>{});
        std::string name = "none";
        int size = -1;
        // The result follows the flag, not the last attempt: after step 1 it is true and gives
        // "Other", 9, although the host refused that font.
        EXPECT_EQ(doc.GetDisplayFont(name, size), s.fontSet);
        EXPECT_EQ(name, s.fontSet ? s.heldName : "none");
        EXPECT_EQ(size, s.fontSet ? s.heldSize : -1);
    }
}

} // namespace
