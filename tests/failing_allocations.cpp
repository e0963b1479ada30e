#include "tests/failing_allocations.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> armed{false};
std::atomic<std::size_t> smallestFailing{0};
std::atomic<int> largeLeft{0};
std::atomic<bool> failed{false};

}  // namespace

namespace failing_allocations {

void arm(std::size_t smallest, int succeedFirst) {
    smallestFailing = smallest;
    largeLeft = succeedFirst;
    failed = false;
    armed = true;
}

void disarm() { armed = false; }

bool anyFailed() { return failed; }

}  // namespace failing_allocations

void* operator new(std::size_t size) {
    if (armed && size >= smallestFailing && largeLeft.fetch_sub(1) <= 0) {
        failed = true;
        throw std::bad_alloc();
    }
    if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
