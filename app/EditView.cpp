/*
 * Narrows a plain text editor's input to text and leaves dropped files to the widgets around it.
 * The three drag and drop handlers share one test, CarriesFiles, and ignore the event when it
 * holds; otherwise the base class handles it and may come back through canInsertFromMimeData and
 * insertFromMimeData.
 */
#include "EditView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QUrl>

namespace {

// One URL that is not a local file makes the answer false, so a mixed list is handled by the base
// class.
bool CarriesFiles(const QMimeData* data) {
    if (!data || !data->hasUrls()) {
        return false;
    }
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            return false;
        }
    }
    return true;
}

} // namespace

CEditView::CEditView(QWidget* parent) : QPlainTextEdit(parent) {}

void CEditView::dragEnterEvent(QDragEnterEvent* event) {
    if (CarriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragEnterEvent(event);
}

void CEditView::dragMoveEvent(QDragMoveEvent* event) {
    if (CarriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dragMoveEvent(event);
}

void CEditView::dropEvent(QDropEvent* event) {
    if (CarriesFiles(event->mimeData())) {
        event->ignore();
        return;
    }
    QPlainTextEdit::dropEvent(event);
}

bool CEditView::canInsertFromMimeData(const QMimeData* source) const {
    return source && (source->hasText() || source->hasHtml());
}

void CEditView::insertFromMimeData(const QMimeData* source) {
    if (!source) {
        return;
    }
    // Plain text straight into the cursor; HTML alone (no plain form offered) as the text
    // it shows. Markdown and the rest would come out as plain text here anyway.
    QString text;
    // Plain text wins whenever it is offered: if it is empty, nothing is inserted, even with HTML
    // beside it.
    if (source->hasText()) {
        text = source->text();
    } else if (source->hasHtml()) {
        text = QTextDocumentFragment::fromHtml(source->html()).toPlainText();
    }
    if (text.isEmpty()) {
        return;
    }
    // textCursor() returns a copy. Inserting through it replaces a selection, and setTextCursor
    // makes the moved copy the editor's cursor.
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}
