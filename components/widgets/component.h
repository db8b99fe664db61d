// The root of the component tree: every component has an owner that destroys it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtk/gtk.h>

#include "glib_glue.h"
#include "picture_resource.h"
#include "refptr.h"
#include "window_definition.h"

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// An event handler: a method of the form, called with the object that raised the event.
using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent;

// What a component may ask of the definition being loaded while it applies its properties.
class DefinitionReader {
 public:
  virtual ~DefinitionReader() = default;
  // The form's method that a stored event names; throws when the form has no such method.
  virtual TNotifyEvent Handler(const DefinitionProperty& p) = 0;
  // Calls `assign` with the component a stored reference names ("Owner" is the form), once
  // every component of the definition exists; throws then when there is no such component.
  virtual void Reference(const DefinitionProperty& p, std::function<void(TComponent*)> assign) = 0;
  // The embedded data a stored property names; throws when it is not in the program.
  virtual BytesPtr Resource(const DefinitionProperty& p) = 0;
  // The picture a stored property names, decoded as `kind`; throws as Resource does, or when
  // it cannot be decoded.
  RefPtr<GdkPixbuf> Picture(const DefinitionProperty& p, PictureKind kind);
};

class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  virtual const char* ClassName() const = 0;
  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // Owned components, in creation order.
  const std::vector<TComponent*>& Components() const { return components_; }
  TComponent* FindComponent(std::string_view name) const;

  // Applies one stored property of a window definition; a name it does not know is an error.
  virtual void SetProperty(const DefinitionProperty& p, DefinitionReader& reader);

  // The top-level window this component belongs to, found up the owners; nullptr while
  // no owner has one.
  virtual GtkWindow* ParentWindow() const { return owner_ ? owner_->ParentWindow() : nullptr; }

 protected:
  // Destroys the owned components, the last created first. Derived classes that hold
  // toolkit objects call this before releasing them, so children go before their parent.
  void DestroyComponents() noexcept;

 private:
  TComponent* owner_;
  std::string name_;
  std::vector<TComponent*> components_;
};

// The components `owner` owns that are of type T, in creation order.
template <class T>
std::vector<T*> ComponentsOfType(const TComponent& owner) {
  std::vector<T*> found;
  for (TComponent* c : owner.Components())
    if (auto* t = dynamic_cast<T*>(c)) found.push_back(t);
  return found;
}
