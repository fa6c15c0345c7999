#pragma once

// The one-byte code in front of every display line.
enum : unsigned char {
    LC_COMMON = 1,
    LC_CHANGETO = 2,
    LC_CHANGEFROM = 3,
    LC_DELETED = 4,
    LC_ADDED = 5,
    LC_EDITED = 6,
    LC_KINDMASK = 0x07,
    LC_SECOND = 0x08,
    LC_FIRST = 0x10,
    LC_BOTH = 0x18,
    LC_SOURCEMASK = 0x18,
    LC_CONFLICT = 0x20,
    LC_EXCLUDED = 0x40,
};
