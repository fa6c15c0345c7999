// The user database of the headless program, linked whole: the entry of a user comes from
// /etc/passwd alone. The C library's own lookup would load the shared modules of the
// name services (systemd, LDAP) into a program that has no dynamic loader of its own,
// which works only with the very C library the program was linked against. The lookup
// is needed only to find the profile when HOME is unset; a user that only a directory
// service knows then has no profile, and the defaults are used.
#include <cstdio>
#include <pwd.h>
#include <sys/types.h>

extern "C" passwd* __wrap_getpwuid(uid_t uid) {
    std::FILE* file = std::fopen("/etc/passwd", "re");
    if (!file) {
        return nullptr;
    }
    passwd* found = nullptr;
    // fgetpwent skips lines it cannot read; its entry outlives the file.
    while (passwd* entry = ::fgetpwent(file)) {
        if (entry->pw_uid == uid) {
            found = entry;
            break;
        }
    }
    std::fclose(file);
    return found;
}
