// wipe_memory.cpp - the secret wipe: stores through a volatile pointer, which the
// compiler must perform even when the memory is never read again.
#include "codec/wipe_memory.h"

namespace tobrix {

void WipeMemory(void* data, std::size_t size) noexcept {
  if (data == nullptr || size == 0) return;
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
  // Keeps the stores ordered before whatever frees or reuses the memory.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace tobrix
