#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// Answers the next modal dialog of type T from the event loop that the dialog's exec()
// runs: polls until such a dialog is the active modal widget and has been activated (so
// that focus and keys behave as for the user), then hands it to act. Whatever act does
// must end the dialog, or the test hangs until its time limit.
template <class T> void WhenModal(std::function<void(T*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, polls] {
        T* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        // Activation normally follows within a few polls; a platform that never
        // activates gets the dialog anyway after a while.
        if (dialog && (dialog->isActiveWindow() || ++*polls > 100)) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}
