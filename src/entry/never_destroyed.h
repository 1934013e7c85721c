// Process-wide state that is never destroyed. The library's records are built on first use and
// left alone at exit: a thread that is still running while the process ends (the link's receive
// thread, an application thread inside a call) never finds one gone. What has to end does so
// through the unload steps (entry/unload.h), which close the link system before the library
// goes away.
#pragma once

#include <new>
#include <utility>

namespace ocutrax {

// Holds one T built in place; its destructor does nothing. Used as a function-local static:
//   static NeverDestroyed<Queue> queue;  return *queue;
template <typename T>
class NeverDestroyed {
  public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args) {
        new (storage_) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& operator*() { return *get(); }
    T* operator->() { return get(); }
    T* get() { return std::launder(reinterpret_cast<T*>(storage_)); }

  private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace ocutrax
