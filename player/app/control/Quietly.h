#pragma once
// Runs a step whose failure must not stop the caller: the control form's clean-ups and the steps
// of a page change that may fail on their own.
template <class F>
void Quietly(F&& step)
{
    try {
        step();
    } catch (...) {
    }
}
