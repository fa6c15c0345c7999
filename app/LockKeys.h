#pragma once

// Reads the state of Caps Lock, Num Lock and Scroll Lock from the windowing system.
// Returns false where the platform does not tell (then the caller follows key presses).
bool QueryLockKeys(bool& caps, bool& num, bool& scroll);
