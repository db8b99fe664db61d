// The three standard descriptors, kept open for the whole run.
#pragma once

// Opens the null device in place of each of descriptors 0, 1 and 2 that is closed (standard
// input for reading, the other two for writing), so that none of those numbers can be taken by
// the next file, pipe or socket the process opens: a program started with standard error
// closed would otherwise write its diagnostics into whatever got descriptor 2, such as its
// connection to the X server. Call it first thing in main, before anything opens a descriptor.
// False when a closed one could not be replaced (no usable null device); the process should
// then end at once.
bool KeepStandardDescriptorsOpen() noexcept;
