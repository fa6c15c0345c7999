/*
 * Checks the mapping between profile text and CProfileSettings in both directions: default
 * colours, number parsing, the values read from given texts, and the exact bytes a save leaves.
 * Expected settings start from ExpectedDefaults or SampleSettings and are then changed field by
 * field. WriteProfile puts the input into a scratch directory, which has to stay alive for as long
 * as the profile built on its path is used. The saved texts are compared whole, so a change in
 * section order, blank lines or line ends fails a test.
 */
#include "ProfileRules.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace qtest;

namespace {

// The two default columns, written out here rather than taken from the code under test.
const CColorSet kPalette256 = {16777215, 0,        16711935, 8453888, 16776960,
                               8454143,  12639424, 15780004, 12632256};
// Expected for the tested palette sizes other than 256, including 0. Entries are indexed by the
// CI_ constants, with the background at index 0.
const CColorSet kOtherDisplay = {15132390, 0,        9830655,  11206570, 16770680,
                                 9895935,  13158655, 13158600, 16777215};

// Packs red into the lowest byte, then green, then blue: Rgb(255, 0, 150) is 255 + 150 * 65536 =
// 9830655, the third entry of kOtherDisplay. Nothing is masked, so each argument has to stay
// within 0 to 255 or it spills into the next channel.
constexpr std::uint32_t Rgb(unsigned r, unsigned g, unsigned b) {
    return r | g << 8 | b << 16;
}

// Only a size of exactly 256 selects the first colour set. m_bRefine is not assigned here and
// keeps the value a new CProfileSettings gives it.
CProfileSettings ExpectedDefaults(int paletteSize) {
    CProfileSettings s;
    s.m_strFontName = "";
    s.m_nFontSize = 10;
    s.m_bFontSet = false;
    s.m_crColors = paletteSize == 256 ? kPalette256 : kOtherDisplay;
    s.m_nTabSpace = 8;
    s.m_strTempDir = "c:\\tmp";
    s.m_nWindowHeight = 0;
    s.m_nWindowWidth = 0;
    s.m_bWorkHarder = false;
    s.m_nLineWindow = 250;
    return s;
}

// Without a text the path is returned but no file is created, which is a different case from an
// empty text, where an empty file exists.
std::string WriteProfile(const CTempDir& dir, const std::optional<std::string>& text) {
    const std::string path = dir / "QUORLEX.INI";
    if (text) {
        WriteFileBytes(path, *text);
    }
    return path;
}

// Ties the key name, the packed number, the RGB triple and DefaultColor together by index. The
// three local arrays are indexed up to CI_COUNT without a bounds check, so a new colour needs an
// entry in each of them, at the same position.
TEST(ProfileRules, ColourTableAndOrder) {
    const char* const keys[] = {"Background", "Text",     "Excluded", "Deleted", "Added",
                                "ChangeFrom", "ChangeTo", "Edited",   "Selected"};
    // The same colours as RGB triples, to catch a slip in either form.
    const std::uint32_t rgb256[] = {Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(255, 0, 255),
                                    Rgb(0, 255, 128),   Rgb(0, 255, 255),   Rgb(255, 255, 128),
                                    Rgb(192, 220, 192), Rgb(164, 200, 240), Rgb(192, 192, 192)};
    const std::uint32_t rgbOther[] = {Rgb(230, 230, 230), Rgb(0, 0, 0),       Rgb(255, 0, 150),
                                      Rgb(170, 255, 170), Rgb(120, 230, 255), Rgb(255, 255, 150),
                                      Rgb(255, 200, 200), Rgb(200, 200, 200), Rgb(255, 255, 255)};
    for (int i = 0; i < CI_COUNT; ++i) {
        const auto u = static_cast<std::size_t>(i);
        SCOPED_TRACE(keys[i]);
        EXPECT_EQ(ColorKeyName(i), keys[i]);
        EXPECT_EQ(kPalette256[u], rgb256[i]);
        EXPECT_EQ(kOtherDisplay[u], rgbOther[i]);
        EXPECT_EQ(DefaultColor(i, 256), kPalette256[u]);
        // 255 and 257 lie on either side of 256, so a comparison such as "at least 256" in place
        // of equality would fail here.
        for (const int palette : {0, 16, 255, 257, 65536}) {
            EXPECT_EQ(DefaultColor(i, palette), kOtherDisplay[u]) << "palette " << palette;
        }
    }
    EXPECT_EQ(DefaultColors(256), kPalette256);
    EXPECT_EQ(DefaultColors(0), kOtherDisplay);
    // A settings object built without any profile has to equal the defaults for palette size 0,
    // not those for 256.
    EXPECT_EQ(CProfileSettings{}, ExpectedDefaults(0));
}

// Leading spaces and tabs are skipped, though not a line feed; one sign is accepted, and digits
// count up to the first other character. A text without digits at that point gives 0.
TEST(ProfileRules, NumberTexts) {
    const struct {
        const char* text;
        std::int32_t n32;
        int n16;
    } cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"12abc", 12, 12},
        {" \t-42x", -42, -42},
        {"+7", 7, 7},
        {"-", 0, 0},
        {"+-5", 0, 0},
        {"\n5", 0, 0},
        {"1 2", 1, 1},
        {"40000", 40000, -25536},
        {"-32769", -32769, 32767},
        {"2147483647", 2147483647, -1},
        {"2147483648", -2147483647 - 1, 0},
        {"4294967295", -1, -1},
        {"4294967551", 255, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseSigned32(c.text), c.n32);
        // The 16-bit result is the low half of the 32-bit one, taken as signed: 40000 - 65536 =
        // -25536, and -32769 + 65536 = 32767. The 32-bit result wraps in the same way: 4294967551
        // - 4294967296 = 255.
        EXPECT_EQ(ParseSigned16(c.text), c.n16);
    }
}

