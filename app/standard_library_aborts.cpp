// Linked into pelmora-setup.exe only.
//
// The installer reports every failure as an error value and catches no exception, so a failed
// allocation or a broken precondition inside the standard library ends the process either way.
// These definitions end it at once. Linked before libstdc++, they keep its functexcept.o (the
// exception classes, their copy-on-write strings, std::system_error) and vterminate.o (the
// verbose terminate handler with its name demangler and printf) out of the executable: about a
// third of its code.
#include <cstdlib>
#include <new>

// libstdc++'s operator new throws std::bad_alloc, and with it would come the exception runtime.
void* operator new(std::size_t size) {
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  std::abort();
}
void* operator new[](std::size_t size) {
  return ::operator new(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace __gnu_cxx {
void __verbose_terminate_handler() {
  std::abort();
}
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() {
  abort();
}
void __throw_bad_array_new_length() {
  abort();
}
void __throw_bad_function_call() {
  abort();
}
void __throw_bad_optional_access() {
  abort();
}
void __throw_length_error(const char*) {
  abort();
}
void __throw_logic_error(const char*) {
  abort();
}
void __throw_out_of_range(const char*) {
  abort();
}
void __throw_out_of_range_fmt(const char*, ...) {
  abort();
}
void __throw_invalid_argument(const char*) {
  abort();
}
void __throw_system_error(int) {
  abort();
}
}  // namespace std
