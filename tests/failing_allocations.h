// Running out of memory, played: a program that links tests/failing_allocations.cpp
// takes its operator new in place of the standard one. While armed, the large
// allocations (of at least smallest bytes) succeed for the first succeedFirst of them
// and then all fail with std::bad_alloc, as they do once the address space is spent;
// smaller ones, and every one while disarmed, come from malloc as usual.
#pragma once

#include <cstddef>

namespace failing_allocations {

void arm(std::size_t smallest, int succeedFirst);
void disarm();
// Whether an allocation failed since the last arm().
bool anyFailed();

}  // namespace failing_allocations
