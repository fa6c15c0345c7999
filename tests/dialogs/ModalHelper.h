#pragma once

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <string>

// Answers the next modal dialog of type T from the event loop that the dialog's exec()
// runs: polls until such a dialog is the active modal widget and has been activated (so
// that focus and keys behave as for the user), then hands it to act.
//
// A test that goes wrong must fail, not wait for its time limit: when no such dialog
// comes up within timeoutMs, or the dialog is still open timeoutMs after act, the test
// function fails and the modal widget in the way is closed, so that its exec() returns.
template <class T> void WhenModal(std::function<void(T*)> act, int timeoutMs = 10000) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto polls = std::make_shared<int>(0);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const auto closeModal = [](QWidget* modal) {
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        } else if (modal) {
            modal->close();
        }
    };
    QObject::connect(timer, &QTimer::timeout, [timer, act, polls, clock, timeoutMs, closeModal] {
        QWidget* modal = QApplication::activeModalWidget();
        T* dialog = qobject_cast<T*>(modal);
        // Activation normally follows within a few polls; a platform that never
        // activates gets the dialog anyway after a while.
        if (dialog && (dialog->isActiveWindow() || ++*polls > 100)) {
            timer->stop();
            timer->deleteLater();
            QPointer<T> answered(dialog);
            act(dialog);
            QTimer::singleShot(timeoutMs, [answered, closeModal] {
                if (answered && answered->isVisible() &&
                    QApplication::activeModalWidget() == answered.data()) {
                    QTest::qFail("the dialog stayed open after the test's answer", __FILE__,
                                 __LINE__);
                    closeModal(answered.data());
                }
            });
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
            const std::string what = std::string("no ") + T::staticMetaObject.className() +
                                     " came up as the modal dialog";
            QTest::qFail(what.c_str(), __FILE__, __LINE__);
            closeModal(modal);
        }
    });
    timer->start();
}
