#pragma once
// One owning holder for everything GLib and the libraries built on it hand out: objects,
// errors, checksums, strings. `Owned<T, free>` calls `free` once when it goes.
#include <glib-object.h>

#include <memory>

namespace korven::platform {

template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* handle) const {
    if (handle != nullptr) Free(handle);
  }
};

template <typename T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

template <typename T>
using GObjectPtr = Owned<T, g_object_unref>;
using GErrorPtr = Owned<GError, g_error_free>;
using GChecksumPtr = Owned<GChecksum, g_checksum_free>;
using GBytesPtr = Owned<GBytes, g_bytes_unref>;
using GCharPtr = Owned<gchar, g_free>;

}  // namespace korven::platform
