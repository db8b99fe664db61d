#pragma once

// The toolkit's file chooser lists the user's home folder among its places. When that folder
// is missing (or the session has no HOME and the account's home is gone), the chooser puts a
// modal box of its own over itself, "Could not retrieve information about the file", each time
// it opens: it tells nothing about the choice at hand, and the user's first Return, meant for
// the chooser, would only dismiss it. Once this is called, such a box is answered as soon as it
// is up, kept off the screen until then; the chooser drops the home folder from its places
// itself. Boxes for any other failure are left alone. Safe to call more than once.
void AnswerMissingHomeFolderBoxes();
