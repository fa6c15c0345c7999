#pragma once

#include <cstdlib>

namespace qtest {

// The factor by which a property test multiplies its number of generated inputs:
// QUORLEX_PROPERTY_SCALE when it is set, else sanitizedScale in a sanitizer build
// (which defines QUORLEX_SANITIZED for its test target) and 1 otherwise.
inline double PropertyScale(double sanitizedScale) {
    if (const char* env = std::getenv("QUORLEX_PROPERTY_SCALE")) {
        return std::atof(env);
    }
#ifdef QUORLEX_SANITIZED
    return sanitizedScale;
#else
    (void)sanitizedScale;
    return 1.0;
#endif
}

} // namespace qtest
