#pragma once
// The timer interrupt scheduler: takes over interrupt 8, reprograms PIT
// channel 0 at every interrupt so that interrupts fall on the player's
// ticks, keeps the previous handler's rate, and runs the tick work.
namespace gus {

void timer_install();
void timer_restore();
void timer_interrupt();

}  // namespace gus
