// The Bitmap element and the image-file classes in the start-up table of classes.
#pragma once

// Registers their factories with the type registry; start-up calls it before the table is built.
void RegisterImageClasses();
