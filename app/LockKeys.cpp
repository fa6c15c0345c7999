/*
 * Where X11 support is built in, asks the X server for three keyboard indicators by name through
 * XKB; elsewhere it reports failure.
 */
#include "LockKeys.h"

#ifdef QUORLEX_HAVE_X11
#include <QGuiApplication>
#include <X11/XKBlib.h>
#endif

bool QueryLockKeys(bool& caps, bool& num, bool& scroll) {
#ifdef QUORLEX_HAVE_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    // Without an X11 display, as under another Qt platform plugin, the three outputs are left as
    // they were.
    if (!display) {
        return false;
    }
    auto named = [display](const char* name) {
        Bool on = False;
        Atom atom = XInternAtom(display, name, False);
        if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) {
            return false;
        }
        return on == True;
    };
    caps = named("Caps Lock");
    num = named("Num Lock");
    scroll = named("Scroll Lock");
    return true;
#else
    (void)caps, (void)num, (void)scroll;
    return false;
#endif
}
