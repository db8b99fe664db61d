// The component classes a window definition may name.
#pragma once

#include <string>

#include "component.h"

// Creates a component of the named class, owned by `owner`; throws for an unknown class.
TComponent* CreateComponentOfClass(const std::string& class_name, TComponent* owner);

// Makes one more class known by name to every definition read afterwards: a program's own
// control, for instance. A name given again takes the later maker.
using ComponentMaker = TComponent* (*)(TComponent* owner);
void RegisterComponentClass(const std::string& class_name, ComponentMaker make);
