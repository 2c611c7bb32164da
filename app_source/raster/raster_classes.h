// The raster canvas classes in the start-up table of classes.
#pragma once

// Fills the alpha tables and registers the factory of BitmapData with the type registry; start-up calls
// it before the table is built.
void RegisterRasterClasses();
