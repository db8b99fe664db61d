// The owner of the components and forms a test creates: destroys them with their own
// components at the end of the test, as the application does with its forms.
#pragma once

#include "component.h"

class TTestOwner : public TComponent {
 public:
  using TComponent::TComponent;
  const char* ClassName() const override { return "TTestOwner"; }
};
