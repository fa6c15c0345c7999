#include "EditView.h"

#include <QMimeData>
#include <QTextCursor>

CEditView::CEditView(QWidget* parent) : QPlainTextEdit(parent) {}

bool CEditView::canInsertFromMimeData(const QMimeData* source) const {
    return source && source->hasText();
}

void CEditView::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) {
        return;
    }
    // Plain text straight into the cursor: rich text, markdown and the rest would come
    // out as plain text in this editor anyway.
    const QString text = source->text();
    if (!text.isEmpty()) {
        QTextCursor cursor = textCursor();
        cursor.insertText(text);
        setTextCursor(cursor);
        ensureCursorVisible();
    }
}
