#pragma once
// The timer interrupt scheduler: takes over interrupt 8, reprograms PIT
// channel 0 at every interrupt so that interrupts fall on the player's
// ticks, keeps the previous handler's rate, and runs the tick work.
namespace driver {

void timer_install();
void timer_restore();
void timer_interrupt();

// Instrumentation for the module tools: called at the start and at the end
// of every tick's work (not for dropped ticks). Null by default.
using TickObserver = void (*)(bool tick_done);
void timer_set_tick_observer(TickObserver observer);

}  // namespace driver
