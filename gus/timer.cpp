// Placeholder bodies so that the program links; replaced by the timer scheduler.
#include "gus/timer.h"

namespace gus {
void timer_install() {}
void timer_restore() {}
void timer_interrupt() {}
}  // namespace gus
