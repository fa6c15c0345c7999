/*
 * Saves a variable's value on construction and restores it on destruction through Set, where null
 * means unset.
 */
#include "TestEnv.h"

#include <cstdlib>

namespace qtest {

CEnvironmentGuard::CEnvironmentGuard(const char* name) : m_strName(name) {
    if (const char* value = std::getenv(name)) {
        // Copied, because a later setenv may invalidate getenv's pointer.
        m_oldValue = value;
    }
}

CEnvironmentGuard::~CEnvironmentGuard() {
    Set(m_oldValue ? m_oldValue->c_str() : nullptr);
}

void CEnvironmentGuard::Set(const char* value) const {
    if (value) {
        ::setenv(m_strName.c_str(), value, 1);
    } else {
        ::unsetenv(m_strName.c_str());
    }
}

} // namespace qtest
