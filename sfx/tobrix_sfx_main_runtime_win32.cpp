// tobrix_sfx_main_runtime_win32.cpp - the C++ runtime's failure paths as the Windows module
// needs them. The library's own versions build their messages in string objects and print
// them, demangled, to a console the GUI program does not have; linked statically they
// pull in the demangler, a printf with floating point and a second string implementation,
// a third of the module's size. These replacements keep what a caller can observe: the
// same exception kinds where the module catches them (allocation failures are
// std::bad_alloc, which the run reports as "Not enough memory"), an exception without text
// for the faults nothing catches, and an abnormal end for a terminate.
#include <cstdlib>
#include <exception>
#include <new>

namespace tobrix {
namespace {

// A broken precondition inside a standard container or string.
struct LibraryFault final : std::exception {
  const char* what() const noexcept override { return "library precondition failed"; }
};

}  // namespace
}  // namespace tobrix

namespace std {

void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }
// A size above what a container can hold is an allocation that cannot succeed.
void __throw_length_error(const char*) { throw std::bad_alloc(); }
void __throw_logic_error(const char*) { throw tobrix::LibraryFault(); }
void __throw_out_of_range_fmt(const char*, ...) { throw tobrix::LibraryFault(); }

}  // namespace std

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
