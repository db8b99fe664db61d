// What the user typed into the location entry of a file chooser, told apart from what the
// chooser's inline completion appended to it.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

// Makes `chooser` (a file chooser dialog in open mode, not yet shown) keep track of its location
// entry: which widget had the focus before the current one (the chooser reads the entry also
// when its button is pressed right after typing), and the text that the entry's inline
// completion appended and selected, until the user accepts it (Tab, End, an arrow key, typing
// on after it) or changes it.
void WatchTypedLocation(GtkWidget* chooser);

// To be called when the chooser is about to act on an acceptance (before it reads the
// location). When the chooser will take the location entry's text: a completion that the user
// has not accepted is removed from it, so that only what the user typed is acted on (a typed
// folder is then opened, not the one file in it that the completion offered); and when that
// text names nothing (a missing file or folder, a file followed by "/", a name under a file),
// the path it names is returned, ending in "/" where the text did. Otherwise nothing.
std::optional<std::string> TypedNameOfNothing(GtkWidget* chooser);

// Whether nothing can be found by `path`: it is missing, a folder on the way is a file (also
// "file/"), or a link leads nowhere or into a loop. What exists but cannot be reached for lack
// of permission is not said to be missing.
bool NamesNothing(const std::string& path);
