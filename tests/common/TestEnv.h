#pragma once

#include <optional>
#include <string>

namespace qtest {

// Remembers an environment variable and puts it back as it was (set or unset) when the
// object goes, so that a test can point the program elsewhere without leaking.
class CEnvironmentGuard {
public:
    explicit CEnvironmentGuard(const char* name);
    ~CEnvironmentGuard();
    CEnvironmentGuard(const CEnvironmentGuard&) = delete;
    CEnvironmentGuard& operator=(const CEnvironmentGuard&) = delete;

    // Sets the variable; a null value unsets it.
    void Set(const char* value) const;

private:
    std::string m_strName;
    std::optional<std::string> m_oldValue;
};

} // namespace qtest