// A case states only how its text moves the result away from the defaults. The palette size goes
// both into the expected defaults and into the read, so the two always start from the same colour
// set.
struct SReadCase {
    const char* name;
    std::optional<std::string> text;
    int paletteSize;
    std::function<void(CProfileSettings&)> change; // from the defaults for the palette
};

TEST(ProfileRules, ReadingSettings) {
    // Builds a change function for one expected colour. The colour is captured by value because
    // the inner function runs later, in the loop, when the outer call has long returned.
    const auto background = [](std::uint32_t c) {
        return [c](CProfileSettings& s) { s.m_crColors[CI_BACKGROUND] = c; };
    };
    const auto workHarder = [](CProfileSettings& s) { s.m_bWorkHarder = true; };
    // Takes the number expected after reading, not the one in the file. Results below 100 are
    // raised to 100, and the wrap to 16 bits comes first: 40000 becomes -25536 and so 100, while
    // 65786 - 65536 = 250 is kept.
    const auto lineWindow = [](int n) { return [n](CProfileSettings& s) { s.m_nLineWindow = n; }; };
    const auto refine = [](CProfileSettings& s) { s.m_bRefine = true; };
    const auto none = [](CProfileSettings&) {};
    // An empty value counts as missing for the colours and LineWindow and leaves the default,
    // whereas a word is read as the number 0: Background=white gives 0, and LineWindow=many gives
    // 0 and then 100. TempDir is cut to 259 characters, so the slash is followed by 258 of the 299
    // letters. The nine colours listed in reverse show that they are matched by key name, not by
    // their position in the file.
    const SReadCase cases[] = {
        {"no profile", std::nullopt, 0, none},
        {"no profile, palette of 256", std::nullopt, 256, none},
        {"no profile, palette of 16", std::nullopt, 16, none},
        {"empty profile, palette of 256", "", 256, none},
        // WorkHarder: the exact spellings only.
        {"WorkHarder Yes", "[Diff]\nWorkHarder=Yes\n", 0, workHarder},
        {"WorkHarder yes", "[Diff]\nWorkHarder=yes\n", 0, workHarder},
        {"WorkHarder true", "[Diff]\nWorkHarder=true\n", 0, workHarder},
        {"WorkHarder True", "[Diff]\nWorkHarder=True\n", 0, workHarder},
        {"WorkHarder blanks around Yes", "[Diff]\nWorkHarder=  Yes \n", 0, workHarder},
        {"WorkHarder YES", "[Diff]\nWorkHarder=YES\n", 0, none},
        {"WorkHarder TRUE", "[Diff]\nWorkHarder=TRUE\n", 0, none},
        {"WorkHarder on", "[Diff]\nWorkHarder=on\n", 0, none},
        {"WorkHarder 1", "[Diff]\nWorkHarder=1\n", 0, none},
        {"WorkHarder false", "[Diff]\nWorkHarder=false\n", 0, none},
        {"WorkHarder Yes!", "[Diff]\nWorkHarder=Yes!\n", 0, none},
        {"WorkHarder empty", "[Diff]\nWorkHarder=\n", 0, none},
        {"section and key in other case", "[diff]\nworkharder=Yes\n", 0, workHarder},
        // Refine: the spellings of WorkHarder.
        {"Refine Yes", "[Diff]\nRefine=Yes\n", 0, refine},
        {"Refine true", "[Diff]\nRefine=true\n", 0, refine},
        {"Refine 1", "[Diff]\nRefine=1\n", 0, none},
        {"Refine false", "[Diff]\nRefine=false\n", 0, none},
        // LineWindow.
        {"LineWindow 40", "[Diff]\nLineWindow=40\n", 0, lineWindow(100)},
        {"LineWindow 40000 wraps below 100", "[Diff]\nLineWindow=40000\n", 0, lineWindow(100)},
        {"LineWindow 10000", "[Diff]\nLineWindow=10000\n", 0, lineWindow(10000)},
        {"LineWindow 99", "[Diff]\nLineWindow=99\n", 0, lineWindow(100)},
        {"LineWindow 100", "[Diff]\nLineWindow=100\n", 0, lineWindow(100)},
        {"LineWindow 65786 wraps to 250", "[Diff]\nLineWindow=65786\n", 0, lineWindow(250)},
        {"LineWindow word", "[Diff]\nLineWindow=many\n", 0, lineWindow(100)},
        {"LineWindow negative", "[Diff]\nLineWindow=-500\n", 0, lineWindow(100)},
        {"LineWindow empty", "[Diff]\nLineWindow=\n", 0, none},
        // Colours.
        {"Background blue", "[Colors]\nBackground=16711680\n", 0, background(Rgb(0, 0, 255))},
        {"Background 255 then letters", "[Colors]\nBackground=255abc\n", 0,
         background(Rgb(255, 0, 0))},
        {"Background a word", "[Colors]\nBackground=white\n", 256, background(0)},
        {"Background empty", "[Colors]\nBackground=\n", 256, none},
        {"Background minus one", "[Colors]\nBackground=-1\n", 0, background(0xFFFFFFFFu)},
        {"Background plus sign", "[Colors]\nBackground=+255\n", 0, background(255)},
        {"Background wraps at 32 bits", "[Colors]\nBackground=4294967551\n", 0, background(255)},
        {"colours in other case", "[COLORS]\nbackground=255\n", 0, background(255)},
        {"all nine in the set's order",
         "[Colors]\nSelected=9\nEdited=8\nChangeTo=7\nChangeFrom=6\nAdded=5\nDeleted=4\n"
         "Excluded=3\nText=2\nBackground=1\n",
         256, [](CProfileSettings& s) { s.m_crColors = {1, 2, 3, 4, 5, 6, 7, 8, 9}; }},
        // Main and Window, taken as read.
        {"Tabspace 0", "[Main]\nTabspace=0\n", 0, [](CProfileSettings& s) { s.m_nTabSpace = 0; }},
        {"Tabspace 12", "[Main]\nTabspace=12\n", 0,
         [](CProfileSettings& s) { s.m_nTabSpace = 12; }},
        {"TempDir", "[Main]\nTempDir=/var/tmp\n", 0,
         [](CProfileSettings& s) { s.m_strTempDir = "/var/tmp"; }},
        {"TempDir cut to 259", "[Main]\nTempDir=/" + std::string(299, 'd') + "\n", 0,
         [](CProfileSettings& s) { s.m_strTempDir = "/" + std::string(258, 'd'); }},
        {"Height -1", "[Window]\nHeight=-1\n", 0, none},
        {"Height 0", "[Window]\nHeight=0\n", 0, none},
        {"Height 50, Width 700", "[Window]\nHeight=50\nWidth=700\n", 0,
         [](CProfileSettings& s) {
             // A height of 50 comes back as 50, so reading puts no larger lower bound on the
             // window size.
             s.m_nWindowHeight = 50;
             s.m_nWindowWidth = 700;
         }},
        // Font.
        {"font name and size", "[Font]\nName=DejaVu Sans Mono\nSize=14\n", 0,
         [](CProfileSettings& s) {
             // The font counts as set as soon as a non-empty name is stored; Size is looked at
             // only in that case.
             s.m_strFontName = "DejaVu Sans Mono";
             s.m_nFontSize = 14;
             s.m_bFontSet = true;
         }},
        {"font name without size", "[Font]\nName=Courier\n", 0,
         [](CProfileSettings& s) {
             // Size is absent here, so the expected size stays at the 10 from ExpectedDefaults.
             s.m_strFontName = "Courier";
             s.m_bFontSet = true;
         }},
        {"font size without name is not read", "[Font]\nSize=14\n", 0, none},
        {"empty font name", "[Font]\nName=\nSize=14\n", 0, none},
    };
    for (const SReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, so that the cases without a profile cannot find a file
        // written by an earlier one.
        CTempDir dir;
        const CProfile profile(WriteProfile(dir, c.text));
        CProfileSettings expected = ExpectedDefaults(c.paletteSize);
        // Has to run before the comparisons and on a fresh set of defaults, since each change
        // touches only its own fields.
        c.change(expected);
        const CProfileSettings read = ReadProfileSettings(profile, c.paletteSize);
        // Compared one by one, so that a failure names the field that differs.
        EXPECT_EQ(read.m_strFontName, expected.m_strFontName);
        EXPECT_EQ(read.m_nFontSize, expected.m_nFontSize);
        EXPECT_EQ(read.m_bFontSet, expected.m_bFontSet);
        EXPECT_EQ(read.m_crColors, expected.m_crColors);
        EXPECT_EQ(read.m_nTabSpace, expected.m_nTabSpace);
        EXPECT_EQ(read.m_strTempDir, expected.m_strTempDir);
        EXPECT_EQ(read.m_nWindowHeight, expected.m_nWindowHeight);
        EXPECT_EQ(read.m_nWindowWidth, expected.m_nWindowWidth);
        EXPECT_EQ(read.m_bWorkHarder, expected.m_bWorkHarder);
        EXPECT_EQ(read.m_nLineWindow, expected.m_nLineWindow);
        // The single readers agree with the whole.
        EXPECT_EQ(ReadWorkHarder(profile), expected.m_bWorkHarder);
        // The single reader has to apply the same wrap and lower bound as the full read:
        // LineWindow=40 gives 100 from both.
        EXPECT_EQ(ReadLineWindow(profile), expected.m_nLineWindow);
        // The palette size is needed here too, because colours not in the profile fall back to the
        // set for that palette.
        EXPECT_EQ(ReadProfileColors(profile, c.paletteSize), expected.m_crColors);
    }
}

