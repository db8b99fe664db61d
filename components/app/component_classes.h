// The component classes a window definition may name.
#pragma once

#include <string>

#include "component.h"

// Creates a component of the named class, owned by `owner`; throws for an unknown class.
TComponent* CreateComponentOfClass(const std::string& class_name, TComponent* owner);
