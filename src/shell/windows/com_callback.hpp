#pragma once
// The host's own COM objects: the runtime holds them by their reference counts, and a handler's
// callable runs on the thread the runtime calls Invoke on (the window's).
#include <windows.h>

#include <atomic>
#include <functional>
#include <utility>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace korven::shell::webview2 {

// Reference counting and QueryInterface for a COM object of the host implementing the given
// interfaces, each known by its kIid; it starts with one reference, its creator's.
template <class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) *object = static_cast<First*>(this);
    (void)(find<First>(iid, object) || ... || find<Rest>(iid, object));
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  template <class Interface>
  bool find(REFIID iid, void** object) {
    if (!IsEqualIID(iid, Interface::kIid)) return false;
    *object = static_cast<Interface*>(this);
    return true;
  }

  std::atomic<ULONG> references_{1};
};

// A handler of one interface around a C++ callable.
template <class Interface, class... Args>
class Callback final : public ComObject<Interface> {
 public:
  using Function = std::function<HRESULT(Args...)>;

  // Owned by the caller's one reference, handed over to whoever it is given to.
  static Interface* make(Function function) { return new Callback(std::move(function)); }

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  explicit Callback(Function function) : function_(std::move(function)) {}

  Function function_;
};

// A reference held to a COM object, released with the holder.
template <class Interface>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller already holds.
  static ComPtr adopt(Interface* object) {
    ComPtr held;
    held.object_ = object;
    return held;
  }
  // Adds a reference of its own.
  static ComPtr share(Interface* object) {
    if (object != nullptr) object->AddRef();
    return adopt(object);
  }
  ~ComPtr() { reset(); }
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  Interface* get() const { return object_; }
  Interface* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For calls that hand out a new reference.
  Interface** out() {
    reset();
    return &object_;
  }
  void reset() {
    if (object_ != nullptr) object_->Release();
    object_ = nullptr;
  }

 private:
  Interface* object_ = nullptr;
};

}  // namespace korven::shell::webview2

#pragma GCC diagnostic pop
