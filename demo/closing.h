#pragma once
// The closing: the text-mode scroller until a key is waiting, then the two
// closing lines.
namespace demo {

void closing();
void run_scroller();
void print_closing_lines();

}  // namespace demo
