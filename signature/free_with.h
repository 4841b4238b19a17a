// The deleter of a unique_ptr that owns an object of a C library: it frees the object with that
// library's own function (OpenSSL's, libcurl's, libxml2's).
#pragma once

namespace pel {

template <auto freeFunction>
struct freeWith {
  template <class T>
  void operator()(T* object) const noexcept {
    freeFunction(object);
  }
};

}  // namespace pel
