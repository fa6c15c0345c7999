#pragma once

#include <QPlainTextEdit>

// The editor of edit mode: plain text only. Whatever reaches it from the clipboard, the
// selection or a drop is taken as text (HTML as the text it shows); anything else, also
// clipboard contents that carry no format at all (what an emptied clipboard gives on
// X11), inserts nothing instead of reaching Qt's own paste code, which does not survive
// such contents.
class CEditView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CEditView(QWidget* parent = nullptr);

protected:
    // Files dropped here go on to the window (which opens Diff or Merge on them) rather
    // than into the text as their names.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};
