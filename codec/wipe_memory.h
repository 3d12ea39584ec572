// wipe_memory.h - zeroes memory that held a secret, in a way the compiler cannot drop.
#pragma once

#include <cstddef>

namespace tobrix {

// Sets size bytes at data to zero; does nothing for a null buffer or size 0.
void WipeMemory(void* data, std::size_t size) noexcept;

}  // namespace tobrix
