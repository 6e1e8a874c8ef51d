#pragma once
// Allocations counted by the replaced global operator new of this benchmark program.
#include <atomic>

long allocationCount();