// The fallback 12345 is not stored in the file, so getting it back proves that no value was used.
// Added=0 has to give 0, as a stored zero is a real colour, and the Edited key under [Main] must
// not be found, since only [Colors] is searched.
TEST(ProfileRules, ReadProfileColorFallsBackOnlyWhenEmptyOrMissing) {
    CTempDir dir;
    const CProfile profile(WriteProfile(dir, "[Main]\nEdited=5\n[Colors]\nBackground=\nText=7\n"
                                             "Added=0\n"));
    const struct {
        const char* key;
        std::uint32_t expected;
    } cases[] = {
        {"Background", 12345}, {"Text", 7}, {"Added", 0}, {"Edited", 12345}, {"Selected", 12345}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ReadProfileColor(profile, c.key, 12345), c.expected);
    }
}

// The exact bytes a save of SampleSettings puts into a new file, so the two have to be changed
// together. The colour 0xFFFFFFFF appears as -1, which shows that colours are written as signed
// 32-bit numbers. There is no Refine line, because that setting is off and was not there before.
const char* const kSavedColorsAndRest = "[Colors]\n"
                                        "Background=15132390\n"
                                        "Text=0\n"
                                        "Excluded=-1\n"
                                        "Deleted=11206570\n"
                                        "Added=16770680\n"
                                        "ChangeFrom=9895935\n"
                                        "ChangeTo=13158655\n"
                                        "Edited=13158600\n"
                                        "Selected=16777215\n"
                                        "\n"
                                        "[Main]\n"
                                        "Tabspace=12\n"
                                        "TempDir=/var/tmp\n"
                                        "\n"
                                        "[Window]\n"
                                        "Height=600\n"
                                        "Width=700\n"
                                        "\n"
                                        "[Diff]\n"
                                        "WorkHarder=true\n"
                                        "LineWindow=10000\n";

