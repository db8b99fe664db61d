/*
 * Maintains the owner tree: a new component appends itself to its owner's list, and on destruction
 * it first deletes its own components and then removes itself from the owner's list.
 */
#include "component.h"

RefPtr<GdkPixbuf> DefinitionReader::Picture(const DefinitionProperty& p, PictureKind kind) {
  return LoadPicture(Resource(p).get(), kind);
}

TComponent::TComponent(TComponent* AOwner) : owner_(AOwner) {
  if (owner_) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  DestroyComponents();
  if (owner_) std::erase(owner_->components_, this);
}

// Each delete runs the child's destructor, which erases it from components_, so the list shrinks
// on every pass.
void TComponent::DestroyComponents() noexcept {
  while (!components_.empty()) delete components_.back();  // each removes itself
}

// Returns the first match in creation order, so a later duplicate name is never found.
TComponent* TComponent::FindComponent(std::string_view name) const {
  for (TComponent* c : components_)
    if (c->Name() == name) return c;
  return nullptr;
}

void TComponent::SetProperty(const DefinitionProperty& p, DefinitionReader&) {
  ThrowUnknownProperty(ClassName(), p);
}
