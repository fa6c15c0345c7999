#pragma once

class CQuorlexView;

// For the benchmarks of the start-up: with QUORLEX_EXIT_AFTER_FIRST_SCREEN set (to
// anything) in the environment, the program writes two lines to standard output once its
// view has painted and flushed a screen showing listing rows, and ends there with status
// 0, before any teardown:
//   first_screen_epoch_us<TAB>the wall clock then, in microseconds since the epoch
//   first_screen_from_main_ms<TAB>the milliseconds since MarkProgramStart
// Without the variable nothing changes.
namespace FirstScreenProbe {

// The start of main(), for the second line.
void MarkProgramStart();
// Watches the view's paints when the variable is set.
void Watch(CQuorlexView& view);

} // namespace FirstScreenProbe
