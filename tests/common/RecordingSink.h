#pragma once

#include "MessageSink.h"

#include <string>
#include <vector>

namespace qtest {

// A message sink that keeps every message, in order.
class CRecordingSink : public CMessageSink {
public:
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    std::vector<std::string> m_messages;
};

} // namespace qtest
