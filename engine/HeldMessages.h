#pragma once

#include "MessageSink.h"

#include <string>
#include <vector>

// Messages kept back, so that work done at the same time can tell its messages in the
// order of a run one after the other, and from the thread that asked for the work.
class CHeldMessages : public CMessageSink {
public:
    void ShowMessage(const std::string& text) override { m_messages.push_back(text); }
    void PassTo(CMessageSink* sink) const {
        if (sink) {
            for (const std::string& text : m_messages) {
                sink->ShowMessage(text);
            }
        }
    }

    // Whether text is among the messages held.
    bool Holds(const std::string& text) const {
        for (const std::string& held : m_messages) {
            if (held == text) {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::string> m_messages;
};