// Differs from the defaults in the main, window and diff values but leaves the font unset, so
// tests that need a font add one themselves.
CProfileSettings SampleSettings() {
    CProfileSettings s = ExpectedDefaults(0);
    // All 32 bits set, to exercise a colour that is negative when written as a signed number.
    s.m_crColors[CI_EXCLUDED] = 0xFFFFFFFFu;
    s.m_nTabSpace = 12;
    s.m_strTempDir = "/var/tmp";
    s.m_nWindowHeight = 600;
    s.m_nWindowWidth = 700;
    s.m_bWorkHarder = true;
    s.m_nLineWindow = 10000;
    return s;
}

// Two saves into directories without a profile, each in its own block so that the trace label and
// the scratch directory end with it.
TEST(ProfileRules, SaveIntoNewFileGivesTheSectionAndKeyOrder) {
    {
        SCOPED_TRACE("no custom font");
        CTempDir dir;
        CProfile profile(dir / "QUORLEX.INI");
        // With m_bFontSet false the save writes no [Font] section at all, not even an empty one.
        EXPECT_TRUE(WriteProfileSettings(profile, SampleSettings()));
        EXPECT_EQ(ReadFileBytes(profile.Path()), kSavedColorsAndRest);
    }
    {
        SCOPED_TRACE("custom font");
        CTempDir dir;
        CProfile profile(dir / "QUORLEX.INI");
        CProfileSettings s = SampleSettings();
        s.m_strFontName = "DejaVu Sans Mono";
        s.m_nFontSize = 14;
        s.m_bFontSet = true;
        EXPECT_TRUE(WriteProfileSettings(profile, s));
        // A custom font goes in front of the colours. The explicit std::string is needed because
        // two plain character pointers cannot be joined with +.
        EXPECT_EQ(ReadFileBytes(profile.Path()),
                  std::string("[Font]\nName=DejaVu Sans Mono\nSize=14\n\n") + kSavedColorsAndRest);
    }
}

