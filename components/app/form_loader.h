// Reading a form from the window definition that the program carries for its class.
#pragma once

#include "form.h"

// Where the program's resources keep the definition of each form class, one per class name.
inline constexpr const char* kFormDefinitionFolder = "/forms/";

// Builds `form` from the definition stored among the program's resources at
// "/forms/<class name>": the form's own properties, then its components in creation order,
// with fields, handlers and references bound by name; then lays the controls out. A missing
// definition is an error when `require_definition`; otherwise the form stays empty.
void LoadFormDefinition(TCustomForm& form, bool require_definition);

// The whole construction of a form: LoadFormDefinition, then OnCreate (an error escaping it goes
// to the error handler and the construction goes on), then, when `scale` is set and the form
// follows the screen resolution, scaling from the form's DesignTimePPI to `screen_ppi` when
// the two differ (a screen resolution that is not positive is unknown: nothing is scaled).
void BuildForm(TCustomForm& form, bool require_definition, bool scale, int screen_ppi);
