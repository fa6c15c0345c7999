#pragma once

#include <QString>
#include <QTextBrowser>

// The program's help: one page of topics compiled into the program, shown in a window of
// its own that stays open beside the main window.
class CHelpWindow : public QTextBrowser {
    Q_OBJECT
public:
    explicit CHelpWindow(QWidget* parent = nullptr);

    // Shows the topic ("index", "diff", "merge", "legend", "select", "include", "edit",
    // "save", "setup", "using") at the top of the window.
    void ShowTopic(const QString& topic);
};

// The one help window, made on first use, shown and raised at the topic. Help > Index,
// the default help and F1 ask for "index" (or the topic of the command in question),
// Help > Using Help for "using".
CHelpWindow* ShowHelpWindow(const QString& topic = QStringLiteral("index"));

// The topic that explains a command; "index" for commands without one of their own.
QString HelpTopicForCommand(int id);

// A short What's This text for a command, a button or a bar; empty for numbers it does
// not know.
QString WhatsThisText(int id);

// The help page's own text (HTML).
QString HelpText();