// The existing [diff] section keeps its place, its spelling and the blanks around the equals sign;
// only the number changes. WorkHarder is added after the last line of that section, before the
// blank line. Colors, Main and Window are missing, so they follow at the end in the order of a
// normal save, with the CR LF line ends of the file.
TEST(ProfileRules, SaveIntoExistingFileKeepsForeignEntries) {
    CTempDir dir;
    CProfile profile(WriteProfile(dir, "[Recent File List]\r\n"
                                       "File1=C:\\A.TXT\r\n"
                                       "[diff]\r\n"
                                       "LineWindow = 1000\r\n"
                                       "\r\n"
                                       "[Settings]\r\n"
                                       "PreviewPages=1\r\n"));
    CProfileSettings s = SampleSettings();
    // Replaces the sample's -1 for Excluded with the default, which the expected text shows as
    // 9830655.
    s.m_crColors = kOtherDisplay;
    // An off WorkHarder is still written out, as false, unlike an off Refine that was never
    // stored.
    s.m_bWorkHarder = false;
    EXPECT_TRUE(WriteProfileSettings(profile, s));
    EXPECT_EQ(ReadFileBytes(profile.Path()), "[Recent File List]\r\n"
                                             "File1=C:\\A.TXT\r\n"
                                             "[diff]\r\n"
                                             "LineWindow = 10000\r\n"
                                             "WorkHarder=false\r\n"
                                             "\r\n"
                                             "[Settings]\r\n"
                                             "PreviewPages=1\r\n"
                                             "\r\n"
                                             "[Colors]\r\n"
                                             "Background=15132390\r\n"
                                             "Text=0\r\n"
                                             "Excluded=9830655\r\n"
                                             "Deleted=11206570\r\n"
                                             "Added=16770680\r\n"
                                             "ChangeFrom=9895935\r\n"
                                             "ChangeTo=13158655\r\n"
                                             "Edited=13158600\r\n"
                                             "Selected=16777215\r\n"
                                             "\r\n"
                                             "[Main]\r\n"
                                             "Tabspace=12\r\n"
                                             "TempDir=/var/tmp\r\n"
                                             "\r\n"
                                             "[Window]\r\n"
                                             "Height=600\r\n"
                                             "Width=700\r\n");
}

