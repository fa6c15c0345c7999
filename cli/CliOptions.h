#pragma once

#include "ProfileRules.h"

#include <optional>
#include <string>
#include <vector>

enum class ECliMode { Listing, Codes, DiffText, Result, Info };
enum class EColorWhen { Auto, Always, Never };

struct SCliOptions {
    std::vector<std::string> m_files;
    ECliMode m_mode = ECliMode::Listing;
    bool m_bIgnoreWhiteSpace = false;
    bool m_bWorkHarder = false;
    bool m_bWorkHarderGiven = false;
    bool m_bRefine = false;
    bool m_bRefineGiven = false;
    int m_nLineWindow = 250;
    bool m_bLineWindowGiven = false;
    std::string m_strOutput;
    EColorWhen m_color = EColorWhen::Auto;
    std::optional<ELineEnds> m_lineEnds;
    bool m_bConflictMarkers = false;
    std::string m_labels[3]; // --L1..--L3; empty: the file's name
    bool m_bHelp = false;
    bool m_bVersion = false;
};

extern const char kCliUsage[];

// Fills options from the arguments; false with a reason for anything it cannot accept.
bool ParseCliOptions(int argc, char** argv, SCliOptions& options, std::string& error);
