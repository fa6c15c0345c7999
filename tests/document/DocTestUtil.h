#pragma once

// Helpers of the document and command-line tests beyond the shared ones: the loader's
// reading of a file as lines.

#include "QuorlexDoc.h"
#include "RecordingHost.h"
#include "TestDisplay.h"
#include "TestFiles.h"
#include "TestListing.h"

#include <string>
#include <vector>

namespace qtest {

using Lines = std::vector<std::string>;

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

} // namespace qtest