// An unset font means that the save leaves [Font] alone; it does not clear it. Courier and 14
// therefore survive, and a later read finds the name and sets m_bFontSet again.
TEST(ProfileRules, SavingTheDefaultFontKeepsTheStoredFontKeys) {
    CTempDir dir;
    CProfile profile(WriteProfile(dir, "[Font]\nName=Courier\nSize=14\n"));
    CProfileSettings s = SampleSettings();
    EXPECT_TRUE(WriteProfileSettings(profile, s));
    const std::string text = ReadFileBytes(profile.Path());
    EXPECT_EQ(text, std::string("[Font]\nName=Courier\nSize=14\n\n") + kSavedColorsAndRest);
}

// Diff/Refine is written when it is on, or when the profile holds it already, so that a
// profile that never had it is saved byte for byte as before.
TEST(ProfileRules, RefineIsSavedWhenOnOrAlreadyThere) {
    struct Case {
        const char* name;
        std::string before;
        bool on;
        const char* line; // expected in the file afterwards, or nullptr for none
    };
    const Case cases[] = {
        {"off, never there", "", false, nullptr},
        {"on, never there", "", true, "Refine=true"},
        {"off, there", "[Diff]\nRefine=true\n", false, "Refine=false"},
        {"on, there", "[Diff]\nRefine=false\n", true, "Refine=true"},
    };
    // The last two cases start with the opposite value in the file, so a save that left the old
    // line alone would fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempDir dir;
        CProfile profile(WriteProfile(dir, c.before));
        CProfileSettings s = SampleSettings();
        s.m_bRefine = c.on;
        ASSERT_TRUE(WriteProfileSettings(profile, s));
        const std::string text = ReadFileBytes(profile.Path());
        if (c.line) {
            EXPECT_NE(text.find(c.line), std::string::npos) << text;
        } else {
            // Searches for the bare key, so that a line with any value, even false, is caught.
            EXPECT_EQ(text.find("Refine"), std::string::npos) << text;
        }
        // Holds for the case without a line as well, because a missing Refine reads as off.
        EXPECT_EQ(ReadProfileSettings(profile, 0).m_bRefine, c.on);
    }
}

// Each sample has to survive a save and a read unchanged, so it may hold only values that reading
// leaves as they are; a LineWindow below 100, for example, would come back as 100.
TEST(ProfileRules, SaveThenReadGivesTheSameSettings) {
    std::vector<CProfileSettings> samples;
    samples.push_back(SampleSettings());
    CProfileSettings refined = SampleSettings();
    refined.m_bRefine = true;
    samples.push_back(refined);
    CProfileSettings font = SampleSettings();
    font.m_strFontName = "Liberation Mono";
    font.m_nFontSize = 9;
    font.m_bFontSet = true;
    samples.push_back(font);
    // Values at the limits: colours with the sign bit set, a tab space of 0, a path with blanks
    // inside, the largest positive 16-bit height, and the smallest LineWindow that is not raised.
    CProfileSettings edges = ExpectedDefaults(256);
    edges.m_crColors = {0, 0xFFFFFFFFu, 0x00FFFFFFu, 0x80000000u, 1, 256, 65536, 0x7FFFFFFFu, 42};
    edges.m_nTabSpace = 0;
    edges.m_strTempDir = "C:\\Program Files\\tmp dir";
    edges.m_nWindowHeight = 32767;
    edges.m_nWindowWidth = 100;
    edges.m_nLineWindow = 100;
    samples.push_back(edges);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(i);
        CTempDir dir;
        CProfile profile(dir / "QUORLEX.INI");
        ASSERT_TRUE(WriteProfileSettings(profile, samples[i]));
        EXPECT_EQ(ReadProfileSettings(profile, 0), samples[i]);
        // A save stores all nine colours, so the palette size given when reading no longer has any
        // effect.
        EXPECT_EQ(ReadProfileSettings(profile, 256), samples[i]);
        // Saving again what was read changes no byte.
        const std::string once = ReadFileBytes(profile.Path());
        // A value that is read correctly but written in a different form the second time would
        // show up here.
        ASSERT_TRUE(WriteProfileSettings(profile, ReadProfileSettings(profile, 0)));
        EXPECT_EQ(ReadFileBytes(profile.Path()), once);
    }
}

} // namespace
