#pragma once

#include <string>

// Where the text core and the engine report what the user must see. The document's
// host implements it with a message box; the command-line front end prints to stderr.
class CMessageSink {
public:
    virtual ~CMessageSink() = default;
    virtual void ShowMessage(const std::string& text) = 0;
};
