// Reading a form from the window definition that the program carries for its class.
#pragma once

#include "form.h"

// Where the program's resources keep each form class's definition, named by the class.
inline constexpr const char* kFormDefinitionFolder = "/forms/";

// Builds `form` from its definition: its properties, its components in creation order with
// fields, handlers and references bound by name, then the layout. A missing definition is an
// error when `require_definition`; otherwise the form stays empty.
void LoadFormDefinition(TCustomForm& form, bool require_definition);

// LoadFormDefinition, then OnCreate (an error escaping it is reported, construction goes on),
// then, when both `scale` and the form's Scaled are set, scaling from DesignTimePPI to a known
// `screen_ppi` that differs from it.
void BuildForm(TCustomForm& form, bool require_definition, bool scale, int screen_ppi);
