// Standard input, output and error kept open for the whole run.
#pragma once

// Opens the null device in place of each of descriptors 0-2 that is closed, so that no file or
// socket opened later takes the number (diagnostics would go into, say, the X connection).
// Call it first in main. False when one could not be replaced: the process should end at once.
bool KeepStandardDescriptorsOpen() noexcept;
