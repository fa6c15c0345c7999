#pragma once

#include "LineCode.h"
#include "ProfileRules.h"

// How a line code is shown, the same for the view, printing and quorlex-cli: the two
// letters in front of the text and the colours of the text and of its band. Each letter
// is 0 where none shows (the view leaves the cell empty, the command line prints a blank).

// 'C' new part of a change, 'c' old part, '-' deleted, '+' added, 'E' edited.
char KindLetter(unsigned code);
// '=' both files, '>' the second file, '<' the first file.
char SourceLetter(unsigned code);

// The colour of the text: the excluded colour for a line left out of the merge result.
EColorIndex TextColorIndex(unsigned code);
// The band behind the text when the listing is coloured by type of change.
EColorIndex TypeBandIndex(unsigned code);
// The band behind the text when the listing is coloured by source file.
EColorIndex SourceBandIndex(unsigned code);
// One of the two, as the view's colouring choice says.
inline EColorIndex BandIndex(unsigned code, bool byType) {
    return byType ? TypeBandIndex(code) : SourceBandIndex(code);
}
