// The one table of how a line code is shown: letters and colours.
#include "Presentation.h"

#include <gtest/gtest.h>

namespace {

// One row of the table: a line code, built by or-ing flags, and what each lookup must return for
// it. LC_SECOND | LC_CHANGETO, for example, gives '>' and 'C', the CI_CHANGETO band by type and
// the CI_ADDED band by source.
struct SShownCode {
    unsigned code;
    // Zero, not a blank, stands for no letter, here and in kind.
    char source;
    char kind;
    // CI_EXCLUDED in the rows whose code has LC_EXCLUDED, otherwise CI_TEXT; the kind of change
    // does not matter.
    EColorIndex text;
    EColorIndex byType;
    // Source bands reuse the kind colours: first takes CI_DELETED, second CI_ADDED, both
    // CI_CHANGEFROM. LC_CONFLICT alters nothing.
    EColorIndex bySource;
};

TEST(Presentation, EveryCodeHasItsLettersAndColours) {
    const SShownCode cases[] = {
        {LC_COMMON, 0, 0, CI_TEXT, CI_BACKGROUND, CI_BACKGROUND},
        {LC_CHANGETO, 0, 'C', CI_TEXT, CI_CHANGETO, CI_BACKGROUND},
        {LC_EXCLUDED | LC_CHANGEFROM, 0, 'c', CI_EXCLUDED, CI_CHANGEFROM, CI_BACKGROUND},
        {LC_EXCLUDED | LC_DELETED, 0, '-', CI_EXCLUDED, CI_DELETED, CI_BACKGROUND},
        {LC_ADDED, 0, '+', CI_TEXT, CI_ADDED, CI_BACKGROUND},
        {LC_EDITED, 0, 'E', CI_TEXT, CI_EDITED, CI_BACKGROUND},
        {LC_SECOND | LC_CHANGETO, '>', 'C', CI_TEXT, CI_CHANGETO, CI_ADDED},
        {LC_FIRST | LC_ADDED, '<', '+', CI_TEXT, CI_ADDED, CI_DELETED},
        {LC_BOTH | LC_CHANGETO, '=', 'C', CI_TEXT, CI_CHANGETO, CI_CHANGEFROM},
        {LC_EXCLUDED | LC_BOTH | LC_DELETED, '=', '-', CI_EXCLUDED, CI_DELETED, CI_CHANGEFROM},
        {LC_CONFLICT | LC_FIRST | LC_ADDED, '<', '+', CI_TEXT, CI_ADDED, CI_DELETED},
        {LC_CONFLICT | LC_EXCLUDED | LC_SECOND | LC_DELETED, '>', '-', CI_EXCLUDED, CI_DELETED,
         CI_ADDED},
        // Kind bits no builder writes show no letter and no band.
        {0, 0, 0, CI_TEXT, CI_BACKGROUND, CI_BACKGROUND},
        {LC_FIRST | 7, '<', 0, CI_TEXT, CI_BACKGROUND, CI_DELETED},
    };
    for (const SShownCode& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << std::hex << c.code);
        EXPECT_EQ(SourceLetter(c.code), c.source);
        EXPECT_EQ(KindLetter(c.code), c.kind);
        EXPECT_EQ(TextColorIndex(c.code), c.text);
        EXPECT_EQ(TypeBandIndex(c.code), c.byType);
        EXPECT_EQ(SourceBandIndex(c.code), c.bySource);
        // The flag picks the band by type when true and by source when false, so BandIndex must
        // agree with the two functions above.
        EXPECT_EQ(BandIndex(c.code, true), c.byType);
        EXPECT_EQ(BandIndex(c.code, false), c.bySource);
    }
}

} // namespace
