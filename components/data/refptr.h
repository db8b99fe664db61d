// RefPtr: one reference to a GObject, released when it goes. Every reference comes into one
// by a word that says where it comes from:
//   take_ref(p)       adopts a reference that we own already (what a _new or _ref_ call returns)
//   make_ref(p)       adds a reference of our own to an object that someone else holds
//   make_ref_sink(p)  sinks a floating reference (a new widget), or adds one to a sunk object
#pragma once

#include <glib-object.h>

#include <memory>

struct GObjectUnref {
  void operator()(gpointer object) const noexcept {
    if (object) g_object_unref(object);
  }
};

template <class T>
using RefPtr = std::unique_ptr<T, GObjectUnref>;

template <class T>
RefPtr<T> take_ref(T* object) noexcept {
  return RefPtr<T>(object);
}

template <class T>
RefPtr<T> make_ref(T* object) noexcept {
  if (object) g_object_ref(object);
  return RefPtr<T>(object);
}

template <class T>
RefPtr<T> make_ref_sink(T* object) noexcept {
  if (object) g_object_ref_sink(object);
  return RefPtr<T>(object);
}
