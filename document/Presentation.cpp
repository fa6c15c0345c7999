#include "Presentation.h"

namespace {

// By the kind bits: none, common, change-to, change-from, deleted, added, edited, none.
constexpr char kKindLetters[8] = {0, 0, 'C', 'c', '-', '+', 'E', 0};
constexpr EColorIndex kKindBands[8] = {CI_BACKGROUND, CI_BACKGROUND, CI_CHANGETO,
                                       CI_CHANGEFROM, CI_DELETED,    CI_ADDED,
                                       CI_EDITED,     CI_BACKGROUND};

// By the source bits shifted down: neither, second, first, both.
constexpr char kSourceLetters[4] = {0, '>', '<', '='};
constexpr EColorIndex kSourceBands[4] = {CI_BACKGROUND, CI_ADDED, CI_DELETED, CI_CHANGEFROM};

constexpr unsigned SourceSlot(unsigned code) {
    return (code & LC_SOURCEMASK) / LC_SECOND;
}

} // namespace

char KindLetter(unsigned code) {
    return kKindLetters[code & LC_KINDMASK];
}

char SourceLetter(unsigned code) {
    return kSourceLetters[SourceSlot(code)];
}

EColorIndex TextColorIndex(unsigned code) {
    return (code & LC_EXCLUDED) ? CI_EXCLUDED : CI_TEXT;
}

EColorIndex TypeBandIndex(unsigned code) {
    return kKindBands[code & LC_KINDMASK];
}

EColorIndex SourceBandIndex(unsigned code) {
    return kSourceBands[SourceSlot(code)];
}
